/*
 * Holds the light and dark colour sets as compile-time constants and picks one by theme. The theme
 * code turns the same entries into Dear ImGui style colours through the packed form, so a value
 * changed here moves the widgets and the program's own drawings together.
 */
#pragma once

#include <cstdint>

#include "platform/gui/theme_kind.hpp"

namespace vantrell {

struct Rgb {
    std::uint8_t r, g, b;

    // Dear ImGui's packed colour (ABGR in memory), fully opaque.
    constexpr std::uint32_t packed() const {
        // Red takes the lowest byte and blue the third: the light accent {47, 107, 255} packs to
        // 0xFFFF6B2F.
        return 0xFF000000u | (std::uint32_t{b} << 16) | (std::uint32_t{g} << 8) | r;
    }
    bool operator==(const Rgb&) const = default;
};

// The fourteen colours the program's own drawings use. The theme styles the toolkit's widgets
// with the same values.
struct Palette {
    Rgb background;
    Rgb surface;
    Rgb border;
    Rgb text_primary;
    Rgb text_secondary;
    Rgb accent;
    Rgb text_on_accent;
    Rgb accent_tint;
    Rgb control_fill;
    Rgb muted_fill;
    Rgb control_fill_strong;
    Rgb success;
    Rgb warning;
    Rgb error;
};

// The initialisers must follow the order of Palette's fields. A field left out would compile and
// silently become black, so a new entry needs a value in both palettes.
inline constexpr Palette light_palette{
    .background = {244, 245, 248},
    .surface = {255, 255, 255},
    .border = {225, 228, 234},
    .text_primary = {24, 28, 37},
    .text_secondary = {104, 112, 126},
    .accent = {47, 107, 255},
    .text_on_accent = {255, 255, 255},
    .accent_tint = {232, 239, 255},
    .control_fill = {255, 255, 255},
    .muted_fill = {236, 239, 245},
    .control_fill_strong = {221, 226, 236},
    .success = {24, 148, 82},
    .warning = {176, 112, 16},
    .error = {207, 58, 58},
};

inline constexpr Palette dark_palette{
    .background = {21, 23, 28},
    .surface = {30, 33, 40},
    .border = {47, 51, 61},
    .text_primary = {232, 234, 239},
    .text_secondary = {150, 157, 170},
    .accent = {86, 136, 255},
    .text_on_accent = {255, 255, 255},
    .accent_tint = {36, 48, 78},
    .control_fill = {38, 42, 51},
    .muted_fill = {48, 53, 64},
    .control_fill_strong = {62, 68, 82},
    .success = {70, 190, 124},
    .warning = {226, 170, 76},
    .error = {240, 110, 110},
};

// Returns a reference to a constant, valid for the whole run. Every value other than Dark gets the
// light palette.
constexpr const Palette& palette_for(Theme theme) {
    return theme == Theme::Dark ? dark_palette : light_palette;
}

}  // namespace vantrell
