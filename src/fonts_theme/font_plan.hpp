#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts_theme/fonts.hpp"
#include "platform/gui/font_files.hpp"

namespace vantrell {

// A font file's bytes in Dear ImGui's own allocation, so an atlas can take them over and free
// them when it is cleared.
class FontData {
  public:
    static FontData allocate(std::size_t size);

    unsigned char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::span<const unsigned char> bytes() const { return {bytes_.get(), size_}; }
    // Hands the bytes over; the new owner frees them with ImGui::MemFree.
    unsigned char* release() { return bytes_.release(); }

  private:
    struct Free {
        void operator()(unsigned char* bytes) const;
    };
    std::unique_ptr<unsigned char, Free> bytes_;
    std::size_t size_ = 0;
};

struct LoadedFont {
    platform::FontCandidate candidate;
    platform::FontRole role;
    // Shared by the faces of one collection file that several keys name.
    std::shared_ptr<FontData> data;
};

// Stands in a family for Dear ImGui's built-in font.
inline constexpr std::string_view builtin_font_key = "(built-in)";

// The fonts to install for a pair of languages: each key read once (and each file, when keys name
// different faces of one collection), and the two families as keys in order of preference (the
// first font that has a glyph draws it).
struct FontPlan {
    std::vector<LoadedFont> fonts;  // in the order they were read
    std::vector<std::string> proportional;
    std::vector<std::string> semibold;
    // Characters of the request that no font found has: they show as the replacement mark.
    std::vector<char32_t> missing;

    const LoadedFont* find(std::string_view key) const;
};

using FontLookup = std::function<std::vector<platform::FontCandidate>(platform::FontRole)>;
// None when the file cannot be read or holds no usable face.
using FontReader = std::function<std::optional<FontData>(const platform::FontCandidate&)>;
using FallbackLookup =
    std::function<std::vector<platform::FontCandidate>(std::span<const char32_t>)>;
// Whether the face a loaded font names has a glyph for the character.
using GlyphTest = std::function<bool(const LoadedFont&, char32_t)>;

// Where fonts come from: the system's, or a test's.
struct FontSources {
    FontLookup lookup = {};
    FontReader read = {};
    FallbackLookup fallbacks = {};  // may be empty: no fonts beyond the roles'
    GlyphTest has_glyph = {};
};

// The system's fonts, read whole, with their own character maps.
FontSources system_font_sources();

// The CJK role whose fonts a language adds, if any.
std::optional<platform::FontRole> cjk_role(Language language);
bool is_cjk_role(platform::FontRole role);

// The families for the request: the text fonts, the CJK fonts of the two languages, then for the
// request's user characters that none of these has, the fallback fonts that have them.
FontPlan plan_fonts(const FontRequest& request, const FontSources& sources);
// The same without fallback fonts.
FontPlan plan_fonts(const FontRequest& request, const FontLookup& lookup, const FontReader& read);

// Reads the candidate's file whole; none when it cannot be read, is implausibly large or does not
// hold the face the candidate names.
std::optional<FontData> read_font_file(const platform::FontCandidate& candidate);

// Whether `bytes` is a TrueType or OpenType font, or a collection, with face `face_index` and the
// tables the rasteriser needs, all inside the data. Dear ImGui would fail the whole atlas on one
// bad file, so every file is checked before it is handed over.
bool has_font_face(std::span<const unsigned char> bytes, int face_index);

// Whether face `face_index` of the checked font data maps `character` to a glyph.
bool font_has_glyph(std::span<const unsigned char> bytes, int face_index, char32_t character);

// Builds `atlas` from `plan`, which gives up its font data to the atlas, rasterising every face
// at its size times the request's scale.
FontSet install_planned_fonts(ImFontAtlas& atlas, FontPlan& plan, const FontRequest& request);

}  // namespace vantrell
