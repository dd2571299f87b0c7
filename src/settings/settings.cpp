#include "settings/settings.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "settings/settings_json.hpp"

namespace vantrell {

namespace {

// Far more than the settings ever take (a few hundred bytes); anything larger is not ours.
constexpr std::size_t max_settings_bytes = 64 * 1024;

// The settings file's bytes; none when it cannot be read for any reason, is no regular file or
// is larger than any settings file.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return std::nullopt;
    std::string bytes;
    std::array<std::byte, 4096> buffer{};
    for (;;) {
        const auto got = file->read(buffer);
        if (!got) return std::nullopt;
        if (*got == 0) return bytes;
        bytes.append(reinterpret_cast<const char*>(buffer.data()), *got);
        if (bytes.size() > max_settings_bytes) return std::nullopt;
    }
}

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
    if (const auto local_app_data = platform::environment_variable("LOCALAPPDATA"))
        return platform::path_from_utf8(*local_app_data) / "Vantrell";
    if (const auto config_home = platform::user_config_home()) return *config_home / "Vantrell";
    return std::filesystem::path(".") / "Vantrell";
}

std::filesystem::path settings_path() {
    return settings_dir() / "settings.json";
}

Settings Settings::load() {
    const auto bytes = read_whole_file(settings_path());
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
