/*
 * Checks how plan_fonts turns an interface language, a system language and the characters of names
 * into ordered key lists for a proportional and a semibold family, and which font files it reads
 * for that. Lookup, reading, fallback lists and glyph queries are fakes passed in as functions, so
 * no installed font is needed and each read can be recorded. The later tests build small font
 * files in memory, first to show that faces of one collection share their bytes, then to try
 * has_font_face on complete and damaged files.
 */
#include "fonts_theme/font_plan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace vantrell {
namespace {

using platform::FontCandidate;
using platform::FontRole;
using Keys = std::vector<std::string>;

// The fonts Windows installs, as the program's table names them.
std::vector<FontCandidate> windows_candidates(FontRole role) {
    switch (role) {
        case FontRole::Regular:
            return {{"segoeui.ttf", "segoeui.ttf", 0, 0.0f}};
        case FontRole::Semibold:
            return {{"seguisb.ttf", "seguisb.ttf", 0, 0.0f}};
        case FontRole::Symbols:
            return {{"seguisym.ttf", "seguisym.ttf", 0, 0.0f}};
        case FontRole::Japanese:
            return {{"YuGothM.ttc", "YuGothM.ttc", 0, 0.34f},
                    {"meiryo.ttc", "meiryo.ttc", 0, 0.34f},
                    {"msgothic.ttc", "msgothic.ttc", 0, 0.16f}};
        case FontRole::Korean:
            return {{"malgun.ttf", "malgun.ttf", 0, 0.16f}, {"gulim.ttc", "gulim.ttc", 0, 0.16f}};
        case FontRole::SimplifiedChinese:
            return {{"msyh.ttc", "msyh.ttc", 0, 0.10f}, {"simsun.ttc", "simsun.ttc", 0, 0.16f}};
        case FontRole::TraditionalChinese:
            return {{"msjh.ttc", "msjh.ttc", 0, 0.10f}, {"mingliu.ttc", "mingliu.ttc", 0, 0.16f}};
        // This role has no fixed list. Fonts for single characters come from the separate
        // fallbacks function in FontSources.
        case FontRole::Fallback:
            break;
    }
    return {};
}

// A fonts folder holding every candidate but the missing ones; it counts the reads of each file.
struct FakeFonts {
    std::set<std::string> missing;
    // Counts add up over several calls of plan, so a test that looks at one call alone clears them
    // first.
    std::map<std::string, int> reads;

    FontPlan plan(Language interface_language, Language system_language) {
        return plan_fonts({interface_language, system_language}, windows_candidates,
                          [this](const FontCandidate& candidate) -> std::optional<FontData> {
                              const std::string name = candidate.file.string();
                              // Counted before the check for missing files, so that a failed
                              // attempt shows in the table too and trying it twice is noticed.
                              ++reads[name];
                              if (missing.contains(name)) return std::nullopt;
                              // The content of a fake file is its own name, which lets a test see
                              // that the right bytes ended up with the right font.
                              FontData data = FontData::allocate(name.size());
                              std::memcpy(data.data(), name.data(), name.size());
                              return data;
                          });
    }
};

const std::string builtin(builtin_font_key);

// One row of the table: the two languages and the unreadable files go in, the two families and the
// reads come out. Both families are compared in order, since an earlier font is preferred for a
// character that several have. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct PlanCase {
    const char* name;
    Language interface_language;
    Language system_language;
    std::set<std::string> missing;
    Keys proportional;
    Keys semibold;
    std::map<std::string, int> reads;
};

class FontPlanCases : public testing::TestWithParam<PlanCase> {};

TEST_P(FontPlanCases, BuildsTheFamiliesAndReadsEachFileOnce) {
    const PlanCase& c = GetParam();
    FakeFonts fonts{c.missing, {}};
    const FontPlan plan = fonts.plan(c.interface_language, c.system_language);
    EXPECT_EQ(plan.proportional, c.proportional);
    EXPECT_EQ(plan.semibold, c.semibold);
    // Whole maps are compared, so a file read twice fails the test, and so does one read without
    // need.
    EXPECT_EQ(fonts.reads, c.reads);
    // Only fonts that were read are in this list; the built-in one appears in the families by its
    // key alone.
    for (const LoadedFont& font : plan.fonts) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(font.data->data()), font.data->size()),
                  font.candidate.file.string());
    }
}

// Each family runs from the text font through the built-in and symbol fonts to the interface
// language's font and then the system language's; the semibold family puts its own font in front
// of all that. Japanese on Traditional Chinese thus ends in YuGothM.ttc, msjh.ttc. Equal languages
// add their font once, and English or German adds none. An unreadable file is left out without
// moving the others: with both Simplified Chinese files missing, each is tried once and the
// families end at the symbol font.
INSTANTIATE_TEST_SUITE_P(
    Table, FontPlanCases,
    testing::Values(
        PlanCase{"EnglishOnEnglishReadsNoCjkFont",
                 Language::En,
                 Language::En,
                 {},
                 {"segoeui.ttf", builtin, "seguisym.ttf"},
                 {"seguisb.ttf", "segoeui.ttf", builtin, "seguisym.ttf"},
                 {{"segoeui.ttf", 1}, {"seguisym.ttf", 1}, {"seguisb.ttf", 1}}},
        PlanCase{"JapaneseOnJapaneseReadsAndListsItsFontOnce",
                 Language::Ja,
                 Language::Ja,
                 {},
                 {"segoeui.ttf", builtin, "seguisym.ttf", "YuGothM.ttc"},
                 {"seguisb.ttf", "segoeui.ttf", builtin, "seguisym.ttf", "YuGothM.ttc"},
                 {{"segoeui.ttf", 1}, {"seguisym.ttf", 1}, {"seguisb.ttf", 1}, {"YuGothM.ttc", 1}}},
        PlanCase{"JapaneseOnTraditionalChineseAppendsBothInThatOrder",
                 Language::Ja,
                 Language::ZhHant,
                 {},
                 {"segoeui.ttf", builtin, "seguisym.ttf", "YuGothM.ttc", "msjh.ttc"},
                 {"seguisb.ttf", "segoeui.ttf", builtin, "seguisym.ttf", "YuGothM.ttc", "msjh.ttc"},
                 {{"segoeui.ttf", 1},
                  {"seguisym.ttf", 1},
                  {"seguisb.ttf", 1},
                  {"YuGothM.ttc", 1},
                  {"msjh.ttc", 1}}},
        PlanCase{"EnglishOnKoreanAddsTheSystemLanguagesFont",
                 Language::En,
                 Language::Ko,
                 {},
                 {"segoeui.ttf", builtin, "seguisym.ttf", "malgun.ttf"},
                 {"seguisb.ttf", "segoeui.ttf", builtin, "seguisym.ttf", "malgun.ttf"},
                 {{"segoeui.ttf", 1}, {"seguisym.ttf", 1}, {"seguisb.ttf", 1}, {"malgun.ttf", 1}}},
        PlanCase{"AMissingFirstCandidateGivesWayToTheNextAndIsTriedOnce",
                 Language::Ja,
                 Language::Ja,
                 {"YuGothM.ttc"},
                 {"segoeui.ttf", builtin, "seguisym.ttf", "meiryo.ttc"},
                 {"seguisb.ttf", "segoeui.ttf", builtin, "seguisym.ttf", "meiryo.ttc"},
                 {{"segoeui.ttf", 1},
                  {"seguisym.ttf", 1},
                  {"seguisb.ttf", 1},
                  {"YuGothM.ttc", 1},
                  {"meiryo.ttc", 1}}},
        PlanCase{"NoCandidateOfALanguageAddsNothingForIt",
                 Language::ZhHans,
                 Language::De,
                 {"msyh.ttc", "simsun.ttc"},
                 {"segoeui.ttf", builtin, "seguisym.ttf"},
                 {"seguisb.ttf", "segoeui.ttf", builtin, "seguisym.ttf"},
                 {{"segoeui.ttf", 1},
                  {"seguisym.ttf", 1},
                  {"seguisb.ttf", 1},
                  {"msyh.ttc", 1},
                  {"simsun.ttc", 1}}},
        PlanCase{"WithoutTheTextFontsTheBuiltInFontLeads",
                 Language::De,
                 Language::De,
                 {"segoeui.ttf", "seguisb.ttf", "seguisym.ttf"},
                 {builtin},
                 {builtin},
                 {{"segoeui.ttf", 1}, {"seguisym.ttf", 1}, {"seguisb.ttf", 1}}}),
    [](const testing::TestParamInfo<PlanCase>& tested) { return std::string(tested.param.name); });

// The shift belongs to the candidate and not to the role. With the first two files missing, the
// third is used with its own 0.16; keeping the first one's 0.34 would move the glyphs wrongly.
TEST(FontPlanning, AMissingFirstCandidateKeepsTheShiftOfTheOneUsed) {
    FakeFonts fonts{{"YuGothM.ttc", "meiryo.ttc"}, {}};
    const FontPlan plan = fonts.plan(Language::Ja, Language::En);
    const LoadedFont* used = plan.find("msgothic.ttc");
    ASSERT_NE(used, nullptr);
    EXPECT_FLOAT_EQ(used->candidate.shift, 0.16f);
    EXPECT_EQ(used->role, FontRole::Japanese);
}

TEST(FontPlanning, GermanAfterJapaneseLeavesTheJapaneseFontOut) {
    FakeFonts fonts;
    ASSERT_NE(fonts.plan(Language::Ja, Language::De).find("YuGothM.ttc"), nullptr);
    // The first plan did read the Japanese font, so its counts must go before the second plan can
    // be shown not to.
    fonts.reads.clear();
    const FontPlan plan = fonts.plan(Language::De, Language::De);
    EXPECT_EQ(plan.find("YuGothM.ttc"), nullptr);
    // The list is built anew for each plan, and nothing from the Japanese one is carried over.
    EXPECT_EQ(plan.proportional, (Keys{"segoeui.ttf", builtin, "seguisym.ttf"}));
    EXPECT_FALSE(fonts.reads.contains("YuGothM.ttc"));
}

// An empty candidate list must not reach the reader at all, and both families still need one
// usable key: the built-in font, which is never read from a file.
TEST(FontPlanning, NoCandidatesAtAllLeaveTheBuiltInFont) {
    const FontPlan plan = plan_fonts(
        {Language::Ja, Language::Ko}, [](FontRole) { return std::vector<FontCandidate>{}; },
        [](const FontCandidate&) -> std::optional<FontData> {
            ADD_FAILURE() << "nothing to read";
            return std::nullopt;
        });
    EXPECT_TRUE(plan.fonts.empty());
    EXPECT_EQ(plan.proportional, Keys{builtin});
    EXPECT_EQ(plan.semibold, Keys{builtin});
}

// Fallback fonts for the characters of names: fake files whose glyphs are listed here.
struct FallbackCase {
    const char* name;
    Language interface_language;
    std::vector<char32_t> characters;
    Keys offered;            // what the system lists for the characters the families lack
    Keys proportional_tail;  // the families' keys after the built-in and symbol fonts
    // Keys read beyond the fixed text and language fonts, including those that were read and then
    // left out.
    std::set<std::string> read;
    // Characters that no font had, as the plan must report them.
    std::vector<char32_t> missing;
};

// GoogleTest finds this by the argument's namespace and uses it in its messages; without it a case
// would be printed as raw bytes.
void PrintTo(const FallbackCase& c, std::ostream* out) {
    *out << c.name;
}

class FallbackCases : public testing::TestWithParam<FallbackCase> {};

// The planner first asks has_glyph about the fonts already in the families, then passes the
// characters still lacking to fallbacks and reads the offered fonts in order. A font joins the
// families only if it adds a character, and reading ends once nothing is lacking.
TEST_P(FallbackCases, TakeOnlyTheFontsThatAddCharacters) {
    const FallbackCase& c = GetParam();
    // These sets stand in for the character maps of the files. A font that is not listed, such as
    // seguisb.ttf, counts as having no glyphs.
    const std::map<std::string, std::set<char32_t>> glyphs{
        {"segoeui.ttf", {0x1EA2, 0x05EA}},  // Vietnamese Ả, Hebrew ת
        {"seguisym.ttf", {0x2764}},         // ❤
        {"YuGothM.ttc", {0x65E5}},          // 日
        {"Nirmala.ttf", {0x091A}},          // च
        {"LeelawUI.ttf", {0x0E20}},         // ภ
        {"ebrima.ttf", {0x1200}},           // ሀ
        {"seguiemj.ttf", {0x2764, 0x1F600}},
    };
    std::vector<std::vector<char32_t>> asked;
    std::set<std::string> read;
    const FontSources sources{
        .lookup = windows_candidates,
        .read = [&](const FontCandidate& candidate) -> std::optional<FontData> {
            read.insert(candidate.key);
            // One byte is enough, because has_glyph answers from the table by key and never looks
            // at the data.
            return FontData::allocate(1);
        },
        .fallbacks =
            [&](std::span<const char32_t> missing) {
                // Copied, because a span does not own its characters and the list is looked at
                // after the plan is made.
                asked.emplace_back(missing.begin(), missing.end());
                std::vector<FontCandidate> offered;
                for (const std::string& key : c.offered)
                    offered.push_back({key, key, 0, 0.0f});
                return offered;
            },
        .has_glyph =
            [&](const LoadedFont& font, char32_t ch) {
                const auto found = glyphs.find(font.candidate.key);
                return found != glyphs.end() && found->second.contains(ch);
            }};

    const FontPlan plan =
        plan_fonts({c.interface_language, Language::En, {}, c.characters}, sources);
    // Three keys come before the tail: text, built-in and symbol font. The semibold family has its
    // own font in front of them, hence 4 below. Both counts hold because this reader never fails.
    Keys tail(plan.proportional.begin() + 3, plan.proportional.end());
    EXPECT_EQ(tail, c.proportional_tail);
    Keys semibold_tail(plan.semibold.begin() + 4, plan.semibold.end());
    EXPECT_EQ(semibold_tail, c.proportional_tail) << "emphasised names need the same fonts";
    // What is left after these removals are the reads made for the characters alone. The Japanese
    // font is removed only for a Japanese interface, where the language already calls for it.
    for (const char* text_font : {"segoeui.ttf", "seguisb.ttf", "seguisym.ttf"})
        read.erase(text_font);
    if (c.interface_language == Language::Ja) read.erase("YuGothM.ttc");
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(plan.missing, c.missing);
    // Only what the families lack is looked for, and only when there is some.
    if (c.offered.empty() && c.missing.empty()) {
        EXPECT_TRUE(asked.empty());
    }
}

// In the second case Nirmala.ttf brings 091A and LeelawUI.ttf 0E20; nothing is lacking then, so
// ebrima.ttf is not read. In the third, ebrima.ttf comes first and has only 1200, so it is read
// but kept out of the families. In the last, 10FFFD is in no font: the search goes through the
// whole list, keeps LeelawUI.ttf for 0E20 and reports 10FFFD as missing.
INSTANTIATE_TEST_SUITE_P(
    Table, FallbackCases,
    testing::Values(FallbackCase{"WhatTheTextFontsHaveReadsNothingMore",
                                 Language::En,
                                 {0x1EA2, 0x05EA, 0x2764},
                                 {},
                                 {},
                                 {},
                                 {}},
                    FallbackCase{"EachScriptReadsItsFontAndTheListStopsWhenAllAreFound",
                                 Language::En,
                                 {0x091A, 0x0E20},
                                 {"Nirmala.ttf", "LeelawUI.ttf", "ebrima.ttf"},
                                 {"Nirmala.ttf", "LeelawUI.ttf"},
                                 {"Nirmala.ttf", "LeelawUI.ttf"},
                                 {}},
                    FallbackCase{"AFontWithNothingNewIsReadButLeftOut",
                                 Language::En,
                                 {0x0E20},
                                 {"ebrima.ttf", "LeelawUI.ttf"},
                                 {"LeelawUI.ttf"},
                                 {"ebrima.ttf", "LeelawUI.ttf"},
                                 {}},
                    FallbackCase{"AnEmojiTheSymbolFontLacksComesFromTheEmojiFont",
                                 Language::En,
                                 {0x2764, 0x1F600},
                                 {"seguiemj.ttf"},
                                 {"seguiemj.ttf"},
                                 {"seguiemj.ttf"},
                                 {}},
                    FallbackCase{"HanInAJapaneseInterfaceComesFromItsOwnFont",
                                 Language::Ja,
                                 {0x65E5},
                                 {},
                                 {"YuGothM.ttc"},
                                 {},
                                 {}},
                    FallbackCase{"ACharacterNoFontHasIsLeftMissing",
                                 Language::En,
                                 {0x0E20, 0x10FFFD},
                                 {"LeelawUI.ttf", "ebrima.ttf"},
                                 {"LeelawUI.ttf"},
                                 {"LeelawUI.ttf", "ebrima.ttf"},
                                 {0x10FFFD}}),
    [](const testing::TestParamInfo<FallbackCase>& tested) {
        return std::string(tested.param.name);
    });

// A minimal sfnt: the offset table and one record per tag, each pointing at four bytes.
std::vector<unsigned char> sfnt(std::uint32_t version, const std::vector<std::string>& tags) {
    std::vector<unsigned char> bytes;
    // Numbers in a font file are stored with the highest byte first, whatever the host's order.
    auto put32 = [&bytes](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(value >> shift));
    };
    auto put16 = [&bytes](std::uint16_t value) {
        bytes.push_back(static_cast<unsigned char>(value >> 8));
        bytes.push_back(static_cast<unsigned char>(value));
    };
    put32(version);
    put16(static_cast<std::uint16_t>(tags.size()));
    // The three search fields of the header stay zero, as do the checksums in the records; the
    // face check accepts fonts without them.
    put16(0);
    put16(0);
    put16(0);
    const std::uint32_t data_start = 12 + 16 * static_cast<std::uint32_t>(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        bytes.insert(bytes.end(), tags[i].begin(), tags[i].end());
        put32(0);
        put32(data_start + 4 * static_cast<std::uint32_t>(i));
        put32(4);
    }
    // Appends the tables themselves as zeros. The last one ends exactly at the end of the file,
    // which the test that cuts off one byte relies on.
    bytes.resize(bytes.size() + 4 * tags.size());
    return bytes;
}

// A collection of `faces` copies of `face`.
std::vector<unsigned char> collection(const std::vector<unsigned char>& face, int faces) {
    std::vector<unsigned char> bytes{'t', 't', 'c', 'f', 0, 1,
                                     0,   0,   0,   0,   0, static_cast<unsigned char>(faces)};
    const std::size_t header = 12 + 4 * static_cast<std::size_t>(faces);
    for (int i = 0; i < faces; ++i) {
        const std::size_t offset = header + face.size() * static_cast<std::size_t>(i);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(offset >> shift));
    }
    for (int i = 0; i < faces; ++i) {
        // Offsets inside each face count from the start of the file.
        std::vector<unsigned char> copy = face;
        const std::size_t base = header + face.size() * static_cast<std::size_t>(i);
        // Bytes 4 and 5 of a face hold its number of tables, as sfnt wrote them.
        const std::size_t tables = std::size_t{copy[4]} << 8 | copy[5];
        for (std::size_t t = 0; t < tables; ++t) {
            // The offset field follows the tag and the checksum, 8 bytes into the record. In the
            // second of two 132-byte faces the first table moves from 108 to 108 + 152 = 260.
            // Without this step all faces would point into the start of the file.
            unsigned char* field = &copy[12 + 16 * t + 8];
            std::uint32_t value = std::uint32_t{field[0]} << 24 | std::uint32_t{field[1]} << 16 |
                                  std::uint32_t{field[2]} << 8 | field[3];
            value += static_cast<std::uint32_t>(base);
            for (int k = 0; k < 4; ++k)
                field[k] = static_cast<unsigned char>(value >> (24 - 8 * k));
        }
        bytes.insert(bytes.end(), copy.begin(), copy.end());
    }
    return bytes;
}

TEST(FontPlanning, FacesOfOneCollectionShareOneRead) {
    // Four faces make 0 to 3 valid, so the Traditional Chinese candidate exists and the Korean one
    // with index 7 does not. The keys differ while the file is the same, which is what lets the
    // planner share it.
    const std::vector<unsigned char> file =
        collection(sfnt(0x00010000, {"cmap", "glyf", "head", "hhea", "hmtx", "loca"}), 4);
    const FontLookup lookup = [](FontRole role) -> std::vector<FontCandidate> {
        switch (role) {
            case FontRole::Japanese:
                return {{"cjk#0", "cjk.ttc", 0, 0.0f}};
            case FontRole::TraditionalChinese:
                return {{"cjk#3", "cjk.ttc", 3, 0.0f}};
            case FontRole::Korean:
                return {{"cjk#7", "cjk.ttc", 7, 0.0f}};  // not in the file
            default:
                return {};
        }
    };
    int reads = 0;
    const FontReader read = [&](const FontCandidate& candidate) -> std::optional<FontData> {
        ++reads;
        // Refuses a face the file lacks, so that an unusable candidate looks to the planner like a
        // missing file.
        if (!has_font_face(file, candidate.face_index)) return std::nullopt;
        FontData data = FontData::allocate(file.size());
        std::memcpy(data.data(), file.data(), file.size());
        return data;
    };

    const FontPlan plan = plan_fonts({Language::Ja, Language::ZhHant}, lookup, read);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(plan.proportional, (Keys{builtin, "cjk#0", "cjk#3"}));
    ASSERT_EQ(plan.fonts.size(), 2u);
    // Both entries hold the same data, not equal copies: the second face was taken from the bytes
    // already read.
    EXPECT_EQ(plan.fonts[0].data, plan.fonts[1].data);
    EXPECT_EQ(plan.fonts[1].candidate.face_index, 3);

    reads = 0;
    const FontPlan missing_face = plan_fonts({Language::Ja, Language::Ko}, lookup, read);
    // The bytes in memory do not contain face 7, so they cannot be shared. The reader is asked,
    // returns nothing, and Korean adds no key.
    EXPECT_EQ(reads, 2) << "a face the file lacks is looked for by reading";
    EXPECT_EQ(missing_face.proportional, (Keys{builtin, "cjk#0"}));
}

// The complete fonts come first, to show that the helpers build something acceptable. The refused
// ones are then made from the same parts with one thing wrong each, so a refusal points to that
// one thing.
TEST(FontFaceCheck, AcceptsCompleteFacesAndRefusesAnythingTheRasteriserWouldFailOn) {
    const std::vector<std::string> truetype{"cmap", "glyf", "head", "hhea", "hmtx", "loca"};
    // Outlines come either as glyf with loca or as a single "CFF " table, so this list has neither
    // of the former.
    const std::vector<std::string> opentype{"CFF ", "cmap", "head", "hhea", "hmtx"};
    const auto ttf = sfnt(0x00010000, truetype);
    const auto otf = sfnt(0x4F54544F, opentype);  // "OTTO"
    const auto ttc = collection(ttf, 2);

    EXPECT_TRUE(has_font_face(ttf, 0));
    EXPECT_TRUE(has_font_face(otf, 0));
    EXPECT_TRUE(has_font_face(ttc, 0));
    EXPECT_TRUE(has_font_face(ttc, 1));

    EXPECT_FALSE(has_font_face(ttc, 2)) << "a face the collection does not have";
    EXPECT_FALSE(has_font_face(ttf, 1)) << "a single font has only face 0";
    EXPECT_FALSE(has_font_face(ttf, -1));
    EXPECT_FALSE(has_font_face(sfnt(0x00010000, {"glyf", "head", "hhea", "hmtx", "loca"}), 0))
        << "no character map";
    // Neither kind of outline table is present, though all the tables that both kinds of font need
    // are.
    EXPECT_FALSE(has_font_face(sfnt(0x00010000, {"cmap", "head", "hhea", "hmtx"}), 0))
        << "no outlines";
    EXPECT_FALSE(has_font_face(sfnt(0x12345678, truetype), 0)) << "not an sfnt";
    // 131 bytes remain, while the last table is recorded as running from 128 to 132.
    EXPECT_FALSE(has_font_face(std::vector<unsigned char>(ttf.begin(), ttf.end() - 1), 0))
        << "the last table runs past the end";
    // 40 bytes hold the header, one whole record and part of the second, yet the header promises
    // six. The number of tables must therefore be checked against the size before the records are
    // read.
    EXPECT_FALSE(has_font_face(std::vector<unsigned char>(ttf.begin(), ttf.begin() + 40), 0))
        << "the table records are cut off";
    // The cut falls within the first face's offset, and the one for face 1 would be at bytes 16 to
    // 19.
    EXPECT_FALSE(has_font_face(std::vector<unsigned char>(ttc.begin(), ttc.begin() + 14), 1));
    EXPECT_FALSE(has_font_face({}, 0));
}

}  // namespace
}  // namespace vantrell
