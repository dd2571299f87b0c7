#include "i18n/language.hpp"

namespace vantrell {

namespace {
constexpr std::array<std::string_view, 14> variant_names = {
    "En", "De", "Fr", "Es", "It", "Pt", "Nl", "Pl", "Tr", "Ru", "Ja", "Ko", "ZhHans", "ZhHant"};
}

std::string_view variant_name(Language language) {
    return variant_names[static_cast<std::size_t>(language)];
}

std::optional<Language> language_from_variant_name(std::string_view name) {
    for (std::size_t i = 0; i < variant_names.size(); ++i)
        if (variant_names[i] == name) return static_cast<Language>(i);
    return std::nullopt;
}

}  // namespace vantrell
