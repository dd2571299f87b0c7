/*
 * Checks which Windows font files are proposed, and in what order, for a role and for the
 * characters in use. The cases are rows of tables, and whole lists are compared, so an extra,
 * missing or reordered candidate fails. The folder is tested apart from the names, by changing
 * WINDIR for the length of one case and looking at the full paths.
 */
#include "platform/gui/font_files.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrell::platform {
namespace {

// Sets (or, with null, removes) a variable of the process environment for one test.
class ScopedWindowsVariable {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a literal
    // does.
    ScopedWindowsVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
        // Windows limits a value to 32767 characters, so with the NUL the longest one fits.
        std::wstring old(32768, L'\0');
        const DWORD length =
            GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
        // The call returns 0 for an unset variable and the needed size for a buffer that is too
        // small; old_ stays empty in both cases.
        if (length > 0 && length < old.size()) {
            old.resize(length);
            old_ = old;
        }
        SetEnvironmentVariableW(name, value);
    }
    // A null value removes the variable, which brings back the state of one that was unset before.
    ~ScopedWindowsVariable() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    ScopedWindowsVariable(const ScopedWindowsVariable&) = delete;
    ScopedWindowsVariable& operator=(const ScopedWindowsVariable&) = delete;

  private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

using KeysAndShifts = std::vector<std::pair<std::string, float>>;

// Reduces the candidates to what the table compares, and checks on the way that each uses face 0
// and has its file name as its key.
KeysAndShifts keys_and_shifts(FontRole role) {
    KeysAndShifts out;
    for (const auto& candidate : font_candidates(role)) {
        EXPECT_EQ(candidate.face_index, 0) << candidate.key;
        EXPECT_EQ(candidate.file.filename().string(), candidate.key);
        out.emplace_back(candidate.key, candidate.shift);
    }
    return out;
}

TEST(FontCandidates, EachRoleTriesWindowsFontsInOrder) {
    const struct {
        FontRole role;
        KeysAndShifts expected;
    } cases[] = {
        {FontRole::Regular, {{"segoeui.ttf", 0.0f}}},
        {FontRole::Semibold, {{"seguisb.ttf", 0.0f}}},
        {FontRole::Symbols, {{"seguisym.ttf", 0.0f}}},
        {FontRole::Japanese,
         {{"YuGothM.ttc", 0.34f}, {"meiryo.ttc", 0.34f}, {"msgothic.ttc", 0.16f}}},
        {FontRole::Korean, {{"malgun.ttf", 0.16f}, {"gulim.ttc", 0.16f}}},
        {FontRole::SimplifiedChinese, {{"msyh.ttc", 0.10f}, {"simsun.ttc", 0.16f}}},
        {FontRole::TraditionalChinese, {{"msjh.ttc", 0.10f}, {"mingliu.ttc", 0.16f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        EXPECT_EQ(keys_and_shifts(c.role), c.expected);
    }
}

TEST(FontCandidates, LookInTheFontsFolderOfWindirOrElseCWindows) {
    const struct {
        const char* label;
        const wchar_t* windir;  // null: unset
        const wchar_t* folder;
    } cases[] = {
        {"set", L"D:\\W\u00EEn dows", L"D:\\W\u00EEn dows\\Fonts"},
        {"unset", nullptr, L"C:\\Windows\\Fonts"},
        {"unpaired surrogate",
         L"D:\\W\xD800"
         L"x",
         L"C:\\Windows\\Fonts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Lives for one pass of the loop, so each case starts from the original WINDIR. The folder
        // has to be worked out anew in each call for the cases to differ.
        const ScopedWindowsVariable windir(L"WINDIR", c.windir);
        const auto candidates = font_candidates(FontRole::Japanese);
        ASSERT_EQ(candidates.size(), 3u);
        // A lone surrogate is not valid UTF-16, so that case expects the default folder just as
        // the unset one does.
        EXPECT_EQ(candidates[0].file.native(), std::wstring(c.folder) + L"\\YuGothM.ttc");
        EXPECT_EQ(candidates[2].file.native(), std::wstring(c.folder) + L"\\msgothic.ttc");
    }
}

// A name's characters read the fonts of their scripts alone: Segoe UI has Latin, Cyrillic, Greek,
// Hebrew and Arabic itself.
TEST(FallbackFontCandidates, NameTheFontsOfTheScriptsInUse) {
    const struct {
        const char* label;
        std::vector<char32_t> characters;
        std::vector<std::string> keys;
    } cases[] = {
        {"Vietnamese, Cyrillic, Hebrew, Arabic", {0x0416, 0x05EA, 0x0635, 0x1EA2}, {}},
        {"Devanagari", {0x091A}, {"Nirmala.ttf"}},
        {"Thai and Devanagari", {0x091A, 0x0E20}, {"Nirmala.ttf", "LeelawUI.ttf"}},
        {"an emoji", {0x1F600}, {"seguisym.ttf", "seguiemj.ttf"}},
        {"Han", {0x65E5}, {"YuGothM.ttc", "msyh.ttc", "msjh.ttc"}},
        {"Hangul", {0xD55C}, {"malgun.ttf"}},
        {"Ethiopic", {0x1200}, {"ebrima.ttf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> keys;
        for (const FontCandidate& font : fallback_font_candidates(c.characters)) {
            EXPECT_EQ(font.file.filename().string(), font.key);
            keys.push_back(font.key);
        }
        // The order counts too: for Han the Japanese font comes first, then the Simplified and the
        // Traditional Chinese one.
        EXPECT_EQ(keys, c.keys);
    }
    // The first font for Han is YuGothM.ttc, with the same shift as in the Japanese role.
    EXPECT_FLOAT_EQ(fallback_font_candidates(std::vector<char32_t>{0x65E5}).front().shift, 0.34f);
}

}  // namespace
}  // namespace vantrell::platform
