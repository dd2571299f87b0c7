#include "settings/settings.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "settings/settings_json.hpp"

namespace vantrell {

namespace {

// Far more than the settings ever take (a few hundred bytes); anything larger is not ours.
constexpr std::size_t max_settings_bytes = 64 * 1024;

// Writes the whole text under a temporary name beside the target and renames it over the
// target, so a crash or a full disk mid-write leaves the old file, never a truncated one.
bool replace_contents(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    // Left over from a save that was cut short.
    platform::remove_file(temporary);
    auto file = platform::OutputFile::create_new(temporary);
    if (!file) return false;
    const bool written = file->write_all(std::as_bytes(std::span(text.data(), text.size()))) &&
                         file->flush() && file->close() && platform::replace_file(temporary, path);
    if (!written) {
        (void)file->close();
        platform::remove_file(temporary);
    }
    return written;
}

}  // namespace

std::filesystem::path settings_dir() {
    if (const auto local_app_data = platform::local_app_data()) return *local_app_data / "Vantrell";
    if (const auto config_home = platform::user_config_home()) return *config_home / "Vantrell";
    return std::filesystem::path(".") / "Vantrell";
}

std::filesystem::path settings_path() {
    return settings_dir() / "settings.json";
}

Settings Settings::load() {
    const auto bytes = platform::read_small_file(settings_path(), max_settings_bytes);
    if (!bytes) return Settings{};
    return settings_from_json(*bytes).value_or(Settings{});
}

void Settings::save() const {
    const auto text = settings_to_json(*this);
    if (!text) return;
    // A folder that cannot be made shows itself when the file cannot be written either.
    (void)platform::create_directories(settings_dir());
    (void)replace_contents(settings_path(), *text);
}

}  // namespace vantrell
