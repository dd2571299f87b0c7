#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "convert/records.hpp"
#include "fonts_theme/palette.hpp"

namespace vantrell {

// The Store extensions of the family, from its row, in the order the card offers them.
std::span<const WindowsExtension> extensions_for(CodecFamily family);

// The Store app's product page of `product_id`.
std::string store_link(std::string_view product_id);

// The content of the extension card: one block per needed family, then "Try again".
void draw_extension_card(std::span<const CodecFamily> families, App& app, const Palette& palette);

}  // namespace vantrell
