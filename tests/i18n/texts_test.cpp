/*
 * Checks the interface texts of every language, the names under which languages are shown and
 * stored, and the filling of placeholders. Structural tests walk the language and text tables and
 * compare each translation with the English one, so a new language or entry is covered without a
 * change here. Verbatim samples then pin chosen strings, which catches texts put under the wrong
 * field or language. The last test covers the step that turns such a text into what the user
 * reads, partly with real entries and partly with made-up edge cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "i18n/language.hpp"
#include "i18n/texts.hpp"

namespace vantrell {
namespace {

// Collects each brace pair with its content, as in "{n}". The result is sorted because
// translations may order their placeholders differently, but repeats are kept: a text with {n}
// twice does not match one that has it once. The text is copied first because std::sregex_iterator
// walks a std::string, which must outlive the iteration.
std::vector<std::string> placeholders_in(std::string_view text) {
    static const std::regex placeholder(R"(\{[^{}]*\})");
    std::vector<std::string> found;
    const std::string copy(text);
    for (auto it = std::sregex_iterator(copy.begin(), copy.end(), placeholder);
         it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    std::ranges::sort(found);
    return found;
}

TEST(UiTexts, EveryLanguageFillsEveryEntryWithTheEnglishPlaceholders) {
    const UiText& english = texts(Language::En);
    for (Language language : all_languages) {
        const UiText& text = texts(language);
        // Each entry pairs a printable name with a pointer to a UiText member, so one loop reaches
        // the same field in both languages.
        for (const auto& [name, field] : ui_text_entries) {
            SCOPED_TRACE(std::string(variant_name(language)) + "." + std::string(name));
            const std::string_view value = text.*field;
            EXPECT_FALSE(value.empty());
            EXPECT_TRUE(is_valid_utf8(value));
            EXPECT_EQ(value.find("..."), std::string_view::npos) << "ellipsis is U+2026";
            // A misspelt, missing or extra placeholder shows up here; a translated {name}, for
            // instance, would never be filled in. English is compared with itself, which passes
            // trivially.
            EXPECT_EQ(placeholders_in(value), placeholders_in(english.*field)) << value;
        }
    }
}

// A row copied for a new language and left pointing at the old one's texts.
TEST(UiTexts, EveryLanguageHasTextsOfItsOwn) {
    // Compares the addresses of the tables, not their wording, and visits each pair once because j
    // starts after i.
    for (std::size_t i = 0; i < all_languages.size(); ++i)
        for (std::size_t j = i + 1; j < all_languages.size(); ++j)
            EXPECT_NE(&texts(all_languages[i]), &texts(all_languages[j]))
                << variant_name(all_languages[i]) << " " << variant_name(all_languages[j]);
}

// Exact comparison finds what the placeholder check cannot: get_name and get_name_free carry the
// same {name}, so swapping them would pass there and fail here.
TEST(UiTexts, VerbatimSamples) {
    const struct {
        Language language;
        std::string_view UiText::*field;
        std::string_view expected;
    } cases[] = {
        {Language::En, &UiText::add_photos, "Add photos…"},
        {Language::En, &UiText::converting_left, "Converting… {n} left"},
        {Language::En, &UiText::cannot_read, "Couldn't read this file"},
        {Language::En, &UiText::heic_needs,
         "Windows needs Microsoft's HEIF Image Extension and HEVC Video Extensions to read HEIC "
         "photos."},
        {Language::En, &UiText::language_label, "Language"},
        {Language::De, &UiText::converting_left, "Konvertiere… noch {n}"},
        {Language::De, &UiText::get_name, "{name} holen"},
        {Language::Fr, &UiText::same_folder, "le même dossier que l'original"},
        {Language::Fr, &UiText::quality_label, "qualité"},
        {Language::Es, &UiText::add_photos, "Añadir fotos…"},
        {Language::Es, &UiText::converting_left, "Convirtiendo… quedan {n}"},
        {Language::It, &UiText::remove_from_list, "Rimuovi dall'elenco"},
        {Language::It, &UiText::clear, "Svuota"},
        {Language::Pt, &UiText::same_folder, "a mesma pasta do original"},
        {Language::Pt, &UiText::get_name_free, "Obter {name} (grátis)"},
        {Language::Nl, &UiText::converting_left, "Converteren… nog {n}"},
        {Language::Nl, &UiText::get_name_free, "{name} ophalen (gratis)"},
        {Language::Pl, &UiText::converting_left, "Konwertowanie… pozostało: {n}"},
        {Language::Pl, &UiText::add_photos, "Dodaj zdjęcia…"},
        {Language::Tr, &UiText::get_name_free, "{name} uzantısını al (ücretsiz)"},
        {Language::Tr, &UiText::convert_n, "{n} fotoğrafı dönüştür"},
        {Language::Ru, &UiText::converting_left, "Конвертация… осталось: {n}"},
        {Language::Ru, &UiText::n_converted, "Готово: {n}"},
        {Language::Ja, &UiText::converting_left, "変換中… 残り{n}枚"},
        {Language::Ja, &UiText::get_name_free, "{name} を入手（無料）"},
        {Language::Ko, &UiText::get_name_free, "{name} 받기(무료)"},
        {Language::Ko, &UiText::convert_n, "{n}장 변환"},
        {Language::ZhHans, &UiText::converting_left, "正在转换… 还剩 {n} 张"},
        {Language::ZhHans, &UiText::get_name_free, "获取 {name}（免费）"},
        {Language::ZhHans, &UiText::n_converted, "已转换 {n} 张"},
        {Language::ZhHant, &UiText::converting_left, "正在轉換… 還剩 {n} 張"},
        {Language::ZhHant, &UiText::get_name_free, "取得 {name}（免費）"},
        {Language::ZhHant, &UiText::same_folder, "原始檔所在的資料夾"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(variant_name(c.language));
        // Member access binds tighter than .*, so c.field is read first and then applied to the
        // language's texts.
        EXPECT_EQ(texts(c.language).*c.field, c.expected);
    }
}

// The menu lists every language under a name the text fonts draw, whatever fonts the interface
// language brought: Latin or Cyrillic for the European languages, and plain ASCII for the ones
// whose own script needs a font of its own.
TEST(DisplayName, EveryMenuNameIsDrawnByTheTextFonts) {
    for (const LanguageRow& row : language_rows) {
        SCOPED_TRACE(row.variant_name);
        const std::string_view name = display_name(row.language);
        ASSERT_FALSE(name.empty());
        // Walks the name one code point at a time, shortening the view by each sequence's length.
        for (std::string_view rest = name; !rest.empty();) {
            const Utf8Sequence sequence = decode_utf8_sequence(rest);
            // Must stop the test: with length 0 the view would never shrink and the loop would not
            // end.
            ASSERT_NE(sequence.length, 0u) << "not UTF-8";
            const char32_t c = sequence.code_point;
            // Below U+0250 lie the Latin blocks up to Extended-B, and U+0400 to U+04FF is
            // Cyrillic. The ü of Türkçe is U+00FC and the Р of Русский is U+0420, so both pass.
            if (row.font_script == FontScript::European)
                EXPECT_TRUE(c < 0x0250 || (c >= 0x0400 && c < 0x0500))
                    << std::hex << std::uint32_t{c};
            else
                EXPECT_LT(c, 0x80u) << std::hex << std::uint32_t{c};
            rest.remove_prefix(sequence.length);
        }
    }
}

// Japanese and Chinese appear under English names here, in line with the ASCII rule above.
TEST(DisplayName, VerbatimSamples) {
    const struct {
        Language language;
        std::string_view expected;
    } cases[] = {
        {Language::En, "English"},  {Language::Fr, "Français"},
        {Language::Tr, "Türkçe"},   {Language::Ru, "Русский"},
        {Language::Ja, "Japanese"}, {Language::ZhHant, "Chinese (Traditional)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_name(c.language), c.expected);
}

// What the settings file stores for a language reads back as that language, in the menu's place.
TEST(VariantName, EveryLanguageReadsBackFromItsName) {
    for (std::size_t i = 0; i < all_languages.size(); ++i) {
        const Language language = all_languages[i];
        SCOPED_TRACE(variant_name(language));
        // The enum value equals the position in all_languages, so reordering either one alone
        // breaks this.
        EXPECT_EQ(std::to_underlying(language), i);
        EXPECT_EQ(language_from_variant_name(variant_name(language)), language);
    }
    // The settings file's names are matched exactly.
    for (const std::string_view unknown : {"", "en", "EN", "zhhant", "Zh", "English", "En "})
        EXPECT_EQ(language_from_variant_name(unknown), std::nullopt) << unknown;
}

// Pairs are applied one after another, each to the whole text left by the one before. With n =
// "{name}" and then name = "X", "{n}" becomes "{name}" and then "X"; in the other order the {n}
// brought in by name comes too late and stays. Within one pair the search goes on after the
// inserted value, so a value holding its own pattern cannot loop. A pattern needs both braces:
// "{x" stays as it is, while "{{n}}" has its inner part replaced and gives "{5}". Placeholders
// without a pair remain in the text.
TEST(FillPlaceholders, ReplacesEveryOccurrenceInPairOrder) {
    const struct {
        std::string_view text;
        std::vector<Placeholder> pairs;
        std::string expected;
    } cases[] = {
        {texts(Language::En).convert_n, {{"n", "12"}}, "Convert 12 photos"},
        {texts(Language::Pl).convert_n, {{"n", "3"}}, "Konwertuj (zdjęcia: 3)"},
        {texts(Language::En).get_name_free,
         {{"name", "HEIF Image Extension"}},
         "Get HEIF Image Extension (free)"},
        {texts(Language::Ja).converting_left, {{"n", "7"}}, "変換中… 残り7枚"},
        {"no braces here", {{"n", "1"}}, "no braces here"},
        {"{n} and {n}", {{"n", "2"}}, "2 and 2"},
        {"{n}{n}", {{"n", "ab"}}, "abab"},
        {"{name} {n}", {}, "{name} {n}"},
        {"{x", {{"x", "1"}}, "{x"},
        {"{{n}}", {{"n", "5"}}, "{5}"},
        // A value is not searched for its own pattern…
        {"{n}", {{"n", "{n}{n}"}}, "{n}{n}"},
        // …but the pairs after it do see it.
        {"{n}", {{"n", "{name}"}, {"name", "X"}}, "X"},
        {"{name}", {{"n", "1"}, {"name", "{n}"}}, "{n}"},
        {"", {{"n", "1"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fill_placeholders(c.text, c.pairs), c.expected);
    }
}

}  // namespace
}  // namespace vantrell
