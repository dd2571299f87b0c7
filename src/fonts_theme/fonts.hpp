#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "fonts_theme/ui_scale.hpp"
#include "i18n/language.hpp"

namespace vantrell {

// The faces the interface draws with, each rasterised once at the size it is drawn at (the
// logical sizes below times the content scale, so text stays sharp). All of them carry the same
// fallback chain (proportional or semibold family, then the CJK fonts of the two languages, then
// fonts for the scripts of file names); only the characters in use are rasterised: the language's
// texts everywhere, and in the faces that draw names, the characters of the names.
struct FontSet {
    ImFont* body = nullptr;             // proportional, 14.5: every ordinary text and widget
    ImFont* formats_line = nullptr;     // proportional, 12.5: the drop zone's format line
    ImFont* semibold_badge = nullptr;   // semibold, 11: the list rows' type badges
    ImFont* semibold_button = nullptr;  // semibold, 15.5: the Convert button's label
    ImFont* semibold_hint = nullptr;    // semibold, 19: the drop zone's hint
    // The glyph ranges of the faces that draw names and badges, which the atlas reads whenever it
    // builds.
    std::shared_ptr<const ImVector<ImWchar>> name_ranges;
    std::shared_ptr<const ImVector<ImWchar>> badge_ranges;
    // The characters beyond 16 bits that those faces draw through stand-ins, sorted.
    std::shared_ptr<const std::vector<char32_t>> supplementary;
};

// A text from the user's files as the faces that draw names can draw it: characters beyond
// 16 bits that have a stand-in replaced by it.
std::string drawable_text(std::string_view text, const FontSet& fonts);

struct FontRequest {
    Language interface_language;
    Language system_language;
    UiScale scale = {};
    // The characters beyond Latin-1 of the file names, paths and messages on show, and of the
    // list's type badges; each sorted, each character once.
    std::vector<char32_t> user_characters = {};
    std::vector<char32_t> badge_characters = {};

    // Both, sorted, each character once: what the fonts must have.
    std::vector<char32_t> all_user_characters() const;
    bool operator==(const FontRequest&) const = default;
};

// Rebuilds `atlas` from scratch for the two languages at the request's scale and returns the faces.
// Never fails: fonts that cannot be found or read are left out, down to the atlas's built-in font.
// The caller uploads the atlas texture again afterwards (between frames).
FontSet install_fonts(ImFontAtlas& atlas, const FontRequest& request);

}  // namespace vantrell
