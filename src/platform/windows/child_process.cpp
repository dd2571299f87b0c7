/*
 * Waits for processes on Windows, either one known by its id or one started here. run_and_wait
 * blocks without a limit until its program ends and then hands back the exit code, while
 * wait_for_process_end gives up after the caller's limit.
 */
#include "platform/child_process.hpp"

#include <windows.h>

#include "platform/windows/command_line.hpp"

namespace vantrell::platform {

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

bool wait_for_process_end(std::uint32_t id, std::chrono::milliseconds limit) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    // No such process (any more), or one this user may not watch, which is not ours to wait for.
    if (process == nullptr) return true;
    const DWORD waited = WaitForSingleObject(process, static_cast<DWORD>(limit.count()));
    CloseHandle(process);
    // Running out of time gives false: the process is still there.
    return waited == WAIT_OBJECT_0;
}

std::expected<int, OsError> run_and_wait(const std::filesystem::path& program,
                                         std::span<const std::string> arguments) {
    const auto process = windows::start_process(program, arguments, CREATE_NO_WINDOW);
    if (!process) return std::unexpected(process.error());
    // The first thread's handle is not needed for waiting, but the caller of start_process must
    // close both.
    CloseHandle(process->hThread);
    WaitForSingleObject(process->hProcess, INFINITE);
    // Stays 1 if the exit code cannot be read, so that does not look like success.
    DWORD status = 1;
    GetExitCodeProcess(process->hProcess, &status);
    CloseHandle(process->hProcess);
    return static_cast<int>(status);
}

}  // namespace vantrell::platform
