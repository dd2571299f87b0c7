#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/os_error.hpp"

namespace vantrell::platform {

namespace {

OsError error_from(int code) {
    return OsError{code, os_error_text(code), false};
}

// Where the shell would find a bare program name, looked up before any fork.
std::optional<std::filesystem::path> find_in_path(std::string_view program) {
    const char* search = std::getenv("PATH");
    std::string_view rest = search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        const std::filesystem::path candidate =
            std::filesystem::path(folder.empty() ? "." : folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

std::vector<std::filesystem::path> command_line_arguments(int argc, char** argv) {
    std::vector<std::filesystem::path> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

std::expected<void, OsError> launch_detached(const std::filesystem::path& program,
                                             std::span<const std::string> arguments) {
    // Everything the children need is made before forking: after fork only async-signal-safe
    // calls are allowed, and other threads may hold the allocator's locks.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(error_from(errno));
    const int null_device = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t child = ::fork();
    if (child < 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (null_device >= 0) ::close(null_device);
        return std::unexpected(error_from(code));
    }
    if (child == 0) {
        // A new session with no terminal; the middle child exits at once, so the program is
        // adopted by init and never becomes our zombie.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (null_device >= 0) {
            ::dup2(null_device, STDIN_FILENO);
            ::dup2(null_device, STDOUT_FILENO);
            ::dup2(null_device, STDERR_FILENO);
        }
        ::execv(program.c_str(), argv.data());
        const int code = errno;
        (void)!::write(report[1], &code, sizeof code);
        ::_exit(127);
    }

    ::close(report[1]);
    if (null_device >= 0) ::close(null_device);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof exec_error))
        return std::unexpected(error_from(exec_error));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(error_from(EAGAIN));
    return {};
}

void shell_open(std::string_view target) {
    const auto opener = find_in_path("xdg-open");
    if (!opener) return;
    const std::string argument(target);
    (void)launch_detached(*opener, std::span(&argument, 1));
}

// Linux desktops match a window to its launcher by the desktop entry's name, not by anything the
// process says about itself.
bool set_taskbar_identity(std::string_view) {
    return true;
}

}  // namespace vantrell::platform
