/*
 * Converts between native paths and UTF-8 through the UTF-16 helpers; an unpaired surrogate in a
 * path gives none in the strict form, U+FFFD in the lossy one.
 */
#include "platform/text.hpp"

#include "platform/windows/utf16.hpp"

namespace vantrell::platform {

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
    return windows::utf16_to_utf8(path.native());
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
    return windows::utf16_to_utf8_lossy(path.native());
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(windows::utf8_to_utf16(utf8));
}

}  // namespace vantrell::platform
