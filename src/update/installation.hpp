#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "update/release_feed.hpp"

namespace vantrell::update {

// What the installation record beside a program says (platform::installation_record), read
// once at start and handed to whoever needs it.
struct Installation {
    // The installed version; the reason when there is none (no record, or one that names no
    // version).
    std::expected<Version, std::string> version =
        std::unexpected(std::string("the program does not run from an installation"));
    // The taskbar identity the record names; none when it names none, or one Windows would
    // refuse (empty, over 128 characters, spaces).
    std::optional<std::string> taskbar_identity;

    // The record beside `executable`.
    static Installation read(const std::filesystem::path& executable);
    // The record beside this process's own executable.
    static Installation of_this_program();
};

}  // namespace vantrell::update
