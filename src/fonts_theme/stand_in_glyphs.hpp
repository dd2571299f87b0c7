#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "fonts_theme/font_plan.hpp"

namespace vantrell {

// Dear ImGui is built here with 16-bit characters: anything beyond the first plane (most emoji,
// rarer Han) would be drawn as U+FFFD. Each such character on show gets a stand-in from the top of
// the private-use area instead, whose glyph the program rasterises itself from the font that has
// the character; texts are drawn with their stand-ins in place.

inline constexpr char32_t last_stand_in = 0xF8FF;
inline constexpr std::size_t max_stand_ins = 0x1900;  // down to U+E000

// The characters of `sorted` beyond the first plane that get stand-ins, in order: the i-th is
// drawn as last_stand_in - i.
std::vector<char32_t> supplementary_characters(std::span<const char32_t> sorted);
bool is_stand_in(char32_t c, std::span<const char32_t> supplementary);

// `text` with each character of `supplementary` replaced by its stand-in. Text without characters
// beyond the first plane comes back as it is.
std::string with_stand_ins(std::string_view text, std::span<const char32_t> supplementary);

// The glyphs of the stand-ins of some faces of one atlas.
class StandInGlyphs {
  public:
    // Before the atlas builds: a rectangle in `face` (rasterised at `size` pixels) for each
    // character of `supplementary` that `wanted` (sorted) holds, from the first font of `family`
    // that has it. The plan's font data must still be there when `draw` runs.
    void reserve(ImFontAtlas& atlas, ImFont* face, float size, const FontPlan& plan,
                 const std::vector<std::string>& family, std::span<const char32_t> supplementary,
                 std::span<const char32_t> wanted);

    // After the atlas has built: rasterises the glyphs into its texture and puts them on their
    // face's baseline.
    void draw(ImFontAtlas& atlas) const;

  private:
    struct Reserved {
        ImFont* face;
        int rect;
        ImWchar stand_in;
        char32_t character;
        const unsigned char* font_data;
        int face_offset;
        float scale;
        float shift;  // pixels down, the font's own shift
    };
    std::vector<Reserved> reserved_;
};

}  // namespace vantrell
