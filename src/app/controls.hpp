#pragma once

#include <string>

#include "app/app.hpp"
#include "convert/records.hpp"
#include "fonts_theme/palette.hpp"
#include "i18n/texts.hpp"

namespace vantrell {

// The "controls" region: the extension card when needed, the options card, the convert row and,
// while a batch runs, the progress bar.
void draw_controls(App& app, const Palette& palette);

// Format buttons with the quality slider, the shrink option and the destination choice.
void draw_options_card(App& app, const Palette& palette);

// "JPG", "PNG", "WebP (lossless)".
std::string output_format_label(OutputFormat format, const UiText& text);

}  // namespace vantrell
