#pragma once

#include <cstdint>

namespace vantrell::platform {

// How a file system tells two path texts apart: Windows (both slashes separate, drive letters
// ignore case, prefixes for shares and verbatim paths) or POSIX (only `/` separates).
enum class PathRules : std::uint8_t { Windows, Posix };

// The rules of the system the program runs on.
PathRules native_path_rules();

}  // namespace vantrell::platform
