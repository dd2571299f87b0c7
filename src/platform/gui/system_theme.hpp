#pragma once

#include "platform/gui/theme_kind.hpp"

namespace vantrell::platform {

// The light or dark preference of the user's desktop (Windows: the apps' light-theme setting;
// Linux: the desktop's colour-scheme preference). Light when the system states none. Cheap enough
// to call once per frame.
Theme system_theme();

}  // namespace vantrell::platform
