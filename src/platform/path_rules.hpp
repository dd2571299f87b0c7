#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vantrell::platform {

// How a file system tells two path texts apart: Windows (both slashes separate, drive letters
// ignore case, prefixes for shares and verbatim paths) or POSIX (only `/` separates).
enum class PathRules : std::uint8_t { Windows, Posix };

// The rules of the system the program runs on.
PathRules native_path_rules();

// Whether the system takes a file of this name (UTF-8, no folder) for a device in any folder:
// under Windows rules CON, PRN, AUX, NUL, COM1-9, LPT1-9 and the console's names, in any case,
// also with an extension or with spaces before it ("aux.x.png", "nul .txt"); never under POSIX.
bool names_a_device(std::string_view name, PathRules rules);

// The folder the system makes when asked to create `path`: under Windows rules the last name
// loses trailing dots and spaces (not in a verbatim `\\?\` path, and not when nothing would be
// left), so "out. . " makes "out", which files inside must then name; POSIX takes it as it is.
std::filesystem::path folder_as_created(const std::filesystem::path& path, PathRules rules);

}  // namespace vantrell::platform
