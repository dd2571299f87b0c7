/*
 * Finds a language's text table and fills the "{key}" marks in its texts. The list overload wraps
 * its pairs in a span and forwards to the span overload, which does the replacing.
 */
#include "i18n/texts.hpp"

namespace vantrell {

const UiText& texts(Language language) {
    return *language_row(language).texts;
}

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
            // Moves past the whole match: for "{n} of {count}" with n = 2, from becomes 3, leaving
            // " of {count}" for the append after the loop.
            from = at + pattern.size();
        }
        // With no match from is still 0, so this copies the text unchanged.
        filled.append(current, from);
        current = std::move(filled);
    }
    return current;
}

std::string fill_placeholders(std::string_view text,
                              std::initializer_list<Placeholder> placeholders) {
    return fill_placeholders(text, std::span(placeholders.begin(), placeholders.size()));
}

}  // namespace vantrell
