#include "i18n/language.hpp"

namespace vantrell {

namespace {

// language_row and the arrays sized by the rows index them by the numeric code.
consteval bool rows_in_code_order() {
    for (std::size_t i = 0; i < language_rows.size(); ++i)
        if (std::to_underlying(language_rows[i].language) != i) return false;
    return true;
}
static_assert(rows_in_code_order());

// Two rows with one menu name or tag (a row copied and not fully changed) could not be told apart
// by the user or the system.
consteval bool rows_distinct() {
    for (std::size_t i = 0; i < language_rows.size(); ++i) {
        for (std::size_t j = i + 1; j < language_rows.size(); ++j) {
            const LanguageRow& a = language_rows[i];
            const LanguageRow& b = language_rows[j];
            if (a.display_name == b.display_name || a.tag == b.tag) return false;
        }
    }
    return true;
}
static_assert(rows_distinct());

}  // namespace

std::string_view variant_name(Language language) {
    return language_row(language).variant_name;
}

std::optional<Language> language_from_variant_name(std::string_view name) {
    for (const LanguageRow& row : language_rows)
        if (row.variant_name == name) return row.language;
    return std::nullopt;
}

std::string_view display_name(Language language) {
    return language_row(language).display_name;
}

std::string_view language_tag(Language language) {
    return language_row(language).tag;
}

}  // namespace vantrell
