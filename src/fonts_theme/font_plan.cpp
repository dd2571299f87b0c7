/*
 * Decides which fonts the interface loads and in what order each family tries them, and reads and
 * checks the font files for that. plan_fonts drives one Planner through the fixed roles, then the
 * languages' CJK fonts, then fallbacks for characters still uncovered; the order matters, since an
 * earlier key in a family is preferred and each step looks at what the plan already holds. The
 * callbacks in FontSources supply candidates, bytes and glyph checks, and system_font_sources
 * fills them with the platform's lookups and the functions below. Font bytes are held by shared
 * pointer, so several faces of one file can use one buffer.
 */
#include "fonts_theme/font_plan.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

#include <imgui.h>
#include <stb/stb_truetype.h>

#include "platform/files.hpp"

namespace vantrell {
namespace {

using platform::FontCandidate;
using platform::FontRole;

// The largest CJK collections are a few tens of megabytes; anything far beyond is not a font.
constexpr std::uint64_t max_font_file_size = 256u << 20;

bool contains(const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void append_once(std::vector<std::string>& keys, const std::string& key) {
    if (!contains(keys, key)) keys.push_back(key);
}

// Builds one plan step by step. A font enters plan.fonts once per key, while the families hold
// keys, so one font can serve both families.
class Planner {
  public:
    explicit Planner(const FontSources& sources) : sources_(sources) {}

    // The key of the first candidate of `role` that is stored or can be read, if any.
    std::optional<std::string> try_role(FontRole role) {
        if (!sources_.lookup) return std::nullopt;
        for (FontCandidate& candidate : sources_.lookup(role)) {
            // A font loaded for an earlier role is reused by its key and keeps the role it was
            // first loaded under.
            if (plan.find(candidate.key) != nullptr) return candidate.key;
            if (std::optional<LoadedFont> font = fetch(std::move(candidate), role)) {
                plan.fonts.push_back(std::move(*font));
                // The key is taken from the stored font because the candidate was moved from
                // above.
                return plan.fonts.back().candidate.key;
            }
        }
        return std::nullopt;
    }

    // Appends to both families the fallback fonts that have characters of `wanted` which the
    // families lack, each font only for what the ones before it lack; returns what none has.
    std::vector<char32_t> add_fallbacks(std::span<const char32_t> wanted) {
        std::vector<char32_t> missing;
        for (const char32_t c : wanted) {
            if (!in_family(c)) missing.push_back(c);
        }
        // Without a fallback source the uncovered characters go straight back to the caller as
        // missing.
        if (missing.empty() || !sources_.fallbacks) return missing;
        for (FontCandidate& candidate : sources_.fallbacks(missing)) {
            if (plan.find(candidate.key) != nullptr) continue;  // already in the families
            std::optional<LoadedFont> font = fetch(std::move(candidate), FontRole::Fallback);
            if (!font) continue;
            const auto has = [&](char32_t c) { return has_glyph(*font, c); };
            // A font that adds nothing is dropped here, before it reaches the plan, so its bytes
            // are not kept.
            if (std::ranges::none_of(missing, has)) continue;
            // With A, B and C missing, a font that has A and C leaves B, and the next candidate is
            // judged on B alone.
            std::erase_if(missing, has);
            append_once(plan.proportional, font->candidate.key);
            append_once(plan.semibold, font->candidate.key);
            plan.fonts.push_back(std::move(*font));
            // Stopping here avoids reading further font files once nothing is missing.
            if (missing.empty()) break;
        }
        return missing;
    }

    FontPlan plan;

  private:
    // The candidate's font, shared with a face of the same file already read, else read now.
    std::optional<LoadedFont> fetch(FontCandidate candidate, FontRole role) {
        // A candidate that failed under one role is not read again when another role offers the
        // same key.
        if (failed_.contains(candidate.key)) return std::nullopt;
        std::shared_ptr<FontData> data = already_read(candidate);
        if (!data) {
            std::optional<FontData> read = sources_.read ? sources_.read(candidate) : std::nullopt;
            if (!read) {
                failed_.insert(candidate.key);
                return std::nullopt;
            }
            data = std::make_shared<FontData>(std::move(*read));
        }
        return LoadedFont{std::move(candidate), role, std::move(data)};
    }

    // With no glyph callback the answer is no, so a fallback font is then never added and coverage
    // rests on the built-in font's range.
    bool has_glyph(const LoadedFont& font, char32_t c) const {
        return sources_.has_glyph && sources_.has_glyph(font, c);
    }

    // Whether the proportional family draws `c`: Dear ImGui's built-in font has Latin-1.
    bool in_family(char32_t c) const {
        for (const std::string& key : plan.proportional) {
            if (key == builtin_font_key) {
                // Control characters below 0x20 are not counted as covered by the built-in font.
                if (c >= 0x20 && c <= 0xFF) return true;
            } else if (const LoadedFont* font = plan.find(key); font && has_glyph(*font, c)) {
                return true;
            }
        }
        return false;
    }

    // Another face of a collection already in memory: the CJK fonts of several languages often
    // share one file of tens of megabytes.
    std::shared_ptr<FontData> already_read(const FontCandidate& candidate) const {
        for (const LoadedFont& font : plan.fonts) {
            // The same file is not enough: the face asked for must also pass the check, or the
            // candidate is read afresh.
            if (font.candidate.file == candidate.file &&
                has_font_face(font.data->bytes(), candidate.face_index))
                return font.data;
        }
        return nullptr;
    }

    // Held by reference, so the sources must outlive the planner.
    const FontSources& sources_;
    std::set<std::string, std::less<>> failed_;
};

// Font files store numbers with the high byte first: 00 01 00 00 reads as 0x00010000. The caller
// makes sure that four bytes exist at `at`.
std::uint32_t read_u32(std::span<const unsigned char> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

std::uint16_t read_u16(std::span<const unsigned char> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Packs a four-character tag as read_u32 would read it from a file, so the two compare directly;
// the fifth array element is the literal's terminating zero.
constexpr std::uint32_t tag(const char (&name)[5]) {
    return std::uint32_t(static_cast<unsigned char>(name[0])) << 24 |
           std::uint32_t(static_cast<unsigned char>(name[1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(name[2])) << 8 |
           std::uint32_t(static_cast<unsigned char>(name[3]));
}

}  // namespace

// Must stay paired with the ImGui::MemAlloc in allocate; another deallocator would not match it.
void FontData::Free::operator()(unsigned char* bytes) const {
    ImGui::MemFree(bytes);
}

// The bytes are left unset; the caller fills them before use.
FontData FontData::allocate(std::size_t size) {
    FontData data;
    data.bytes_.reset(static_cast<unsigned char*>(ImGui::MemAlloc(size)));
    data.size_ = size;
    return data;
}

// The pointer goes into `fonts`, so it should not be kept across an addition to the plan.
const LoadedFont* FontPlan::find(std::string_view key) const {
    for (const LoadedFont& font : fonts) {
        if (font.candidate.key == key) return &font;
    }
    return nullptr;
}

// None means the language asks for no CJK font, and plan_fonts then skips it.
std::optional<FontRole> cjk_role(Language language) {
    switch (language_row(language).font_script) {
        case FontScript::European:
            return std::nullopt;
        case FontScript::Japanese:
            return FontRole::Japanese;
        case FontScript::Korean:
            return FontRole::Korean;
        case FontScript::SimplifiedChinese:
            return FontRole::SimplifiedChinese;
        case FontScript::TraditionalChinese:
            return FontRole::TraditionalChinese;
    }
    return std::nullopt;
}

bool is_cjk_role(FontRole role) {
    return role == FontRole::Japanese || role == FontRole::Korean ||
           role == FontRole::SimplifiedChinese || role == FontRole::TraditionalChinese;
}

FontSources system_font_sources() {
    return {.lookup = platform::font_candidates,
            .read = read_font_file,
            .fallbacks = platform::fallback_font_candidates,
            .has_glyph = [](const LoadedFont& font, char32_t c) {
                return font_has_glyph(font.data->bytes(), font.candidate.face_index, c);
            }};
}

FontPlan plan_fonts(const FontRequest& request, const FontLookup& lookup, const FontReader& read) {
    // The temporary sources last until the inner call returns, which is as long as its planner
    // refers to them.
    return plan_fonts(request, FontSources{.lookup = lookup, .read = read});
}

FontPlan plan_fonts(const FontRequest& request, const FontSources& sources) {
    Planner planner(sources);
    FontPlan& plan = planner.plan;

    if (auto regular = planner.try_role(FontRole::Regular)) plan.proportional.push_back(*regular);
    // ImGui's built-in font and the symbols font stand for the toolkit's own fallbacks.
    plan.proportional.emplace_back(builtin_font_key);
    // The symbols role may yield the font already chosen as regular, and a family should list a
    // key once.
    if (auto symbols = planner.try_role(FontRole::Symbols))
        append_once(plan.proportional, *symbols);

    // Copied once regular, built-in and symbols are in place; whatever is added later has to go to
    // both families.
    plan.semibold = plan.proportional;
    if (auto semibold = planner.try_role(FontRole::Semibold)) {
        // Semibold goes to the front to be preferred. If its key is already in the family, it
        // keeps its place there.
        if (!contains(plan.semibold, *semibold))
            plan.semibold.insert(plan.semibold.begin(), *semibold);
    }

    // The interface language's font first, so it draws the glyphs both fonts have.
    for (Language language : {request.interface_language, request.system_language}) {
        // When both languages are the same, the second round finds the stored key and append_once
        // leaves the families unchanged.
        const std::optional<FontRole> role = cjk_role(language);
        if (!role) continue;
        if (auto key = planner.try_role(*role)) {
            append_once(plan.proportional, *key);
            append_once(plan.semibold, *key);
        }
    }
    // Comes last, because coverage is judged against the finished proportional family.
    plan.missing = planner.add_fallbacks(request.all_user_characters());
    // `plan` is a reference to the planner's member, so a plain return would copy it; the move
    // hands over the lists.
    return std::move(plan);
}

std::optional<FontData> read_font_file(const FontCandidate& candidate) {
    auto file = platform::InputFile::open(candidate.file);
    if (!file) return std::nullopt;
    const auto size = file->size();
    // The limit is applied before allocating, so a huge file costs no memory.
    if (!size || *size == 0 || *size > max_font_file_size) return std::nullopt;

    FontData data = FontData::allocate(static_cast<std::size_t>(*size));
    std::size_t filled = 0;
    // A read may deliver less than asked, so it repeats from `filled`. Getting zero bytes early
    // means the file ended before its reported size, and the font is refused.
    while (filled < data.size()) {
        const auto got =
            file->read({reinterpret_cast<std::byte*>(data.data()) + filled, data.size() - filled});
        if (!got || *got == 0) return std::nullopt;
        filled += *got;
    }
    if (!has_font_face(data.bytes(), candidate.face_index)) return std::nullopt;
    return data;
}

// Checks that the face's table directory and the extents of its tables lie within the bytes, and
// that the tables needed for mapping, metrics and outlines are listed. The tables' contents are
// not examined.
bool has_font_face(std::span<const unsigned char> bytes, int face_index) {
    // Twelve bytes cover both the collection header's fixed part and a single font's header, so
    // the reads at 0 and 8 stay inside.
    if (face_index < 0 || bytes.size() < 12) return false;
    std::size_t offset = 0;
    if (read_u32(bytes, 0) == tag("ttcf")) {
        const std::uint32_t faces = read_u32(bytes, 8);
        // Face 2 has its offset at 12 + 4 * 2 = 20, so the file must hold at least 24 bytes.
        const std::size_t entry = 12 + 4 * std::size_t(face_index);
        if (std::uint32_t(face_index) >= faces || entry + 4 > bytes.size()) return false;
        offset = read_u32(bytes, entry);
    } else if (face_index != 0) {
        // A file that is not a collection has face 0 alone.
        return false;
    }
    if (offset + 12 > bytes.size()) return false;
    const std::uint32_t version = read_u32(bytes, offset);
    if (version != 0x00010000 && version != tag("true") && version != tag("OTTO")) return false;

    const std::size_t tables = read_u16(bytes, offset + 4);
    // Each table record takes 16 bytes: ten tables at offset 0 need 12 + 160 = 172 bytes.
    if (offset + 12 + 16 * tables > bytes.size()) return false;
    std::set<std::uint32_t> present;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = offset + 12 + 16 * i;
        const std::uint64_t start = read_u32(bytes, record + 8);
        const std::uint64_t length = read_u32(bytes, record + 12);
        // Table offsets count from the start of the file, also within a collection. The sum is
        // made in 64 bits, where two 32-bit values cannot wrap round.
        if (start + length > bytes.size()) return false;
        present.insert(read_u32(bytes, record));
    }
    for (std::uint32_t required : {tag("cmap"), tag("head"), tag("hhea"), tag("hmtx")}) {
        if (!present.contains(required)) return false;
    }
    // Outlines come either as `glyf` with its index `loca`, or as `CFF `, whose tag is padded to
    // four characters with a space.
    const bool outlines = (present.contains(tag("glyf")) && present.contains(tag("loca"))) ||
                          present.contains(tag("CFF "));
    return outlines;
}

// Expects bytes that has_font_face accepted for this face: stb_truetype is given a bare pointer
// and does not know the length.
bool font_has_glyph(std::span<const unsigned char> bytes, int face_index, char32_t character) {
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), face_index);
    stbtt_fontinfo info;
    if (offset < 0 || stbtt_InitFont(&info, bytes.data(), offset) == 0) return false;
    // Glyph index 0 is the font's missing-character glyph, so it counts as not having the
    // character.
    return stbtt_FindGlyphIndex(&info, static_cast<int>(character)) != 0;
}

}  // namespace vantrell
