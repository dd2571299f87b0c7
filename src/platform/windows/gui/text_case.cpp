#include "platform/gui/text_case.hpp"

#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/windows/utf16.hpp"

namespace vantrell::platform {
namespace {

// A character whose capital form is more than one character. Unused units are 0.
struct Expansion {
    char16_t from;
    std::array<char16_t, 3> to;
};

// The unconditional upper-case expansions of Unicode's special casing, except ᾀ–ᾯ (see
// `expand`). The system's case mapping is one to one and leaves these unchanged. Final sigma is
// one to one, but not every system's table maps it.
constexpr Expansion expansions[] = {
    {0x00DF, {0x0053, 0x0053}},          // ß  SS
    {0x0149, {0x02BC, 0x004E}},          // ŉ  ʼN
    {0x01F0, {0x004A, 0x030C}},          // ǰ  J̌
    {0x0390, {0x0399, 0x0308, 0x0301}},  // ΐ
    {0x03B0, {0x03A5, 0x0308, 0x0301}},  // ΰ
    {0x03C2, {0x03A3}},                  // ς  Σ
    {0x0587, {0x0535, 0x0552}},          // և  ԵՒ
    {0x1E96, {0x0048, 0x0331}},          // ẖ
    {0x1E97, {0x0054, 0x0308}},          // ẗ
    {0x1E98, {0x0057, 0x030A}},          // ẘ
    {0x1E99, {0x0059, 0x030A}},          // ẙ
    {0x1E9A, {0x0041, 0x02BE}},          // ẚ
    {0x1F50, {0x03A5, 0x0313}},          // ὐ
    {0x1F52, {0x03A5, 0x0313, 0x0300}},  // ὒ
    {0x1F54, {0x03A5, 0x0313, 0x0301}},  // ὔ
    {0x1F56, {0x03A5, 0x0313, 0x0342}},  // ὖ
    {0x1FB2, {0x1FBA, 0x0399}},          // ᾲ
    {0x1FB3, {0x0391, 0x0399}},          // ᾳ
    {0x1FB4, {0x0386, 0x0399}},          // ᾴ
    {0x1FB6, {0x0391, 0x0342}},          // ᾶ
    {0x1FB7, {0x0391, 0x0342, 0x0399}},  // ᾷ
    {0x1FBC, {0x0391, 0x0399}},          // ᾼ
    {0x1FC2, {0x1FCA, 0x0399}},          // ῂ
    {0x1FC3, {0x0397, 0x0399}},          // ῃ
    {0x1FC4, {0x0389, 0x0399}},          // ῄ
    {0x1FC6, {0x0397, 0x0342}},          // ῆ
    {0x1FC7, {0x0397, 0x0342, 0x0399}},  // ῇ
    {0x1FCC, {0x0397, 0x0399}},          // ῌ
    {0x1FD2, {0x0399, 0x0308, 0x0300}},  // ῒ
    {0x1FD3, {0x0399, 0x0308, 0x0301}},  // ΐ
    {0x1FD6, {0x0399, 0x0342}},          // ῖ
    {0x1FD7, {0x0399, 0x0308, 0x0342}},  // ῗ
    {0x1FE2, {0x03A5, 0x0308, 0x0300}},  // ῢ
    {0x1FE3, {0x03A5, 0x0308, 0x0301}},  // ΰ
    {0x1FE4, {0x03A1, 0x0313}},          // ῤ
    {0x1FE6, {0x03A5, 0x0342}},          // ῦ
    {0x1FE7, {0x03A5, 0x0308, 0x0342}},  // ῧ
    {0x1FF2, {0x1FFA, 0x0399}},          // ῲ
    {0x1FF3, {0x03A9, 0x0399}},          // ῳ
    {0x1FF4, {0x038F, 0x0399}},          // ῴ
    {0x1FF6, {0x03A9, 0x0342}},          // ῶ
    {0x1FF7, {0x03A9, 0x0342, 0x0399}},  // ῷ
    {0x1FFC, {0x03A9, 0x0399}},          // ῼ
    {0xFB00, {0x0046, 0x0046}},          // ﬀ  FF
    {0xFB01, {0x0046, 0x0049}},          // ﬁ  FI
    {0xFB02, {0x0046, 0x004C}},          // ﬂ  FL
    {0xFB03, {0x0046, 0x0046, 0x0049}},  // ﬃ  FFI
    {0xFB04, {0x0046, 0x0046, 0x004C}},  // ﬄ  FFL
    {0xFB05, {0x0053, 0x0054}},          // ﬅ  ST
    {0xFB06, {0x0053, 0x0054}},          // ﬆ  ST
    {0xFB13, {0x0544, 0x0546}},          // ﬓ  ՄՆ
    {0xFB14, {0x0544, 0x0535}},          // ﬔ  ՄԵ
    {0xFB15, {0x0544, 0x053B}},          // ﬕ  ՄԻ
    {0xFB16, {0x054E, 0x0546}},          // ﬖ  ՎՆ
    {0xFB17, {0x0544, 0x053D}},          // ﬗ  ՄԽ
};

constexpr bool by_from(const Expansion& a, const Expansion& b) {
    return a.from < b.from;
}
static_assert(std::ranges::is_sorted(expansions, by_from));

constexpr char16_t capital_iota = 0x0399;

// Appends the capital form of `c` to `out` where it is more than one character; false when it
// is not, and then the system's one-to-one mapping decides.
bool expand(char16_t c, std::wstring& out) {
    // ᾀ–ᾯ, eight letters with iota subscript (lower case, then title case) per vowel α, η, ω:
    // the capital vowel with the same breathing and accent, then a capital iota.
    if (c >= 0x1F80 && c <= 0x1FAF) {
        constexpr char16_t capital_vowels[] = {0x1F08, 0x1F28, 0x1F68};
        out += static_cast<wchar_t>(capital_vowels[(c - 0x1F80) / 16] + (c & 7));
        out += static_cast<wchar_t>(capital_iota);
        return true;
    }
    const auto found = std::ranges::lower_bound(expansions, c, {}, &Expansion::from);
    if (found == std::end(expansions) || found->from != c) return false;
    for (const char16_t unit : found->to)
        if (unit != 0) out += static_cast<wchar_t>(unit);
    return true;
}

}  // namespace

std::string uppercase(std::string_view utf8) {
    // Every character with an expansion lies in the BMP, so the UTF-16 units can be looked at
    // one by one: a surrogate matches nothing.
    const std::wstring wide = windows::utf8_to_utf16(utf8);
    std::wstring expanded;
    expanded.reserve(wide.size());
    for (const wchar_t unit : wide)
        if (!expand(static_cast<char16_t>(unit), expanded)) expanded += unit;
    if (expanded.empty()) return {};

    // Upper-casing maps unit to unit: the result has the input's length.
    std::wstring upper(expanded.size(), L'\0');
    const int length = static_cast<int>(expanded.size());
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, expanded.data(), length, upper.data(),
                      length, nullptr, nullptr, 0) != length)
        return windows::utf16_to_utf8_lossy(expanded);
    return windows::utf16_to_utf8_lossy(upper);
}

}  // namespace vantrell::platform
