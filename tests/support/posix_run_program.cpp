/*
 * Starts programs directly through posix_spawn, with no shell to interpret the arguments.
 * run_program sends both outputs to temporary files and reads them after the program has ended,
 * while StartedProgram discards them and keeps the process id so that a test can kill it midway. A
 * positive process_ marks a child still to be waited for; a move or wait() resets it to -1.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <utility>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace vantrell::test {

namespace {

// Starts `program` with exactly these arguments and its three standard streams opened on the
// given files; none when it cannot be started.
std::optional<pid_t> spawn(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, const char* in,
                           const char* out, const char* err) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which must therefore not grow or change from
    // here until the spawn.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err, O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    return pid;
}

}  // namespace

CommandResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments) {
    TempDir dir;
    const auto out_path = dir / "stdout";
    const auto err_path = dir / "stderr";
    CommandResult result;
    const auto pid = spawn(program, arguments, "/dev/null", out_path.c_str(), err_path.c_str());
    if (!pid) return result;
    int status = 0;
    // A program ended by a signal keeps the default exit code of -1, like one that never started.
    if (waitpid(*pid, &status, 0) == *pid && WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    result.out = read_text(out_path);
    result.err = read_text(err_path);
    return result;
}

std::optional<StartedProgram> StartedProgram::start(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments) {
    const auto pid = spawn(program, arguments, "/dev/null", "/dev/null", "/dev/null");
    if (!pid) return std::nullopt;
    return StartedProgram(*pid);
}

// The emptied source holds -1, so its destructor neither kills nor waits for the child.
StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : process_(std::exchange(other.process_, -1)) {}

StartedProgram::~StartedProgram() {
    // Killing comes first, or wait() would block until the program ended by itself.
    kill();
    wait();
}

void StartedProgram::kill() {
    // The check matters: ::kill with -1 would signal every process this user may signal.
    if (process_ > 0) ::kill(static_cast<pid_t>(process_), SIGKILL);
}

void StartedProgram::wait() {
    if (process_ <= 0) return;
    int status = 0;
    // Clearing the id makes a second wait() harmless and keeps a later kill() from hitting a
    // reused process id.
    waitpid(static_cast<pid_t>(std::exchange(process_, -1)), &status, 0);
}

}  // namespace vantrell::test
