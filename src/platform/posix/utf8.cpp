/*
 * Copies well-formed UTF-8 sequences whole and replaces the other bytes one at a time.
 */
#include "platform/posix/utf8.hpp"

#include "convert/records.hpp"

namespace vantrell::platform::posix {

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t length = vantrell::utf8_sequence_length(bytes);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Dropping a single byte lets the next one start a sequence: C3 41 becomes U+FFFD and
            // "A".
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return out;
}

}  // namespace vantrell::platform::posix
