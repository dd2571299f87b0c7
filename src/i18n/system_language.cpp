#include "i18n/system_language.hpp"

#include <span>
#include <string>
#include <vector>

#include "base/ascii_case.hpp"
#include "platform/environment.hpp"

namespace vantrell {

namespace {

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_letter(char c) {
    return lower(c) >= 'a' && lower(c) <= 'z';
}

constexpr bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

struct LocaleName {
    std::string_view primary;
    std::string_view subtag;  // empty when the primary language alone chooses
};

constexpr LocaleName parts_of(std::string_view name) {
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) return {name, {}};
    return {name.substr(0, dash), name.substr(dash + 1)};
}

// Only two-letter primary languages are recognised, and a locale's name is split at every "-" or
// "_": a row's name outside that shape, or one that two rows claim, could never choose its row.
consteval bool locale_names_well_formed() {
    std::vector<std::string_view> seen;
    for (const LanguageRow& row : language_rows) {
        if (row.locale_names.empty()) return false;
        for (const std::string_view name : row.locale_names) {
            const auto [primary, subtag] = parts_of(name);
            if (primary.size() != 2 || !is_letter(primary[0]) || !is_letter(primary[1]))
                return false;
            if (name.find('-') != std::string_view::npos && subtag.empty()) return false;
            if (subtag.find_first_of("-_") != std::string_view::npos) return false;
            for (const std::string_view other : seen)
                if (same_ignoring_case(other, name)) return false;
            seen.push_back(name);
        }
    }
    return true;
}
static_assert(locale_names_well_formed());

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

// How closely a row's locale name fits a locale's pieces: 2 with its subtag among the locale's
// subtags, 1 by the primary language alone, 0 not at all.
int closeness(std::string_view row_name, std::span<const std::string_view> pieces) {
    const auto [primary, subtag] = parts_of(row_name);
    if (!same_ignoring_case(primary, pieces.front())) return 0;
    if (subtag.empty()) return 1;
    for (const std::string_view piece : pieces.subspan(1))
        if (same_ignoring_case(subtag, piece)) return 2;
    return 0;
}

}  // namespace

Language language_from_locale_name(std::string_view locale_name) {
    // Only ASCII letters are folded: the name may hold anything, even U+FFFD.
    const std::string lowered = ascii_lower(locale_name);

    const std::vector<std::string_view> pieces = split_subtags(lowered);
    if (pieces.front().size() != 2) return Language::En;

    Language chosen = Language::En;
    int best = 0;
    for (const LanguageRow& row : language_rows) {
        for (const std::string_view name : row.locale_names) {
            if (const int fit = closeness(name, pieces); fit > best) {
                chosen = row.language;
                best = fit;
            }
        }
    }
    return chosen;
}

Language detect_system_language() {
    const auto name = platform::user_locale_name();
    if (!name) return Language::En;
    return language_from_locale_name(*name);
}

}  // namespace vantrell
