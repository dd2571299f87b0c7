#include "platform/environment.hpp"

#include <cstdlib>

#include "base/utf8.hpp"

namespace vantrell::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    if (!is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

namespace {

// Paths here are bytes: no Unicode check. An empty or relative value counts as unset, as the XDG
// base directory rules say.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* under_home) {
    const auto absolute = [](const char* value) -> std::optional<std::filesystem::path> {
        if (value == nullptr || *value != '/') return std::nullopt;
        return std::filesystem::path(value);
    };
    if (auto xdg = absolute(std::getenv(variable))) return xdg;
    if (auto home = absolute(std::getenv("HOME"))) return *home / under_home;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> local_app_data() {
    const auto value = environment_variable("LOCALAPPDATA");
    if (!value || !value->starts_with('/')) return std::nullopt;
    return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> user_config_home() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> user_data_home() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::string> user_locale_name() {
    // The variables in the order the C library consults them for messages.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        // "de_DE.UTF-8@euro": the code set and the modifier are not part of the name.
        std::string name(value);
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
        for (char& c : name)
            if (c == '_') c = '-';
        return utf8_lossy(name);
    }
    return std::nullopt;
}

}  // namespace vantrell::platform
