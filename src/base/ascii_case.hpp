#pragma once

#include <string>
#include <string_view>

namespace vantrell {

// "photo.HEIC" -> "PHOTO.HEIC": only the ASCII letters change, whatever the locale; every other
// byte, UTF-8 sequences among them, stays as it is.
std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);

}  // namespace vantrell
