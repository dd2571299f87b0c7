/*
 * Runs a program to its end for its exit code, and watches processes it did not start by polling
 * their id. Both waits block the calling thread; only the polling one has a time limit.
 */
#include "platform/child_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/os_error.hpp"

extern char** environ;

namespace vantrell::platform {

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

bool wait_for_process_end(std::uint32_t id, std::chrono::milliseconds limit) {
    // Not a child of this process: it can only be watched from outside.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Signal 0 delivers nothing and only tests the id; an error other than ESRCH, such as
        // EPERM, counts as still running. Testing before the deadline lets a zero limit check
        // once.
        if (::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::expected<int, OsError> run_and_wait(const std::filesystem::path& program,
                                         std::span<const std::string> arguments) {
    std::string program_text = program.string();
    std::vector<char*> argv;
    argv.push_back(program_text.data());
    std::vector<std::string> copies(arguments.begin(), arguments.end());
    // Pointers are taken only once `copies` is complete, since growing it could move the strings.
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns its error code instead of setting errno.
    if (const int failed =
            ::posix_spawn(&child, program_text.c_str(), nullptr, nullptr, argv.data(), environ);
        failed != 0)
        return std::unexpected(OsError{failed, os_error_text(failed), false});
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            const int code = errno;
            return std::unexpected(OsError{code, os_error_text(code), false});
        }
    }
    // A child ended by signal 9 gives 137, as in shells.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vantrell::platform
