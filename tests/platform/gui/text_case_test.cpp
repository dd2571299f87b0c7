/*
 * Checks uppercase on UTF-8 text against a table of inputs and exact output bytes. The result may
 * differ in length from the input, and malformed bytes are replaced instead of ending the
 * conversion.
 */
#include <gtest/gtest.h>

#include "platform/gui/text_case.hpp"

namespace vantrell::platform {
namespace {

TEST(Uppercase, FullUnicodeMapping) {
    // Each malformed piece becomes one U+FFFD, bytes EF BF BD, and the text after it is still
    // converted: 61 80 62 gives A, U+FFFD, B. That literal is split because a hex escape would
    // otherwise swallow the b.
    const struct {
        const char* name;
        std::string_view input;
        std::string_view expected;
    } cases[] = {
        {"ascii", "Add photos 2x", "ADD PHOTOS 2X"},
        {"empty", "", ""},
        {"sharp s grows to two letters", "Straße", "STRASSE"},
        {"ligature splits", "\xEF\xAC\x81le", "FILE"},               // ﬁle
        {"accented", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},      // été -> ÉTÉ
        {"digraph", "\xC7\x86", "\xC7\x84"},                         // ǆ -> Ǆ
        {"final sigma", "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82",  // λόγος
         "\xCE\x9B\xCE\x8C\xCE\x93\xCE\x9F\xCE\xA3"},                // ΛΌΓΟΣ
        {"dotted i stays ascii", "istanbul", "ISTANBUL"},
        {"cjk unchanged", "\xE3\x81\x82", "\xE3\x81\x82"},  // あ
        {"stray continuation",
         "a\x80"
         "b",
         "A\xEF\xBF\xBD"
         "B"},
        {"truncated sequence", "x\xC3", "X\xEF\xBF\xBD"},
        {"latin1 byte", "caf\xE9!", "CAF\xEF\xBF\xBD!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uppercase(c.input), c.expected);
    }
}

}  // namespace
}  // namespace vantrell::platform
