#pragma once

namespace vantrell::update {

// The setup program starts the installed program once after installing it
// (`vantrell --installer-hook installed`) and its uninstaller once before removing it
// (`vantrell --installer-hook uninstall`). True when this process is such a start: the program
// then ends at once with status 0, before it opens any window or reads anything.
bool is_installer_hook(int argc, char** argv);

}  // namespace vantrell::update
