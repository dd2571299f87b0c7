/*
 * Checks the text conversions between UTF-16, UTF-8 and paths, then two users of them:
 * lowercase_extension and choose_output_path. The strict conversions answer nullopt for text that
 * is not Unicode, while the lossy ones put U+FFFD in place of what they cannot convert. Tables of
 * cases carry most of this, with lone surrogates as the broken input, since a Windows path can
 * hold them.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

#include "convert/input_formats.hpp"
#include "convert/output_path.hpp"
#include "convert/records.hpp"
#include "platform/windows/utf16.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

TEST(Utf16, ConvertsBothWaysAndMarksWhatIsNotUnicode) {
    using namespace windows;
    // U+FFFD is EF BF BD in UTF-8, one for each unpaired surrogate. In "two highs" the first D83D
    // has no low half after it and is replaced; the second pairs with DE00, and 10000 + (3D << 10)
    // + 200 gives 1F600 in hex.
    const struct {
        const char* label;
        std::wstring utf16;
        std::optional<std::string> strict;
        std::string lossy;
    } cases[] = {
        {"empty", L"", "", ""},
        {"ascii", L"photo.jpg", "photo.jpg", "photo.jpg"},
        {"two and three bytes", L"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair", L"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"lone high at the end", L"a\xD83D", std::nullopt, "a\xEF\xBF\xBD"},
        {"lone low", L"\xDE00z", std::nullopt, "\xEF\xBF\xBDz"},
        {"two highs", L"\xD83D\xD83D\xDE00", std::nullopt, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(utf16_to_utf8(c.utf16), c.strict);
        EXPECT_EQ(utf16_to_utf8_lossy(c.utf16), c.lossy);
        // The way back is tested for sound text alone: a replaced surrogate cannot be recovered
        // from its U+FFFD.
        if (c.strict) {
            EXPECT_EQ(utf8_to_utf16(*c.strict), c.utf16);
        }
    }
    // Ill-formed UTF-8: stray continuation, overlong form, encoded surrogate, cut-off sequence.
    EXPECT_EQ(utf8_to_utf16("a\x80"
                            "b"),
              L"a\xFFFD"
              L"b");
    EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), L"\xFFFD\xFFFD");
    // After ED a second byte may be 80 to 9F at most, so A0 ends the sequence at once and the
    // three bytes are marked one by one.
    EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), L"\xFFFD\xFFFD\xFFFD");
    // One mark a byte, although these three are a sound start of a four-byte sequence. A converter
    // that replaces such a start as a whole would give a single mark and fail here.
    EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98"), L"\xFFFD\xFFFD\xFFFD");
}

TEST(PathText, PathsAndUtf8) {
    const std::filesystem::path pictures = path_from_utf8("C:\\Fotos\\\xF0\x9F\x93\xB7\\a.jpg");
    EXPECT_EQ(pictures.native(), L"C:\\Fotos\\\U0001F4F7\\a.jpg");
    EXPECT_EQ(path_to_utf8(pictures), "C:\\Fotos\\\xF0\x9F\x93\xB7\\a.jpg");

    const std::filesystem::path broken(L"C:\\p\\x\xD800.jpg");
    EXPECT_EQ(path_to_utf8(broken), std::nullopt);
    EXPECT_EQ(path_to_utf8_lossy(broken), "C:\\p\\x\xEF\xBF\xBD.jpg");
}

TEST(PathExtension, WorksOnNamesTheNarrowCodePageCannotHold) {
    // nullopt means the name has no extension, as with a leading dot or a bare root; an empty
    // string means it has one that is not Unicode.
    const struct {
        const wchar_t* path;
        std::optional<std::string> lower;
    } cases[] = {
        {L"C:\\\u0424\u043E\u0442\u043E\\IMG_1.HEIC", "heic"},
        {L"C:\\p\\\U0001F600.JXL", "jxl"},
        {L"C:\\p\\photo.\u00C9T\u00C9", "\xC3\x89t\xC3\x89"},  // only A-Z are lowered
        {L"C:\\p\\x\xD800.avif", "avif"},                      // broken name, sound extension
        {L"C:\\p\\photo.\xDC00png", ""},                       // an extension that is not Unicode
        {L"C:\\p\\.heic", std::nullopt},
        {L"C:\\p\\..", std::nullopt},
        {L"C:\\", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(lowercase_extension(c.path), c.lower);
    }
}

TEST(ChooseOutputPath, NamesOnlyUtf16CanHold) {
    test::TempDir dir;
    const struct {
        const wchar_t* input;
        const wchar_t* output;
    } cases[] = {
        {L"\u0424\u043E\u0442\u043E.HEIC", L"\u0424\u043E\u0442\u043E.jpg"},
        {L"\U0001F600 \u00E9t\u00E9.png", L"\U0001F600 \u00E9t\u00E9.jpg"},
        {L"x\xD800.heic", L"image.jpg"},  // not Unicode: no stem to keep
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.input)));
        const auto chosen = choose_output_path(dir.path() / c.input, ConvertOptions{});
        ASSERT_TRUE(chosen) << chosen.error();
        EXPECT_EQ(chosen->path(), dir.path() / c.output);
    }

    // Into a new folder outside the BMP, where the first name is taken.
    ConvertOptions options;
    options.format = OutputFormat::Webp;
    options.out_dir = dir.path() / L"\U0001F4C1" / L"\U00020BB7";
    // No input file exists: the choice works from the name. The call itself must create both
    // missing folders, or the write below would have nowhere to go.
    const auto first = choose_output_path(dir.path() / L"\U0001F600.jpg", options);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(std::filesystem::is_directory(*options.out_dir));
    test::write_file(first->path(), "taken");
    const auto second = choose_output_path(dir.path() / L"\U0001F600.jpg", options);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->path(), *options.out_dir / L"\U0001F600 (2).webp");
}

}  // namespace
}  // namespace vantrell::platform
