#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrell::platform {

// Paths are UTF-16 on Windows and bytes elsewhere; inside the program text is UTF-8. A Windows
// path may hold unpaired surrogates and a POSIX path any bytes, so not every path is text.

// The path as UTF-8; none when it is not valid Unicode.
std::optional<std::string> path_to_utf8(const std::filesystem::path& path);

// The path as UTF-8 for showing or handing on: whatever is not valid Unicode becomes U+FFFD.
std::string path_to_utf8_lossy(const std::filesystem::path& path);

// A path from UTF-8 text; ill-formed bytes become U+FFFD where paths are UTF-16.
std::filesystem::path path_from_utf8(std::string_view utf8);

}  // namespace vantrell::platform
