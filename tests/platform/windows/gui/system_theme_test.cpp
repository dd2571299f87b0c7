/*
 * Checks how the registry value behind the light or dark setting for applications becomes a Theme,
 * first through read_apps_theme, which sees each change at once, then through system_theme, which
 * repeats its last reading for a while. The test writes to the real user's registry, so a guard
 * object saves the old state before the first write and restores it when the test's scope ends.
 */
#include "platform/gui/system_theme.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/windows/gui/theme_setting.hpp"

namespace vantrell::platform {
namespace {

constexpr const wchar_t* personalize =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t* setting = L"AppsUseLightTheme";

// Owns the user's AppsUseLightTheme for one test: whatever was there (value, type, the key
// itself) is put back at the end.
class ScopedThemeSetting {
  public:
    ScopedThemeSetting() {
        DWORD disposition = 0;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, personalize, 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                            &disposition) != ERROR_SUCCESS)
            return;
        created_key_ = disposition == REG_CREATED_NEW_KEY;
        DWORD size = 0;
        // With no buffer this call only reports type and size; the second call fetches the bytes.
        // A value that does not exist leaves old_ empty, which the destructor takes as the order
        // to delete.
        if (RegQueryValueExW(key_, setting, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            old_.emplace(size);
            if (RegQueryValueExW(key_, setting, nullptr, &type_, old_->data(), &size) !=
                ERROR_SUCCESS)
                old_.reset();
        }
    }
    ~ScopedThemeSetting() {
        if (key_ == nullptr) return;
        if (old_)
            RegSetValueExW(key_, setting, 0, type_, old_->data(), static_cast<DWORD>(old_->size()));
        else
            RegDeleteValueW(key_, setting);
        RegCloseKey(key_);
        if (created_key_) RegDeleteKeyW(HKEY_CURRENT_USER, personalize);
    }
    ScopedThemeSetting(const ScopedThemeSetting&) = delete;
    ScopedThemeSetting& operator=(const ScopedThemeSetting&) = delete;

    bool usable() const { return key_ != nullptr; }
    void set(DWORD light) {
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_EQ(RegSetValueExW(key_, setting, 0, REG_DWORD, reinterpret_cast<BYTE*>(&light),
                                 sizeof light),
                  ERROR_SUCCESS);
    }
    void set_text(const wchar_t* text) {
        // The size counts the terminator: L"0" makes (1 + 1) * 2 = 4 bytes, as many as a DWORD, so
        // only the type tells the two apart.
        ASSERT_EQ(RegSetValueExW(key_, setting, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    void remove() { RegDeleteValueW(key_, setting); }

  private:
    HKEY key_ = nullptr;
    bool created_key_ = false;
    DWORD type_ = REG_NONE;
    std::optional<std::vector<BYTE>> old_;
};

// One test for everything that touches the setting: the tests run side by side.
TEST(SystemTheme, FollowsTheAppsSettingAndRereadsItWithinASecond) {
    ScopedThemeSetting theme_setting;
    ASSERT_TRUE(theme_setting.usable());

    theme_setting.set(0);
    EXPECT_EQ(windows::read_apps_theme(), Theme::Dark);
    theme_setting.set(1);
    EXPECT_EQ(windows::read_apps_theme(), Theme::Light);
    theme_setting.set(2);
    EXPECT_EQ(windows::read_apps_theme(), Theme::Light);
    theme_setting.set_text(L"0");
    EXPECT_EQ(windows::read_apps_theme(), Theme::Light);
    theme_setting.remove();
    EXPECT_EQ(windows::read_apps_theme(), Theme::Light);

    // The per-frame call reads again once its last reading is a second old, not before.
    const auto wait = std::chrono::milliseconds(1100);
    // The call after this write may repeat an older reading, so its result is dropped. After 1100
    // ms that reading has expired and the next call must see 0.
    theme_setting.set(0);
    (void)system_theme();
    std::this_thread::sleep_for(wait);
    EXPECT_EQ(system_theme(), Theme::Dark);
    theme_setting.set(1);
    // The check above has just read 0, so the new 1 stays unseen until the second wait is over.
    EXPECT_EQ(system_theme(), Theme::Dark);
    std::this_thread::sleep_for(wait);
    EXPECT_EQ(system_theme(), Theme::Light);
}

}  // namespace
}  // namespace vantrell::platform
