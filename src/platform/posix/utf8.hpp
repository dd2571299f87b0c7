#pragma once

#include <string>
#include <string_view>

// POSIX names and values are bytes; inside the program they are UTF-8 text.
namespace vantrell::platform::posix {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, 0 when there is none.
std::size_t utf8_sequence_length(std::string_view bytes);

bool is_utf8(std::string_view bytes);

// Each byte that starts no well-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vantrell::platform::posix
