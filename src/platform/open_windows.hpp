#pragma once

#include <filesystem>

namespace vantrell::platform {

// Every window of the program marks itself for the installation it runs from (the folder that
// holds the installation's version folders), so that an update waits until none is open.
// Marks this process until it ends; a mark that cannot be made is left out.
void mark_open_window(const std::filesystem::path& installation_root);

// Whether a process holds the mark of that installation, this one included.
bool window_open(const std::filesystem::path& installation_root);

}  // namespace vantrell::platform
