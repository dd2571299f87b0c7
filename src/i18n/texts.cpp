/*
 * Maps a language to its constant text table and fills the {key} marks such texts contain. The two
 * steps are independent: texts() hands out a reference to static data, and fill_placeholders()
 * works on its own copy, so the tables stay unchanged.
 */
#include "i18n/texts.hpp"

#include "i18n/text_tables.hpp"

namespace vantrell {

const UiText& texts(Language language) {
    switch (language) {
        case Language::En:
            return english_texts;
        case Language::De:
            return german_texts;
        case Language::Fr:
            return french_texts;
        case Language::Es:
            return spanish_texts;
        case Language::It:
            return italian_texts;
        case Language::Pt:
            return portuguese_texts;
        case Language::Nl:
            return dutch_texts;
        case Language::Pl:
            return polish_texts;
        case Language::Tr:
            return turkish_texts;
        case Language::Ru:
            return russian_texts;
        case Language::Ja:
            return japanese_texts;
        case Language::Ko:
            return korean_texts;
        case Language::ZhHans:
            return simplified_chinese_texts;
        case Language::ZhHant:
            return traditional_chinese_texts;
    }
    // Reached only by a value outside the enumerators, such as a cast from 14.
    return english_texts;
}

// With n = 3 and failed = 1, "{n} converted, {failed} not converted" becomes "3 converted,
// {failed} not converted" after the first pass and "3 converted, 1 not converted" after the
// second. A mark without a matching key stays as it is.
std::string fill_placeholders(std::string_view text, std::span<const Placeholder> placeholders) {
    std::string current(text);
    for (const Placeholder& placeholder : placeholders) {
        std::string pattern;
        pattern.reserve(placeholder.key.size() + 2);
        pattern.append("{").append(placeholder.key).append("}");

        // Build into a fresh text so the value just inserted is not searched for this pattern.
        std::string filled;
        std::size_t from = 0;
        for (std::size_t at = current.find(pattern); at != std::string::npos;
             at = current.find(pattern, from)) {
            filled.append(current, from, at - from).append(placeholder.value);
            // The pattern has at least its two braces, so the search advances even for an empty
            // key.
            from = at + pattern.size();
        }
        filled.append(current, from);
        current = std::move(filled);
    }
    return current;
}

std::string fill_placeholders(std::string_view text,
                              std::initializer_list<Placeholder> placeholders) {
    // The span borrows the list's array, which lives until the caller's full expression ends.
    return fill_placeholders(text, std::span(placeholders.begin(), placeholders.size()));
}

}  // namespace vantrell
