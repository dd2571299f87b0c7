#pragma once

#include "app/app.hpp"
#include "fonts_theme/palette.hpp"

namespace vantrell {

// "Add photos…", "Add folder…" and "Clear" in one row.
void draw_toolbar(App& app, const Palette& palette);

}  // namespace vantrell
