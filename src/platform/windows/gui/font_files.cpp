#include "platform/gui/font_files.hpp"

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

}  // namespace

std::vector<FontCandidate> font_candidates(FontRole role) {
    const auto folder = fonts_folder();
    const auto candidates = candidates_for(role);
    std::vector<FontCandidate> result;
    result.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        const std::wstring file = windows::utf8_to_utf16(candidate.file);
        result.push_back(
            FontCandidate{std::string(candidate.file), folder / file, 0, candidate.shift});
    }
    return result;
}

}  // namespace vantrell::platform
