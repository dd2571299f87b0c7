// Started by the command-line tests: writes what command_line_arguments gives after the first
// argument to the file named by the first, each as UTF-8 followed by a NUL. A narrow main on
// purpose: its argv is in the ANSI code page and must not be what the arguments come from.
// The file appears complete or not at all.

#include <windows.h>

#include <string>

#include "platform/process.hpp"
#include "platform/windows/utf16.hpp"

int main(int argc, char** argv) {
    const auto arguments = vantrell::platform::command_line_arguments(argc, argv);
    if (arguments.empty()) return 2;
    std::string report;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        report += vantrell::platform::windows::utf16_to_utf8_lossy(arguments[i].native());
        report += '\0';
    }
    const std::wstring partial = arguments[0].native() + L".part";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD wrote = 0;
    const bool written =
        WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &wrote, nullptr) &&
        wrote == report.size();
    CloseHandle(file);
    if (!written || !MoveFileW(partial.c_str(), arguments[0].c_str())) return 4;
    return 0;
}
