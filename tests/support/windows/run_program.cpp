/*
 * Runs programs for tests on Windows, either to completion with their output captured or in the
 * background until told to stop. Both ways open the child's standard streams as inheritable
 * handles and launch it through start_process. run_program sends the output to files in a
 * temporary directory and reads them once the process has ended. StartedProgram keeps the process
 * handle as an integer, with -1 meaning none, and its destructor kills the process and waits for
 * it.
 */
#include <windows.h>

#include <optional>
#include <utility>

#include "platform/text.hpp"
#include "platform/windows/command_line.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::test {
namespace {

// A file the child inherits as one of its standard streams.
HANDLE inheritable_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    // TRUE here marks the handle as inheritable; without it the child could not use it as a
    // stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts `program` with exactly these arguments and the given standard streams; its process
// handle, or none when it cannot be started.
std::optional<HANDLE> start_process(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments, HANDLE in,
                                    HANDLE out, HANDLE err) {
    std::vector<std::wstring> wide;
    for (const auto& argument : arguments)
        wide.push_back(platform::path_from_utf8(argument).native());
    std::wstring line = platform::windows::build_command_line(program.native(), wide);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the buffer of a non-const string.
    // Inheritance must be TRUE for STARTF_USESTDHANDLES to work.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process))
        return std::nullopt;
    // Only the process handle is passed on, and the caller has to close it.
    CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace

CommandResult run_program(const std::filesystem::path& program,
                          const std::vector<std::string>& arguments) {
    TempDir dir;
    const auto out_path = dir / "stdout";
    const auto err_path = dir / "stderr";
    const HANDLE in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    const auto process = start_process(program, arguments, in, out, err);
    // The child has its own inherited handles by now, so these are closed whether or not it
    // started.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    CommandResult result;
    if (!process) return result;
    WaitForSingleObject(*process, INFINITE);
    DWORD code = 0;
    // Windows exit codes are unsigned: a crash with 0xC0000005 arrives here as -1073741819.
    if (GetExitCodeProcess(*process, &code)) result.exit_code = static_cast<int>(code);
    CloseHandle(*process);
    result.out = read_text(out_path);
    result.err = read_text(err_path);
    return result;
}

std::optional<StartedProgram> StartedProgram::start(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments) {
    const HANDLE nowhere = inheritable_file(L"NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    const auto process = start_process(program, arguments, nowhere, nowhere, nowhere);
    CloseHandle(nowhere);
    if (!process) return std::nullopt;
    return StartedProgram(reinterpret_cast<std::intptr_t>(*process));
}

// Leaves -1 in the source, so that its destructor neither kills the process nor closes the handle
// a second time.
StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : process_(std::exchange(other.process_, -1)) {}

StartedProgram::~StartedProgram() {
    // The order matters: waiting first would block until the program ended by itself.
    kill();
    wait();
}

void StartedProgram::kill() {
    // Termination is only requested here; the handle stays open until wait() has seen the process
    // end.
    if (process_ != -1) TerminateProcess(reinterpret_cast<HANDLE>(process_), 1);
}

void StartedProgram::wait() {
    if (process_ == -1) return;
    // Clearing the member first makes a second wait(), or a kill() after it, do nothing.
    const auto process = reinterpret_cast<HANDLE>(std::exchange(process_, -1));
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
}

}  // namespace vantrell::test
