#pragma once

#include <string>
#include <string_view>

namespace vantrell::platform {

// Full Unicode upper-casing of UTF-8 text, one-to-many mappings included ("ß" -> "SS").
// Invalid sequences come back as U+FFFD.
std::string uppercase(std::string_view utf8);

}  // namespace vantrell::platform
