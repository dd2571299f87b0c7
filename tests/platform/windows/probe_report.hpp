#pragma once

#include <windows.h>

#include <string>

namespace vantrell::test {

// What the probe programs write for their tests: `report` into `target`, through a temporary
// name, so that the file appears complete or not at all. Returns the probe's exit code.
inline int write_probe_report(const std::wstring& target, const std::string& report) {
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

}  // namespace vantrell::test
