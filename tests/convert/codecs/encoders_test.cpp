// The files write_output produces, checked byte by byte and decoded again with the codec
// libraries themselves.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "convert/codecs/encoders.hpp"
#include "convert/output_format_table.hpp"
#include "convert/output_pixels.hpp"
#include "convert/write_output.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the whole output file as bytes, copied out while the temporary directory is still in
// scope. A failed write is recorded without stopping the test and gives back an empty vector,
// which parse_jpeg and the decoders below then report in their own way.
Bytes write_and_read(const DecodedImage& image, OutputFormat format, std::uint8_t quality = 90) {
    test::TempDir dir;
    auto written =
        write_output(image, OutputName{dir.path(), "out", std::string(extension(format)), 1},
                     format, quality, {});
    EXPECT_TRUE(written.has_value()) << (written ? "" : written.error().text);
    if (!written) return {};
    const auto bytes = test::read_file(*written);
    Bytes out(bytes.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// Most significant byte first, as JPEG segment lengths are stored: the bytes 01 02 give 0x0102, or
// 258. The caller must have two readable bytes at p.
std::uint32_t big_endian16(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 8 | p[1];
}
std::uint32_t big_endian32(const std::uint8_t* p) {
    return big_endian16(p) << 16 | big_endian16(p + 2);
}
// Each byte is widened to 32 unsigned bits before its shift. Left as a promoted int, a last byte
// of 0x80 or more would be shifted into the sign bit.
std::uint32_t little_endian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Samples of every kind a decoder may hand over: full 8- and 16-bit ranges, floats beyond
// 0..1 and NaN, and fully transparent pixels that still carry colour.
DecodedImage random_picture(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                            unsigned seed) {
    auto image = make_image(width, height, layout);
    EXPECT_TRUE(image.has_value());
    // A fixed seed repeats the same integer samples on every run, as the standard pins down this
    // engine's output. It leaves the float distribution's algorithm open, so F32 pictures may
    // differ between standard libraries.
    std::mt19937 random(seed);
    const unsigned channels = channel_count(layout);
    const std::size_t pixels = std::size_t{width} * height;
    for (std::size_t p = 0; p < pixels; ++p) {
        for (unsigned c = 0; c < channels; ++c) {
            const std::size_t i = p * channels + c;
            // Pixels 0, 5, 10 and so on get alpha 0 while their colour channels stay random. An
            // encoder that drops or clears colour under transparent pixels therefore shows up in
            // the lossless round trips.
            const bool clear_alpha = has_alpha(layout) && c == channels - 1 && p % 5 == 0;
            switch (sample_type(layout)) {
                case SampleType::U8:
                    reinterpret_cast<std::uint8_t*>(image->pixels.data())[i] =
                        clear_alpha ? 0 : static_cast<std::uint8_t>(random());
                    break;
                case SampleType::U16:
                    reinterpret_cast<std::uint16_t*>(image->pixels.data())[i] =
                        clear_alpha ? 0 : static_cast<std::uint16_t>(random());
                    break;
                case SampleType::F32: {
                    float v = std::uniform_real_distribution<float>(-0.1f, 1.1f)(random);
                    // Samples 3, 20, 37 and so on become NaN. As 17 shares no factor with one to
                    // four channels, the NaN moves through every channel in turn. Where it meets a
                    // cleared alpha, the 0 below wins.
                    if (i % 17 == 3) v = std::numeric_limits<float>::quiet_NaN();
                    reinterpret_cast<float*>(image->pixels.data())[i] = clear_alpha ? 0.0f : v;
                    break;
                }
            }
        }
    }
    return std::move(*image);
}

// Fills an 8-bit picture from a callable taking (x, y) and returning four bytes. The layout's
// channel count decides how many of them are stored, so Rgb8 drops the fourth. Rows are written as
// uint8_t, so layouts with wider samples must not be passed.
DecodedImage pattern_picture(PixelLayout layout, std::uint32_t width, std::uint32_t height,
                             auto pixel) {
    auto image = make_image(width, height, layout);
    EXPECT_TRUE(image.has_value());
    const unsigned channels = channel_count(layout);
    for (std::uint32_t y = 0; y < height; ++y) {
        auto* row = image->row<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> v = pixel(x, y);
            for (unsigned c = 0; c < channels; ++c)
                row[x * channels + c] = v[c];
        }
    }
    return std::move(*image);
}

// The reference for the decoded files is the library's own conversion. Comparing with it tests the
// encoding step alone: a mistake inside to_output_pixels would appear on both sides and go unseen.
Bytes expected_pixels(const DecodedImage& image, OutputFormat format) {
    auto prepared = to_output_pixels(image, format);
    EXPECT_TRUE(prepared.has_value());
    Bytes out(prepared->pixels.size());
    std::memcpy(out.data(), prepared->pixels.data(), out.size());
    return out;
}

// ---- JPEG ----------------------------------------------------------------------------------

// Annex K.1 tables, in natural (row by row) order.
constexpr std::array<int, 64> annex_k_luminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> annex_k_chrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Position in natural order of the k-th coefficient in zigzag order (DQT stores zigzag order).
constexpr std::array<int, 64> zigzag_to_natural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Annex K.3 Huffman tables: 16 code-length counts, then the values.
struct HuffmanTable {
    // Entry k counts the codes that are k + 1 bits long, so the counts add up to the number of
    // values.
    std::vector<int> counts;
    std::vector<int> values;
    // EXPECT_EQ relies on this to compare counts and values together, so a reordered value list
    // fails too.
    bool operator==(const HuffmanTable&) const = default;
};
// One code of 2 bits, five of 3 bits and one each of 4 to 9 bits make 12 codes, for the size
// categories 0 to 11.
const HuffmanTable dc_luminance{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffmanTable dc_chrominance{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
// The final count, 0x7d, stands for 125 codes of 16 bits; with the 37 shorter ones that makes 162
// values. In each value the high four bits are a run of zero coefficients and the low four the
// size of the next one, with 0x00 ending the block and 0xf0 skipping sixteen zeros.
const HuffmanTable ac_luminance{
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
     0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
     0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
     0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
     0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
     0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
     0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
     0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
     0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
     0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffmanTable ac_chrominance{
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
     0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
     0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
     0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
     0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
     0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
     0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
     0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
     0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
     0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// The Annex K table scaled the IJG way for quality q, in zigzag order.
std::array<int, 64> scaled_table(const std::array<int, 64>& natural, int q) {
    // Integer percentage applied to the table. At q = 50 it is 100 and leaves the table as it is.
    // At q = 90 it is 20, so an entry of 16 becomes (320 + 50) / 100 = 3. q must not be 0, which
    // would divide by zero.
    const int s = q < 50 ? 5000 / q : 200 - 2 * q;
    std::array<int, 64> zigzag{};
    // The clamp matters at both ends. At q = 100 the scale is 0 and every entry would come out as
    // 0, an invalid divisor, so it becomes 1. At q = 1 the scale is 5000 and 16 would become 800,
    // beyond an 8-bit table entry.
    for (int k = 0; k < 64; ++k)
        zigzag[k] = std::clamp((natural[zigzag_to_natural[k]] * s + 50) / 100, 1, 255);
    return zigzag;
}

// What parse_jpeg collects for the header test. Payloads leave out the marker and length bytes,
// and a table defined twice under one id keeps its last definition.
struct JpegHeaders {
    std::vector<int> markers;  // in file order, up to and including SOS
    Bytes app0;
    // Keyed by table id, the low four bits of the byte in front of each table; values stay in
    // zigzag order, the same order scaled_table returns.
    std::map<int, std::array<int, 64>> quant_tables;
    std::map<int, HuffmanTable> huffman_tables;  // key: class << 4 | id
    Bytes frame;                                 // SOF0 payload
    bool ends_with_eoi = false;
};

// Walks the segments from SOI to SOS by their length fields. Mismatches are recorded and the walk
// goes on, so a broken file can give several failures. A file under four bytes returns empty
// headers at once.
JpegHeaders parse_jpeg(const Bytes& file) {
    JpegHeaders h;
    EXPECT_GE(file.size(), 4u);
    if (file.size() < 4) return h;
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    // SOI has no length field, so it is recorded by hand and the walk starts after its two bytes.
    h.markers.push_back(0xD8);
    std::size_t i = 2;
    while (i + 4 <= file.size()) {
        EXPECT_EQ(file[i], 0xFF) << "at " << i;
        const int marker = file[i + 1];
        // The length counts its own two bytes but not the marker. A JFIF APP0 of length 16 thus
        // has a 14-byte payload, and the next segment starts 18 bytes after this one.
        const std::size_t length = big_endian16(&file[i + 2]);
        h.markers.push_back(marker);
        // The end is capped at the file size, so a segment claiming to run past the end yields a
        // shorter payload instead of reading beyond the buffer.
        const Bytes payload(file.begin() + i + 4,
                            file.begin() + std::min(file.size(), i + 2 + length));
        if (marker == 0xE0) h.app0 = payload;
        if (marker == 0xC0) h.frame = payload;
        if (marker == 0xDB) {
            // One segment may hold several tables, each an id byte followed by 64 entries; a
            // 130-byte payload holds two.
            for (std::size_t j = 0; j + 65 <= payload.size(); j += 65) {
                EXPECT_EQ(payload[j] >> 4, 0) << "8-bit precision tables only";
                std::array<int, 64> table{};
                for (int k = 0; k < 64; ++k)
                    table[k] = payload[j + 1 + k];
                h.quant_tables[payload[j] & 15] = table;
            }
        }
        if (marker == 0xC4) {
            std::size_t j = 0;
            // Huffman tables vary in length, so the step depends on the counts just read: 1 id
            // byte, 16 counts, then the values. The luminance DC table takes 17 + 12 = 29 bytes.
            while (j + 17 <= payload.size()) {
                HuffmanTable table;
                int total = 0;
                for (int k = 0; k < 16; ++k) {
                    table.counts.push_back(payload[j + 1 + k]);
                    total += payload[j + 1 + k];
                }
                for (int k = 0; k < total; ++k)
                    table.values.push_back(payload[j + 17 + k]);
                h.huffman_tables[payload[j]] = table;
                j += 17 + total;
            }
        }
        // Entropy-coded data follows the scan header and has no length field to step over, so the
        // walk must end here. The marker has already been recorded.
        if (marker == 0xDA) break;
        i += 2 + length;
    }
    // Checked on the last two bytes of the file, so anything written after the end marker makes it
    // false.
    h.ends_with_eoi = file[file.size() - 2] == 0xFF && file[file.size() - 1] == 0xD9;
    return h;
}

struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes pixels;
};

// mgr must stay the first member: libjpeg hands back a pointer to it, and the error handler casts
// that to the whole struct to reach jump.
struct JpegDecodeErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Decodes to packed 8-bit RGB whatever colour space the file uses, or returns nullopt on a fatal
// libjpeg error.
std::optional<Decoded> decode_jpeg_rgb(const Bytes& file) {
    jpeg_decompress_struct cinfo{};
    JpegDecodeErrors errors;
    cinfo.err = jpeg_std_error(&errors.mgr);
    // libjpeg's default handler ends the process. Jumping out instead lets a bad file fail a
    // single test.
    errors.mgr.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<JpegDecodeErrors*>(c->err)->jump, 1);
    };
    Decoded out;
    // Zero on the first pass, 1 when the handler jumps back. It has to be set before any libjpeg
    // call that can fail. The zeroed cinfo makes the destroy call valid even if creation itself
    // failed, and out is declared above so the jump skips no destructor.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from the caller's buffer without copying it, so file must stay alive
    // until decoding ends.
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Has to come after the header is read, which sets the default output colour space, and before
    // decompression starts, which fixes it.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.pixels.resize(std::size_t{out.width} * out.height * 3);
    // jpeg_read_scanlines advances output_scanline itself. All rows must be read before
    // jpeg_finish_decompress, which treats a shortfall as an error.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + std::size_t{cinfo.output_scanline} * out.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Largest absolute difference at any byte position. Unequal sizes are recorded as a failure and
// the common part is still compared; two empty buffers give 0. The bytes are widened to int so
// that 10 - 250 gives -240 instead of wrapping.
int max_difference(const Bytes& a, const Bytes& b) {
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
    return worst;
}

TEST(JpegOutput, HeadersCarryTheBaselineSettings) {
    const DecodedImage image = random_picture(PixelLayout::Rgb8, 19, 11, 1);
    // Pairs of the quality passed in and the one that must take effect: 0 is raised to 1 and 255
    // lowered to 100. The values 1, 50, 90 and 100 pass unchanged and cover both branches of
    // scaled_table.
    const std::pair<int, int> qualities[] = {{0, 1},   {1, 1},     {50, 50},
                                             {90, 90}, {100, 100}, {255, 100}};
    for (const auto& [quality, effective] : qualities) {
        SCOPED_TRACE(::testing::Message() << "quality " << quality);
        const JpegHeaders h = parse_jpeg(
            write_and_read(image, OutputFormat::Jpg, static_cast<std::uint8_t>(quality)));

        // Nothing but SOI, JFIF APP0, tables, baseline frame and scan: no other APPn, no COM.
        for (int marker : h.markers)
            EXPECT_TRUE(marker == 0xD8 || marker == 0xE0 || marker == 0xDB || marker == 0xC0 ||
                        marker == 0xC4 || marker == 0xDA)
                << "marker " << std::hex << marker;
        EXPECT_EQ(std::count(h.markers.begin(), h.markers.end(), 0xE0), 1);
        // JFIF requires its APP0 straight after SOI, which is marker 0 in the list.
        EXPECT_EQ(h.markers.at(1), 0xE0);
        EXPECT_TRUE(h.ends_with_eoi);

        // JFIF 1.02, density unit 0, density 1 x 1, no thumbnail.
        const Bytes jfif = {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0};
        EXPECT_EQ(h.app0, jfif);

        ASSERT_EQ(h.quant_tables.size(), 2u);
        EXPECT_EQ(h.quant_tables.at(0), scaled_table(annex_k_luminance, effective));
        EXPECT_EQ(h.quant_tables.at(1), scaled_table(annex_k_chrominance, effective));

        // Baseline, 8 bits, 11 x 19, components 1, 2, 3 all 1x1, tables 0, 1, 1.
        const Bytes frame = {8, 0, 11, 0, 19, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1};
        EXPECT_EQ(h.frame, frame);

        // Matching the standard tables exactly also shows that the encoder did not compute
        // optimised tables for the picture.
        ASSERT_EQ(h.huffman_tables.size(), 4u);
        EXPECT_EQ(h.huffman_tables.at(0x00), dc_luminance);
        EXPECT_EQ(h.huffman_tables.at(0x01), dc_chrominance);
        EXPECT_EQ(h.huffman_tables.at(0x10), ac_luminance);
        EXPECT_EQ(h.huffman_tables.at(0x11), ac_chrominance);
    }
}

TEST(JpegOutput, KeepsFullColourResolution) {
    // One-pixel red/blue checks: chroma subsampling would average them to purple.
    const auto checks = [](std::uint32_t x, std::uint32_t y) {
        return (x + y) % 2 == 0 ? std::array<std::uint8_t, 4>{230, 20, 20, 255}
                                : std::array<std::uint8_t, 4>{20, 20, 230, 255};
    };
    for (PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgba8}) {
        SCOPED_TRACE(static_cast<int>(layout));
        // 24 x 17 leaves a single row in the last line of 8 x 8 blocks, so padding at the bottom
        // edge is exercised too.
        const DecodedImage image = pattern_picture(layout, 24, 17, checks);
        const auto decoded = decode_jpeg_rgb(write_and_read(image, OutputFormat::Jpg, 100));
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->width, 24u);
        ASSERT_EQ(decoded->height, 17u);
        // Chroma shared between neighbouring checks would put red and blue out by tens of steps,
        // far beyond 6.
        EXPECT_LE(max_difference(decoded->pixels, expected_pixels(image, OutputFormat::Jpg)), 6);
    }
}

TEST(JpegOutput, GrayComesOutAsEqualChannels) {
    auto image = make_image(40, 9, PixelLayout::Gray16);
    ASSERT_TRUE(image.has_value());
    // A 16-bit ramp whose largest sample is 39 * 1600 + 8 * 100 = 63200, so nothing wraps at
    // 65535.
    for (std::uint32_t y = 0; y < 9; ++y)
        for (std::uint32_t x = 0; x < 40; ++x)
            image->row<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(x * 1600 + y * 100);
    const auto decoded = decode_jpeg_rgb(write_and_read(*image, OutputFormat::Jpg, 100));
    ASSERT_TRUE(decoded.has_value());
    for (std::size_t i = 0; i < decoded->pixels.size(); i += 3) {
        ASSERT_EQ(decoded->pixels[i], decoded->pixels[i + 1]);
        ASSERT_EQ(decoded->pixels[i], decoded->pixels[i + 2]);
    }
    // A smooth grey ramp loses little in the transform and has no colour to round, hence a tighter
    // limit than for the coloured checks.
    EXPECT_LE(max_difference(decoded->pixels, expected_pixels(*image, OutputFormat::Jpg)), 2);
}

TEST(JpegOutput, TransparencyIsFlattenedOntoWhite) {
    // A dark square on a fully transparent (black) background.
    const auto square = [](std::uint32_t x, std::uint32_t y) {
        // The square covers pixels 8 to 23, so its edges fall on 8 x 8 block borders. Without
        // chroma subsampling each block is then one flat colour, and no ringing darkens the white
        // around it.
        const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
        return inside ? std::array<std::uint8_t, 4>{40, 60, 80, 255}
                      : std::array<std::uint8_t, 4>{0, 0, 0, 0};
    };
    const DecodedImage image = pattern_picture(PixelLayout::Rgba8, 32, 32, square);
    const auto decoded = decode_jpeg_rgb(write_and_read(image, OutputFormat::Jpg, 95));
    ASSERT_TRUE(decoded.has_value());
    // Red of the top left pixel. Dropping alpha without flattening would leave it near the stored
    // 0.
    EXPECT_GE(decoded->pixels[0], 250);
    // Byte 3071, the last of 32 * 32 * 3: blue of the bottom right pixel.
    EXPECT_GE(decoded->pixels[(31 * 32 + 31) * 3 + 2], 250);
    EXPECT_LE(max_difference(decoded->pixels, expected_pixels(image, OutputFormat::Jpg)), 40);
}

// ---- PNG -----------------------------------------------------------------------------------

std::optional<Decoded> decode_png_rgba(const Bytes& file) {
    // libpng's simplified API needs a zeroed struct with the version set before its first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return std::nullopt;
    // Replaces the file's own format, so libpng converts while reading. It must be set before
    // PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    Decoded out{image.width, image.height, Bytes(PNG_IMAGE_SIZE(image))};
    // A stride of 0 means tightly packed rows. libpng releases its read state here on success and
    // on failure, so no separate free is needed.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return std::nullopt;
    return out;
}

TEST(PngOutput, IsPlainEightBitRgbaWithoutAncillaryChunks) {
    for (PixelLayout layout : {PixelLayout::Gray8, PixelLayout::Rgb8, PixelLayout::Rgba16}) {
        const Bytes file = write_and_read(random_picture(layout, 21, 6, 2), OutputFormat::Png);
        // The signature takes 8 bytes and a whole IHDR chunk 25: length, type, 13 data bytes and
        // CRC. This keeps the header reads below inside the file.
        ASSERT_GT(file.size(), 8u + 25u);
        const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));

        std::vector<std::string> chunks;
        // Length, type and CRC add 12 bytes to each chunk's data. With i at the chunk start the
        // data begins at i + 8, so in IHDR the width is at 8, the height at 12 and the bit depth
        // at 16.
        for (std::size_t i = 8; i + 12 <= file.size();) {
            const std::uint32_t length = big_endian32(&file[i]);
            chunks.emplace_back(reinterpret_cast<const char*>(&file[i + 4]), 4);
            if (chunks.back() == "IHDR") {
                ASSERT_EQ(length, 13u);
                EXPECT_EQ(big_endian32(&file[i + 8]), 21u);
                EXPECT_EQ(big_endian32(&file[i + 12]), 6u);
                EXPECT_EQ(file[i + 16], 8) << "bit depth";
                EXPECT_EQ(file[i + 17], 6) << "colour type";
                EXPECT_EQ(file[i + 20], 0) << "interlace";
            }
            i += 12 + length;
        }
        // IHDR, at least one IDAT and IEND. Without this a file with no image data would pass the
        // loop below, which would have nothing to check.
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front(), "IHDR");
        EXPECT_EQ(chunks.back(), "IEND");
        for (std::size_t k = 1; k + 1 < chunks.size(); ++k)
            EXPECT_EQ(chunks[k], "IDAT");
    }
}

// ---- WebP ----------------------------------------------------------------------------------

TEST(WebpOutput, IsOneLosslessChunkWithTheAlphaFlagSet) {
    // Opaque pictures too: the encoder library would leave the flag clear for them.
    for (PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Gray16, PixelLayout::Rgba8}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const Bytes file = write_and_read(random_picture(layout, 300, 7, 4), OutputFormat::Webp);
        // 12 bytes of RIFF header, 8 of chunk header, the signature byte and the 4 header bytes
        // read below.
        ASSERT_GE(file.size(), 25u);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
        // The RIFF size leaves out the tag and the size field itself, 8 bytes in all.
        EXPECT_EQ(little_endian32(&file[4]), file.size() - 8);
        EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "WEBP");
        EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "VP8L");
        const std::uint32_t chunk = little_endian32(&file[16]);
        // Chunks are padded to an even length and the pad byte is not counted in the size: a
        // 101-byte chunk ends the file at 20 + 101 + 1 = 122.
        EXPECT_EQ(20 + chunk + (chunk & 1), file.size()) << "exactly one chunk";
        EXPECT_EQ(file[20], 0x2F);
        // Packed from the low bit up: 14 bits of width minus one, 14 of height minus one, the
        // alpha flag and 3 version bits. This picture stores 299 and 6; the width needs more than
        // 8 bits, so a cut-off field would be noticed.
        const std::uint32_t header = little_endian32(&file[21]);
        EXPECT_EQ((header & 0x3FFF) + 1, 300u);
        EXPECT_EQ(((header >> 14) & 0x3FFF) + 1, 7u);
        EXPECT_EQ((header >> 28) & 1, 1u) << "alpha is used";
        EXPECT_EQ(header >> 29, 0u) << "version";
    }
}

std::optional<Decoded> decode_webp_rgba(const Bytes& file) {
    int width = 0;
    int height = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(file.data(), file.size(), &width, &height);
    if (rgba == nullptr) return std::nullopt;
    Decoded out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                Bytes(rgba, rgba + std::size_t(width) * height * 4)};
    // The pixels belong to libwebp's allocator and have been copied into out by now, so they are
    // released with its own function.
    WebPFree(rgba);
    return out;
}

// ---- Every format ----------------------------------------------------------------------------

// Each format from every layout a decoder may hand over, decoded again by the format's own
// library in the layout its encoder takes: the pixels to_output_pixels prepared come back within
// the format's stated difference. The lossless formats give them back exactly, colour under
// fully transparent pixels included; JPEG at its highest quality, with full colour resolution,
// only rounds.
// Rows of mid grey that give out at `last`, as a picture found damaged halfway does.
class RowsThatGiveOut final : public RowSource {
  public:
    // row_bytes() can be called this early because it returns a constant and reads no member.
    explicit RowsThatGiveOut(std::uint32_t last) : last_(last), row_(row_bytes(), 128) {}
    std::uint32_t width() const override { return 40; }
    std::uint32_t height() const override { return 40; }
    std::size_t row_bytes() const override { return 40 * 4; }
    bool passthrough() const override { return true; }
    // The answer depends on y alone, with no position kept, so the same object can be read again
    // from row 0. Rows point into row_ and stay valid as long as the object; the scratch buffer
    // argument is not used.
    const std::uint8_t* next_row(std::uint32_t y, std::uint8_t*) override {
        return y < last_ ? row_.data() : nullptr;
    }

  private:
    std::uint32_t last_;
    std::vector<std::uint8_t> row_;
};

// A format whose encoder streams rows writes them as they come; the others' encoders gather the
// whole picture first, and the writer gives them whole pictures only. Either way rows that give
// out fail as such, and no file is left.
TEST(RowOutput, RowsThatGiveOutAreTheirOwnFailureAndLeaveNoFile) {
    const OutputFailure ran_out(OutputFailureKind::RowsRanOut, std::string(rows_ran_out));
    for (const OutputFormatRow& row : output_format_rows()) {
        SCOPED_TRACE(std::string(row.extension));
        test::TempDir dir;
        // Rows 0 to 19 arrive and row 20 does not, so a streaming encoder has already taken half
        // the picture when it fails.
        RowsThatGiveOut rows(20);
        const auto written = write_output(
            rows, OutputName{dir.path(), "out", std::string(row.extension), 1}, row.format, 90, {});
        ASSERT_FALSE(written.has_value());
        if (row.streams_rows) {
            EXPECT_EQ(written.error(), ran_out);
            EXPECT_TRUE(test::list_names(dir.path()).empty());
            continue;
        }
        // Given rows instead of a whole picture, the writer turns these formats down before the
        // rows' own failure can surface, hence the different kind.
        EXPECT_EQ(written.error().kind, OutputFailureKind::EncoderRefused);
        EXPECT_TRUE(test::list_names(dir.path()).empty());
        // Calls the encoder directly to get past that refusal. The file is created after the
        // empty-directory check above, which it would otherwise break.
        auto file = platform::OutputFile::create_new(dir / "direct");
        ASSERT_TRUE(file.has_value());
        BufferedWriter out(*file);
        // Reads the same source a second time, from the top, and expects the encoder to pass on
        // the rows' failure unchanged.
        EXPECT_EQ(row.encode(rows, 90, out), std::unexpected(ran_out));
    }
}

TEST(OutputRoundTrip, EveryFormatFromEveryLayoutWithinItsStatedDifference) {
    constexpr std::uint8_t quality = 100;
    struct RoundTrip {
        OutputFormat format;
        // Must return the same channel count as expected_pixels gives for the format, RGB for JPEG
        // and RGBA for the others, or the size check in max_difference fails.
        std::optional<Decoded> (*decode)(const Bytes& file);
        int max_difference;
    };
    const RoundTrip formats[] = {
        {OutputFormat::Jpg, decode_jpeg_rgb, 6},
        {OutputFormat::Png, decode_png_rgba, 0},
        {OutputFormat::Webp, decode_webp_rgba, 0},
    };
    // Driven by the library's own format table, so a format added there without a row in formats
    // fails the assertion below instead of going untested.
    for (const OutputFormatRow& row : output_format_rows()) {
        SCOPED_TRACE(row.label);
        const auto found = std::ranges::find(formats, row.format, &RoundTrip::format);
        ASSERT_NE(found, std::ranges::end(formats)) << "every output format has its row here";
        for (PixelLayout layout : all_layouts) {
            SCOPED_TRACE(static_cast<int>(layout));
            // 67 and 13 are not multiples of 8, so JPEG's partly filled edge blocks are covered
            // for every layout.
            const DecodedImage image = random_picture(layout, 67, 13, 3);
            const auto decoded = found->decode(write_and_read(image, row.format, quality));
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->width, 67u);
            EXPECT_EQ(decoded->height, 13u);
            const int difference =
                max_difference(decoded->pixels, expected_pixels(image, row.format));
            EXPECT_LE(difference, found->max_difference);
        }
    }
}

}  // namespace
}  // namespace vantrell
