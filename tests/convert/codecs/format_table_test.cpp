/*
 * Checks the lookups that decide which decoder gets a file, first from its name and then from its
 * leading bytes. The name tests lower an extension and feed it to the family, acceptance and
 * library lookups. The content tests ask three separate questions of the same kind of bytes: which
 * library format they are, whether they fit a container family, and which system decoder claims
 * them. Those answers may differ for one input, so the order of the table rows and the choice of
 * lookup both matter.
 */
#include "convert/codecs/format_table.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/paths.hpp"

namespace vantrell {
namespace {

using namespace std::literals;

// Taking ints lets character literals and values above 127 share one list without narrowing
// errors; the cast makes one byte of each.
std::vector<std::byte> bytes_of(std::initializer_list<int> values) {
    std::vector<std::byte> bytes;
    for (const int value : values)
        bytes.push_back(static_cast<std::byte>(value));
    return bytes;
}

// The length comes from the view, so a plain literal ends at its first zero byte. Signatures with
// zeros inside must be passed with the sv suffix, as the RIFF case below is.
std::vector<std::byte> bytes_of(std::string_view text) {
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    return {data, data + text.size()};
}

TEST(FormatTable, LowercaseExtensionAndFamily) {
    struct Case {
        const char* path;
        std::optional<std::string> ext;
        std::optional<CodecFamily> family;
    };
    // An absent extension and an empty one are different answers: "noext" gives nullopt, "photo."
    // gives "". A single leading dot belongs to the name, so ".heic" has no extension, while
    // "..hidden" splits at its second dot.
    const Case cases[] = {
        {"PHOTO.HEIC", "heic", CodecFamily::Heif},    {"dir/.heic", std::nullopt, std::nullopt},
        {"a.tar.HIF", "hif", CodecFamily::Heif},      {"x.AvIf", "avif", CodecFamily::Avif},
        {"x.jxl", "jxl", CodecFamily::Jxl},           {"photo.", "", std::nullopt},
        {"noext", std::nullopt, std::nullopt},        {"dir/..", std::nullopt, std::nullopt},
        {"dir/", std::nullopt, std::nullopt},         {"..hidden", "hidden", std::nullopt},
        {"p.J\xC3\x89G", "j\xC3\x89g", std::nullopt},  // only A-Z is lowered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto ext = lowercase_extension(test::utf8_path(c.path));
        EXPECT_EQ(ext, c.ext);
        // The family lookup takes an extension already lowered, so it runs on the result and not
        // on the path.
        EXPECT_EQ(ext ? codec_family_for_extension(*ext) : std::nullopt, c.family);
    }
    // Not Unicode: empty.
    EXPECT_EQ(lowercase_extension(test::not_unicode_path("p.")), "");
}

TEST(FormatTable, ExtensionsGoWhereTheirFormatIsRead) {
    // For these eight the three lookups agree: accepted, read by the library first, and tied to
    // one of its formats.
    for (const char* ext : {"jpg", "jpeg", "png", "webp", "bmp", "tif", "tiff", "gif"}) {
        EXPECT_TRUE(accepted_extension(ext)) << ext;
        EXPECT_TRUE(library_first(ext)) << ext;
        EXPECT_TRUE(image_format_for_extension(ext)) << ext;
    }
    // JFIF is JPEG, but only the system decoder reads it first.
    for (const char* ext : {"jfif", "heic", "heif", "hif", "avif", "jxl"}) {
        EXPECT_TRUE(accepted_extension(ext)) << ext;
        EXPECT_FALSE(library_first(ext)) << ext;
        EXPECT_FALSE(image_format_for_extension(ext)) << ext;
    }
    // Lookups are case-sensitive: "JPG" is refused because lowering is the caller's job. "ico" is
    // refused by name, although icon content is recognised further down.
    for (const char* ext : {"ico", "txt", "JPG", ""}) {
        EXPECT_FALSE(accepted_extension(ext)) << ext;
        EXPECT_FALSE(library_first(ext)) << ext;
    }
    EXPECT_EQ(image_format_for_extension("tiff"), ImageFormat::Tiff);
}

TEST(FormatTable, LeadingBytesSettleTheFormatInTableOrder) {
    struct Case {
        std::vector<std::byte> leading;
        std::optional<ImageFormat> format;
    };
    // WebP needs RIFF at offset 0 and WEBP at offset 8, with four size bytes between. The three
    // bytes of "II*" stay three, because bytes_of does not copy the literal's closing zero.
    const Case cases[] = {
        {bytes_of({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), ImageFormat::Png},
        {bytes_of({0xFF, 0xD8, 0xFF, 0xE0}), ImageFormat::Jpeg},
        {bytes_of("GIF87a"), ImageFormat::Gif},
        {bytes_of("RIFF\x10\0\0\0WEBPVP8L"sv), ImageFormat::Webp},
        {bytes_of("II*"), std::nullopt},  // one byte short
        {bytes_of("P7\n"), ImageFormat::Pnm},
        // Both ICO's and AVIF's: the earlier row wins.
        {bytes_of({0, 0, 1, 0, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}), ImageFormat::Ico},
        {bytes_of({0, 0, 0, 0x1C, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}), ImageFormat::Avif},
        // HEIF has no signature of the image library's own.
        {bytes_of({0, 0, 0, 0x1C, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sniff_image_format(c.leading), c.format);
}

TEST(FormatTable, ContainersTellAFamilyByItsFirstBytes) {
    // The four bytes before "ftyp" are a box size and can hold any value. The brand after it is
    // not needed here, which is why HEIF and AVIF both accept the same eight bytes.
    const auto iso = bytes_of({0x12, 0x34, 0x56, 0x78, 'f', 't', 'y', 'p'});
    EXPECT_TRUE(container_signature_holds(CodecFamily::Heif, iso));
    EXPECT_TRUE(container_signature_holds(CodecFamily::Avif, iso));
    EXPECT_FALSE(container_signature_holds(CodecFamily::Jxl, iso));
    // Seven bytes end at "fty", so input shorter than the signature must give false, not a read
    // past the end.
    EXPECT_FALSE(container_signature_holds(CodecFamily::Heif, std::span(iso).first(7)));
    // JPEG XL has two beginnings, the bare codestream FF 0A and the boxed form tested next.
    EXPECT_TRUE(container_signature_holds(CodecFamily::Jxl, bytes_of({0xFF, 0x0A})));
    EXPECT_TRUE(
        container_signature_holds(CodecFamily::Jxl, bytes_of({0, 0, 0, 0x0C, 'J', 'X', 'L', ' '})));
    EXPECT_FALSE(container_signature_holds(CodecFamily::Jxl, bytes_of({0xFF})));
}

TEST(FormatTable, TheSystemPathPicksItsOwnDecodersByContent) {
    const struct {
        std::vector<std::byte> leading;
        std::optional<ImageFormat> row;
    } cases[] = {
        {bytes_of({0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}), ImageFormat::Heif},
        {bytes_of({0, 0, 0, 0x1C, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}), ImageFormat::Heif},
        // A file-type box 256 bytes long starts as an icon does; the box wins.
        {bytes_of({0, 0, 1, 0, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1'}), ImageFormat::Heif},
        {bytes_of({0xFF, 0x0A, 0x00}), ImageFormat::Jxl},
        {bytes_of({0, 0, 1, 0, 1, 0, 16, 16}), ImageFormat::Ico},
        // The library's formats go to the library's decoders.
        {bytes_of("\x89PNG\r\n\x1a\n"sv), std::nullopt},
        {bytes_of({0xFF, 0xD8, 0xFF}), std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A null row means that no system decoder claims the bytes.
        const FormatRow* row = system_row_for(c.leading);
        // Presence must agree before anything else: past this check, a non-null row implies that
        // c.row holds the value read below.
        ASSERT_EQ(row != nullptr, c.row.has_value());
        if (row == nullptr) continue;
        EXPECT_EQ(row->format, *c.row);
        EXPECT_NE(row->system_decode, nullptr);
    }
    // AVIF and HEIF are one container, read by one decoder.
    EXPECT_EQ(format_row(ImageFormat::Avif).system_decode,
              format_row(ImageFormat::Heif).system_decode);
}

}  // namespace
}  // namespace vantrell
