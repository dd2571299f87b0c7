#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrell::platform {

// The variable's value as UTF-8; none when it is unset or its value is not valid Unicode.
// A variable set to the empty text gives the empty text.
std::optional<std::string> environment_variable(std::string_view name);

// The folder LOCALAPPDATA names; none when it is unset, not valid Unicode, empty or, on POSIX,
// relative: as the XDG rules have it for their variables, such a value would put the program's
// files under whatever folder it was started in.
std::optional<std::filesystem::path> local_app_data();

// The system's own folder for per-user settings, for when LOCALAPPDATA names none:
// $XDG_CONFIG_HOME or else $HOME/.config on POSIX; on Windows the local application-data folder
// as the shell knows it, whatever the environment says.
std::optional<std::filesystem::path> user_config_home();

// The same for per-user data kept beside settings: $XDG_DATA_HOME or else $HOME/.local/share on
// POSIX; the same folder as for settings on Windows.
std::optional<std::filesystem::path> user_data_home();

// The user's default locale name, such as "en-US" or "zh-Hant-TW", as UTF-8 (anything that
// is not valid Unicode becomes U+FFFD); none when the system names none.
std::optional<std::string> user_locale_name();

}  // namespace vantrell::platform
