#include "settings/settings.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "settings/settings_json.hpp"

namespace vantrell {

namespace {

// Far more than the settings ever take (a few hundred bytes); anything larger is not ours.
constexpr std::size_t max_settings_bytes = 64 * 1024;
// Unreadable files kept side by side before saving gives up rather than lose one.
constexpr int max_kept_files = 100;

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

bool holds_a_file(const std::filesystem::path& path) {
    const auto info = platform::file_info(path);
    return info && info->kind == platform::FileKind::Regular;
}

// What the settings path holds: settings this version reads (in part, maybe), a file it cannot
// read at all (no JSON, cut short, too large, not readable), or neither (nothing, a folder, a
// device: no user wrote settings into it).
struct SettingsFile {
    std::optional<Settings> settings;
    bool unreadable = false;
};

SettingsFile read_settings_file(const std::filesystem::path& path) {
    if (const auto bytes = platform::read_small_file(path, max_settings_bytes))
        if (auto read = settings_from_json(*bytes)) return {std::move(read), false};
    return {std::nullopt, holds_a_file(path)};
}

// A file this version cannot read may hold what a later version wrote, or what the user would
// still want back: it goes under a name of its own before anything is saved in its place.
// False when it is there still.
bool keep_unreadable_file(const std::filesystem::path& path) {
    if (!read_settings_file(path).unreadable) return true;
    for (int number = 1; number <= max_kept_files; ++number) {
        std::filesystem::path aside = path;
        aside += number == 1 ? std::string(".unreadable") : ".unreadable-" + std::to_string(number);
        const auto moved = platform::rename_new(path, aside);
        if (moved) return true;
        if (!moved.error().already_exists) return false;
    }
    return false;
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
    SettingsFile file = read_settings_file(settings_path());
    if (file.settings) return std::move(*file.settings);
    Settings defaults;
    // The user may have switched updates off in the file that cannot be read.
    if (file.unreadable) defaults.auto_update = false;
    return defaults;
}

void Settings::save() const {
    const auto text = settings_to_json(*this);
    if (!text) return;
    // A folder that cannot be made shows itself when the file cannot be written either.
    (void)platform::create_directories(settings_dir());
    const auto path = settings_path();
    if (!keep_unreadable_file(path)) return;
    (void)replace_contents(path, *text);
}

}  // namespace vantrell
