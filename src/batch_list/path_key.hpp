#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/path_rules.hpp"

namespace vantrell {

// What stands before the first component of a Windows path. POSIX paths have none.
enum class PathPrefix : std::uint8_t {
    None,
    Disk,          // C:
    Unc,           // \\server\share
    DeviceNs,      // \\.\device
    Verbatim,      // \\?\anything
    VerbatimUnc,   // \\?\UNC\server\share
    VerbatimDisk,  // \\?\C:
};

// A path in the form the duplicate test compares: two paths name the same list item exactly
// when their keys are equal. Nothing is resolved, so a relative and an absolute spelling of one
// file, or a file reached through a link, give different keys.
struct PathKey {
    using Text = std::filesystem::path::string_type;
    using TextView = std::basic_string_view<std::filesystem::path::value_type>;

    PathPrefix prefix = PathPrefix::None;
    Text prefix_text;   // upper-case drive letter, server, device or verbatim text
    Text prefix_share;  // the share of the two UNC forms
    bool rooted = false;
    std::vector<Text> components;

    bool operator==(const PathKey&) const = default;
};

// The key of a path text under the given rules, in the system's own code units.
PathKey make_path_key(PathKey::TextView text, platform::PathRules rules);

// The key of a path under the rules of the system the program runs on.
PathKey path_key(const std::filesystem::path& path);

}  // namespace vantrell

template <>
struct std::hash<vantrell::PathKey> {
    std::size_t operator()(const vantrell::PathKey& key) const noexcept;
};

namespace vantrell {

using PathKeySet = std::unordered_set<PathKey>;

}  // namespace vantrell
