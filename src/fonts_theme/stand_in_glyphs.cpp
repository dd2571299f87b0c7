#include "fonts_theme/stand_in_glyphs.hpp"

#include <algorithm>
#include <cmath>

#include <stb/stb_truetype.h>

#include "base/utf8.hpp"

namespace vantrell {
namespace {

// stb_truetype reports a face index it cannot find as offset -1, which must not reach
// stbtt_InitFont as a position in the data.
bool init_font(stbtt_fontinfo& info, const unsigned char* data, int offset) {
    return offset >= 0 && stbtt_InitFont(&info, data, offset) != 0;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::vector<char32_t> supplementary_characters(std::span<const char32_t> sorted) {
    const auto first = std::upper_bound(sorted.begin(), sorted.end(), char32_t{0xFFFF});
    const std::size_t count = std::min<std::size_t>(sorted.end() - first, max_stand_ins);
    return {first, first + static_cast<std::ptrdiff_t>(count)};
}

bool is_stand_in(char32_t c, std::span<const char32_t> supplementary) {
    // With two supplementary characters, U+F8FE and U+F8FF are taken; with none, no value passes
    // both tests.
    return c <= last_stand_in && c > last_stand_in - supplementary.size();
}

std::string with_stand_ins(std::string_view text, std::span<const char32_t> supplementary) {
    // Only a four-byte sequence encodes a character beyond the first plane.
    const bool beyond = std::ranges::any_of(
        text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xF8) == 0xF0; });
    if (!beyond || supplementary.empty()) return std::string(text);

    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Sequence sequence = decode_utf8_sequence(text);
        if (sequence.length < 4) {
            // At least one byte is consumed, so the loop ends even if a sequence is reported with
            // length 0.
            const std::size_t length = std::max<std::size_t>(sequence.length, 1);
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        const auto at =
            std::lower_bound(supplementary.begin(), supplementary.end(), sequence.code_point);
        if (at != supplementary.end() && *at == sequence.code_point) {
            append_utf8(out, last_stand_in - static_cast<char32_t>(at - supplementary.begin()));
        } else {
            out.append(text.substr(0, sequence.length));
        }
        text.remove_prefix(sequence.length);
    }
    return out;
}

void StandInGlyphs::reserve(ImFontAtlas& atlas, ImFont* face, float size, const FontPlan& plan,
                            const std::vector<std::string>& family,
                            std::span<const char32_t> supplementary,
                            std::span<const char32_t> wanted) {
    for (std::size_t i = 0; i < supplementary.size(); ++i) {
        const char32_t c = supplementary[i];
        if (!std::binary_search(wanted.begin(), wanted.end(), c)) continue;
        for (const std::string& key : family) {
            const LoadedFont* font = plan.find(key);
            // Must run before the font data is handed to the atlas: releasing it leaves data()
            // null, and the font would be skipped here.
            if (font == nullptr || font->data->data() == nullptr) continue;
            const unsigned char* data = font->data->data();
            const int offset = stbtt_GetFontOffsetForIndex(data, font->candidate.face_index);
            stbtt_fontinfo info;
            if (!init_font(info, data, offset) || stbtt_FindGlyphIndex(&info, int(c)) == 0)
                continue;

            // As Dear ImGui scales the glyphs of its own fonts.
            const float scale = stbtt_ScaleForPixelHeight(&info, size);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetCodepointBitmapBox(&info, int(c), scale, scale, &x0, &y0, &x1, &y1);
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&info, int(c), &advance, &bearing);
            const auto stand_in = static_cast<ImWchar>(last_stand_in - i);
            // A blank glyph has an empty box, but Dear ImGui asserts that custom rectangles have a
            // positive size, hence at least 1 by 1.
            const int rect = atlas.AddCustomRectFontGlyph(
                face, stand_in, std::max(x1 - x0, 1), std::max(y1 - y0, 1),
                std::round(float(advance) * scale), ImVec2(float(x0), float(y0)));
            // Keeps a plain pointer to the font bytes, which stays valid after the hand-over
            // because ownership moves to the atlas without a copy.
            reserved_.push_back(
                {face, rect, stand_in, c, data, offset, scale, font->candidate.shift * size});
            break;
        }
    }
}

void StandInGlyphs::draw(ImFontAtlas& atlas) const {
    if (atlas.TexPixelsAlpha8 == nullptr) return;
    for (const Reserved& glyph : reserved_) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(glyph.rect);
        stbtt_fontinfo info;
        if (!rect->IsPacked() || !init_font(info, glyph.font_data, glyph.face_offset)) continue;
        unsigned char* at = atlas.TexPixelsAlpha8 + rect->X + rect->Y * atlas.TexWidth;
        // The row stride is the texture's width, not the glyph's, so each row lands under the
        // previous one inside the rectangle. The scale is the one the rectangle was measured with.
        stbtt_MakeCodepointBitmap(&info, at, rect->Width, rect->Height, atlas.TexWidth, glyph.scale,
                                  glyph.scale, int(glyph.character));
        // Dear ImGui places its own glyphs below the face's ascent; the rectangle's offset was
        // taken from the baseline.
        auto* placed = const_cast<ImFontGlyph*>(glyph.face->FindGlyphNoFallback(glyph.stand_in));
        // The lookup without fallback gives null for an absent glyph; the face's shared fallback
        // glyph must not be moved in its place.
        if (placed == nullptr) continue;
        // With an ascent of 13.6 and no shift, a glyph whose top is 11 pixels above the baseline
        // goes from Y0 = -11 to 3. The offset is added in place, so a second call after the same
        // build would move the glyphs again.
        const float down = std::round(glyph.face->Ascent) + glyph.shift;
        placed->Y0 += down;
        placed->Y1 += down;
    }
}

}  // namespace vantrell
