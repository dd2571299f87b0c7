#pragma once

#include <imgui.h>

#include "fonts_theme/ui_scale.hpp"
#include "i18n/language.hpp"

namespace vantrell {

// The faces the interface draws with, each rasterised once at the size it is drawn at (the
// logical sizes below times the content scale, so text stays sharp). All of them carry the same
// fallback chain (proportional or semibold family, then the CJK fonts of the two languages); only
// the glyph ranges the languages need are rasterised.
struct FontSet {
    ImFont* body = nullptr;             // proportional, 14.5: every ordinary text and widget
    ImFont* formats_line = nullptr;     // proportional, 12.5: the drop zone's format line
    ImFont* semibold_badge = nullptr;   // semibold, 11: the list rows' type badges
    ImFont* semibold_button = nullptr;  // semibold, 15.5: the Convert button's label
    ImFont* semibold_hint = nullptr;    // semibold, 19: the drop zone's hint
};

struct FontRequest {
    Language interface_language;
    Language system_language;
    UiScale scale = {};
    bool operator==(const FontRequest&) const = default;
};

// Rebuilds `atlas` from scratch for the two languages at the request's scale and returns the faces.
// Never fails: fonts that cannot be found or read are left out, down to the atlas's built-in font.
// The caller uploads the atlas texture again afterwards (between frames).
FontSet install_fonts(ImFontAtlas& atlas, FontRequest request);

}  // namespace vantrell
