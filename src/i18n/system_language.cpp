/*
 * Picks the interface language from the user's locale name. The name is lowered and cut into
 * subtags; the first one selects the language, and the later ones matter only for Chinese, where
 * they decide between the two scripts. Each path that finds no match ends in English.
 */
#include "i18n/system_language.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii_case.hpp"
#include "platform/environment.hpp"

namespace vantrell {

namespace {

constexpr std::array<std::pair<std::string_view, Language>, 11> primary_languages = {{
    {"de", Language::De},
    {"fr", Language::Fr},
    {"es", Language::Es},
    {"it", Language::It},
    {"pt", Language::Pt},
    {"nl", Language::Nl},
    {"pl", Language::Pl},
    {"tr", Language::Tr},
    {"ru", Language::Ru},
    {"ja", Language::Ja},
    {"ko", Language::Ko},
}};

// Any of these among the subtags means traditional characters; the region counts as much as
// the script, so zh-Hans-HK still reads traditional.
constexpr std::array<std::string_view, 4> traditional_subtags = {"hant", "tw", "hk", "mo"};

// Returns at least one piece, empty for an empty name, so front() is valid on the result. The
// pieces are views into the name, which must outlive them.
std::vector<std::string_view> split_subtags(std::string_view name) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = name.find_first_of("-_", from);
        // At the last piece `at` is npos; the huge length is cut to what remains.
        pieces.push_back(name.substr(from, at - from));
        if (at == std::string_view::npos) return pieces;
        from = at + 1;
    }
}

}  // namespace

Language language_from_locale_name(std::string_view locale_name) {
    // Only ASCII letters are folded: the name may hold anything, even U+FFFD.
    const std::string lowered = ascii_lower(locale_name);

    const std::vector<std::string_view> pieces = split_subtags(lowered);
    const std::string_view primary = pieces.front();
    // The table's codes have two letters, so "", "c" or "deu" could not match.
    if (primary.size() != 2) return Language::En;

    if (primary == "zh") {
        // "zh_TW" gives "zh" and "tw", hence ZhHant; "zh-CN" or a bare "zh" falls through to
        // ZhHans.
        for (std::size_t i = 1; i < pieces.size(); ++i)
            for (std::string_view traditional : traditional_subtags)
                if (pieces[i] == traditional) return Language::ZhHant;
        return Language::ZhHans;
    }
    for (const auto& [code, language] : primary_languages)
        if (primary == code) return language;
    // "en" also arrives here, as the table has no entry for it.
    return Language::En;
}

Language detect_system_language() {
    const auto name = platform::user_locale_name();
    if (!name) return Language::En;
    return language_from_locale_name(*name);
}

}  // namespace vantrell
