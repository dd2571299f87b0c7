#pragma once

#include "platform/gui/theme_kind.hpp"

namespace vantrell::platform {

// The light or dark preference of the user's desktop (Windows: the apps' light-theme setting;
// Linux: the desktop's colour-scheme preference). Light when the system states none. Cheap enough
// to call once per frame.
Theme system_theme();

// Starts what the first call of system_theme() would wait for, so that it can happen while the
// window opens. From the GUI thread, before that first call.
void prepare_system_theme();

}  // namespace vantrell::platform
