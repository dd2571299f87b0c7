#include "platform/gui/text_case.hpp"

#include <gtest/gtest.h>

namespace vantrell::platform {
namespace {

TEST(Uppercase, MapsFullUnicodeCaseIncludingExpansions) {
    const struct {
        const char* label;
        std::string input;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII", "Add photos 12 _x!", "ADD PHOTOS 12 _X!"},
        {"one to one", "\xC3\xA9t\xC3\xA9 \xD0\xB6 \xCE\xBB",
         "\xC3\x89T\xC3\x89 \xD0\x96 \xCE\x9B"},
        {"sharp s",
         "stra\xC3\x9F"
         "e",
         "STRASSE"},
        {"ligature fi", "\xEF\xAC\x81le", "FILE"},
        {"ligature ffl", "\xEF\xAC\x84", "FFL"},
        // ΐ: capital iota, diaeresis, acute.
        {"iota with dialytika and tonos", "\xCE\x90", "\xCE\x99\xCC\x88\xCC\x81"},
        // ᾳ and ᾷ: the iota subscript becomes a capital iota after the vowel.
        {"alpha with ypogegrammeni", "\xE1\xBE\xB3", "\xCE\x91\xCE\x99"},
        {"alpha with perispomeni and ypogegrammeni", "\xE1\xBE\xB7", "\xCE\x91\xCD\x82\xCE\x99"},
        // ᾀ (small) and ᾏ (title case): the capital alpha with the same breathing and accent.
        {"alpha with psili and ypogegrammeni", "\xE1\xBE\x80", "\xE1\xBC\x88\xCE\x99"},
        {"capital alpha with dasia, perispomeni and prosgegrammeni", "\xE1\xBE\x8F",
         "\xE1\xBC\x8F\xCE\x99"},
        // ᾧ: omega with dasia, perispomeni and ypogegrammeni.
        {"omega row", "\xE1\xBE\xA7", "\xE1\xBD\xAF\xCE\x99"},
        {"armenian ech yiwn", "\xD6\x87", "\xD4\xB5\xD5\x92"},
        {"n preceded by apostrophe", "\xC5\x89", "\xCA\xBCN"},
        {"outside the BMP stays whole",
         "a\xF0\x9F\x98\x80"
         "b",
         "A\xF0\x9F\x98\x80"
         "B"},
        {"embedded NUL", std::string("a\0b", 3), std::string("A\0B", 3)},
        {"invalid bytes",
         "a\xFF"
         "b\xC3",
         "A\xEF\xBF\xBD"
         "B\xEF\xBF\xBD"},
        {"already capital",
         "\xE1\xBA\x9E"
         "SS",
         "\xE1\xBA\x9E"
         "SS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(uppercase(c.input), c.expected);
    }
}

}  // namespace
}  // namespace vantrell::platform
