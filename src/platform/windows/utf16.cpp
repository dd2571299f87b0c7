/*
 * Converts text between UTF-8 and UTF-16 by way of single code points. Each direction decodes one
 * code point, appends it in the other encoding and moves on until the input is used up; empty
 * input gives empty output. The two UTF-16 readers share one decoder and differ only in what they
 * do with an unpaired surrogate.
 */
#include "platform/windows/utf16.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace vantrell::platform::windows {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_high_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The lead byte tells the length and each further byte carries six bits: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    const auto byte = [&](std::uint32_t value) { out.push_back(static_cast<char>(value)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

void append_utf16(std::wstring& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<wchar_t>(c));
    } else {
        // The remaining 20 bits are split in two halves of ten: U+1F600 leaves 0xF600, which gives
        // D83D DE00.
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Decodes one code point at `i`, advancing past it; an unpaired surrogate gives none.
std::optional<char32_t> next_code_point(std::wstring_view text, std::size_t& i) {
    const char32_t unit = static_cast<char16_t>(text[i++]);
    if (is_high_surrogate(unit) && i < text.size()) {
        const char32_t low = static_cast<char16_t>(text[i]);
        if (is_low_surrogate(low)) {
            ++i;
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    // A high surrogate without its partner uses up one unit only, so the unit after it is still
    // decoded on its own.
    if (is_high_surrogate(unit) || is_low_surrogate(unit)) return std::nullopt;
    return unit;
}

}  // namespace

std::wstring utf8_to_utf16(std::string_view utf8) {
    std::wstring out;
    // Enough for the whole result: no sequence takes more UTF-16 units than it has bytes.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Sequence sequence = decode_utf8_sequence(utf8);
        if (sequence.length == 0) {
            append_utf16(out, replacement);
            // Skipping a single byte keeps the loop moving and lets decoding resume at the very
            // next one.
            utf8.remove_prefix(1);
        } else {
            append_utf16(out, sequence.code_point);
            utf8.remove_prefix(sequence.length);
        }
    }
    return out;
}

std::optional<std::string> utf16_to_utf8(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size();) {
        const auto c = next_code_point(utf16, i);
        if (!c) return std::nullopt;
        append_utf8(out, *c);
    }
    return out;
}

std::string utf16_to_utf8_lossy(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size();)
        append_utf8(out, next_code_point(utf16, i).value_or(replacement));
    return out;
}

}  // namespace vantrell::platform::windows
