#pragma once

#include <filesystem>
#include <vector>

#include "update/installation.hpp"

namespace vantrell {

// Opens the main window and runs its event loop until the window is closed. Any failure of the
// window system (no display, no OpenGL context) ends it silently.
void run_main_window(std::vector<std::filesystem::path> arguments,
                     const update::Installation& installation);

}  // namespace vantrell
