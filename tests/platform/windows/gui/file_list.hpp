#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantrell::platform::windows {

// A file list as Explorer hands it over in drags and WM_DROPFILES: DROPFILES, then each name with
// its NUL, then one more NUL. The receiver frees it; null when no memory could be had.
inline HGLOBAL make_file_list(const std::vector<std::wstring>& files) {
    std::wstring names;
    for (const auto& file : files) {
        names += file;
        names += L'\0';
    }
    names += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GHND, bytes);
    if (memory == nullptr) return nullptr;
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(header + 1, names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

}  // namespace vantrell::platform::windows
