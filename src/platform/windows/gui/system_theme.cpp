#include "platform/gui/system_theme.hpp"

#include <windows.h>

#include <chrono>

#include "platform/windows/gui/theme_setting.hpp"

namespace vantrell::platform {

namespace windows {

Theme read_apps_theme() {
    DWORD light = 1;
    DWORD size = sizeof light;
    const LONG status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    return status == ERROR_SUCCESS && light == 0 ? Theme::Dark : Theme::Light;
}

}  // namespace windows

// The registry answers at once: nothing to start early.
void prepare_system_theme() {}

Theme system_theme() {
    // Asked every frame, so the registry is read at most about once a second; a switch of the
    // setting shows within that second. Only the GUI thread calls this.
    using Clock = std::chrono::steady_clock;
    constexpr auto refresh_interval = std::chrono::seconds(1);
    static Theme theme = Theme::Light;
    static Clock::time_point read_at;
    static bool read = false;
    const auto now = Clock::now();
    if (!read || now - read_at >= refresh_interval) {
        theme = windows::read_apps_theme();
        read_at = now;
        read = true;
    }
    return theme;
}

}  // namespace vantrell::platform
