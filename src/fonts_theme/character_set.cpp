/*
 * Gathers the code points above U+00FF from UTF-8 text into a sorted vector, which adding and
 * lookup both search by halving.
 */
#include "fonts_theme/character_set.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace vantrell {

bool CharacterSet::add(std::string_view text) {
    bool added = false;
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text.front());
        if (lead < 0x80) {
            text.remove_prefix(1);
            continue;
        }
        const Utf8Sequence sequence = decode_utf8_sequence(text);
        if (sequence.length == 0) {
            text.remove_prefix(1);  // shown as U+FFFD, which is always there
            continue;
        }
        text.remove_prefix(sequence.length);
        const char32_t c = sequence.code_point;
        if (c <= 0xFF) continue;
        // This is either c itself, already held, or the first larger element; inserting before
        // that one keeps the order that contains and the next search rely on.
        const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), c);
        if (at != sorted_.end() && *at == c) continue;
        sorted_.insert(at, c);
        added = true;
    }
    return added;
}

bool CharacterSet::contains(char32_t c) const {
    return std::binary_search(sorted_.begin(), sorted_.end(), c);
}

}  // namespace vantrell
