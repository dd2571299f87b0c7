#pragma once

#include "app/app.hpp"
#include "fonts_theme/palette.hpp"

namespace vantrell {

// The automatic-update checkbox on the left; the version and the language menu on the right.
void draw_footer(App& app, const Palette& palette);

// The version label and the language drop-down, right to left from the row's right edge.
void draw_language_menu(App& app, const Palette& palette);

}  // namespace vantrell
