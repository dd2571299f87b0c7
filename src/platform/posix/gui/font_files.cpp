#include "platform/gui/font_files.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrell::platform {
namespace {

struct PatternDelete {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDelete {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct CharSetDelete {
    void operator()(FcCharSet* set) const { FcCharSetDestroy(set); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDelete>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDelete>;
using CharSet = std::unique_ptr<FcCharSet, CharSetDelete>;

// The families that follow the desktop's own sans-serif, for when its file cannot be read. Noto
// Sans and DejaVu Sans cover every Latin and Cyrillic interface language.
constexpr std::array<std::string_view, 2> fallback_families = {"Noto Sans", "DejaVu Sans"};

// The symbols the list rows draw and the ellipsis of cut-off names.
constexpr FcChar32 heavy_cross = 0x2716;
constexpr FcChar32 heavy_check = 0x2714;
constexpr FcChar32 ellipsis = 0x2026;

bool fontconfig_ready() {
    static const bool ready = FcInit() == FcTrue;
    return ready;
}

std::string_view string_of(const FcPattern* pattern, const char* object, int n = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || value == nullptr)
        return {};
    return reinterpret_cast<const char*>(value);
}

int int_of(const FcPattern* pattern, const char* object, int fallback) {
    int value = fallback;
    FcPatternGetInteger(pattern, object, 0, &value);
    return value;
}

bool has_family(const FcPattern* pattern, std::string_view family) {
    for (int n = 0;; ++n) {
        const std::string_view name = string_of(pattern, FC_FAMILY, n);
        if (name.empty()) return false;
        if (name == family) return true;
    }
}

// The font as the toolkit can load it: TrueType or OpenType outlines, and no named instance of a
// variable font (the toolkit would draw its default instance instead).
std::optional<FontCandidate> loadable(const FcPattern* font) {
    const std::string_view format = string_of(font, FC_FONTFORMAT);
    if (format != "TrueType" && format != "CFF") return std::nullopt;
    const std::string_view file = string_of(font, FC_FILE);
    const int index = int_of(font, FC_INDEX, 0);
    if (file.empty() || index < 0 || (index >> 16) != 0) return std::nullopt;
    FontCandidate candidate;
    candidate.file = std::filesystem::path(file);
    candidate.face_index = index;
    candidate.key = std::string(file) + "#" + std::to_string(index);
    return candidate;
}

Pattern query(const char* family, int weight) {
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    return pattern;
}

Pattern best_match(Pattern pattern) {
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(nullptr, pattern.get(), &result));
}

FontSet sorted_matches(Pattern pattern) {
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return FontSet(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
}

void add_unique(std::vector<FontCandidate>& candidates, std::optional<FontCandidate> candidate) {
    if (!candidate) return;
    const bool known = std::ranges::any_of(
        candidates, [&](const FontCandidate& c) { return c.key == candidate->key; });
    if (!known) candidates.push_back(std::move(*candidate));
}

// The families to draw text with: the desktop's sans-serif first, then the fallbacks.
std::vector<std::string> text_families() {
    std::vector<std::string> families;
    if (const Pattern desktop = best_match(query("sans-serif", FC_WEIGHT_REGULAR))) {
        const std::string_view family = string_of(desktop.get(), FC_FAMILY);
        if (!family.empty()) families.emplace_back(family);
    }
    for (const std::string_view family : fallback_families)
        if (std::ranges::find(families, family) == families.end()) families.emplace_back(family);
    return families;
}

// The family at the given weight, or at the closest weight it has; nothing when fontconfig would
// hand out another family instead, or (for emphasis) nothing heavier than regular.
std::vector<FontCandidate> text_candidates(int weight) {
    std::vector<FontCandidate> candidates;
    for (const std::string& family : text_families()) {
        const Pattern font = best_match(query(family.c_str(), weight));
        if (!font || !has_family(font.get(), family)) continue;
        if (weight > FC_WEIGHT_REGULAR &&
            int_of(font.get(), FC_WEIGHT, FC_WEIGHT_REGULAR) <= FC_WEIGHT_REGULAR)
            continue;
        add_unique(candidates, loadable(font.get()));
    }
    return candidates;
}

// fontconfig's first choice of a regular upright font that `fits`. Only that one: the runners-up
// of a collection or of another style (serif, another language's face) would be worse fallbacks
// than the glyphs the text fonts already have.
template <typename Fits>
std::vector<FontCandidate> best_candidate(Pattern pattern, Fits fits) {
    const FontSet fonts = sorted_matches(std::move(pattern));
    if (!fonts) return {};
    for (int i = 0; i < fonts->nfont; ++i) {
        const FcPattern* font = fonts->fonts[i];
        if (int_of(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN) continue;
        if (int_of(font, FC_SPACING, FC_PROPORTIONAL) == FC_MONO) continue;
        if (!fits(font)) continue;
        if (auto candidate = loadable(font)) return {std::move(*candidate)};
    }
    return {};
}

std::vector<FontCandidate> symbol_candidates() {
    Pattern pattern = query("sans-serif", FC_WEIGHT_REGULAR);
    const CharSet wanted(FcCharSetCreate());
    for (const FcChar32 c : {heavy_cross, heavy_check, ellipsis})
        FcCharSetAddChar(wanted.get(), c);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    return best_candidate(std::move(pattern), [](const FcPattern* font) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) return false;
        // The ellipsis is in nearly every text font already; the two marks decide.
        return FcCharSetHasChar(charset, heavy_cross) && FcCharSetHasChar(charset, heavy_check);
    });
}

std::vector<FontCandidate> language_candidates(const char* language) {
    Pattern pattern = query("sans-serif", FC_WEIGHT_REGULAR);
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language));
    const FcChar8* lang = reinterpret_cast<const FcChar8*>(language);
    return best_candidate(std::move(pattern), [lang](const FcPattern* font) {
        FcLangSet* languages = nullptr;
        if (FcPatternGetLangSet(font, FC_LANG, 0, &languages) != FcResultMatch) return false;
        if (FcLangSetHasLang(languages, lang) != FcLangEqual) return false;
        // A bold face sorts after the regular one of its family; keep it out all the same.
        return int_of(font, FC_WEIGHT, FC_WEIGHT_REGULAR) < FC_WEIGHT_DEMIBOLD;
    });
}

// More fonts than this for one set of characters would mean a name in many rare scripts at
// once; the characters left over show as the replacement mark.
constexpr std::size_t max_fallback_fonts = 12;

bool is_outline_font(const FcPattern* font) {
    FcBool outline = FcFalse;
    FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
    return outline == FcTrue;
}

}  // namespace

std::vector<FontCandidate> fallback_font_candidates(std::span<const char32_t> characters) {
    if (characters.empty() || !fontconfig_ready()) return {};
    Pattern pattern = query("sans-serif", FC_WEIGHT_REGULAR);
    const CharSet wanted(FcCharSetCreate());
    for (const char32_t c : characters)
        FcCharSetAddChar(wanted.get(), c);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    const FontSet fonts = sorted_matches(std::move(pattern));
    if (!fonts) return {};

    // fontconfig's own fallback order, each font taken only for characters that the fonts before
    // it lack. Colour bitmap fonts (emoji) have no outlines the rasteriser could draw.
    CharSet missing(FcCharSetCopy(wanted.get()));
    std::vector<FontCandidate> candidates;
    for (int i = 0; i < fonts->nfont && candidates.size() < max_fallback_fonts; ++i) {
        const FcPattern* font = fonts->fonts[i];
        if (int_of(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN) continue;
        if (int_of(font, FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_DEMIBOLD) continue;
        if (!is_outline_font(font)) continue;
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) continue;
        if (FcCharSetIntersectCount(missing.get(), charset) == 0) continue;
        std::optional<FontCandidate> candidate = loadable(font);
        if (!candidate) continue;
        missing.reset(FcCharSetSubtract(missing.get(), charset));
        add_unique(candidates, std::move(candidate));
        if (FcCharSetCount(missing.get()) == 0) break;
    }
    return candidates;
}

std::vector<FontCandidate> font_candidates(FontRole role) {
    if (!fontconfig_ready()) return {};
    switch (role) {
        case FontRole::Regular:
            return text_candidates(FC_WEIGHT_REGULAR);
        case FontRole::Semibold:
            return text_candidates(FC_WEIGHT_DEMIBOLD);
        case FontRole::Symbols:
            return symbol_candidates();
        case FontRole::Japanese:
            return language_candidates("ja");
        case FontRole::Korean:
            return language_candidates("ko");
        case FontRole::SimplifiedChinese:
            return language_candidates("zh-cn");
        case FontRole::TraditionalChinese:
            return language_candidates("zh-tw");
        case FontRole::Fallback:
            break;
    }
    return {};
}

}  // namespace vantrell::platform
