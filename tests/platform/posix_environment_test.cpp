/*
 * Checks how text from the system, which on POSIX is bytes in no promised encoding, becomes UTF-8.
 * Invalid bytes get one of two answers: environment_variable and path_to_utf8 give nothing, while
 * user_locale_name and path_to_utf8_lossy put U+FFFD in place of the bad byte. The variable tests
 * put each row into the process environment before asking.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include "convert/input_formats.hpp"
#include "platform/environment.hpp"
#include "platform/text.hpp"
#include "support/scoped_variable.hpp"

namespace vantrell::platform {
namespace {

using test::ScopedVariable;

TEST(EnvironmentVariable, ValidUtf8OrNothing) {
    const struct {
        const char* value;
        std::optional<std::string> expected;
    } cases[] = {
        {nullptr, std::nullopt},
        {"", ""},
        {"dark", "dark"},
        {"/home/\xC3\xA9lo\xC3\xAFse/\xF0\x9F\x98\x80",
         "/home/\xC3\xA9lo\xC3\xAFse/\xF0\x9F\x98\x80"},
        {"latin1 \xE9t\xE9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        ScopedVariable variable("VTL_PLATFORM_TEST", c.value);
        EXPECT_EQ(environment_variable("VTL_PLATFORM_TEST"), c.expected);
    }
}

TEST(UserLocaleName, FromTheVariablesTheCLibraryReads) {
    // LC_ALL wins over LC_MESSAGES, and that over LANG. The encoding and modifier are cut off and
    // the underscore becomes a hyphen, so zh_TW.Big5@stroke gives zh-TW; C and POSIX name no
    // language and give nothing.
    const struct {
        const char *all, *messages, *lang;
        std::optional<std::string> expected;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de-DE"},
        {nullptr, nullptr, "zh_TW.Big5@stroke", "zh-TW"},
        {nullptr, nullptr, "pt_BR", "pt-BR"},
        {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", "ja-JP"},
        {"fr_CA.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", "fr-CA"},
        {"", "", "ko_KR.eucKR", "ko-KR"},  // empty counts as unset
        {nullptr, nullptr, "C.UTF-8", std::nullopt},
        {nullptr, nullptr, "POSIX", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
        {nullptr, nullptr, "x\xFF", "x\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.all ? c.all : "-") << " / " << (c.messages ? c.messages : "-") << " / "
                     << (c.lang ? c.lang : "-"));
        // All three are given in each row, the null ones too, so that the locale of the machine
        // running the test cannot decide the result.
        ScopedVariable all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages),
            lang("LANG", c.lang);
        EXPECT_EQ(user_locale_name(), c.expected);
    }
}

TEST(PathText, BytesThatAreNotUtf8) {
    const std::filesystem::path good = path_from_utf8("/fotos/\xF0\x9F\x93\xB7.jpg");
    EXPECT_EQ(good.native(), "/fotos/\xF0\x9F\x93\xB7.jpg");
    EXPECT_EQ(path_to_utf8(good), "/fotos/\xF0\x9F\x93\xB7.jpg");

    const std::filesystem::path latin1("/fotos/\xE9t\xE9.jpg");
    EXPECT_EQ(path_to_utf8(latin1), std::nullopt);
    EXPECT_EQ(path_to_utf8_lossy(latin1), "/fotos/\xEF\xBF\xBDt\xEF\xBF\xBD.jpg");
    // The extension is judged on its own: a broken name can still have a sound one.
    EXPECT_EQ(lowercase_extension(latin1), "jpg");
    // A bad byte in the extension itself gives an empty string, not a replacement character.
    EXPECT_EQ(lowercase_extension("/fotos/photo.\xE9"), "");
}

}  // namespace
}  // namespace vantrell::platform
