#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vantrell::platform {

enum class FontRole {
    Regular,   // proportional text
    Semibold,  // emphasised text
    Symbols,   // symbols the text fonts lack (the list rows' ✖ and ✔)
    Japanese,
    Korean,
    SimplifiedChinese,
    TraditionalChinese,
    Fallback,  // characters of file names and paths that none of the above has
};

struct FontCandidate {
    std::string key;             // names the font in the definitions; equal keys are read once
    std::filesystem::path file;  // read whole
    int face_index = 0;          // face inside a collection (.ttc)
    float shift = 0.0f;          // glyphs move down by this fraction of the font size
};

// The fonts to try for a role, in order of preference. Nothing is read here.
std::vector<FontCandidate> font_candidates(FontRole role);

// Fonts that may have some of `characters` (sorted, each once), in order of preference: the ones
// to read when the text fonts lack characters of a file name or path. Nothing is read here.
std::vector<FontCandidate> fallback_font_candidates(std::span<const char32_t> characters);

}  // namespace vantrell::platform
