#pragma once

#include <string>
#include <string_view>

// POSIX names and values are bytes; inside the program they are UTF-8 text.
namespace vantrell::platform::posix {

// Each byte that starts no well-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vantrell::platform::posix
