#include "fonts_theme/fonts.hpp"

#include <array>
#include <cstdio>

#include "fonts_theme/font_plan.hpp"
#include "fonts_theme/theme.hpp"
#include "i18n/texts.hpp"

namespace vantrell {
namespace {

using platform::FontRole;

// What every face needs whatever the language: the European scripts of the language menu and of
// most file names, the punctuation of the texts (… and typographic quotes), the list rows' ✔ and
// ✖, and U+FFFD, which stands for undecodable bytes in file names.
constexpr ImWchar common_ranges[] = {
    0x0020, 0x024F,  // Basic Latin, Latin-1 (with ·), Latin Extended-A and -B
    0x0370, 0x03FF,  // Greek
    0x0400, 0x052F,  // Cyrillic
    0x2000, 0x206F,  // General Punctuation
    0x2714, 0x2714,  // ✔
    0x2716, 0x2716,  // ✖
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

constexpr std::size_t script_count = 5;  // none, then the four CJK roles

std::size_t script_index(std::optional<FontRole> role) {
    if (!role) return 0;
    switch (*role) {
        case FontRole::Japanese:
            return 1;
        case FontRole::Korean:
            return 2;
        case FontRole::SimplifiedChinese:
            return 3;
        case FontRole::TraditionalChinese:
            return 4;
        default:
            return 0;
    }
}

// The glyphs to rasterise from one font: the common ranges, every character of the language's
// texts and of the menu's language names, and with a script the CJK characters in common use.
// Only what the languages need is rasterised, which keeps a language change quick. The ranges
// are built once per language and script and kept for the whole run: an atlas reads them again
// whenever it rebuilds.
const ImWchar* glyph_ranges(ImFontAtlas& atlas, Language language, std::optional<FontRole> script) {
    static std::array<std::array<ImVector<ImWchar>, script_count>, all_languages.size()> built;
    ImVector<ImWchar>& ranges = built[static_cast<std::size_t>(language)][script_index(script)];
    if (!ranges.empty()) return ranges.Data;

    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(common_ranges);
    const UiText& text = texts(language);
    for (const UiTextEntry& entry : ui_text_entries) {
        const std::string_view value = text.*entry.field;
        builder.AddText(value.data(), value.data() + value.size());
    }
    for (Language each : all_languages) {
        const std::string_view name = display_name(each);
        builder.AddText(name.data(), name.data() + name.size());
    }
    switch (script_index(script)) {
        case 1:
            builder.AddRanges(atlas.GetGlyphRangesJapanese());
            break;
        case 2:
            builder.AddRanges(atlas.GetGlyphRangesKorean());
            break;
        case 3:
            builder.AddRanges(atlas.GetGlyphRangesChineseSimplifiedCommon());
            break;
        case 4:
            // ImGui has no table of common traditional characters; the simplified table and the
            // Japanese kanji together cover most of them (the full set is some 20,000 glyphs).
            builder.AddRanges(atlas.GetGlyphRangesChineseSimplifiedCommon());
            builder.AddRanges(atlas.GetGlyphRangesJapanese());
            break;
        default:
            break;
    }
    builder.BuildRanges(&ranges);
    return ranges.Data;
}

std::optional<FontRole> script_of(const LoadedFont& font) {
    return is_cjk_role(font.role) ? std::optional(font.role) : std::nullopt;
}

struct Face {
    ImFont* FontSet::*slot;
    float size;
    bool semibold;
    // Only the body draws file names, which may hold any CJK character; the other faces draw
    // interface texts alone.
    bool all_cjk;
};

constexpr std::array faces{
    Face{&FontSet::body, body_text_size, false, true},
    Face{&FontSet::formats_line, 12.5f, false, false},
    Face{&FontSet::semibold_badge, 11.0f, true, false},
    Face{&FontSet::semibold_button, 15.5f, true, false},
    Face{&FontSet::semibold_hint, 19.0f, true, false},
};

// One face: the family's fonts merged into one ImFont, in order of preference (ImGui keeps the
// first glyph it finds for a character).
ImFont* add_face(ImFontAtlas& atlas, const FontPlan& plan, const Face& face, Language language,
                 UiScale scale) {
    const std::vector<std::string>& family = face.semibold ? plan.semibold : plan.proportional;
    const float size = scale(face.size);
    ImFont* font = nullptr;
    for (const std::string& key : family) {
        ImFontConfig config;
        config.MergeMode = font != nullptr;
        config.SizePixels = size;
        ImFont* added = nullptr;
        if (key == builtin_font_key) {
            config.GlyphRanges = glyph_ranges(atlas, language, std::nullopt);
            added = atlas.AddFontDefault(&config);
        } else {
            const LoadedFont* loaded = plan.find(key);
            if (loaded == nullptr) continue;
            const std::optional<FontRole> script = script_of(*loaded);
            config.FontData = loaded->data->data();
            config.FontDataSize = static_cast<int>(loaded->data->size());
            // Handed over without a copy; install_planned_fonts leaves one owner per file.
            config.FontDataOwnedByAtlas = true;
            config.FontNo = loaded->candidate.face_index;
            config.GlyphOffset.y = loaded->candidate.shift * size;
            config.GlyphRanges =
                glyph_ranges(atlas, language, face.all_cjk ? script : std::nullopt);
            // Thousands of CJK glyphs: horizontal oversampling would triple their share of the
            // atlas for no visible gain at these sizes.
            if (script) config.OversampleH = 1;
            std::snprintf(config.Name, sizeof config.Name, "%s, %.1f px", key.c_str(), size);
            added = atlas.AddFont(&config);
        }
        if (font == nullptr) font = added;
    }
    // ImGui's built-in font names its own ellipsis (U+0085) when merged; let the build pick the
    // first font's real "…" instead.
    font->EllipsisChar = static_cast<ImWchar>(-1);
    return font;
}

FontSet add_faces(ImFontAtlas& atlas, const FontPlan& plan, Language language, UiScale scale) {
    FontSet set;
    for (const Face& face : faces)
        set.*face.slot = add_face(atlas, plan, face, language, scale);
    return set;
}

// Every face takes the same bytes of a file without copying them; exactly one of them owns the
// bytes, so the atlas frees each file once when it is cleared.
void hand_over(ImFontAtlas& atlas, FontPlan& plan) {
    for (LoadedFont& font : plan.fonts) {
        // Keys sharing a file share its data, which the first of them has handed over already.
        if (font.data->data() == nullptr) continue;
        bool owned = false;
        for (ImFontConfig& config : atlas.ConfigData) {
            if (config.FontData != font.data->data()) continue;
            config.FontDataOwnedByAtlas = !owned;
            owned = true;
        }
        if (owned) font.data->release();
    }
}

}  // namespace

FontSet install_planned_fonts(ImFontAtlas& atlas, FontPlan& plan, Language interface_language,
                              UiScale scale) {
    atlas.Clear();
    // The texture only as tall as its glyphs need: a power of two could double it.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    FontSet set = add_faces(atlas, plan, interface_language, scale);
    hand_over(atlas, plan);
    if (atlas.Build()) return set;

    // A file the checks let through but the rasteriser refused: fall back to the built-in font.
    atlas.Clear();
    FontPlan builtin_only;
    builtin_only.proportional = {std::string(builtin_font_key)};
    builtin_only.semibold = builtin_only.proportional;
    set = add_faces(atlas, builtin_only, interface_language, scale);
    atlas.Build();
    return set;
}

FontSet install_fonts(ImFontAtlas& atlas, FontRequest request) {
    FontPlan plan = plan_fonts(request, platform::font_candidates, read_font_file);
    return install_planned_fonts(atlas, plan, request.interface_language, request.scale);
}

}  // namespace vantrell
