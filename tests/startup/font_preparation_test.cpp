#include "startup/font_preparation.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "i18n/texts.hpp"

namespace vantrell {
namespace {

// The first character of the language's texts beyond Latin-1, if any.
ImWchar first_character_beyond_latin1(Language language) {
    ImFontGlyphRangesBuilder builder;
    const UiText& text = texts(language);
    for (const UiTextEntry& entry : ui_text_entries) {
        const std::string_view value = text.*entry.field;
        builder.AddText(value.data(), value.data() + value.size());
    }
    for (unsigned c = 0x100; c <= IM_UNICODE_CODEPOINT_MAX; ++c) {
        if (builder.GetBit(c)) return static_cast<ImWchar>(c);
    }
    return 0;
}

// Built on the worker thread, the atlas is the one the window thread would have built itself:
// the same fonts at the same sizes, the same glyphs, the same pixels, ready for upload.
TEST(PrepareFonts, BuildsTheAtlasTheWindowThreadWould) {
    const struct {
        const char* name;
        FontRequest request;
    } cases[] = {
        {"English", {Language::En, Language::En}},
        {"Japanese at 150 %, a Cyrillic name",
         {Language::Ja, Language::En, UiScale{1.5f}, {0x0416}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedFonts prepared = prepare_fonts(c.request).get();
        // Only after: the system's font configuration serves one thread at a time.
        ImFontAtlas inline_atlas;
        const FontSet inline_fonts = install_fonts(inline_atlas, c.request);
        const ImFontAtlas& atlas = *prepared.atlas;

        ASSERT_TRUE(atlas.IsBuilt());
        ASSERT_EQ(atlas.ConfigData.Size, inline_atlas.ConfigData.Size);
        for (int i = 0; i < atlas.ConfigData.Size; ++i)
            EXPECT_STREQ(atlas.ConfigData[i].Name, inline_atlas.ConfigData[i].Name);
        ASSERT_EQ(atlas.Fonts.Size, inline_atlas.Fonts.Size);
        for (int i = 0; i < atlas.Fonts.Size; ++i)
            EXPECT_EQ(atlas.Fonts[i]->Glyphs.Size, inline_atlas.Fonts[i]->Glyphs.Size);
        ASSERT_EQ(atlas.TexWidth, inline_atlas.TexWidth);
        ASSERT_EQ(atlas.TexHeight, inline_atlas.TexHeight);
        EXPECT_EQ(std::memcmp(atlas.TexPixelsAlpha8, inline_atlas.TexPixelsAlpha8,
                              static_cast<std::size_t>(atlas.TexWidth) * atlas.TexHeight),
                  0);
        EXPECT_NE(atlas.TexPixelsRGBA32, nullptr);

        // The faces are the prepared atlas's own, at the request's sizes.
        ASSERT_NE(prepared.fonts.body, nullptr);
        EXPECT_EQ(prepared.fonts.body->ContainerAtlas, prepared.atlas.get());
        EXPECT_FLOAT_EQ(prepared.fonts.body->FontSize, inline_fonts.body->FontSize);
        const ImWchar needed = first_character_beyond_latin1(c.request.interface_language);
        if (needed != 0) {
            EXPECT_EQ(prepared.fonts.body->FindGlyphNoFallback(needed) != nullptr,
                      inline_fonts.body->FindGlyphNoFallback(needed) != nullptr);
        }
    }
}

}  // namespace
}  // namespace vantrell
