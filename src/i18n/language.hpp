#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrell {

// The numeric codes are the menu order and never change; the variant names are what the
// settings file stores.
enum class Language : std::uint8_t {
    En = 0,
    De = 1,
    Fr = 2,
    Es = 3,
    It = 4,
    Pt = 5,
    Nl = 6,
    Pl = 7,
    Tr = 8,
    Ru = 9,
    Ja = 10,
    Ko = 11,
    ZhHans = 12,
    ZhHant = 13,
};

inline constexpr std::array<Language, 14> all_languages = {
    Language::En, Language::De, Language::Fr,     Language::Es,    Language::It,
    Language::Pt, Language::Nl, Language::Pl,     Language::Tr,    Language::Ru,
    Language::Ja, Language::Ko, Language::ZhHans, Language::ZhHant};

// "En", "ZhHant"…: the variant's name as the settings file writes it.
std::string_view variant_name(Language language);
std::optional<Language> language_from_variant_name(std::string_view name);

// The name the language menu offers: the European languages in their own words, the others in
// English. The same whatever the interface language is.
std::string_view display_name(Language language);

// The language's BCP 47 tag ("en", "zh-Hant"), as the system's speech and spelling take it.
std::string_view language_tag(Language language);

}  // namespace vantrell
