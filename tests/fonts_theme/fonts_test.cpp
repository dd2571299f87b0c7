/*
 * Installs planned fonts into a Dear ImGui atlas and checks the five faces that come out: their
 * sizes, their glyphs and who owns the file bytes. A test either calls install_fonts, which picks
 * the system's fonts, or makes a FontPlan and hands it to install_planned_fonts, as the fixture's
 * install does with the Noto files. The returned FontSet points at the faces, while the names of
 * the atlas's configurations tell which source fonts were merged into them. Tests that install
 * twice do so into the same atlas, so the second install has to replace the first.
 */
#include "fonts_theme/fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "fonts_theme/font_plan.hpp"
#include "i18n/texts.hpp"

namespace vantrell {
namespace {

using platform::FontCandidate;
using platform::FontRole;

// The order is that of the sizes in expect_complete, which pairs the two arrays by index. A face
// moved here needs its size moved there.
std::array<ImFont*, 5> faces_of(const FontSet& set) {
    return {set.body, set.formats_line, set.semibold_badge, set.semibold_button, set.semibold_hint};
}

// ASSERT_NE returns from this helper only, so after a null face the calling test still goes on
// with its next statement.
void expect_complete(const ImFontAtlas& atlas, const FontSet& set, float scale = 1.0f) {
    // Unscaled pixel sizes in the order of faces_of; at a scale of 2 the body's 14.5 becomes 29.
    std::array<float, 5> sizes{14.5f, 12.5f, 11.0f, 15.5f, 19.0f};
    for (float& size : sizes)
        size *= scale;
    const auto faces = faces_of(set);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        ASSERT_NE(faces[i], nullptr);
        EXPECT_TRUE(faces[i]->IsLoaded());
        EXPECT_FLOAT_EQ(faces[i]->FontSize, sizes[i]);
    }
    EXPECT_TRUE(atlas.IsBuilt());
    EXPECT_GT(atlas.TexWidth, 0);
}

// Every file's bytes are owned by exactly one of the configurations that use them.
void expect_single_owners(const ImFontAtlas& atlas) {
    // Keyed by the address of the bytes, so configurations that share a buffer share an entry. Two
    // of them with one owner add up to 1 + 0 = 1; with a sum of 2 the atlas would free the buffer
    // twice, with 0 it would not free it at all.
    std::map<const void*, int> owners;
    for (const ImFontConfig& config : atlas.ConfigData)
        owners[config.FontData] += config.FontDataOwnedByAtlas ? 1 : 0;
    for (const auto& [data, count] : owners)
        EXPECT_EQ(count, 1);
}

TEST(InstallFonts, EnglishAndJapaneseGiveEveryFaceFromTheSystemsFonts) {
    ImFontAtlas atlas;
    // The atlas lives across both passes, so the count of five also shows that the second install
    // drops the first one's faces. Adding to them would give ten.
    for (Language language : {Language::En, Language::Ja}) {
        SCOPED_TRACE(std::string(variant_name(language)));
        const FontSet set = install_fonts(atlas, {language, language});
        expect_complete(atlas, set);
        expect_single_owners(atlas);
        EXPECT_EQ(atlas.Fonts.Size, 5);
    }
}

// The fonts the Debian packages fonts-noto-core and fonts-noto-cjk install, standing in for the
// system's own list so the atlas is checked with real files on any POSIX system that has them.
constexpr const char* noto = "/usr/share/fonts/truetype/noto/";
// One collection file holds several fonts, so the number after the path in the candidates below
// picks the one to use, from 0 for Japanese to 3 for Traditional Chinese.
constexpr const char* noto_cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Serves as the lookup that plan_fonts calls with a role. Each candidate has a key, a file, the
// index of the font in that file and a downward shift as a fraction of the size; the keys come
// back as the start of the configurations' names, where uses() finds them.
std::vector<FontCandidate> noto_candidates(FontRole role) {
    const std::string folder = noto;
    switch (role) {
        case FontRole::Regular:
            return {{"sans", folder + "NotoSans-Regular.ttf", 0, 0.0f}};
        case FontRole::Semibold:
            return {{"sans-bold", folder + "NotoSans-Bold.ttf", 0, 0.0f}};
        case FontRole::Symbols:
            return {{"symbols", folder + "NotoSansSymbols2-Regular.ttf", 0, 0.0f}};
        case FontRole::Japanese:
            // The only shift that is not zero. Tests expect it back as GlyphOffset.y: 0.25 of a
            // 14.5 pixel configuration is 3.625 pixels.
            return {{"cjk-jp", noto_cjk, 0, 0.25f}};
        case FontRole::Korean:
            return {{"cjk-kr", noto_cjk, 1, 0.0f}};
        case FontRole::SimplifiedChinese:
            return {{"cjk-sc", noto_cjk, 2, 0.0f}};
        case FontRole::TraditionalChinese:
            return {{"cjk-tc", noto_cjk, 3, 0.0f}};
        // Leads to the empty list: this lookup offers nothing as a fallback. The test with other
        // scripts supplies its own through FontSources.
        case FontRole::Fallback:
            break;
    }
    return {};
}

// GoogleTest makes a new fixture object for each test, so the atlas starts empty, and repeated
// installs within one test share it.
class NotoFonts : public testing::Test {
  protected:
    // A skip here also keeps the test's body from running, so a system without these files reports
    // a skip and not a row of failures.
    void SetUp() override {
        if (!std::filesystem::exists(std::string(noto) + "NotoSans-Regular.ttf") ||
            !std::filesystem::exists(noto_cjk))
            GTEST_SKIP() << "the Noto fonts are not installed";
    }

    // The characters in names are meant for the body face and those in badges for the badge face.
    // Both vectors live until the return, so the request may refer to them while it is used for
    // planning and again for installing.
    FontSet install(Language interface_language, Language system_language, UiScale scale = {},
                    std::vector<char32_t> names = {}, std::vector<char32_t> badges = {}) {
        const FontRequest request{interface_language, system_language, scale, names, badges};
        FontPlan plan = plan_fonts(request, noto_candidates, read_font_file);
        return install_planned_fonts(atlas, plan, request);
    }

    // The comma after the key is part of the match: without it "sans" would also be found in a
    // name that starts with "sans-bold,".
    bool uses(std::string_view key) const {
        for (const ImFontConfig& config : atlas.ConfigData) {
            if (std::string_view(config.Name).starts_with(std::string(key) + ",")) return true;
        }
        return false;
    }

    // Asks the plan, before anything is installed, and looks at its proportional list alone;
    // uses() asks the finished atlas.
    static bool uses_key(const FontPlan& plan, std::string_view key) {
        return std::ranges::find(plan.proportional, key) != plan.proportional.end();
    }

    ImFontAtlas atlas;
};

// A common kanji that no Japanese interface text contains, so only the full table brings it.
ImWchar kanji_outside_the_texts(ImFontAtlas& atlas) {
    // Works as a set with one bit per character, filled with the whole Japanese interface text.
    ImFontGlyphRangesBuilder texts_builder;
    const UiText& text = texts(Language::Ja);
    for (const UiTextEntry& entry : ui_text_entries) {
        const std::string_view value = text.*entry.field;
        texts_builder.AddText(value.data(), value.data() + value.size());
    }
    // The table is made of inclusive pairs and ends with a zero. Each pair is cut to 0x4E00 to
    // 0x9FFF, so 0x0020 to 0x00FF turns into a run from 0x4E00 to 0x00FF, which the inner loop
    // passes over as empty.
    for (const ImWchar* range = atlas.GetGlyphRangesJapanese(); range[0] != 0; range += 2) {
        const unsigned last = std::min<unsigned>(range[1], 0x9FFF);
        for (unsigned c = std::max<unsigned>(range[0], 0x4E00); c <= last; ++c) {
            if (!texts_builder.GetBit(c)) return static_cast<ImWchar>(c);
        }
    }
    // Zero says that the texts use every kanji of the table; the caller has to check for it before
    // using the result as a character.
    return 0;
}

TEST_F(NotoFonts, InterfaceTextsGoIntoEveryFaceAndNamesOnlyIntoTheFacesThatDrawThem) {
    const ImWchar kanji = kanji_outside_the_texts(atlas);
    ASSERT_NE(kanji, 0);
    const ImWchar badge_letter = 0x0416;  // Ж, of an upper-cased extension
    const FontSet set = install(Language::Ja, Language::ZhHant, {}, {kanji}, {badge_letter});
    expect_complete(atlas, set);
    expect_single_owners(atlas);

    // FindGlyphNoFallback returns null for an absent glyph. FindGlyph would return the fallback
    // glyph instead, and the checks for absence could not work.
    EXPECT_NE(set.body->FindGlyphNoFallback(kanji), nullptr);
    EXPECT_EQ(set.semibold_badge->FindGlyphNoFallback(kanji), nullptr);
    EXPECT_EQ(set.semibold_button->FindGlyphNoFallback(kanji), nullptr);
    EXPECT_NE(set.semibold_badge->FindGlyphNoFallback(badge_letter), nullptr);
    EXPECT_EQ(set.body->FindGlyphNoFallback(badge_letter), nullptr);
    // Only the characters in use: the next kanji of the table is not rasterised.
    EXPECT_EQ(set.body->FindGlyphNoFallback(static_cast<ImWchar>(kanji + 1)), nullptr);
    // "変換" of the Japanese convert label, in the emphasised faces too.
    for (ImFont* face : {set.body, set.semibold_button, set.semibold_hint}) {
        EXPECT_NE(face->FindGlyphNoFallback(0x5909), nullptr);
        EXPECT_NE(face->FindGlyphNoFallback(0x63DB), nullptr);
    }
    // The symbols of the list rows, whichever font brings them.
    EXPECT_NE(set.body->FindGlyphNoFallback(0x2714), nullptr);
    EXPECT_NE(set.body->FindGlyphNoFallback(0x2716), nullptr);
    EXPECT_NE(set.body->FindGlyphNoFallback(0x2026), nullptr);

    EXPECT_TRUE(uses("cjk-jp"));
    EXPECT_TRUE(uses("cjk-tc"));
    // The font is merged into faces of different sizes, so each shift is compared with the size of
    // its own configuration.
    for (const ImFontConfig& config : atlas.ConfigData) {
        if (std::string_view(config.Name).starts_with("cjk-jp,")) {
            EXPECT_FLOAT_EQ(config.GlyphOffset.y, 0.25f * config.SizePixels);
        }
    }
}

// The sum of the glyph's pixels in the atlas: zero for a glyph that was never drawn.
unsigned ink_of(const ImFontAtlas& atlas, const ImFontGlyph& glyph) {
    // Texture coordinates are fractions of the atlas, so in a texture 512 pixels wide a U0 of 0.25
    // is column 128. The right and lower edges are exclusive. The atlas must be built and still
    // hold its 8-bit pixels.
    const int x0 = static_cast<int>(glyph.U0 * atlas.TexWidth);
    const int x1 = static_cast<int>(glyph.U1 * atlas.TexWidth);
    const int y0 = static_cast<int>(glyph.V0 * atlas.TexHeight);
    const int y1 = static_cast<int>(glyph.V1 * atlas.TexHeight);
    unsigned ink = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            ink += atlas.TexPixelsAlpha8[y * atlas.TexWidth + x];
    }
    return ink;
}

TEST_F(NotoFonts, NamesInOtherScriptsDrawFromFontsThatHaveThem) {
    const std::string symbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
    const std::string folder = noto;
    const std::vector<std::string> fallbacks{
        folder + "NotoSansSymbols2-Regular.ttf",   folder + "NotoSansArabic-Regular.ttf",
        folder + "NotoSansHebrew-Regular.ttf",     folder + "NotoSansThai-Regular.ttf",
        folder + "NotoSansDevanagari-Regular.ttf", symbola};
    // SetUp looks for two files only, so this test checks its own; a single missing one skips all
    // of it.
    for (const std::string& file : fallbacks) {
        if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is not installed";
    }
    // Only the lookup and the fallbacks are replaced; the other sources stay the system's.
    FontSources sources = system_font_sources();
    sources.lookup = noto_candidates;
    // Offers every file whatever characters are asked for, which leaves the choice to plan_fonts.
    // The path doubles as the key, so fallbacks[0] can be looked up in the plan below.
    sources.fallbacks = [&](std::span<const char32_t>) {
        std::vector<FontCandidate> offered;
        for (const std::string& file : fallbacks)
            offered.push_back({file, file, 0, 0.0f});
        return offered;
    };
    // "Ảnh kỷ niệm", Arabic, Hebrew, Thai, Devanagari, and an emoji beyond 16 bits.
    const std::vector<char32_t> names{0x05EA, 0x0635, 0x091A, 0x0E20,
                                      0x1EA2, 0x1EC7, 0x1EF7, 0x1F600};
    // The badge of "ภาพ.ภาพ😀": its own characters go to the badge face.
    const std::vector<char32_t> badge{0x0E20, 0x1F600};
    const FontRequest request{Language::En, Language::En, {}, names, badge};
    FontPlan plan = plan_fonts(request, sources);
    EXPECT_TRUE(plan.missing.empty());
    EXPECT_FALSE(uses_key(plan, fallbacks[0])) << "it has none of the characters";
    const FontSet set = install_planned_fonts(atlas, plan, request);
    expect_complete(atlas, set);

    for (const char32_t c : names) {
        if (c > 0xFFFF) continue;
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_NE(set.body->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
        EXPECT_EQ(set.semibold_hint->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
    }
    EXPECT_NE(set.semibold_badge->FindGlyphNoFallback(0x0E20), nullptr);
    EXPECT_NE(set.semibold_badge->FindGlyphNoFallback(0xF8FF), nullptr);
    EXPECT_EQ(set.semibold_badge->FindGlyphNoFallback(0x091A), nullptr);
    EXPECT_EQ(set.body->FindGlyphNoFallback(0x0E01), nullptr) << "a Thai letter not in use";

    // The emoji is drawn through its stand-in, from Symbola, on the line of the text.
    EXPECT_EQ(drawable_text("a\U0001F600b", set), "a\uF8FFb");
    const ImFontGlyph* emoji = set.body->FindGlyphNoFallback(0xF8FF);
    ASSERT_NE(emoji, nullptr);
    // A glyph can exist and still be blank, so its pixels are summed too.
    EXPECT_GT(ink_of(atlas, *emoji), 0u);
    EXPECT_GT(emoji->AdvanceX, 0.5f * set.body->FontSize);
    EXPECT_GE(emoji->Y0, 0.0f);
    EXPECT_LE(emoji->Y1, set.body->FontSize * 1.2f);
    // H has no descender, so its lower edge marks the baseline. The tolerance is 0.25 * 14.5 =
    // 3.625 pixels.
    const ImFontGlyph* letter = set.body->FindGlyphNoFallback('H');
    EXPECT_NEAR(emoji->Y1, letter->Y1, 0.25f * set.body->FontSize) << "it sits on the baseline";
}

TEST_F(NotoFonts, GermanAfterJapaneseDropsTheJapaneseFont) {
    // Puts the Japanese font into the atlas first; unless that is asserted, its absence after the
    // second install would prove nothing.
    install(Language::Ja, Language::De);
    ASSERT_TRUE(uses("cjk-jp"));
    const FontSet set = install(Language::De, Language::De);
    expect_complete(atlas, set);
    EXPECT_FALSE(uses("cjk-jp"));
    EXPECT_TRUE(uses("sans"));
    EXPECT_EQ(atlas.Fonts.Size, 5);
}

TEST(InstallFonts, AFileTheRasteriserRefusesLeavesTheBuiltInFont) {
    // TrueType outlines without the index to them.
    ImFontAtlas atlas;
    FontPlan plan;
    FontData data = FontData::allocate(256);
    // Gives a fixed value to the bytes that the copies below do not reach.
    std::fill(data.data(), data.data() + data.size(), 0);
    const unsigned char header[] = {0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), data.data());
    // The tags go to offsets 12, 28, 44, 60 and 76: past the 12 header bytes, one every 16 bytes.
    const char* tags[] = {"cmap", "glyf", "head", "hhea", "hmtx"};
    for (int i = 0; i < 5; ++i)
        std::copy(tags[i], tags[i] + 4, data.data() + 12 + 16 * i);
    plan.fonts.push_back({{"broken", "broken.ttf", 0, 0.0f},
                          FontRole::Regular,
                          std::make_shared<FontData>(std::move(data))});
    // The built-in font comes second in both lists, so the faces can still be completed once the
    // first font is refused.
    plan.proportional = {"broken", std::string(builtin_font_key)};
    plan.semibold = plan.proportional;

    const FontSet set = install_planned_fonts(atlas, plan, {Language::En, Language::En});
    expect_complete(atlas, set);
    for (const ImFontConfig& config : atlas.ConfigData)
        EXPECT_FALSE(std::string_view(config.Name).starts_with("broken"));
}

// On a scaled display every face is rasterised at its size times the scale, so text stays sharp,
// and the CJK fonts' downward shift, a fraction of the size, grows with it.
TEST_F(NotoFonts, RasterisesEveryFaceAtItsSizeTimesTheScale) {
    const FontSet set = install(Language::Ja, Language::Ja, UiScale{2.0f});
    expect_complete(atlas, set, 2.0f);
    expect_single_owners(atlas);
    // Shows that the loop met the Japanese font at least once; with no such configuration its
    // comparison would never run and the test would pass without checking the shift.
    bool shifted = false;
    for (const ImFontConfig& config : atlas.ConfigData) {
        if (!std::string_view(config.Name).starts_with("cjk-jp,")) continue;
        EXPECT_FLOAT_EQ(config.GlyphOffset.y, 0.25f * config.SizePixels);
        shifted = true;
    }
    EXPECT_TRUE(shifted);
    EXPECT_FLOAT_EQ(set.body->FontSize, 29.0f);
}

}  // namespace
}  // namespace vantrell
