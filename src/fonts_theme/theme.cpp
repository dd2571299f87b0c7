#include "fonts_theme/theme.hpp"

#include <string>

#include "fonts_theme/palette.hpp"
#include "platform/environment.hpp"

namespace vantrell {
namespace {

ImVec4 vec(Rgb rgb) {
    return ImGui::ColorConvertU32ToFloat4(rgb.packed());
}

// The theme's widget colours by state share their values with the palette's entries.
void set_colours(ImGuiStyle& style, const Palette& palette) {
    ImVec4* colours = style.Colors;
    colours[ImGuiCol_WindowBg] = vec(palette.background);  // panels
    colours[ImGuiCol_PopupBg] = vec(palette.surface);      // pop-ups, menus and tooltips
    colours[ImGuiCol_Border] = vec(palette.border);        // windows and widgets alike
    colours[ImGuiCol_Separator] = vec(palette.border);
    colours[ImGuiCol_TableRowBgAlt] = vec(palette.background);  // the faint background
    colours[ImGuiCol_ScrollbarBg] = vec(palette.surface);       // the well behind a scrollbar
    colours[ImGuiCol_TextSelectedBg] = vec(palette.accent);

    // Foreground: text and the strokes of icons (check marks, radio dots).
    colours[ImGuiCol_Text] = vec(palette.text_primary);
    colours[ImGuiCol_CheckMark] = vec(palette.text_primary);

    // Fill: the boxes of check boxes and radio buttons, slider rails, combo faces.
    colours[ImGuiCol_FrameBg] = vec(palette.control_fill_strong);
    colours[ImGuiCol_FrameBgHovered] = vec(palette.muted_fill);
    colours[ImGuiCol_FrameBgActive] = vec(palette.accent_tint);

    // Light fill: buttons.
    colours[ImGuiCol_Button] = vec(palette.control_fill);
    colours[ImGuiCol_ButtonHovered] = vec(palette.muted_fill);
    colours[ImGuiCol_ButtonActive] = vec(palette.accent_tint);

    // Headers mark what is open or chosen inside a menu: the selected entry of a combo list.
    colours[ImGuiCol_Header] = vec(palette.muted_fill);
    colours[ImGuiCol_HeaderHovered] = vec(palette.muted_fill);
    colours[ImGuiCol_HeaderActive] = vec(palette.accent_tint);

    // The accent: slider handles (also the outline the widgets draw when hovered or pressed)
    // and the filled part of progress bars.
    colours[ImGuiCol_SliderGrab] = vec(palette.accent);
    // The keyboard's focus, around the focused control: the accent in both themes.
    colours[ImGuiCol_NavHighlight] = vec(palette.accent);
    colours[ImGuiCol_SliderGrabActive] = vec(palette.accent);
    colours[ImGuiCol_PlotHistogram] = vec(palette.accent);
}

void set_sizes(ImGuiStyle& style, UiScale scale) {
    style.ItemSpacing = scale({8.0f, 8.0f});
    // Dear ImGui pads every frame alike: 12 px at the sides as for buttons, and the height that
    // makes a frame in the body text exactly as tall as the smallest interactive widget.
    style.FramePadding = scale({12.0f, (min_interactive_height - body_text_size) * 0.5f});
    style.FrameRounding = scale(8.0f);
    style.FrameBorderSize = scale(1.0f);
    style.WindowRounding = scale(12.0f);
    style.WindowBorderSize = scale(1.0f);
    style.PopupRounding = scale(8.0f);
    style.PopupBorderSize = scale(1.0f);
    // A round slider handle: as wide as the grab is tall in a frame of the body text (ImGui
    // insets the grab by 2 px on each side), rounded by half of that.
    style.GrabMinSize = scale(min_interactive_height - 4.0f);
    style.GrabRounding = style.GrabMinSize * 0.5f;
}

}  // namespace

ThemeStyles install_theme() {
    ThemeStyles styles;
    ImGui::StyleColorsLight(&styles.light);
    set_colours(styles.light, light_palette);
    ImGui::StyleColorsDark(&styles.dark);
    set_colours(styles.dark, dark_palette);
    set_sizes(styles.light, {});
    set_sizes(styles.dark, {});
    return styles;
}

std::optional<Theme> theme_override_from(std::optional<std::string_view> value) {
    if (value == "light") return Theme::Light;
    if (value == "dark") return Theme::Dark;
    return std::nullopt;
}

void apply_theme_override(ThemeStyles& styles) {
    const std::optional<std::string> value = platform::environment_variable("VTL_THEME");
    styles.forced =
        theme_override_from(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

Theme current_theme(const ThemeStyles& styles, Theme system_theme) {
    return styles.forced.value_or(system_theme);
}

ImGuiStyle scaled_style(const ImGuiStyle& style, UiScale scale) {
    ImGuiStyle scaled = style;
    // Dear ImGui's own sizes that the theme keeps (window padding, scroll bar, indent…). It
    // floors them to whole pixels and leaves the borders alone, so the theme's own sizes are set
    // again, exactly: a frame must stay exactly as tall as the font's line plus its padding.
    scaled.ScaleAllSizes(scale.factor);
    scaled.ChildBorderSize = scale(style.ChildBorderSize);
    scaled.TabBorderSize = scale(style.TabBorderSize);
    set_sizes(scaled, scale);
    return scaled;
}

void use_theme(const ThemeStyles& styles, Theme theme, UiScale scale) {
    ImGui::GetStyle() = scaled_style(theme == Theme::Dark ? styles.dark : styles.light, scale);
}

}  // namespace vantrell
