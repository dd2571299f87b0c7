#pragma once

#include <optional>
#include <string_view>

#include <imgui.h>

#include "fonts_theme/palette.hpp"
#include "fonts_theme/ui_scale.hpp"
#include "platform/gui/theme_kind.hpp"

namespace vantrell {

// Dear ImGui holds one style; the program keeps a light and a dark one, in logical pixels, and
// copies the one in force, scaled, into the context at the start of every frame.
struct ThemeStyles {
    ImGuiStyle light;
    ImGuiStyle dark;
    std::optional<Theme> forced;  // VTL_THEME; none: follow the system
};

// The two styles: colours, text sizes and spacing.
ThemeStyles install_theme();

// VTL_THEME exactly "light" or "dark" forces that theme; anything else leaves the system's choice.
void apply_theme_override(ThemeStyles& styles);
std::optional<Theme> theme_override_from(std::optional<std::string_view> value);

// The theme in force: the forced one, else what the system prefers.
Theme current_theme(const ThemeStyles& styles, Theme system_theme);

// `style` with every size multiplied by `scale`: spacing, paddings, radii and borders.
ImGuiStyle scaled_style(const ImGuiStyle& style, UiScale scale);

// Copies the style of `theme`, scaled, into the current ImGui context.
void use_theme(const ThemeStyles& styles, Theme theme, UiScale scale);

// Sizes are logical pixels: multiply them by the UiScale in force.

// Text sizes of the styles, in points.
inline constexpr float small_text_size = 12.0f;
inline constexpr float body_text_size = 14.5f;
inline constexpr float button_text_size = 14.5f;
inline constexpr float heading_text_size = 20.0f;

// Interactive widgets are at least this tall; the frame padding makes a frame in the body text
// exactly this height.
inline constexpr float min_interactive_height = 30.0f;

// The theme's colours that Dear ImGui's style has no slot for; the program's own widgets draw
// them. They share their values with the palette's entries.
struct ThemeAccents {
    Rgb warning_text;
    Rgb error_text;
    Rgb hyperlink;
    Rgb selection_fill;  // a chosen entry among others
    Rgb selection_text;  // its text, and its outline of selection_stroke_width
};

constexpr ThemeAccents accents_of(const Palette& palette) {
    return {.warning_text = palette.warning,
            .error_text = palette.error,
            .hyperlink = palette.accent,
            .selection_fill = palette.accent,
            .selection_text = palette.text_on_accent};
}

inline constexpr float selection_stroke_width = 1.0f;

// The foreground stroke (check marks, the slider's handle) of a widget at rest, and while the
// pointer is over it or presses it.
inline constexpr float idle_stroke_width = 1.0f;
inline constexpr float engaged_stroke_width = 1.5f;

// Default widths Dear ImGui has no style slot for: pass them to SetNextItemWidth.
inline constexpr float slider_width = 150.0f;
inline constexpr float combo_width = 110.0f;

}  // namespace vantrell
