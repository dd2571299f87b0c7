#pragma once

#include <filesystem>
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
};

struct FontCandidate {
    std::string key;             // names the font in the definitions; equal keys are read once
    std::filesystem::path file;  // read whole
    int face_index = 0;          // face inside a collection (.ttc)
    float shift = 0.0f;          // glyphs move down by this fraction of the font size
};

// The fonts to try for a role, in order of preference. Nothing is read here.
std::vector<FontCandidate> font_candidates(FontRole role);

}  // namespace vantrell::platform
