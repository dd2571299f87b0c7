#include "platform/child_process.hpp"

#include <windows.h>

#include <vector>

#include "platform/os_error.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/utf16.hpp"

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
    return waited == WAIT_OBJECT_0;
}

std::expected<int, OsError> run_and_wait(const std::filesystem::path& program,
                                         std::span<const std::string> arguments) {
    std::vector<std::wstring> wide_arguments;
    wide_arguments.reserve(arguments.size());
    for (const auto& argument : arguments)
        wide_arguments.push_back(windows::utf8_to_utf16(argument));
    std::wstring command_line = windows::build_command_line(program.native(), wide_arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program is named on its own as well, so no search path is consulted for it.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        const int code = last_os_error();
        return std::unexpected(OsError{code, os_error_text(code), false});
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

}  // namespace vantrell::platform
