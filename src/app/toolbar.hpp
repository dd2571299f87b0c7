#pragma once

#include "app/app.hpp"
#include "app/palette.hpp"

namespace vantrell {

// "Add photos…", "Add folder…" and "Clear" in one row.
void draw_toolbar(App& app, const Palette& palette);

}  // namespace vantrell
