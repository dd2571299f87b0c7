#include "platform/open_windows.hpp"

#include <windows.h>

#include <cstdint>
#include <string>

namespace vantrell::platform {

namespace {

// A named mutex per installation and purpose: it exists as long as one process holds a handle
// to it, and the system closes the handle when the process ends, however it ends. Its name
// comes from a hash of the installation's folder, taken in lower case since Windows' names are
// not case-sensitive.
std::wstring mark_name(const std::filesystem::path& installation_root, const wchar_t* purpose) {
    std::wstring folder = installation_root.lexically_normal().native();
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    if (!folder.empty()) CharLowerBuffW(folder.data(), static_cast<DWORD>(folder.size()));
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (const wchar_t c : folder) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 0x100000001b3ull;
    }
    constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring name = std::wstring(L"Local\\Vantrell.") + purpose + L".";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += digits[(hash >> shift) & 0xf];
    return name;
}

void mark(const std::filesystem::path& installation_root, const wchar_t* purpose) {
    // The handle stays open until the process ends: that is the mark.
    (void)CreateMutexW(nullptr, FALSE, mark_name(installation_root, purpose).c_str());
}

bool marked(const std::filesystem::path& installation_root, const wchar_t* purpose) {
    HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, mark_name(installation_root, purpose).c_str());
    if (mark == nullptr) return false;
    CloseHandle(mark);
    return true;
}

}  // namespace

void mark_open_window(const std::filesystem::path& installation_root) {
    mark(installation_root, L"window");
}

bool window_open(const std::filesystem::path& installation_root) {
    return marked(installation_root, L"window");
}

void mark_start(const std::filesystem::path& installation_root) {
    mark(installation_root, L"start");
}

bool start_running(const std::filesystem::path& installation_root) {
    return marked(installation_root, L"start");
}

void mark_installing(const std::filesystem::path& installation_root, bool installing) {
    // One updater per process, for one installation.
    static HANDLE mark = nullptr;
    if (installing && mark == nullptr)
        mark = CreateMutexW(nullptr, FALSE, mark_name(installation_root, L"installing").c_str());
    if (!installing && mark != nullptr) {
        CloseHandle(mark);
        mark = nullptr;
    }
}

bool update_installing(const std::filesystem::path& installation_root) {
    return marked(installation_root, L"installing");
}

bool take_update_lock(const std::filesystem::path& installation_root,
                      std::chrono::milliseconds limit) {
    HANDLE lock = CreateMutexW(nullptr, FALSE, mark_name(installation_root, L"update").c_str());
    if (lock == nullptr) return false;
    // Owned until this thread ends; abandoned by a process that ended holding it, which leaves
    // it to the next.
    const DWORD waited = WaitForSingleObject(lock, static_cast<DWORD>(limit.count()));
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return true;
    CloseHandle(lock);
    return false;
}

}  // namespace vantrell::platform
