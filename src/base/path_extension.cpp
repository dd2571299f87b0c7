#include "base/path_extension.hpp"

namespace vantrell {

std::optional<std::filesystem::path> path_extension(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    // Look for the dot in the system's own units: the name as a whole need not be Unicode, and
    // Windows cannot narrow it to char without a code page.
    const auto& units = name.native();
    if (units.empty() || name == "..") return std::nullopt;
    const auto dot = units.rfind(std::filesystem::path::value_type{'.'});
    if (dot == units.npos || dot == 0) return std::nullopt;
    return std::filesystem::path(units.substr(dot + 1));
}

}  // namespace vantrell
