#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "convert/records.hpp"
#include "i18n/language.hpp"

namespace vantrell {

// The user's preferences, in the order the settings file writes them.
struct Settings {
    bool auto_update = true;
    std::uint64_t last_update_check = 0;  // seconds since 1970; 0: never
    OutputFormat format = OutputFormat::Jpg;
    std::uint8_t quality = 90;
    bool resize = false;
    std::uint32_t max_edge = 2048;
    std::optional<std::filesystem::path> out_dir;
    std::optional<Language> language;

    bool operator==(const Settings&) const = default;

    // Whatever is wrong with the file, the result is usable: each field this version cannot
    // read takes its default, and a file it cannot read at all gives the defaults. Neither ever
    // switches updates on.
    static Settings load();
    // Silent: a failure to write leaves the file as it was. A file this version cannot read at
    // all is first kept beside it as settings.json.unreadable (or -2, -3...), never replaced.
    void save() const;
};

std::filesystem::path settings_dir();
std::filesystem::path settings_path();

}  // namespace vantrell
