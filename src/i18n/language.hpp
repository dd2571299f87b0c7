#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace vantrell {

struct UiText;

// The system fonts a language's script needs: the text fonts draw the European scripts (Latin and
// Cyrillic); the others add a Chinese, Japanese or Korean font of their own.
enum class FontScript : std::uint8_t {
    European,
    Japanese,
    Korean,
    SimplifiedChinese,
    TraditionalChinese,
};

// Every language, one row each, in the language menu's order, which is also the numeric code:
// - the variant, whose name the settings file stores;
// - the menu name, the same whatever the interface language is: the European languages in their
//   own words, the others in English, so that they stay readable whatever fonts are installed;
// - the BCP 47 tag, as the system's speech and spelling take it;
// - the script, which picks the fonts;
// - the texts, defined in the file of that name (texts_de.cpp, listed in CMakeLists.txt);
// - the system locale names that choose the language: a primary language alone, or with a subtag
//   that one of the locale's subtags must equal, which wins over the primary language alone.
// A language is this row and its texts file: everything else about it is read from the row.
// clang-format off
#define VANTRELL_LANGUAGES(row)                                                                   \
    row(En,     "English",               "en",      European,           texts_en,      "en")      \
    row(De,     "Deutsch",               "de",      European,           texts_de,      "de")      \
    row(Fr,     "Français",              "fr",      European,           texts_fr,      "fr")      \
    row(Es,     "Español",               "es",      European,           texts_es,      "es")      \
    row(It,     "Italiano",              "it",      European,           texts_it,      "it")      \
    row(Pt,     "Português",             "pt",      European,           texts_pt,      "pt")      \
    row(Nl,     "Nederlands",            "nl",      European,           texts_nl,      "nl")      \
    row(Pl,     "Polski",                "pl",      European,           texts_pl,      "pl")      \
    row(Tr,     "Türkçe",                "tr",      European,           texts_tr,      "tr")      \
    row(Ru,     "Русский",               "ru",      European,           texts_ru,      "ru")      \
    row(Ja,     "Japanese",              "ja",      Japanese,           texts_ja,      "ja")      \
    row(Ko,     "Korean",                "ko",      Korean,             texts_ko,      "ko")      \
    row(ZhHans, "Chinese (Simplified)",  "zh-Hans", SimplifiedChinese,  texts_zh_hans, "zh")      \
    /* The region counts as much as the script: zh-Hans-HK still reads traditional. */            \
    row(ZhHant, "Chinese (Traditional)", "zh-Hant", TraditionalChinese, texts_zh_hant, "zh-Hant", \
        "zh-TW", "zh-HK", "zh-MO")
// clang-format on

enum class Language : std::uint8_t {
#define VANTRELL_VARIANT(variant, ...) variant,
    VANTRELL_LANGUAGES(VANTRELL_VARIANT)
#undef VANTRELL_VARIANT
};

#define VANTRELL_TEXTS(variant, menu_name, bcp47, script, table, ...) extern const UiText table;
VANTRELL_LANGUAGES(VANTRELL_TEXTS)
#undef VANTRELL_TEXTS

struct LanguageRow {
    Language language;
    std::string_view variant_name;  // "ZhHant"
    std::string_view display_name;  // "Chinese (Traditional)"
    std::string_view tag;           // "zh-Hant"
    FontScript font_script;
    const UiText* texts;
    std::span<const std::string_view> locale_names;  // "zh-TW"…
};

namespace language_rows_detail {
#define VANTRELL_LOCALE_NAMES(variant, menu_name, bcp47, script, table, ...) \
    inline constexpr std::string_view variant[] = {__VA_ARGS__};
VANTRELL_LANGUAGES(VANTRELL_LOCALE_NAMES)
#undef VANTRELL_LOCALE_NAMES
}  // namespace language_rows_detail

inline constexpr std::array language_rows{
#define VANTRELL_ROW(variant, menu_name, bcp47, script, table, ...) \
    LanguageRow{.language = Language::variant,                      \
                .variant_name = #variant,                           \
                .display_name = menu_name,                          \
                .tag = bcp47,                                       \
                .font_script = FontScript::script,                  \
                .texts = &table,                                    \
                .locale_names = language_rows_detail::variant},
    VANTRELL_LANGUAGES(VANTRELL_ROW)
#undef VANTRELL_ROW
};

inline constexpr std::array all_languages = [] {
    std::array<Language, language_rows.size()> languages{};
    for (std::size_t i = 0; i < languages.size(); ++i)
        languages[i] = language_rows[i].language;
    return languages;
}();

constexpr const LanguageRow& language_row(Language language) {
    return language_rows[std::to_underlying(language)];
}

// "En", "ZhHant"…: the variant's name as the settings file writes it.
std::string_view variant_name(Language language);
std::optional<Language> language_from_variant_name(std::string_view name);

// The name the language menu offers.
std::string_view display_name(Language language);

// The language's BCP 47 tag ("en", "zh-Hant").
std::string_view language_tag(Language language);

}  // namespace vantrell
