/*
 * Drives the system decoder with small pictures built in memory: most tests write bytes to a
 * temporary folder, hand the path to decode_with_wic and check the result. The helpers at the top
 * build the input, either through the shared fixtures or, for headers no encoder would write, byte
 * by byte. Two parameterized suites run tables of good and bad files. The single tests after them
 * cover operating system errors, decoding from several threads, busy against idle cores, size
 * limits and conversion of sample layouts. Claimed cores and the libavcodec switch outlast a
 * single decode, so tests that change them must put them back.
 */
#include "convert/system_decoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "convert/codecs/posix/hevc_libavcodec.hpp"
#include "convert/codecs/system_codecs.hpp"
#include "convert/decode_input.hpp"
#include "convert/posix_image_fixtures.hpp"
#include "convert/spare_cores.hpp"
#include "platform/memory.hpp"
#include "platform/system_info.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using test::Quadrants;
using test::Rgba;

constexpr std::string_view no_component = system_codecs::no_component_text;
constexpr std::string_view too_large = system_codecs::too_large_text;

// Copies four bytes per pixel, so the image must already be Rgba8 and x and y must lie inside it;
// nothing here checks either.
Rgba pixel_at(const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
    Rgba px{};
    std::memcpy(px.data(), image.row<std::uint8_t>(y) + std::size_t{x} * 4, 4);
    return px;
}

std::string describe(const Rgba& c) {
    std::string out = "(";
    for (int i = 0; i < 4; ++i) {
        if (i != 0) out += ", ";
        out += std::to_string(c[static_cast<std::size_t>(i)]);
    }
    out += ")";
    return out;
}

// Samples the middle of each quadrant; a fully transparent colour is checked on alpha only,
// since what lies under it is the encoder's business.
void expect_quadrants(const DecodedImage& image, const Quadrants& expected, int tolerance) {
    // Quarter points sit in the middle of each quadrant, far from the edges where a lossy codec
    // blends colours. A 64x48 picture is read at x 16 and 48, y 12 and 36.
    const std::uint32_t left = image.width / 4, right = image.width * 3 / 4;
    const std::uint32_t top = image.height / 4, bottom = image.height * 3 / 4;
    const struct {
        const char* name;
        std::uint32_t x, y;
        Rgba colour;
    } samples[] = {{"top-left", left, top, expected.top_left},
                   {"top-right", right, top, expected.top_right},
                   {"bottom-left", left, bottom, expected.bottom_left},
                   {"bottom-right", right, bottom, expected.bottom_right}};
    for (const auto& sample : samples) {
        const Rgba actual = pixel_at(image, sample.x, sample.y);
        // For a transparent colour the loop runs once and the index is redirected to channel 3,
        // alpha; otherwise all four channels are compared.
        const int channels_to_check = sample.colour[3] == 0 ? 1 : 4;
        bool close = true;
        for (int i = 0; i < channels_to_check; ++i) {
            const int c = sample.colour[3] == 0 ? 3 : i;
            close = close && std::abs(actual[c] - sample.colour[c]) <= tolerance;
        }
        EXPECT_TRUE(close) << sample.name << ": got " << describe(actual) << ", want "
                           << describe(sample.colour);
    }
}

// Braces fill top-left, top-right, bottom-left, bottom-right in that order. After a quarter turn
// clockwise the old bottom-left lands at the top left, so red, green, blue, white becomes blue,
// red, white, green. This is what orientation 6 must give.
Quadrants turned_clockwise(const Quadrants& q) {
    return {q.bottom_left, q.top_left, q.bottom_right, q.top_right};
}

// Swaps left and right within each row, the result expected of orientation 2.
Quadrants mirrored(const Quadrants& q) {
    return {q.top_right, q.top_left, q.bottom_right, q.bottom_left};
}

const Quadrants colours{};
// The clear quadrant is the top right, the same one quadrant_mask marks, so icons that get
// transparency from a mask can share this expectation with pictures that carry alpha.
const Quadrants with_clear{test::red, test::clear, test::blue, test::white};
// Red, green and blue are equal in each colour, so a picture stored with a single gray channel can
// still give them back exactly.
const Quadrants grays{
    {0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}};

// Throws when the encoder is lacking, so a test that needs the fixture fails with a clear message
// instead of passing without having decoded anything.
std::vector<std::byte> heif(const std::function<void(test::HeifFixture&)>& tweak = {}) {
    test::HeifFixture fixture;
    if (tweak) tweak(fixture);
    auto bytes = test::encode_heif(fixture);
    if (!bytes) throw std::runtime_error("this libheif cannot encode the fixture");
    return *bytes;
}

std::vector<std::byte> jxl(const std::function<void(test::JxlFixture&)>& tweak = {}) {
    test::JxlFixture fixture;
    if (tweak) tweak(fixture);
    return test::encode_jxl(fixture);
}

// Little-endian bit packing, as JPEG XL headers are written.
class BitWriter {
  public:
    // Appends the lowest `bits` bits of value, least significant first; bits may be at most 64,
    // the width of value. After two whole bytes, put(0, 1) then put(3, 2) leaves the third byte at
    // 0x06.
    void put(std::uint64_t value, unsigned bits) {
        for (unsigned i = 0; i < bits; ++i, ++count_) {
            // A fresh zero byte is added only when the previous one is full, so bytes_.back() is
            // valid for the line below even on the first bit.
            if (count_ % 8 == 0) bytes_.push_back(std::byte{0});
            if (value >> i & 1) bytes_.back() |= std::byte(1u << (count_ % 8));
        }
    }
    std::vector<std::byte> bytes() const { return bytes_; }

  private:
    std::vector<std::byte> bytes_;
    // Bits written so far; its remainder by 8 is the next free position in the last byte.
    std::size_t count_ = 0;
};

// A bare JPEG XL codestream that stops after its size header and default metadata.
std::vector<std::byte> jxl_header(std::uint32_t width, std::uint32_t height) {
    // The two bytes 0xFF 0x0A are the signature of a bare codestream.
    BitWriter bits;
    bits.put(0xFF, 8);
    bits.put(0x0A, 8);
    bits.put(0, 1);  // not small
    const auto put_size = [&](std::uint32_t size) {
        bits.put(3, 2);  // 1 + 30 bits
        // Sizes are stored less one, so 30 bits reach exactly 1 << 30, the widest case used below.
        // A size of 0 would wrap round and must not be passed.
        bits.put(size - 1, 30);
    };
    // The format puts height before width; swapping the two calls would describe a picture lying
    // on its side.
    put_size(height);
    bits.put(0, 3);  // no ratio: the width follows
    put_size(width);
    bits.put(1, 1);  // all_default metadata
    auto bytes = bits.bytes();
    // The fields above take 85 bits, thus 11 bytes, and the padding brings the file to 75. The
    // zeros are no picture, so a test using this header must be answered from the size alone.
    bytes.resize(bytes.size() + 64);
    return bytes;
}

// The checksum PNG puts after each chunk, worked out bit by bit: the register starts as all ones
// and is inverted at the end. A wrong value would make a decoder reject the header for damage
// before its size was considered.
std::uint32_t crc32(const std::byte* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::to_integer<std::uint32_t>(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// A PNG signature and IHDR for an 8-bit RGBA picture of the given size, with nothing after.
std::vector<std::byte> png_header(std::uint32_t width, std::uint32_t height) {
    std::vector<std::byte> out;
    // Adding 0u turns the letters into unsigned, since a braced list in a range-for needs one
    // common type.
    for (unsigned b : {0x89u, 'P' + 0u, 'N' + 0u, 'G' + 0u, 0x0Du, 0x0Au, 0x1Au, 0x0Au})
        out.push_back(std::byte(b));
    const auto put_be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(std::byte(v >> shift & 0xFF));
    };
    // Length of the chunk's data alone: two 4-byte sizes and the five single bytes. Type and
    // checksum are not counted.
    put_be32(13);
    // Marks where the type begins, because the checksum covers type and data, 17 bytes here, but
    // not the length before them.
    const std::size_t chunk = out.size();
    for (char c : {'I', 'H', 'D', 'R'})
        out.push_back(std::byte(c));
    put_be32(width);
    put_be32(height);
    // Bit depth 8, colour type 6 (RGBA), then the standard compression and filter methods and no
    // interlacing.
    for (unsigned b : {8u, 6u, 0u, 0u, 0u})
        out.push_back(std::byte(b));
    put_be32(crc32(out.data() + chunk, out.size() - chunk));
    return out;
}

// Takes the length from the view, so zero bytes inside the text are kept and no terminator is
// added.
std::vector<std::byte> text(std::string_view s) {
    const auto* p = reinterpret_cast<const std::byte*>(s.data());
    return {p, p + s.size()};
}

// The minimum matters: resize with a larger count would pad the file with zeros instead of leaving
// it as it was.
std::vector<std::byte> first_bytes(std::vector<std::byte> bytes, std::size_t count) {
    bytes.resize(std::min(bytes.size(), count));
    return bytes;
}

// One flag per pixel, row by row from the top, true in the top-right quadrant. An icon painted
// with `colours` under this mask must decode as with_clear.
std::vector<bool> quadrant_mask(std::uint32_t width, std::uint32_t height) {
    std::vector<bool> mask(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height / 2; ++y)
        for (std::uint32_t x = width / 2; x < width; ++x)
            mask[std::size_t{y} * width + x] = true;
    return mask;
}

// The smaller entry is painted in grays, so choosing it by mistake fails on colour as well as on
// size. Its mask of 256 flags, 16 x 16, is all false.
std::vector<std::byte> ico_with_png_largest() {
    const auto small = test::quadrant_pixels(16, 16, grays);
    return test::build_ico(
        {{16, 16, 32, test::build_icon_dib(16, 16, 32, small, {}, std::vector<bool>(256))},
         {32, 32, 32, test::encode_png(32, 32, test::quadrant_pixels(32, 32, colours))}});
}

// The reverse arrangement, with the bitmap as the larger entry. Its mask is all false, so the
// clear quadrant can come only from the alpha stored in the 32-bit pixels.
std::vector<std::byte> ico_with_bitmap_largest() {
    const auto big = test::quadrant_pixels(48, 48, with_clear);
    return test::build_ico(
        {{16, 16, 32, test::encode_png(16, 16, test::quadrant_pixels(16, 16, grays))},
         {48, 48, 32, test::build_icon_dib(48, 48, 32, big, {}, std::vector<bool>(48 * 48))}});
}

std::vector<std::byte> ico_paletted(std::uint16_t bits) {
    // 20 px wide: neither the colour rows nor the mask rows end on a 4-byte boundary.
    const auto pixels = test::quadrant_pixels(20, 10, colours);
    // Holds the four colours of `colours`, as build_icon_dib requires for 4 bits. There a row of
    // 20 pixels takes 10 bytes padded to 12, and a mask row 3 bytes padded to 4.
    const std::vector<Rgba> palette = {test::red, test::green, test::blue, test::white};
    return test::build_ico(
        {{20, 10, bits,
          test::build_icon_dib(20, 10, bits, pixels, palette, quadrant_mask(20, 10))}});
}

// The file is given as a function, so it is encoded when its test runs and not while the table is
// being set up. Width, height and expected describe the decoded picture, after any turn; tolerance
// is the largest difference allowed per channel.
struct DecodeCase {
    std::string name;
    std::string file_name;
    std::function<std::vector<std::byte>()> make;
    std::uint32_t width;
    std::uint32_t height;
    Quadrants expected;
    int tolerance;
};

// GoogleTest finds this overload by the argument's namespace and prints the name; without it a
// failing case would be shown as raw object bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class SystemDecoderDecodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SystemDecoderDecodes, GivesRgba8WithTheFilesOwnGeometry) {
    const DecodeCase& c = GetParam();
    test::TempDir dir;
    const auto path = dir / c.file_name;
    test::write_file(path, c.make());

    auto decoded = decode_with_wic(path);
    // Stops the test here, since the lines below dereference the result.
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(decoded->layout, PixelLayout::Rgba8);
    ASSERT_EQ(decoded->width, c.width);
    ASSERT_EQ(decoded->height, c.height);
    // Exactly four bytes per pixel also means that rows carry no padding between them.
    EXPECT_EQ(decoded->pixels.size(), std::size_t{c.width} * c.height * 4);
    expect_quadrants(*decoded, c.expected, c.tolerance);
}

// Lossless files must match to the last bit, while JPEG gets 12 steps and the HEIF family 24.
// Turned pictures swap 64x48 for 48x64. A PNG named .jfif and a JPEG with no extension make sure
// the content decides, not the name.
const DecodeCase decode_cases[] = {
    {"heic", "photo.heic", [] { return heif(); }, 64, 48, colours, 24},
    {"heic_with_alpha", "photo.heif",
     [] {
         return heif([](auto& f) {
             f.colours = with_clear;
             f.alpha = true;
         });
     },
     64, 48, with_clear, 24},
    {"heic_turned_by_irot", "photo.hif", [] { return heif([](auto& f) { f.orientation = 6; }); },
     48, 64, turned_clockwise(colours), 24},
    {"heic_10_bit", "photo.heic", [] { return heif([](auto& f) { f.bit_depth = 10; }); }, 64, 48,
     colours, 24},
    {"avif", "photo.avif", [] { return heif([](auto& f) { f.codec = test::HeifCodec::Av1; }); }, 64,
     48, colours, 24},
    {"avif_mirrored_by_imir", "photo.avif",
     [] {
         return heif([](auto& f) {
             f.codec = test::HeifCodec::Av1;
             f.orientation = 2;
         });
     },
     64, 48, mirrored(colours), 24},
    {"jxl_codestream", "photo.jxl", [] { return jxl([](auto& f) { f.colours = with_clear; }); }, 64,
     48, with_clear, 0},
    {"jxl_container", "photo.jxl",
     [] {
         return jxl([](auto& f) {
             f.colours = with_clear;
             f.container = true;
         });
     },
     64, 48, with_clear, 0},
    {"jxl_gray", "photo.jxl",
     [] {
         return jxl([](auto& f) {
             f.colours = grays;
             f.gray = true;
         });
     },
     64, 48, grays, 0},
    {"jxl_turned_by_its_header", "photo.jxl",
     [] { return jxl([](auto& f) { f.orientation = 6; }); }, 48, 64, turned_clockwise(colours), 0},
    {"jxl_animation_first_frame", "photo.jxl",
     [] { return jxl([](auto& f) { f.second_frame = test::blue; }); }, 64, 48, colours, 0},
    {"png_named_jfif", "photo.jfif",
     [] { return test::encode_png(64, 48, test::quadrant_pixels(64, 48, with_clear)); }, 64, 48,
     with_clear, 0},
    {"jpeg_without_extension", "photo",
     [] { return test::encode_jpeg(64, 48, test::quadrant_pixels(64, 48, colours)); }, 64, 48,
     colours, 12},
    {"gif_animation_first_frame",
     "anim.gif",
     [] { return test::encode_animated_gif(16, 16, test::red, test::blue); },
     16,
     16,
     {test::red, test::red, test::red, test::red},
     0},
    {"ico_png_entry_largest", "icon.ico", ico_with_png_largest, 32, 32, colours, 0},
    {"ico_32_bit_entry_largest", "icon.ico", ico_with_bitmap_largest, 48, 48, with_clear, 0},
    {"ico_4_bit_with_mask", "icon.ico", [] { return ico_paletted(4); }, 20, 10, with_clear, 0},
    {"ico_24_bit_with_mask", "icon.ico", [] { return ico_paletted(24); }, 20, 10, with_clear, 0},
};

// The case name becomes part of the test's name, so it must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, SystemDecoderDecodes, ::testing::ValuesIn(decode_cases),
                         [](const auto& p) { return p.param.name; });

// The kind is compared in each case; the text only where it is one of the decoder's own fixed
// messages.
struct FailCase {
    std::string name;
    std::string file_name;
    std::function<std::vector<std::byte>()> make;
    std::optional<std::string_view> text;  // none: any non-empty text
    DecodeFailureKind kind;
};

void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class SystemDecoderFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(SystemDecoderFails, WithTheRightKindAndText) {
    const FailCase& c = GetParam();
    test::TempDir dir;
    const auto path = dir / c.file_name;
    test::write_file(path, c.make());

    auto decoded = decode_with_wic(path);
    ASSERT_FALSE(decoded);
    if (c.text)
        EXPECT_EQ(decoded.error().text, *c.text);
    else
        EXPECT_FALSE(decoded.error().text.empty());
    EXPECT_EQ(decoded.error().kind, c.kind);
}

// Content that no decoder recognises counts as a missing codec, and a picture cut off counts as
// truncated. Sizes past the 32-bit limits must be refused from the header, as no pixels follow it:
// 40000 x 30000 x 4 is 4,800,000,000 bytes, above 4,294,967,296. Icons whose directory or bitmap
// contradicts the file are corrupt.
const FailCase fail_cases[] = {
    {"text_named_heic", "photo.heic", [] { return text("just some words, not a picture\n"); },
     no_component, DecodeFailureKind::CodecMissing},
    {"empty_file", "photo.jxl", [] { return std::vector<std::byte>{}; }, no_component,
     DecodeFailureKind::CodecMissing},
    {"iso_media_but_not_an_image", "clip.heic",
     [] {
         // The literal is split because \x18 would otherwise take the f of ftyp as another hex
         // digit. The length 24 is passed since the text holds zero bytes, and it equals the size
         // the box states, 0x18.
         return text(
             std::string("\0\0\0\x18"
                         "ftypisom\0\0\0\0isommp41",
                         24));
     },
     no_component, DecodeFailureKind::CodecMissing},
    {"truncated_heic", "photo.heic", [] { return first_bytes(heif(), 600); }, std::nullopt,
     DecodeFailureKind::Truncated},
    {"truncated_avif", "photo.avif",
     [] {
         auto bytes = heif([](auto& f) { f.codec = test::HeifCodec::Av1; });
         // Counted from the end, so the cut does not depend on how large the encoder makes the
         // file.
         return first_bytes(bytes, bytes.size() - 40);
     },
     std::nullopt, DecodeFailureKind::Truncated},
    {"truncated_jxl", "photo.jxl",
     [] {
         auto bytes = jxl();
         return first_bytes(bytes, bytes.size() / 2);
     },
     std::nullopt, DecodeFailureKind::Truncated},
    {"jxl_of_2_to_the_30_columns", "wide.jxl", [] { return jxl_header(1u << 30, 1); }, too_large,
     DecodeFailureKind::TooLarge},
    {"jxl_over_4_gib", "big.jxl", [] { return jxl_header(40000, 30000); }, too_large,
     DecodeFailureKind::TooLarge},
    {"png_of_2_to_the_30_columns", "wide.png", [] { return png_header(1u << 30, 1); }, too_large,
     DecodeFailureKind::TooLarge},
    {"png_over_4_gib_named_jfif", "big.jfif", [] { return png_header(40000, 30000); }, too_large,
     DecodeFailureKind::TooLarge},
    {"ico_entry_outside_the_file", "icon.ico",
     [] {
         auto bytes = ico_paletted(4);
         // The directory is 6 bytes and the offset sits 12 bytes into the entry, lowest byte
         // first. It moves from 22 to 127 while the size stays, so the entry ends 105 bytes past
         // the file.
         bytes[18] = std::byte{0x7F};  // offset of the only entry
         return bytes;
     },
     std::nullopt, DecodeFailureKind::Corrupt},
    {"ico_bitmap_cut_short", "icon.ico",
     [] {
         auto bytes = ico_paletted(24);
         // The directory still claims the full size, so the entry now ends past the file:
         // claim less, then the bitmap itself is too short for its rows.
         bytes[14] = std::byte{60};
         // The size field starts at byte 14, lowest byte first. The colour rows alone take 600
         // bytes, so the second byte was not zero and has to be cleared for the field to read 60.
         bytes[15] = std::byte{0};
         // Keeps directory, entry and the 60 bytes now claimed: the 40-byte bitmap header and 20
         // bytes of a first row that needs 60.
         return first_bytes(bytes, 6 + 16 + 60);
     },
     std::nullopt, DecodeFailureKind::Corrupt},
};

INSTANTIATE_TEST_SUITE_P(BadInput, SystemDecoderFails, ::testing::ValuesIn(fail_cases),
                         [](const auto& p) { return p.param.name; });

// The exact wording and number of the system error are compared, so a changed message format fails
// here. A folder is a separate case because it exists and still cannot be read as a file.
TEST(SystemDecoder, UnreadablePathsGiveTheOperatingSystemText) {
    test::TempDir dir;
    auto missing = decode_with_wic(dir / "gone.heic");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
    EXPECT_EQ(missing.error().kind, DecodeFailureKind::Unreadable);

    auto folder = decode_with_wic(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().text, "Is a directory (os error 21)");
    EXPECT_EQ(folder.error().kind, DecodeFailureKind::Unreadable);
}

TEST(SystemDecoder, WorkersDecodingAtOnceGetTheSamePictures) {
    test::TempDir dir;
    const std::vector<std::filesystem::path> files = {dir / "a.heic", dir / "b.avif", dir / "c.jxl",
                                                      dir / "d.ico"};
    test::write_file(files[0], heif());
    test::write_file(files[1], heif([](auto& f) { f.codec = test::HeifCodec::Av1; }));
    test::write_file(files[2], jxl());
    test::write_file(files[3], ico_with_png_largest());

    // Decoded one at a time before any worker starts, as the measure for the concurrent results.
    std::vector<std::vector<std::byte>> reference;
    for (const auto& file : files) {
        auto decoded = decode_with_wic(file);
        ASSERT_TRUE(decoded) << decoded.error().text;
        reference.emplace_back(decoded->pixels.data(),
                               decoded->pixels.data() + decoded->pixels.size());
    }

    // One counter per worker, so no two threads write the same element and no lock is needed. They
    // are read only after the joins.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < 3; ++round) {
                for (std::size_t i = 0; i < files.size(); ++i) {
                    // Each worker starts one file further on, so different codecs run side by
                    // side: worker 3 takes files 3, 0, 1, 2.
                    const std::size_t pick = (i + static_cast<std::size_t>(w)) % files.size();
                    auto decoded = decode_with_wic(files[pick]);
                    // A failed decode counts as a mismatch, and sizes are compared first so that
                    // memcmp never reads past the shorter buffer.
                    if (!decoded || decoded->pixels.size() != reference[pick].size() ||
                        std::memcmp(decoded->pixels.data(), reference[pick].data(),
                                    reference[pick].size()) != 0)
                        ++mismatches[static_cast<std::size_t>(w)];
                }
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Decoders take threads only from idle cores: with every core busy they decode on their own
// thread, with cores idle on several, and the pixels must not depend on which.
TEST(SystemDecoder, DecodersOnIdleCoresGiveTheSamePixelsAsOnOne) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::vector<std::byte> bytes;
    } files[] = {
        // A phone's grid, the last column and row of tiles cut by the grid's size.
        {"grid.heic", *test::encode_heic_grid(4, 3, 256, 1000, 700)},
        {"small-grid.heic", *test::encode_heic_grid(3, 2, 64, 150, 100)},
        // One HEVC picture, decoded by libde265's threads on idle cores: the same pictures,
        // whatever the stream says of its colours, depth, alpha or turn.
        {"photo.heic", heif([](auto& f) { f.width = 1280, f.height = 720; })},
        {"stream-colours.heic", heif([](auto& f) {
             f.width = 1280, f.height = 720;
             f.nclx = std::array<std::uint16_t, 2>{9, 16};
             // With no colour box, the numbers stand only in the HEVC stream itself, so the
             // decoders compared below must report them alike for the profiles to agree.
             f.colour_box = false;
         })},
        {"limited-range.heic", heif([](auto& f) {
             f.width = 1280, f.height = 720;
             f.nclx = std::array<std::uint16_t, 2>{1, 13};
             f.limited_range = true;
             f.colour_box = false;
         })},
        {"ten-bit.heic", heif([](auto& f) {
             f.width = 1280, f.height = 720;
             f.bit_depth = 10;
         })},
        {"alpha.heic", heif([](auto& f) {
             f.width = 1280, f.height = 720;
             f.alpha = true;
             f.colours.top_right = test::clear;
         })},
        {"turned.heic", heif([](auto& f) {
             f.width = 1280, f.height = 720;
             f.orientation = 6;
         })},
        {"photo.avif", heif([](auto& f) {
             f.codec = test::HeifCodec::Av1;
             f.width = 1280, f.height = 720;
         })},
        {"lossless.jxl", jxl([](auto& f) { f.width = 1280, f.height = 720; })},
        {"lossy.jxl", jxl([](auto& f) {
             f.width = 1280, f.height = 720;
             f.lossy = true;
         })},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const auto path = dir / file.name;
        test::write_file(path, file.bytes);

        // Must come before the cores are claimed, as this is the run that may borrow idle ones.
        auto threaded = decode_with_wic(path);
        ASSERT_TRUE(threaded) << threaded.error().text;
        // Holding one claim per processor leaves nothing to borrow; the claims last until the
        // vector is cleared.
        std::vector<CoreClaim> every_core;
        for (unsigned i = 0; i < std::max(1u, platform::processor_count()); ++i)
            every_core.push_back(claim_core());
        // Without this check the next decode might still find a spare core, and the comparison
        // would prove nothing.
        ASSERT_TRUE(claim_spare_cores(1).empty());
        auto alone = decode_with_wic(path);
        // libheif's own libde265, on one core: libavcodec's pictures are the same.
        system_codecs::allow_libavcodec_hevc(false);
        auto libde265 = decode_with_wic(path);
        // Switched back before the assertions, because a failing ASSERT leaves the test at once
        // and later tests would run with libavcodec still off.
        system_codecs::allow_libavcodec_hevc(true);
        every_core.clear();
        ASSERT_TRUE(alone) << alone.error().text;
        ASSERT_TRUE(libde265) << libde265.error().text;
        ASSERT_EQ(alone->pixels.size(), libde265->pixels.size());
        EXPECT_EQ(std::memcmp(alone->pixels.data(), libde265->pixels.data(), alone->pixels.size()),
                  0);
        // Equal samples under different profiles would still be different colours, so the profile
        // is compared too.
        EXPECT_EQ(alone->colour.icc, libde265->colour.icc);

        if (std::string_view(file.name) == "grid.heic") {
            // Each tile in its place: the second tile of the second row starts with green.
            ASSERT_EQ(threaded->width, 1000u);
            ASSERT_EQ(threaded->height, 700u);
            // The second tile of the second row begins at 256, 256, and its quadrants are 128
            // pixels wide, so 64 further in is the middle of its top-left one.
            const Rgba corner = pixel_at(*threaded, 256 + 64, 256 + 64);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(corner[c], test::green[c], 8) << describe(corner);
        }
        ASSERT_EQ(alone->pixels.size(), threaded->pixels.size());
        EXPECT_EQ(std::memcmp(alone->pixels.data(), threaded->pixels.data(), alone->pixels.size()),
                  0);
        EXPECT_EQ(alone->colour.icc, threaded->colour.icc);
    }
    // Every borrowed core went back once its picture was decoded.
    const unsigned cores = std::max(1u, platform::processor_count());
    // A claim kept by a decoder would make this count fall short.
    EXPECT_EQ(claim_spare_cores(cores).size(), cores);
}

// A GIF whose screen is `width` x `height` with one black pixel in its corner: a few dozen bytes
// for a picture of any size.
std::vector<std::byte> gif_screen(std::uint16_t width, std::uint16_t height) {
    // GIF stores 16-bit numbers low byte first: 16384 is 0x4000 and is written as 00 40.
    const auto lo = [](std::uint16_t v) { return static_cast<char>(v & 0xFF); };
    const auto hi = [](std::uint16_t v) { return static_cast<char>(v >> 8); };
    std::string bytes = "GIF89a";
    // The flag byte 0x80 announces a global palette of the smallest size, two entries; background
    // index and pixel aspect follow as zeros.
    bytes += {lo(width), hi(width), lo(height), hi(height), '\x80', 0, 0};
    bytes += std::string("\0\0\0\xff\xff\xff", 6);  // two palette entries
    // The image descriptor: a 1 x 1 frame at the top-left corner with no palette of its own.
    // Lengths are given explicitly because the literals contain zero bytes.
    bytes += std::string("\x2c\0\0\0\0\x01\0\x01\0\0", 10);
    // Codes start at 3 bits, lowest first, so 0x44 0x01 reads as 4 (clear), 0 (the black entry)
    // and 5 (end). The zero ends the data and 0x3b the file.
    bytes += std::string("\x02\x02\x44\x01\0\x3b", 6);
    return text(bytes);
}

TEST(SystemDecoderLimits, APictureTheLibraryRefusesForItsBudgetConverts) {
    // 16384 x 9216 RGBA is 576 MiB: past the library's 512 MiB, inside the 32-bit limits.
    const auto available = platform::available_physical_memory();
    // Skips only when the free memory is known and below 1 GiB; if it cannot be told, the test
    // runs.
    if (available && *available < (std::uint64_t{1} << 30))
        GTEST_SKIP() << "needs 1 GiB of free memory";
    test::TempDir dir;
    const auto path = dir / "screen.gif";
    test::write_file(path, gif_screen(16384, 9216));

    // Shows first that the library alone turns this file down for its budget, so the success of
    // decode_input below cannot have come from there.
    const auto library = decode_with_library(path);
    ASSERT_FALSE(library);
    EXPECT_EQ(library.error().reason.kind, DecodeFailureKind::OverBudget);

    const auto decoded = decode_input(path);
    ASSERT_TRUE(decoded) << failure_text(decoded.error());
    EXPECT_EQ(decoded->width, 16384u);
    EXPECT_EQ(decoded->height, 9216u);
    EXPECT_EQ(decoded->layout, PixelLayout::Rgba8);
}

TEST(SystemDecoderLimits, ALibraryDecoderThatFailedOnTheDataIsNotAskedAgain) {
    test::TempDir dir;
    const auto path = dir / "broken.png";
    auto bytes = png_header(8, 8);
    // Junk where the next chunk should begin: the 33-byte header is sound, so the file is
    // recognised as PNG and fails only on what follows.
    bytes.resize(bytes.size() + 40, std::byte{0x5A});
    test::write_file(path, bytes);

    // Asked afresh, the PNG decoder speaks; told it failed already, it is left alone.
    const auto afresh = decode_with_wic(path);
    ASSERT_FALSE(afresh);
    EXPECT_NE(afresh.error().text, no_component);
    // The second argument names the format whose library decoder has already failed on this file.
    const auto after_library = decode_with_wic(path, ImageFormat::Png);
    ASSERT_FALSE(after_library);
    EXPECT_EQ(after_library.error().text, no_component);
    // The text is the one for a missing component, yet the failure must not be reported as a
    // missing codec.
    EXPECT_FALSE(after_library.error().codec_missing());

    // Other decoders are not affected by the name.
    test::write_file(dir / "icon.ico", ico_with_png_largest());
    EXPECT_TRUE(decode_with_wic(dir / "icon.ico", ImageFormat::Png));
}

TEST(SystemDecoderLimits, StrideAndSizeMustFitIn32Bits) {
    const struct {
        // Held in 64 bits so the products can pass the limit without wrapping. 65536 x 16383 x 4
        // is 4,294,705,152 and fits; one more row makes exactly 2^32 and does not.
        std::uint64_t width, height;
        bool fits;
    } cases[] = {
        {1073741823, 1, true},     {1073741824, 1, false},         {30000, 30000, true},
        {40000, 30000, false},     {65536, 16383, true},           {65536, 16384, false},
        {1, 4294967295 / 4, true}, {1, 4294967295 / 4 + 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(system_codecs::check_rgba8_size(c.width, c.height).has_value(), c.fits)
            << c.width << " x " << c.height;
    }
    // The allocating function must refuse by the same rule, with the text and kind that the
    // failure table expects.
    auto refused = system_codecs::make_rgba8(40000, 30000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, too_large);
    EXPECT_EQ(refused.error().kind, DecodeFailureKind::TooLarge);
}

// Two pixels of a native layout and the RGBA 8-bit they must become.
struct LayoutCase {
    PixelLayout layout;
    // A double holds each 8-bit and 16-bit value exactly, so one table serves all sample types;
    // the loop below casts to the native one.
    std::vector<double> samples;
    std::array<std::uint8_t, 8> expected;
};

TEST(SystemDecoderLayouts, EveryLayoutBecomesRgba8) {
    // NaN fails ordinary comparisons and can slip through a simple clamp, so the table pins its
    // result to 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Sixteen-bit samples are divided by 257 and rounded: 128 gives 0, 129 gives 1, 65406 gives
    // 254 and 65407 gives 255. Layouts without alpha come out opaque, and gray is repeated into
    // all three colours.
    const LayoutCase cases[] = {
        {PixelLayout::Gray8, {7, 200}, {7, 7, 7, 255, 200, 200, 200, 255}},
        {PixelLayout::GrayAlpha8, {7, 1, 200, 0}, {7, 7, 7, 1, 200, 200, 200, 0}},
        {PixelLayout::Rgb8, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {PixelLayout::Rgba8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        // 385/257 lies just below 1.5, 386/257 just above.
        {PixelLayout::Gray16, {385, 386}, {1, 1, 1, 255, 2, 2, 2, 255}},
        {PixelLayout::GrayAlpha16, {65535, 128, 0, 129}, {255, 255, 255, 0, 0, 0, 0, 1}},
        {PixelLayout::Rgb16,
         {0, 32896, 65535, 65406, 65407, 1},
         {0, 128, 255, 255, 254, 255, 0, 255}},
        {PixelLayout::Rgba16, {257, 514, 771, 1028, 0, 0, 0, 65535}, {1, 2, 3, 4, 0, 0, 0, 255}},
        // 0.5 * 255 = 127.5 rounds away from zero; out-of-range and NaN clamp.
        {PixelLayout::Rgb32F, {0.5, -1.0, 2.0, nan, 1.0, 0.0}, {128, 0, 255, 255, 0, 255, 0, 255}},
        {PixelLayout::Rgba32F,
         {0.1, 0.2, 0.3, 0.4, 1.0, 1.0, 1.0, 0.0},
         {26, 51, 77, 102, 255, 255, 255, 0}},
    };
    for (const auto& c : cases) {
        auto image = make_image(2, 1, c.layout);
        ASSERT_TRUE(image);
        for (std::size_t i = 0; i < c.samples.size(); ++i) {
            // Samples have to be written in the layout's own type, since the row is raw memory
            // that the conversion reads back as that type.
            switch (sample_type(c.layout)) {
                case SampleType::U8:
                    image->row<std::uint8_t>(0)[i] = static_cast<std::uint8_t>(c.samples[i]);
                    break;
                case SampleType::U16:
                    image->row<std::uint16_t>(0)[i] = static_cast<std::uint16_t>(c.samples[i]);
                    break;
                case SampleType::F32:
                    image->row<float>(0)[i] = static_cast<float>(c.samples[i]);
                    break;
            }
        }
        // The image is handed over for good, so nothing below may use it again.
        auto converted = system_codecs::to_rgba8(std::move(*image));
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->layout, PixelLayout::Rgba8);
        std::array<std::uint8_t, 8> actual{};
        // Two pixels of four bytes, the whole 2 x 1 picture.
        std::memcpy(actual.data(), converted->pixels.data(), 8);
        EXPECT_EQ(actual, c.expected) << "layout " << static_cast<int>(c.layout);
    }
}

}  // namespace
}  // namespace vantrell
