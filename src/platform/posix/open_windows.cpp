#include "platform/open_windows.hpp"

namespace vantrell::platform {

// A Debian installation is the package manager's, which replaces files under running programs
// safely and never runs two installs at once: nothing here needs to know of open windows.
void mark_open_window(const std::filesystem::path&) {}

bool window_open(const std::filesystem::path&) {
    return false;
}

void mark_start(const std::filesystem::path&) {}

bool start_running(const std::filesystem::path&) {
    return false;
}

void mark_installing(const std::filesystem::path&, bool) {}

bool update_installing(const std::filesystem::path&) {
    return false;
}

bool take_update_lock(const std::filesystem::path&, std::chrono::milliseconds) {
    return true;
}

}  // namespace vantrell::platform
