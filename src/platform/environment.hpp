#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrell::platform {

// The variable's value as UTF-8; none when it is unset or its value is not valid Unicode.
// A variable set to the empty text gives the empty text.
std::optional<std::string> environment_variable(std::string_view name);

// The system's own folder for per-user settings where it has one besides LOCALAPPDATA:
// $XDG_CONFIG_HOME or else $HOME/.config on POSIX; none on Windows, whose folder is LOCALAPPDATA.
std::optional<std::filesystem::path> user_config_home();

// The same for per-user data kept beside settings: $XDG_DATA_HOME or else $HOME/.local/share on
// POSIX; none on Windows.
std::optional<std::filesystem::path> user_data_home();

// The user's default locale name, such as "en-US" or "zh-Hant-TW", as UTF-8 (anything that
// is not valid Unicode becomes U+FFFD); none when the system names none.
std::optional<std::string> user_locale_name();

}  // namespace vantrell::platform
