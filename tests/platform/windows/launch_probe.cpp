// Started by the launch tests: writes the arguments it was given after the first, as the C
// runtime split them, to the file named by the first. Each argument is UTF-8 followed by a NUL.
// The file appears complete or not at all.

#include <windows.h>

#include <string>

#include "platform/windows/utf16.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::string report;
    for (int i = 2; i < argc; ++i) {
        report += vantrell::platform::windows::utf16_to_utf8_lossy(argv[i]);
        report += '\0';
    }
    const std::wstring target = argv[1];
    const std::wstring partial = target + L".part";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD wrote = 0;
    const bool written =
        WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &wrote, nullptr) &&
        wrote == report.size();
    CloseHandle(file);
    if (!written || !MoveFileW(partial.c_str(), target.c_str())) return 4;
    return 0;
}
