#include "platform/gui/font_files.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "platform/environment.hpp"
#include "platform/windows/utf16.hpp"

namespace vantrell::platform {
namespace {

struct Candidate {
    std::string_view file;
    float shift;
};

// Windows' own fonts. The CJK faces sit higher on their line than Segoe UI, hence the shifts.
constexpr std::array regular{Candidate{"segoeui.ttf", 0.0f}};
constexpr std::array semibold{Candidate{"seguisb.ttf", 0.0f}};
// Segoe UI Symbol: the toolkit brings no symbol font of its own here.
constexpr std::array symbols{Candidate{"seguisym.ttf", 0.0f}};
constexpr std::array japanese{Candidate{"YuGothM.ttc", 0.34f}, Candidate{"meiryo.ttc", 0.34f},
                              Candidate{"msgothic.ttc", 0.16f}};
constexpr std::array korean{Candidate{"malgun.ttf", 0.16f}, Candidate{"gulim.ttc", 0.16f}};
constexpr std::array simplified_chinese{Candidate{"msyh.ttc", 0.10f},
                                        Candidate{"simsun.ttc", 0.16f}};
constexpr std::array traditional_chinese{Candidate{"msjh.ttc", 0.10f},
                                         Candidate{"mingliu.ttc", 0.16f}};

// The fonts Windows installs for the scripts Segoe UI lacks, with the blocks each is read for, so
// that a name in one script reads one or two files and not all of them; a font's rows are
// together, in order of preference. Segoe UI itself has Latin (Vietnamese too), Greek, Cyrillic,
// Armenian, Georgian, Hebrew and Arabic.
struct ScriptBlock {
    std::string_view file;
    float shift;
    char32_t first, last;
};

constexpr ScriptBlock script_blocks[] = {
    {"seguisym.ttf", 0.0f, 0x2000, 0x2BFF},  // Segoe UI Symbol: arrows, dingbats, shapes
    {"seguisym.ttf", 0.0f, 0x1F000, 0x1FBFF},
    // Segoe UI Emoji: the rasteriser draws its monochrome outlines, not its colour layers.
    {"seguiemj.ttf", 0.0f, 0x2300, 0x2BFF},
    {"seguiemj.ttf", 0.0f, 0x1F000, 0x1FAFF},
    {"Nirmala.ttf", 0.0f, 0x0900, 0x0DFF},  // Nirmala UI: the Indic scripts, Ol Chiki
    {"Nirmala.ttf", 0.0f, 0x1C50, 0x1C7F},
    {"Nirmala.ttf", 0.0f, 0xA8E0, 0xA8FF},
    {"LeelawUI.ttf", 0.0f, 0x0E00, 0x0EFF},  // Leelawadee UI: Thai, Lao, Khmer, Buginese
    {"LeelawUI.ttf", 0.0f, 0x1780, 0x17FF},
    {"LeelawUI.ttf", 0.0f, 0x19E0, 0x1A1F},
    {"mmrtext.ttf", 0.0f, 0x1000, 0x109F},  // Myanmar Text
    {"mmrtext.ttf", 0.0f, 0xA9E0, 0xA9FF},
    {"mmrtext.ttf", 0.0f, 0xAA60, 0xAA7F},
    {"himalaya.ttf", 0.0f, 0x0F00, 0x0FFF},  // Microsoft Himalaya: Tibetan
    {"ebrima.ttf", 0.0f, 0x07C0, 0x07FF},    // Ebrima: N'Ko, Ethiopic, Tifinagh, Vai, Adlam
    {"ebrima.ttf", 0.0f, 0x1200, 0x139F},
    {"ebrima.ttf", 0.0f, 0x2D30, 0x2DDF},
    {"ebrima.ttf", 0.0f, 0xA500, 0xA63F},
    {"ebrima.ttf", 0.0f, 0xAB00, 0xAB2F},
    {"ebrima.ttf", 0.0f, 0x1E900, 0x1E95F},
    {"gadugi.ttf", 0.0f, 0x13A0, 0x167F},  // Gadugi: Cherokee, Canadian syllabics
    {"gadugi.ttf", 0.0f, 0x18B0, 0x18FF},
    {"gadugi.ttf", 0.0f, 0xAB70, 0xABBF},
    {"seguihis.ttf", 0.0f, 0x0700, 0x074F},  // Segoe UI Historic: Syriac, Samaritan, old scripts
    {"seguihis.ttf", 0.0f, 0x0800, 0x085F},
    {"seguihis.ttf", 0.0f, 0x10000, 0x1343F},
    {"monbaiti.ttf", 0.0f, 0x1800, 0x18AF},  // Mongolian Baiti
    {"msyi.ttf", 0.0f, 0xA000, 0xA4CF},      // Microsoft Yi Baiti
    {"taile.ttf", 0.0f, 0x1950, 0x197F},     // Microsoft Tai Le
    {"ntailu.ttf", 0.0f, 0x1980, 0x19DF},    // Microsoft New Tai Lue
    {"phagspa.ttf", 0.0f, 0xA840, 0xA87F},   // Microsoft PhagsPa
    {"javatext.ttf", 0.0f, 0xA980, 0xA9DF},  // Javanese Text
    // Kana, Han and Hangul in names under a non-CJK interface, with the shifts of the table above.
    {"YuGothM.ttc", 0.34f, 0x3000, 0x30FF},
    {"YuGothM.ttc", 0.34f, 0x31F0, 0x31FF},
    {"YuGothM.ttc", 0.34f, 0x3400, 0x4DBF},
    {"YuGothM.ttc", 0.34f, 0x4E00, 0x9FFF},
    {"YuGothM.ttc", 0.34f, 0xF900, 0xFAFF},
    {"YuGothM.ttc", 0.34f, 0xFF00, 0xFFEF},
    {"msyh.ttc", 0.10f, 0x3100, 0x312F},  // Microsoft YaHei: Bopomofo and rarer Han
    {"msyh.ttc", 0.10f, 0x3400, 0x4DBF},
    {"msyh.ttc", 0.10f, 0x4E00, 0x9FFF},
    {"msyh.ttc", 0.10f, 0x20000, 0x2FFFF},
    {"msjh.ttc", 0.10f, 0x3100, 0x312F},  // Microsoft JhengHei: traditional Han
    {"msjh.ttc", 0.10f, 0x3400, 0x4DBF},
    {"msjh.ttc", 0.10f, 0x4E00, 0x9FFF},
    {"msjh.ttc", 0.10f, 0x20000, 0x2FFFF},
    {"malgun.ttf", 0.16f, 0x1100, 0x11FF},  // Malgun Gothic: Hangul
    {"malgun.ttf", 0.16f, 0x3130, 0x318F},
    {"malgun.ttf", 0.16f, 0xA960, 0xA97F},
    {"malgun.ttf", 0.16f, 0xAC00, 0xD7FF},
};

// Whether one of the sorted `characters` lies in the block.
bool has_any(const ScriptBlock& block, std::span<const char32_t> characters) {
    const auto first = std::lower_bound(characters.begin(), characters.end(), block.first);
    return first != characters.end() && *first <= block.last;
}

std::span<const Candidate> candidates_for(FontRole role) {
    switch (role) {
        case FontRole::Regular:
            return regular;
        case FontRole::Semibold:
            return semibold;
        case FontRole::Symbols:
            return symbols;
        case FontRole::Japanese:
            return japanese;
        case FontRole::Korean:
            return korean;
        case FontRole::SimplifiedChinese:
            return simplified_chinese;
        case FontRole::TraditionalChinese:
            return traditional_chinese;
        case FontRole::Fallback:
            break;
    }
    return {};
}

std::filesystem::path fonts_folder() {
    const auto windows_folder = environment_variable("WINDIR");
    const std::filesystem::path base =
        windows_folder ? std::filesystem::path(windows::utf8_to_utf16(*windows_folder))
                       : std::filesystem::path(L"C:\\Windows");
    return base / L"Fonts";
}

FontCandidate candidate_in(const std::filesystem::path& folder, std::string_view file,
                           float shift) {
    return FontCandidate{std::string(file), folder / windows::utf8_to_utf16(file), 0, shift};
}

}  // namespace

std::vector<FontCandidate> fallback_font_candidates(std::span<const char32_t> characters) {
    const auto folder = fonts_folder();
    std::vector<FontCandidate> result;
    for (const ScriptBlock& block : script_blocks) {
        const bool listed = std::ranges::any_of(
            result, [&](const FontCandidate& candidate) { return candidate.key == block.file; });
        if (!listed && has_any(block, characters))
            result.push_back(candidate_in(folder, block.file, block.shift));
    }
    return result;
}

std::vector<FontCandidate> font_candidates(FontRole role) {
    const auto folder = fonts_folder();
    const auto candidates = candidates_for(role);
    std::vector<FontCandidate> result;
    result.reserve(candidates.size());
    for (const auto& candidate : candidates)
        result.push_back(candidate_in(folder, candidate.file, candidate.shift));
    return result;
}

}  // namespace vantrell::platform
