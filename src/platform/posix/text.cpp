#include "platform/text.hpp"

#include "base/utf8.hpp"

namespace vantrell::platform {

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
    if (!is_valid_utf8(path.native())) return std::nullopt;
    return path.native();
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
    return utf8_lossy(path.native());
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    // POSIX paths are bytes: UTF-8 text is already one, ill-formed or not.
    return std::filesystem::path(utf8);
}

}  // namespace vantrell::platform
