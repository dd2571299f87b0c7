#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "platform/gui/font_files.hpp"

namespace vantrell::platform {
namespace {

struct PatternDelete {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDelete>;

// What the face itself says, read from the file rather than from fontconfig's cache.
Pattern query_face(const FontCandidate& font) {
    int faces = 0;
    return Pattern(FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(font.file.c_str()),
                                   static_cast<unsigned>(font.face_index), nullptr, &faces));
}

bool covers(const FontCandidate& font, FcChar32 c) {
    const Pattern face = query_face(font);
    FcCharSet* charset = nullptr;
    return face && FcPatternGetCharSet(face.get(), FC_CHARSET, 0, &charset) == FcResultMatch &&
           FcCharSetHasChar(charset, c);
}

std::string family_of(const FontCandidate& font) {
    const Pattern face = query_face(font);
    FcChar8* family = nullptr;
    if (!face || FcPatternGetString(face.get(), FC_FAMILY, 0, &family) != FcResultMatch) return {};
    return reinterpret_cast<const char*>(family);
}

int weight_of(const FontCandidate& font) {
    const Pattern face = query_face(font);
    int weight = -1;
    if (face) FcPatternGetInteger(face.get(), FC_WEIGHT, 0, &weight);
    return weight;
}

// The first bytes of a font file the toolkit can read: TrueType, OpenType or a collection.
bool has_font_signature(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string tag(4, '\0');
    if (!in.read(tag.data(), 4)) return false;
    return tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "ttcf" || tag == "true";
}

void expect_well_formed(const std::vector<FontCandidate>& fonts) {
    for (const FontCandidate& font : fonts) {
        SCOPED_TRACE(font.key);
        EXPECT_EQ(font.key, font.file.string() + "#" + std::to_string(font.face_index));
        EXPECT_TRUE(has_font_signature(font.file));
        EXPECT_EQ(font.shift, 0.0f);
    }
}

TEST(FontCandidates, TextFontsInTwoWeightsOfOneFamily) {
    const auto regular = font_candidates(FontRole::Regular);
    const auto semibold = font_candidates(FontRole::Semibold);
    ASSERT_FALSE(regular.empty());
    ASSERT_FALSE(semibold.empty());
    expect_well_formed(regular);
    expect_well_formed(semibold);

    EXPECT_EQ(family_of(semibold.front()), family_of(regular.front()));
    EXPECT_GT(weight_of(semibold.front()), weight_of(regular.front()));
    EXPECT_EQ(weight_of(regular.front()), FC_WEIGHT_REGULAR);
    // Every interface language outside CJK: German, Polish, Turkish and Russian letters.
    for (const FcChar32 c : {0x00DFu, 0x0142u, 0x011Fu, 0x0416u}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(covers(regular.front(), c));
    }
}

TEST(FontCandidates, SymbolsCoverTheRowMarks) {
    const auto symbols = font_candidates(FontRole::Symbols);
    ASSERT_FALSE(symbols.empty());
    expect_well_formed(symbols);
    EXPECT_TRUE(covers(symbols.front(), 0x2716));  // ✖
    EXPECT_TRUE(covers(symbols.front(), 0x2714));  // ✔
}

TEST(FontCandidates, EachCjkLanguageGetsItsOwnFace) {
    const struct {
        FontRole role;
        FcChar32 sample;
        const char* noto_family;
    } cases[] = {
        {FontRole::Japanese, 0x3042, "Noto Sans CJK JP"},            // あ
        {FontRole::Korean, 0xD55C, "Noto Sans CJK KR"},              // 한
        {FontRole::SimplifiedChinese, 0x4EEC, "Noto Sans CJK SC"},   // 们
        {FontRole::TraditionalChinese, 0x5011, "Noto Sans CJK TC"},  // 們
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noto_family);
        const auto fonts = font_candidates(c.role);
        ASSERT_FALSE(fonts.empty());
        expect_well_formed(fonts);
        EXPECT_TRUE(covers(fonts.front(), c.sample));
        // The collection holds every variant; the face must be the language's own.
        if (fonts.front().file.filename().string().starts_with("NotoSansCJK")) {
            EXPECT_EQ(family_of(fonts.front()), c.noto_family);
        }
    }
}

// The characters of names in other scripts: each has a font among the candidates, each candidate
// adds characters the ones before it lack, and colour bitmap fonts are left out.
TEST(FallbackFontCandidates, CoverEachScriptOfANameWithOutlineFonts) {
    // Hebrew ת, Arabic ص, Devanagari च, Thai ภ, Han 日, Hangul 한, an emoji 😀.
    const std::vector<char32_t> characters{0x05EA, 0x0635, 0x091A, 0x0E20, 0x65E5, 0xD55C, 0x1F600};
    const auto fonts = fallback_font_candidates(characters);
    ASSERT_FALSE(fonts.empty());
    expect_well_formed(fonts);
    std::vector<char32_t> covered;
    for (const FontCandidate& font : fonts) {
        SCOPED_TRACE(font.key);
        bool adds = false;
        for (const char32_t c : characters) {
            if (covers(font, c) && std::ranges::find(covered, c) == covered.end()) {
                covered.push_back(c);
                adds = true;
            }
        }
        EXPECT_TRUE(adds) << "read for nothing";
        EXPECT_EQ(family_of(font).find("Color Emoji"), std::string::npos);
    }
    for (const char32_t c : characters)
        EXPECT_NE(std::ranges::find(covered, c), covered.end()) << std::hex << unsigned(c);

    EXPECT_TRUE(fallback_font_candidates({}).empty());
}

}  // namespace
}  // namespace vantrell::platform
