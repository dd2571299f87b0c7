#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace vantrell {

// A Microsoft Store codec extension the program can point the user to.
struct WindowsExtension {
    std::string_view name;        // as the Store shows it; not translated
    std::string_view product_id;  // the Store's 12-character product id
    bool free;                    // picks the button's text: "(free)" or not
};

// Every codec family the system decoder may be missing, one row each, in the order of the
// numeric codes:
// - the variant;
// - the name a failure's text gives it;
// - the window's explanation, the name of its UiText entry (the engine knows no texts: the
//   window reads the entry, and a name that is no entry fails to compile there);
// - the Store extensions that bring the codec, in the order the card offers them.
// The input formats of a family name it in their own rows (format_table.cpp). A family is this
// row, its explanation in every texts file and those formats: everything else reads the row.
// clang-format off
#define VANTRELL_CODEC_FAMILIES(row)                                                    \
    row(Heif, "heif", heic_needs, {"HEIF Image Extension",    "9PMMSR1CGPWG", true},   \
                                  {"HEVC Video Extensions",   "9NMZLZ57R3T7", false})  \
    row(Avif, "avif", avif_needs, {"AV1 Video Extension",     "9MVZQVXJBQ9V", true})   \
    row(Jxl,  "jxl",  jxl_needs,  {"JPEG XL Image Extension", "9MZPRTH5C0TB", true})
// clang-format on

// The codec family a file needs when the system decoder has no codec for it.
enum class CodecFamily : std::uint8_t {
#define VANTRELL_VARIANT(variant, ...) variant,
    VANTRELL_CODEC_FAMILIES(VANTRELL_VARIANT)
#undef VANTRELL_VARIANT
};

struct CodecFamilyRow {
    CodecFamily family;
    std::string_view name;  // "heif"
    std::span<const WindowsExtension> store_extensions;
};

namespace codec_family_rows_detail {
#define VANTRELL_STORE_EXTENSIONS(variant, family_name, explanation, ...) \
    inline constexpr WindowsExtension variant[] = {__VA_ARGS__};
VANTRELL_CODEC_FAMILIES(VANTRELL_STORE_EXTENSIONS)
#undef VANTRELL_STORE_EXTENSIONS
}  // namespace codec_family_rows_detail

inline constexpr std::array codec_family_rows{
#define VANTRELL_ROW(variant, family_name, explanation, ...) \
    CodecFamilyRow{.family = CodecFamily::variant,           \
                   .name = family_name,                      \
                   .store_extensions = codec_family_rows_detail::variant},
    VANTRELL_CODEC_FAMILIES(VANTRELL_ROW)
#undef VANTRELL_ROW
};

constexpr const CodecFamilyRow& codec_family_row(CodecFamily family) {
    return codec_family_rows[std::to_underlying(family)];
}

}  // namespace vantrell
