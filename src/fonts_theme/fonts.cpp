#include "fonts_theme/fonts.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <span>

#include "fonts_theme/font_plan.hpp"
#include "fonts_theme/stand_in_glyphs.hpp"
#include "fonts_theme/theme.hpp"
#include "i18n/texts.hpp"

namespace vantrell {
namespace {

using platform::FontRole;

// What every face needs whatever the language: Latin-1 (with the drop zone's ·), the ellipsis of
// cut-off names, the list rows' ✔ and ✖, and U+FFFD, which stands for undecodable bytes in file
// names. Everything else comes from the texts on show.
constexpr ImWchar common_ranges[] = {
    0x0020, 0x00FF,  // Basic Latin and Latin-1
    0x2026, 0x2026,  // …
    0x2714, 0x2714,  // ✔
    0x2716, 0x2716,  // ✖
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

// The glyphs every face rasterises for a language: the common ranges, every character of the
// language's texts and of the menu's language names. Built once per language and kept for the
// whole run: an atlas reads them again whenever it builds.
const ImVector<ImWchar>& interface_ranges(Language language) {
    static std::array<ImVector<ImWchar>, all_languages.size()> built;
    ImVector<ImWchar>& ranges = built[static_cast<std::size_t>(language)];
    if (!ranges.empty()) return ranges;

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
    builder.BuildRanges(&ranges);
    return ranges;
}

// The interface's glyphs and the characters of the names up to 16 bits; the ones beyond come
// through stand-ins, which the fonts' own glyphs must not take.
std::shared_ptr<const ImVector<ImWchar>> name_ranges(Language language,
                                                     std::span<const char32_t> characters,
                                                     std::span<const char32_t> supplementary) {
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(interface_ranges(language).Data);
    for (const char32_t c : characters) {
        // Control characters are never drawn as glyphs.
        if (c >= 0x20 && c <= IM_UNICODE_CODEPOINT_MAX && !is_stand_in(c, supplementary))
            builder.AddChar(static_cast<ImWchar>(c));
    }
    auto ranges = std::make_shared<ImVector<ImWchar>>();
    builder.BuildRanges(ranges.get());
    return ranges;
}

// What a face draws besides the interface's texts: the body file names, paths and messages, the
// badges the names' extensions; the other faces leave the fallback fonts out.
enum class UserText { None, Names, Badges };

struct Face {
    ImFont* FontSet::*slot;
    float size;
    bool semibold;
    UserText user_text;
};

constexpr std::array faces{
    Face{&FontSet::body, body_text_size, false, UserText::Names},
    Face{&FontSet::formats_line, 12.5f, false, UserText::None},
    Face{&FontSet::semibold_badge, 11.0f, true, UserText::Badges},
    Face{&FontSet::semibold_button, 15.5f, true, UserText::None},
    Face{&FontSet::semibold_hint, 19.0f, true, UserText::None},
};

// One face: the family's fonts merged into one ImFont, in order of preference (ImGui keeps the
// first glyph it finds for a character).
ImFont* add_face(ImFontAtlas& atlas, const FontPlan& plan, const Face& face, const ImWchar* glyphs,
                 UiScale scale) {
    const std::vector<std::string>& family = face.semibold ? plan.semibold : plan.proportional;
    const float size = scale(face.size);
    ImFont* font = nullptr;
    for (const std::string& key : family) {
        ImFontConfig config;
        config.MergeMode = font != nullptr;
        config.SizePixels = size;
        config.GlyphRanges = glyphs;
        ImFont* added = nullptr;
        if (key == builtin_font_key) {
            added = atlas.AddFontDefault(&config);
        } else {
            const LoadedFont* loaded = plan.find(key);
            if (loaded == nullptr) continue;
            if (loaded->role == FontRole::Fallback && face.user_text == UserText::None) continue;
            config.FontData = loaded->data->data();
            config.FontDataSize = static_cast<int>(loaded->data->size());
            // Handed over without a copy; install_planned_fonts leaves one owner per file.
            config.FontDataOwnedByAtlas = true;
            config.FontNo = loaded->candidate.face_index;
            config.GlyphOffset.y = loaded->candidate.shift * size;
            // Square CJK glyphs: horizontal oversampling would triple their share of the atlas
            // for no visible gain at these sizes.
            if (is_cjk_role(loaded->role)) config.OversampleH = 1;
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

FontSet add_faces(ImFontAtlas& atlas, const FontPlan& plan, const FontRequest& request,
                  StandInGlyphs& stand_ins) {
    FontSet set;
    const Language language = request.interface_language;
    const auto supplementary = std::make_shared<const std::vector<char32_t>>(
        supplementary_characters(request.all_user_characters()));
    set.supplementary = supplementary;
    set.name_ranges = name_ranges(language, request.user_characters, *supplementary);
    set.badge_ranges = name_ranges(language, request.badge_characters, *supplementary);
    for (const Face& face : faces) {
        const ImWchar* glyphs = face.user_text == UserText::Names ? set.name_ranges->Data
                                : face.user_text == UserText::Badges
                                    ? set.badge_ranges->Data
                                    : interface_ranges(language).Data;
        ImFont* font = add_face(atlas, plan, face, glyphs, request.scale);
        set.*face.slot = font;
        if (face.user_text == UserText::None) continue;
        const std::vector<char32_t>& wanted =
            face.user_text == UserText::Names ? request.user_characters : request.badge_characters;
        stand_ins.reserve(atlas, font, request.scale(face.size), plan,
                          face.semibold ? plan.semibold : plan.proportional, *supplementary,
                          wanted);
    }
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

FontSet install_planned_fonts(ImFontAtlas& atlas, FontPlan& plan, const FontRequest& request) {
    atlas.Clear();
    // The texture only as tall as its glyphs need: a power of two could double it.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    StandInGlyphs stand_ins;
    FontSet set = add_faces(atlas, plan, request, stand_ins);
    hand_over(atlas, plan);
    if (atlas.Build()) {
        stand_ins.draw(atlas);
        return set;
    }

    // A file the checks let through but the rasteriser refused: fall back to the built-in font.
    atlas.Clear();
    FontPlan builtin_only;
    builtin_only.proportional = {std::string(builtin_font_key)};
    builtin_only.semibold = builtin_only.proportional;
    StandInGlyphs none;
    set = add_faces(atlas, builtin_only, request, none);
    atlas.Build();
    return set;
}

std::vector<char32_t> FontRequest::all_user_characters() const {
    std::vector<char32_t> all;
    std::ranges::set_union(user_characters, badge_characters, std::back_inserter(all));
    return all;
}

std::string drawable_text(std::string_view text, const FontSet& fonts) {
    if (!fonts.supplementary) return std::string(text);
    return with_stand_ins(text, *fonts.supplementary);
}

FontSet install_fonts(ImFontAtlas& atlas, const FontRequest& request) {
    FontPlan plan = plan_fonts(request, system_font_sources());
    return install_planned_fonts(atlas, plan, request);
}

}  // namespace vantrell
