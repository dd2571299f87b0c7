#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrell {

// One well-formed UTF-8 sequence: its length in bytes (0 when the bytes start none) and the
// code point it encodes.
struct Utf8Sequence {
    std::size_t length = 0;
    char32_t code_point = 0;
};

Utf8Sequence decode_utf8_sequence(std::string_view bytes);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Where the last character of non-empty UTF-8 starts: before its continuation bytes.
std::size_t last_character_start(std::string_view bytes);

// Each byte that starts no well-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vantrell
