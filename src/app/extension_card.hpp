#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "convert/records.hpp"
#include "fonts_theme/palette.hpp"

namespace vantrell {

// A Microsoft Store codec extension the program can point the user to.
struct WindowsExtension {
    std::string_view name;        // as the Store shows it; not translated
    std::string_view product_id;  // the Store's 12-character product id
    bool free;
};

std::span<const WindowsExtension> extensions_for(CodecFamily family);

// The Store app's product page of `product_id`.
std::string store_link(std::string_view product_id);

// The content of the extension card: one block per needed family, then "Try again".
void draw_extension_card(std::span<const CodecFamily> families, App& app, const Palette& palette);

}  // namespace vantrell
