#pragma once

#include <filesystem>
#include <optional>

namespace vantrell {

// The text after the last dot of the path's final name, in the path's own units: it need not be
// Unicode, and turning it into text is the platform's (platform::path_to_utf8). None when the
// name has no dot, when its only dot is its first character, or when the path has no final name
// (it ends in a root or in ".."); empty for a name that ends in its dot.
std::optional<std::filesystem::path> path_extension(const std::filesystem::path& path);

}  // namespace vantrell
