#include "platform/open_windows.hpp"

namespace vantrell::platform {

// A Debian installation is the package manager's, which replaces files under running programs
// safely: nothing here needs to know of open windows.
void mark_open_window(const std::filesystem::path&) {}

bool window_open(const std::filesystem::path&) {
    return false;
}

}  // namespace vantrell::platform
