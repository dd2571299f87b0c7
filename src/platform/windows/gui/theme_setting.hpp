#pragma once

#include "platform/gui/theme_kind.hpp"

namespace vantrell::platform::windows {

// The user's "apps use light theme" setting read from the registry now: Dark when it is 0,
// Light otherwise, also when it is missing or not a number.
Theme read_apps_theme();

}  // namespace vantrell::platform::windows
