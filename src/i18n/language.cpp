/*
 * Turns a Language into its settings name, menu name or tag, and a settings name back into a
 * Language. The enum's codes run from 0 to 13 without a gap, and each code is the index of its
 * entry in three parallel arrays, so adding or moving a language means changing the enum and the
 * arrays together.
 */
#include "i18n/language.hpp"

namespace vantrell {

namespace {
// An entry missing here still compiles: the ones after it move up and index 13 holds an empty
// view.
constexpr std::array<std::string_view, 14> variant_names = {
    "En", "De", "Fr", "Es", "It", "Pt", "Nl", "Pl", "Tr", "Ru", "Ja", "Ko", "ZhHans", "ZhHant"};

constexpr std::array<std::string_view, 14> display_names = {"English",
                                                            "Deutsch",
                                                            "Français",
                                                            "Español",
                                                            "Italiano",
                                                            "Português",
                                                            "Nederlands",
                                                            "Polski",
                                                            "Türkçe",
                                                            "Русский",
                                                            "Japanese",
                                                            "Korean",
                                                            "Chinese (Simplified)",
                                                            "Chinese (Traditional)"};
constexpr std::array<std::string_view, 14> tags = {
    "en", "de", "fr", "es", "it", "pt", "nl", "pl", "tr", "ru", "ja", "ko", "zh-Hans", "zh-Hant"};
}  // namespace

std::string_view variant_name(Language language) {
    // The index is not checked, so the value must be one of the enumerators.
    return variant_names[static_cast<std::size_t>(language)];
}

std::optional<Language> language_from_variant_name(std::string_view name) {
    // The match is exact: "ZhHant" is found at i = 13 and becomes code 13, while "zh-Hant" or
    // "zhhant" gives nullopt.
    for (std::size_t i = 0; i < variant_names.size(); ++i)
        if (variant_names[i] == name) return static_cast<Language>(i);
    return std::nullopt;
}

std::string_view display_name(Language language) {
    return display_names[static_cast<std::size_t>(language)];
}

std::string_view language_tag(Language language) {
    return tags[static_cast<std::size_t>(language)];
}

}  // namespace vantrell
