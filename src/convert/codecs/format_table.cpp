/*
 * Holds the table of image formats and answers questions about it: which format some leading bytes
 * or an extension belong to, which codec family an extension needs, and which names the user
 * interface lists. Signatures serve sniff_image_format, while containers serve the system codec
 * path through container_signature_holds and system_row_for. The extension lookups share
 * find_extension, which compares exactly, so text should come through lowercase_extension first.
 * The tables are constant and checked at compile time; the two lists for display are built from
 * them on first use and then kept.
 */
#include "convert/codecs/format_table.hpp"

#include <algorithm>
#include <vector>

#include "base/ascii_case.hpp"
#include "base/path_extension.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/system_codecs.hpp"
#include "platform/text.hpp"

namespace vantrell {

namespace {

// Stands for a byte that may hold anything. File bytes run from 0 to 255, so -1 in a 16-bit
// element cannot clash with one.
constexpr std::int16_t any = -1;

// The length is taken from the list, so wildcards count towards it and a file must be long enough
// to hold them too.
constexpr Signature at_start(std::initializer_list<std::int16_t> bytes) {
    Signature signature;
    std::ranges::copy(bytes, signature.bytes.begin());
    signature.length = bytes.size();
    return signature;
}

// The offset counts from the start of the file: at(4, ...) with four bytes covers bytes 4 to 7 and
// needs a file of at least 8.
constexpr Signature at(std::size_t offset, std::initializer_list<std::int16_t> bytes) {
    Signature signature = at_start(bytes);
    signature.offset = offset;
    return signature;
}

constexpr Extension png_extensions[] = {{"png", true}};
// The flag is library_first. With false, as for "jfif", the extension is still accepted and listed
// in the dialog, but image_format_for_extension gives no format for it.
constexpr Extension jpeg_extensions[] = {{"jpg", true}, {"jpeg", true}, {"jfif", false}};
constexpr Extension gif_extensions[] = {{"gif", true}};
constexpr Extension webp_extensions[] = {{"webp", true}};
constexpr Extension tiff_extensions[] = {{"tif", true}, {"tiff", true}};
constexpr Extension bmp_extensions[] = {{"bmp", true}};
constexpr Extension avif_extensions[] = {{"avif", false}};
constexpr Extension heif_extensions[] = {{"heic", false}, {"heif", false}, {"hif", false}};
constexpr Extension jxl_extensions[] = {{"jxl", false}};

constexpr Signature png_signatures[] = {at_start({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})};
constexpr Signature jpeg_signatures[] = {at_start({0xFF, 0xD8, 0xFF})};
constexpr Signature gif_signatures[] = {at_start({'G', 'I', 'F', '8', '9', 'a'}),
                                        at_start({'G', 'I', 'F', '8', '7', 'a'})};
// RIFF is a general container, so the "WEBP" at byte 8 is what tells the format; the four bytes
// between hold a length that varies by file.
constexpr Signature webp_signatures[] = {
    at_start({'R', 'I', 'F', 'F', any, any, any, any, 'W', 'E', 'B', 'P'})};
// The number 42 follows the byte-order mark in that same order: 00 2A after "MM" (big-endian), 2A
// 00 after "II" (little-endian).
constexpr Signature tiff_signatures[] = {at_start({'M', 'M', 0x00, 0x2A}),
                                         at_start({'I', 'I', 0x2A, 0x00})};
constexpr Signature dds_signatures[] = {at_start({'D', 'D', 'S', ' '})};
constexpr Signature bmp_signatures[] = {at_start({'B', 'M'})};
constexpr Signature ico_signatures[] = {at_start({0x00, 0x00, 0x01, 0x00})};
constexpr Signature hdr_signatures[] = {
    at_start({'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'})};
// Asks for "avif" as the major brand at byte 8. An ISO media file with another brand there fails
// this signature but still matches iso_media_container.
constexpr Signature avif_signatures[] = {
    at_start({0x00, 0x00, any, any, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'})};
constexpr Signature exr_signatures[] = {at_start({0x76, 0x2F, 0x31, 0x01})};
constexpr Signature qoi_signatures[] = {at_start({'q', 'o', 'i', 'f'})};
constexpr Signature pnm_signatures[] = {
    at_start({'P', '1'}), at_start({'P', '2'}), at_start({'P', '3'}), at_start({'P', '4'}),
    at_start({'P', '5'}), at_start({'P', '6'}), at_start({'P', '7'})};
constexpr Signature farbfeld_signatures[] = {at_start({'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'})};

// An ISO media file (HEIF, AVIF): any box size, then the file-type box.
constexpr Signature iso_media_container[] = {at(4, {'f', 't', 'y', 'p'})};
// A bare JPEG XL codestream, or the first eight bytes of the JPEG XL container.
constexpr Signature jxl_container[] = {at_start({0xFF, 0x0A}),
                                       at_start({0x00, 0x00, 0x00, 0x0C, 'J', 'X', 'L', ' '})};

// Every row. The image library compares signatures in this order; the first match wins.
constexpr FormatRow rows[] = {
    {.format = ImageFormat::Png,
     .name = "PNG",
     .id = "png",
     .listed_as = "PNG",
     .extensions = png_extensions,
     .signatures = png_signatures,
     .decode = decode_png},
    {.format = ImageFormat::Jpeg,
     .name = "JPEG",
     .id = "jpeg",
     .listed_as = "JPG",
     .extensions = jpeg_extensions,
     .signatures = jpeg_signatures,
     .decode = decode_jpeg},
    {.format = ImageFormat::Gif,
     .name = "GIF",
     .id = "gif",
     .listed_as = "GIF",
     .extensions = gif_extensions,
     .signatures = gif_signatures,
     .decode = decode_gif},
    {.format = ImageFormat::Webp,
     .name = "WebP",
     .id = "webp",
     .listed_as = "WebP",
     .extensions = webp_extensions,
     .signatures = webp_signatures,
     .decode = decode_webp},
    {.format = ImageFormat::Tiff,
     .name = "TIFF",
     .id = "tiff",
     .listed_as = "TIFF",
     .extensions = tiff_extensions,
     .signatures = tiff_signatures,
     .decode = decode_tiff},
    {.format = ImageFormat::Dds, .name = "DDS", .id = "dds", .signatures = dds_signatures},
    {.format = ImageFormat::Bmp,
     .name = "BMP",
     .id = "bmp",
     .listed_as = "BMP",
     .extensions = bmp_extensions,
     .signatures = bmp_signatures,
     .decode = decode_bmp},
    {.format = ImageFormat::Ico,
     .name = "ICO",
     .id = "ico",
     .signatures = ico_signatures,
     .container = ico_signatures,
     .system_decode = system_codecs::decode_ico},
    {.format = ImageFormat::Hdr, .name = "Radiance HDR", .id = "hdr", .signatures = hdr_signatures},
    {.format = ImageFormat::Avif,
     .name = "AVIF",
     .id = "avif",
     .listed_as = "AVIF",
     .extensions = avif_extensions,
     .signatures = avif_signatures,
     .family = CodecFamily::Avif,
     .container = iso_media_container,
     .system_decode = system_codecs::decode_heif},
    {.format = ImageFormat::OpenExr, .name = "OpenEXR", .id = "exr", .signatures = exr_signatures},
    {.format = ImageFormat::Qoi, .name = "QOI", .id = "qoi", .signatures = qoi_signatures},
    {.format = ImageFormat::Pnm, .name = "PNM", .id = "pnm", .signatures = pnm_signatures},
    {.format = ImageFormat::Farbfeld,
     .name = "farbfeld",
     .id = "farbfeld",
     .signatures = farbfeld_signatures},
    {.format = ImageFormat::Heif,
     .name = "HEIF",
     .id = "heif",
     .listed_as = "HEIC",
     .extensions = heif_extensions,
     .family = CodecFamily::Heif,
     .container = iso_media_container,
     .system_decode = system_codecs::decode_heif},
    {.format = ImageFormat::Jxl,
     .name = "JPEG XL",
     .id = "jxl",
     .listed_as = "JXL",
     .extensions = jxl_extensions,
     .family = CodecFamily::Jxl,
     .container = jxl_container,
     .system_decode = system_codecs::decode_jxl},
};

// The dialog lists the formats that need a system codec first: they are why people come.
constexpr ImageFormat dialog_order[] = {ImageFormat::Heif, ImageFormat::Avif, ImageFormat::Jxl,
                                        ImageFormat::Webp, ImageFormat::Jpeg, ImageFormat::Png,
                                        ImageFormat::Bmp,  ImageFormat::Tiff, ImageFormat::Gif};

// The drop zone's line: the phones' format first, then the web's, then the rest.
constexpr ImageFormat drop_zone_order[] = {ImageFormat::Heif, ImageFormat::Webp, ImageFormat::Avif,
                                           ImageFormat::Jxl,  ImageFormat::Jpeg, ImageFormat::Png,
                                           ImageFormat::Bmp,  ImageFormat::Tiff, ImageFormat::Gif};

// Gives null for a format without a row, so the compile-time check below can report false for one;
// format_row has no such result.
constexpr const FormatRow* find_row(ImageFormat format) {
    for (const FormatRow& row : rows)
        if (row.format == format) return &row;
    return nullptr;
}

// An order names each format the list takes once, and only those: a format added to the list
// and left out of an order, or named twice, does not compile.
template <std::size_t count>
constexpr bool names_each_listed_format_once(const ImageFormat (&order)[count]) {
    std::size_t listed = 0;
    for (const FormatRow& row : rows) {
        // A row counts as listed when it has extensions, so DDS or ICO may be left out of an
        // order.
        if (row.extensions.empty()) continue;
        ++listed;
        if (std::ranges::count(order, row.format) != 1) return false;
    }
    // The reverse check: each entry must have extensions for the dialog and a listed_as for the
    // drop zone. Nine rows qualify today, and each order has nine entries.
    for (const ImageFormat format : order) {
        const FormatRow* row = find_row(format);
        if (row == nullptr || row->extensions.empty() || row->listed_as.empty()) return false;
    }
    return listed == count;
}
static_assert(names_each_listed_format_once(dialog_order));
static_assert(names_each_listed_format_once(drop_zone_order));

// Ids name the fuzz targets: one lower-case word each, no two alike.
constexpr bool ids_are_distinct_words() {
    for (const FormatRow& row : rows) {
        if (row.id.empty()) return false;
        for (const char c : row.id)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
        // The count includes the row itself, so 1 means unique; format_row_for_id relies on that
        // to have a single answer.
        if (std::ranges::count(rows, row.id, &FormatRow::id) != 1) return false;
    }
    return true;
}
static_assert(ids_are_distinct_words());

// The containers the system path reads by their own decoders, in the order they are told
// apart: ISO media before icons, since a file-type box 256 bytes long begins as an icon does.
constexpr ImageFormat system_sniff_order[] = {ImageFormat::Heif, ImageFormat::Jxl,
                                              ImageFormat::Ico};

// Both pointers are set or both are null, so callers test whichever one they need.
struct Found {
    const FormatRow* row = nullptr;
    const Extension* extension = nullptr;
};

// The row that lists a lower-cased extension, and its entry there; nulls when none does.
Found find_extension(std::string_view ext) {
    // Table names are lower case and carry no dot, so "PNG" or ".png" finds nothing.
    for (const FormatRow& row : rows)
        for (const Extension& extension : row.extensions)
            if (extension.name == ext) return {&row, &extension};
    return {};
}

}  // namespace

bool Signature::matches(std::span<const std::byte> leading) const {
    // Checked first so that the loop stays inside the data: the 12-byte WebP signature fails on an
    // 11-byte file without looking at it.
    if (leading.size() < offset + length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const int want = bytes[i];
        // The file's byte is widened as an unsigned value, so 0x89 compares as 137 and not as a
        // negative number.
        if (want != any && std::to_integer<int>(leading[offset + i]) != want) return false;
    }
    return true;
}

// The format must have a row, since the search result is dereferenced directly; a new ImageFormat
// value needs its row before it can be passed here.
const FormatRow& format_row(ImageFormat format) {
    return *std::ranges::find(rows, format, &FormatRow::format);
}

std::optional<ImageFormat> sniff_image_format(std::span<const std::byte> leading) {
    // Limits the view to the bytes read_leading would supply, so a whole file in memory gives the
    // same answer as its first bytes.
    leading = leading.first(std::min(leading.size(), signature_bytes));
    // The HEIF and JPEG XL rows have no signatures, so this never returns either format;
    // system_row_for recognises them by container.
    for (const FormatRow& row : rows)
        for (const Signature& signature : row.signatures)
            if (signature.matches(leading)) return row.format;
    return std::nullopt;
}

std::optional<std::string> lowercase_extension(const std::filesystem::path& path) {
    const std::optional<std::filesystem::path> ext = path_extension(path);
    // None means the path has no extension. An extension that is present comes back lowered, in
    // the form find_extension compares.
    if (!ext) return std::nullopt;
    return ascii_lower(platform::path_to_utf8(*ext).value_or(""));
}

std::optional<ImageFormat> image_format_for_extension(std::string_view ext) {
    const Found found = find_extension(ext);
    // "png" gives Png, while "heic" and "jfif" give none although accepted_extension takes both.
    if (found.extension == nullptr || !found.extension->library_first) return std::nullopt;
    return found.row->format;
}

bool library_first(std::string_view ext) {
    return image_format_for_extension(ext).has_value();
}

bool accepted_extension(std::string_view ext) {
    // The library_first flag plays no part here, so extensions meant for the system codecs are
    // accepted too.
    return find_extension(ext).row != nullptr;
}

bool container_signature_holds(CodecFamily family, std::span<const std::byte> leading) {
    for (const FormatRow& row : rows) {
        // Rows without a family hold an empty optional, which equals no family, so they are
        // skipped. The first row of the family decides alone; today each family has one row.
        if (row.family != family) continue;
        // AVIF and HEIF share one container signature, so an "ftyp" box at byte 4 satisfies either
        // family; this does not tell them apart.
        return std::ranges::any_of(
            row.container, [&](const Signature& signature) { return signature.matches(leading); });
    }
    return false;
}

std::optional<CodecFamily> codec_family_for_extension(std::string_view ext) {
    const Found found = find_extension(ext);
    // None covers both an unknown extension and a known one whose row needs no family, such as
    // "png".
    return found.row != nullptr ? found.row->family : std::nullopt;
}

const FormatRow* system_row_for(std::span<const std::byte> leading) {
    // An AVIF file comes back as the HEIF row, which has the same system decoder. The order
    // matters for a first box of 256 bytes: its big-endian length is 00 00 01 00, exactly the icon
    // signature, so "ftyp" has to be tried before it.
    for (const ImageFormat format : system_sniff_order) {
        const FormatRow& row = format_row(format);
        if (std::ranges::any_of(row.container, [&](const Signature& signature) {
                return signature.matches(leading);
            }))
            return &row;
    }
    return nullptr;
}

const FormatRow* format_row_for_id(std::string_view id) {
    const auto row = std::ranges::find(rows, id, &FormatRow::id);
    // An unknown id gives null. A found pointer refers to the constant table and stays valid for
    // the whole run.
    return row != std::ranges::end(rows) ? &*row : nullptr;
}

std::span<const std::string_view> drop_zone_names() {
    // Built once, on the first call, and kept, so the returned span outlives the call; the names
    // themselves are views of the table's literals.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> listed;
        for (const ImageFormat format : drop_zone_order)
            listed.push_back(format_row(format).listed_as);
        return listed;
    }();
    return names;
}

std::span<const std::string_view> dialog_extensions() {
    static const std::vector<std::string_view> extensions = [] {
        std::vector<std::string_view> names;
        // Takes every extension of a format in its row's order, whatever its library_first flag:
        // "heic", "heif", "hif", then "avif", "jxl", "webp", "jpg" and so on.
        for (const ImageFormat format : dialog_order)
            for (const Extension& extension : format_row(format).extensions)
                names.push_back(extension.name);
        return names;
    }();
    return extensions;
}

}  // namespace vantrell
