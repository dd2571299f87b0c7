#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/path_rules.hpp"

namespace vantrell::test {

// A path from UTF-8 text on every system (a plain `char` text means the ANSI code page on
// Windows).
inline std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// `prefix` (ASCII) followed by a character that is no Unicode: a stray byte on POSIX, an
// unpaired surrogate on Windows.
inline std::filesystem::path not_unicode_path(std::string_view prefix) {
    using Native = std::filesystem::path::string_type;
    Native text(prefix.begin(), prefix.end());
    if constexpr (std::is_same_v<Native::value_type, char>)
        text += '\xff';
    else
        text += static_cast<Native::value_type>(0xD800);
    return std::filesystem::path(text);
}

// prefix, the number in decimal, suffix ("d3", "p3.jpg").
inline std::string numbered(std::string_view prefix, int number, std::string_view suffix) {
    std::string name(prefix);
    name += std::to_string(number);
    name += suffix;
    return name;
}

// Whether this system's file names follow Windows' rules.
inline bool windows_paths() {
    return platform::native_path_rules() == platform::PathRules::Windows;
}

}  // namespace vantrell::test
