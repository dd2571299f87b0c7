/*
 * Checks how the light and dark styles are built, chosen and scaled. install_theme makes both,
 * apply_theme_override records in them what VTL_THEME asks for, and current_theme weighs that
 * against the system's theme. scaled_style then derives an enlarged copy from an unscaled style.
 * The tests work on style structures alone and create no Dear ImGui context.
 */
#include "fonts_theme/theme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

#include "fonts_theme/palette.hpp"
#include "support/scoped_variable.hpp"

namespace vantrell {
namespace {

// Styles keep colours as floats from 0 to 1. Packing rounds each channel to a byte, so 112 / 255
// becomes 112 again and colours can be compared exactly, without a tolerance.
ImU32 packed(const ImVec4& colour) {
    return ImGui::ColorConvertFloat4ToU32(colour);
}

TEST(ThemeOverride, OnlyTheExactLowerCaseNamesForceATheme) {
    const struct {
        std::optional<std::string_view> value;
        std::optional<Theme> forced;
    } cases[] = {
        {"light", Theme::Light},      {"dark", Theme::Dark},   {"Dark", std::nullopt},
        {" dark", std::nullopt},      {"dark ", std::nullopt}, {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // An unset value has no text to show, and the label tells it apart from the empty string,
        // which is a case of its own.
        SCOPED_TRACE(c.value ? *c.value : std::string_view("(unset)"));
        EXPECT_EQ(theme_override_from(c.value), c.forced);
    }
}

TEST(ThemeOverride, ReadsVtlThemeAndTheForcedThemeWinsOverTheSystem) {
    // One pair of styles goes through all three blocks, so each call must also clear what the one
    // before recorded: after "dark", the refused "Dark" has to leave the choice to the system.
    ThemeStyles styles = install_theme();
    {
        test::ScopedVariable variable("VTL_THEME", "dark");
        apply_theme_override(styles);
        EXPECT_EQ(current_theme(styles, Theme::Light), Theme::Dark);
    }
    {
        test::ScopedVariable variable("VTL_THEME", "Dark");
        apply_theme_override(styles);
        EXPECT_EQ(current_theme(styles, Theme::Light), Theme::Light);
        // Both system themes are tried, because one answer alone could also come from a forced
        // theme that happens to agree.
        EXPECT_EQ(current_theme(styles, Theme::Dark), Theme::Dark);
    }
    {
        test::ScopedVariable variable("VTL_THEME", nullptr);
        apply_theme_override(styles);
        EXPECT_EQ(current_theme(styles, Theme::Dark), Theme::Dark);
    }
}

TEST(Theme, EachStyleTakesItsOwnTablesColours) {
    const ThemeStyles styles = install_theme();
    // The members are references, so the address of palette is that of the table itself and can
    // name the theme in the trace. With copies the comparison would never match.
    const struct {
        const ImGuiStyle& style;
        const Palette& palette;
    } themes[] = {{styles.light, light_palette}, {styles.dark, dark_palette}};
    for (const auto& [style, palette] : themes) {
        SCOPED_TRACE(&palette == &light_palette ? "light" : "dark");
        const ImVec4* c = style.Colors;
        EXPECT_EQ(packed(c[ImGuiCol_WindowBg]), palette.background.packed());
        EXPECT_EQ(packed(c[ImGuiCol_PopupBg]), palette.surface.packed());
        EXPECT_EQ(packed(c[ImGuiCol_Border]), palette.border.packed());
        EXPECT_EQ(packed(c[ImGuiCol_Text]), palette.text_primary.packed());
        EXPECT_EQ(packed(c[ImGuiCol_TextSelectedBg]), palette.accent.packed());
        EXPECT_EQ(packed(c[ImGuiCol_SliderGrab]), palette.accent.packed());
        // Fill, light fill and the open state, idle / hovered / pressed.
        EXPECT_EQ(packed(c[ImGuiCol_FrameBg]), palette.control_fill_strong.packed());
        EXPECT_EQ(packed(c[ImGuiCol_FrameBgHovered]), palette.muted_fill.packed());
        EXPECT_EQ(packed(c[ImGuiCol_FrameBgActive]), palette.accent_tint.packed());
        EXPECT_EQ(packed(c[ImGuiCol_Button]), palette.control_fill.packed());
        EXPECT_EQ(packed(c[ImGuiCol_ButtonHovered]), palette.muted_fill.packed());
        EXPECT_EQ(packed(c[ImGuiCol_ButtonActive]), palette.accent_tint.packed());
        EXPECT_EQ(packed(c[ImGuiCol_Header]), palette.muted_fill.packed());
    }
    // Colours the theme leaves alone keep Dear ImGui's own for each theme.
    ImGuiStyle light_default;
    ImGui::StyleColorsLight(&light_default);
    EXPECT_EQ(packed(styles.light.Colors[ImGuiCol_TitleBg]),
              packed(light_default.Colors[ImGuiCol_TitleBg]));
    // A new ImGuiStyle starts with the dark colours, so it serves as the dark reference without a
    // further call.
    EXPECT_EQ(packed(styles.dark.Colors[ImGuiCol_TitleBg]),
              packed(ImGuiStyle().Colors[ImGuiCol_TitleBg]));
}

// The accents the program's widgets draw themselves, as the theme's table gives them.
TEST(Theme, AccentsWithoutAStyleSlotHaveTheTablesValues) {
    // The expected colours are written out and not read from the palettes, so a changed table
    // entry fails here.
    const struct {
        const char* theme;
        ThemeAccents accents;
        Rgb warning, error, hyperlink, selection_fill, selection_text;
    } cases[] = {
        {"light",
         accents_of(light_palette),
         {176, 112, 16},
         {207, 58, 58},
         {47, 107, 255},
         {47, 107, 255},
         {255, 255, 255}},
        {"dark",
         accents_of(dark_palette),
         {226, 170, 76},
         {240, 110, 110},
         {86, 136, 255},
         {86, 136, 255},
         {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        EXPECT_EQ(c.accents.warning_text, c.warning);
        EXPECT_EQ(c.accents.error_text, c.error);
        EXPECT_EQ(c.accents.hyperlink, c.hyperlink);
        EXPECT_EQ(c.accents.selection_fill, c.selection_fill);
        EXPECT_EQ(c.accents.selection_text, c.selection_text);
    }
}

TEST(Theme, BothStylesShareSpacingAndAFrameInTheBodyTextIsThirtyPixelsTall) {
    const ThemeStyles styles = install_theme();
    // Pointers, since a braced list of the styles themselves would copy them.
    for (const ImGuiStyle* style : {&styles.light, &styles.dark}) {
        EXPECT_EQ(style->ItemSpacing.x, 8.0f);
        EXPECT_EQ(style->ItemSpacing.y, 8.0f);
        EXPECT_EQ(style->FramePadding.x, 12.0f);
        // The vertical padding depends on the text size: a text of 14.5 pixels needs 7.75 above
        // and below to make 30.
        EXPECT_FLOAT_EQ(body_text_size + 2.0f * style->FramePadding.y, 30.0f);
        EXPECT_EQ(style->FrameRounding, 8.0f);
        EXPECT_EQ(style->WindowRounding, 12.0f);
        EXPECT_EQ(style->PopupRounding, 8.0f);
        EXPECT_EQ(style->FrameBorderSize, 1.0f);
        // A round slider handle: rounded by half its size.
        EXPECT_EQ(style->GrabRounding * 2.0f, style->GrabMinSize);
    }
}

// The parameter is the content scale; each value in the suite below runs the test once.
class ScaledTheme : public testing::TestWithParam<float> {};

// At a content scale the styles' spacing, paddings, radii and borders grow by it, Dear ImGui's own
// sizes with them, and the colours stay: a frame in the body text is exactly as tall as the
// smallest interactive widget at that scale.
TEST_P(ScaledTheme, EverySizeGrowsByTheScaleAndTheColoursStay) {
    const float s = GetParam();
    const ThemeStyles styles = install_theme();
    for (const ImGuiStyle* base : {&styles.light, &styles.dark}) {
        const ImGuiStyle style = scaled_style(*base, UiScale{s});
        EXPECT_FLOAT_EQ(style.ItemSpacing.x, 8.0f * s);
        EXPECT_FLOAT_EQ(style.ItemSpacing.y, 8.0f * s);
        EXPECT_FLOAT_EQ(style.FramePadding.x, 12.0f * s);
        // The height must scale without rounding: 30 pixels at 1.25 make 37.5, and a padding cut
        // to whole pixels would miss that.
        EXPECT_FLOAT_EQ(body_text_size * s + 2.0f * style.FramePadding.y,
                        min_interactive_height * s);
        EXPECT_FLOAT_EQ(style.FrameRounding, 8.0f * s);
        EXPECT_FLOAT_EQ(style.WindowRounding, 12.0f * s);
        EXPECT_FLOAT_EQ(style.PopupRounding, 8.0f * s);
        // The unscaled border is one pixel wide, so the scaled width equals the scale itself, 1.25
        // pixels at 1.25.
        EXPECT_FLOAT_EQ(style.FrameBorderSize, s);
        EXPECT_FLOAT_EQ(style.WindowBorderSize, s);
        EXPECT_FLOAT_EQ(style.PopupBorderSize, s);
        EXPECT_FLOAT_EQ(style.GrabRounding * 2.0f, style.GrabMinSize);
        // Sizes the theme leaves at Dear ImGui's defaults (scroll bar 14, window padding 8).
        EXPECT_FLOAT_EQ(style.ScrollbarSize, std::floor(14.0f * s));
        EXPECT_FLOAT_EQ(style.WindowPadding.x, std::floor(8.0f * s));
        for (int colour = 0; colour < ImGuiCol_COUNT; ++colour)
            EXPECT_EQ(packed(style.Colors[colour]), packed(base->Colors[colour])) << colour;
    }
}

// At 1 the scaled style must equal the base in the sizes checked; 1.25 is the value at which the
// scroll bar's width has a fraction to drop.
INSTANTIATE_TEST_SUITE_P(Scales, ScaledTheme, testing::Values(1.0f, 1.25f, 1.5f, 2.0f));

}  // namespace
}  // namespace vantrell
