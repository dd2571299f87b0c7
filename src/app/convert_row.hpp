#pragma once

#include <string>

#include "app/app.hpp"
#include "fonts_theme/palette.hpp"

namespace vantrell {

// The Convert button, "Open folder" and the converted count.
void draw_convert_row(App& app, const Palette& palette);

// The thin bar under the convert row while a batch runs.
void draw_progress_bar(const App& app, const Palette& palette);

// The Convert button's label for the list and batch state as they are now.
std::string convert_button_label(const BatchState& batch, const UiText& text);

// (batch_size - pending) / batch_size, at most 1.
float progress_fraction(const BatchState& batch);

}  // namespace vantrell
