#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8 inside the program, UTF-16 at the Windows interfaces.
namespace vantrell::platform::windows {

// Ill-formed UTF-8 becomes U+FFFD.
std::wstring utf8_to_utf16(std::string_view utf8);

// None when the text holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::wstring_view utf16);

// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8_lossy(std::wstring_view utf16);

}  // namespace vantrell::platform::windows
