#include "platform/environment.hpp"

#include <windows.h>
// After windows.h, which these need.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/text.hpp"
#include "platform/windows/utf16.hpp"

namespace vantrell::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    const std::wstring wide_name = windows::utf8_to_utf16(name);
    // The process environment itself, not the C runtime's copy of it made at start-up.
    std::wstring value;
    DWORD capacity = 256;
    for (;;) {
        value.resize(capacity);
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), capacity);
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            value.clear();
            break;
        }
        if (length < capacity) {
            value.resize(length);
            break;
        }
        // Too small: the length asked for counts the terminating NUL. The value may grow
        // between two calls, hence the loop.
        capacity = length;
    }
    return windows::utf16_to_utf8(value);
}

std::optional<std::filesystem::path> local_app_data() {
    const auto value = environment_variable("LOCALAPPDATA");
    if (!value || value->empty()) return std::nullopt;
    return path_from_utf8(*value);
}

std::optional<std::filesystem::path> user_config_home() {
    // The folder itself, not checked or made: the settings' save makes what is missing.
    PWSTR found = nullptr;
    const HRESULT result =
        SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &found);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && found != nullptr && *found != L'\0')
        folder = std::filesystem::path(found);
    CoTaskMemFree(found);
    return folder;
}

std::optional<std::filesystem::path> user_data_home() {
    return user_config_home();
}

std::optional<std::string> user_locale_name() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    // The count includes the terminating NUL: under 2 means failure or an empty name.
    if (length < 2) return std::nullopt;
    return windows::utf16_to_utf8_lossy(
        std::wstring_view(name, static_cast<std::size_t>(length - 1)));
}

}  // namespace vantrell::platform
