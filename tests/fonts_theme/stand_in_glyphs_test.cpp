/*
 * Checks how characters beyond 16 bits are drawn through 16-bit codes of the private-use area.
 * CharacterSet collects the characters in use in sorted order, supplementary_characters picks
 * those beyond 16 bits, and with_stand_ins swaps each for a code counted down from U+F8FF by its
 * position in that list. Text and font therefore have to work from the same list.
 */
#include "fonts_theme/stand_in_glyphs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts_theme/character_set.hpp"

namespace vantrell {
namespace {

TEST(StandIns, ReplaceOnlyTheCharactersThatHaveOne) {
    // 🎉 sorts first and takes U+F8FF, 😀 the next one down.
    const std::vector<char32_t> supplementary{0x1F389, 0x1F600};
    const struct {
        const char* label;
        std::string text;
        std::string drawn;
    } cases[] = {
        {"empty", "", ""},
        {"nothing beyond 16 bits", "Ảnh kỷ niệm.jpg", "Ảnh kỷ niệm.jpg"},
        {"two emoji", "a\U0001F600\U0001F389.png", "a\uF8FE\uF8FF.png"},
        {"one without a stand-in", "\U0001D11E\U0001F600", "\U0001D11E\uF8FE"},
        {"a cut-off sequence stays as it was", "x\xF0\x9F\x98", "x\xF0\x9F\x98"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(with_stand_ins(c.text, supplementary), c.drawn);
    }
    // Two characters occupy U+F8FF and U+F8FE, so the next code down belongs to nobody.
    EXPECT_TRUE(is_stand_in(0xF8FE, supplementary));
    EXPECT_FALSE(is_stand_in(0xF8FD, supplementary));
}

TEST(StandIns, GoToCharactersBeyondSixteenBitsUpToThePrivateUseArea) {
    // The three 16-bit characters must be passed over, and the ten characters above the limit must
    // not lengthen the result.
    std::vector<char32_t> sorted{0x00E9, 0x4E00, 0xFFFD};
    for (char32_t c = 0x20000; c < 0x20000 + max_stand_ins + 10; ++c)
        sorted.push_back(c);
    const std::vector<char32_t> supplementary = supplementary_characters(sorted);
    ASSERT_EQ(supplementary.size(), max_stand_ins);
    EXPECT_EQ(supplementary.front(), 0x20000u);
    EXPECT_EQ(last_stand_in - (max_stand_ins - 1), 0xE000u) << "the whole private-use area";
}

TEST(CharacterSet, KeepsEachCharacterBeyondLatin1OnceInOrderAndSaysWhenOneIsNew) {
    CharacterSet set;
    EXPECT_FALSE(set.add("photo é.jpg")) << "Latin-1 is always there";
    EXPECT_TRUE(set.add("日本 Ж"));
    EXPECT_FALSE(set.add("Ж日"));
    // The two invalid bytes leave nothing in the set; the emoji alone makes this call return true.
    EXPECT_TRUE(set.add("bad \xFF\xFE bytes and \U0001F600"));
    EXPECT_EQ(set.sorted(), (std::vector<char32_t>{0x0416, 0x65E5, 0x672C, 0x1F600}));
}

}  // namespace
}  // namespace vantrell
