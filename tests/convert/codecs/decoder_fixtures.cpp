/*
 * Builds small encoded pictures for decoder tests and checks what the decoders give back. Pixels
 * start as a computed DecodedImage, pass through an encoder for PNG, JPEG, TIFF, WebP, GIF or BMP,
 * and come out as a byte vector, except for TIFF, which goes to a path on disk. Some helpers then
 * rework finished files byte by byte, repeating a scan, changing a header or cutting the end off.
 * Decoded results are compared exactly or by their largest sample difference, while broken files
 * are checked for the kind of error they produce. The functions share no mutable state, so each
 * call stands alone.
 */
#include "decoder_fixtures.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

namespace vantrell::decoder_fixtures {

namespace {

// Writes the low byte first, so 54 in four bytes becomes 36 00 00 00 in hex. Bits above the
// requested width are dropped: a three-byte field keeps the low 24 bits.
void put_le(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::byte>(value >> (8 * i)));
}

void append(Bytes& out, std::string_view text) {
    for (char c : text)
        out.push_back(static_cast<std::byte>(c));
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Starts from the highest byte, at + 3, and shifts down to the lowest, so the bytes 0A 01 00 00
// give 266. The caller must make sure that four bytes exist from at onwards.
std::uint32_t get_le32(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | std::to_integer<std::uint32_t>(bytes[at + i]);
    return value;
}

// RIFF chunks start at even offsets, so an odd payload gets a zero byte after it. The size field
// still holds the unpadded length: a 5-byte payload takes 14 bytes in the file and declares 5.
void put_chunk(Bytes& out, std::string_view fourcc, const Bytes& payload) {
    append(out, fourcc);
    put_le(out, payload.size(), 4);
    append(out, payload);
    if (payload.size() % 2 != 0) out.push_back(std::byte{0});
}

}  // namespace

// Each sample is a fixed function of column, row and channel, so a test can rebuild the same
// picture as its expectation, and swapped rows, columns or channels show up as differences.
DecodedImage pattern_image(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
    auto image = make_image(width, height, layout);
    if (!image) throw std::runtime_error("no memory for a fixture");
    const unsigned channels = channel_count(layout);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (unsigned c = 0; c < channels; ++c) {
                const std::size_t i = std::size_t{x} * channels + c;
                switch (sample_type(layout)) {
                    // The sum wraps modulo 256: x = 3, y = 2, c = 1 gives 353, stored as 97.
                    case SampleType::U8:
                        image->row<std::uint8_t>(y)[i] =
                            static_cast<std::uint8_t>(x * 37 + y * 91 + c * 53 + 7);
                        break;
                    // The steps change both the high and the low byte, so samples read in the
                    // wrong byte order don't match. For x = 1, y = 0, c = 0 the value is 4102, or
                    // 0x1006.
                    case SampleType::U16:
                        image->row<std::uint16_t>(y)[i] =
                            static_cast<std::uint16_t>(x * 4099 + y * 12289 + c * 771 + 3);
                        break;
                    // The steps are powers of two, so small pictures hold exact floats and can be
                    // compared bit for bit. The first sample is -0.25, and larger coordinates go
                    // above 1, which covers values outside the 0 to 1 range.
                    case SampleType::F32:
                        image->row<float>(y)[i] = static_cast<float>(x) * 0.125f +
                                                  static_cast<float>(y) * 0.5f +
                                                  static_cast<float>(c) * 0.03125f - 0.25f;
                        break;
                }
            }
    // Dereferencing gives an lvalue, so the move is what lets the pixel buffer leave without a
    // copy.
    return std::move(*image);
}

// The index wraps after eight colours, so k = 10 gives the same colour as k = 2. Neighbouring
// indices always differ.
std::array<std::uint8_t, 3> block_colour(std::size_t k) {
    static constexpr std::array<std::array<std::uint8_t, 3>, 8> colours = {{
        {220, 40, 40},
        {40, 200, 60},
        {50, 60, 210},
        {230, 220, 50},
        {200, 60, 200},
        {60, 210, 210},
        {30, 30, 30},
        {240, 240, 240},
    }};
    return colours[k % colours.size()];
}

// Fills each 8 by 8 square with one colour. JPEG transforms blocks of that size, so without chroma
// subsampling a block has no detail to lose beyond rounding. Samples are written as bytes, so the
// layout must be an 8-bit one.
DecodedImage blocks_picture(std::uint32_t columns, std::uint32_t rows, PixelLayout layout) {
    auto image = make_image(columns * 8, rows * 8, layout);
    if (!image) throw std::runtime_error("no memory for a fixture");
    const unsigned channels = channel_count(layout);
    for (std::uint32_t y = 0; y < image->height; ++y)
        for (std::uint32_t x = 0; x < image->width; ++x) {
            // Blocks are numbered row by row: with three columns, the pixel at x = 17, y = 9 is in
            // block 1 * 3 + 2 = 5.
            const std::size_t k = std::size_t{y / 8} * columns + x / 8;
            const auto colour = block_colour(k);
            auto* pixel = image->row<std::uint8_t>(y) + std::size_t{x} * channels;
            // Grey levels run from 20 to 230 in steps of 30, which fits a byte. With four channels
            // the last one is set to 255, since block_colour supplies just three values.
            if (channels == 1)
                pixel[0] = static_cast<std::uint8_t>(20 + 30 * (k % 8));
            else
                for (unsigned c = 0; c < channels; ++c)
                    pixel[c] = c < 3 ? colour[c] : 255;
        }
    return std::move(*image);
}

::testing::AssertionResult same_pixels(const DecodedImage& actual, const DecodedImage& expected) {
    // Shape is checked first because the byte loop indexes both buffers with the same position,
    // and because a wrong size explains a failure better than the first differing byte.
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.layout != expected.layout)
        return ::testing::AssertionFailure()
               << "shape " << actual.width << "x" << actual.height << " layout "
               << static_cast<int>(actual.layout) << ", expected " << expected.width << "x"
               << expected.height << " layout " << static_cast<int>(expected.layout);
    // Bytes are compared, not sample values, so floats must match in their exact bits: 0.0 and
    // -0.0 count as different. The message names the first mismatch and derives its row from the
    // row size.
    const std::size_t bytes = expected.pixels.size();
    for (std::size_t i = 0; i < bytes; ++i)
        if (actual.pixels.data()[i] != expected.pixels.data()[i])
            return ::testing::AssertionFailure()
                   << "byte " << i << " (row " << i / expected.row_bytes() << ") is "
                   << std::to_integer<int>(actual.pixels.data()[i]) << ", expected "
                   << std::to_integer<int>(expected.pixels.data()[i]);
    return ::testing::AssertionSuccess();
}

// For lossy formats, where same_pixels would be too strict. The sample type comes from b and the
// loop stops at the shorter buffer, so a difference in shape isn't reported and has to be checked
// separately. Empty pictures give 0.
int max_difference(const DecodedImage& a, const DecodedImage& b) {
    int worst = 0;
    const bool wide = sample_type(b.layout) == SampleType::U16;
    const std::size_t size = std::min(a.pixels.size(), b.pixels.size());
    // Wide samples advance two bytes at a time, and the extra 1 in the condition keeps the second
    // byte inside both buffers.
    for (std::size_t i = 0; i + (wide ? 1 : 0) < size; i += wide ? 2 : 1) {
        std::uint16_t x = std::to_integer<std::uint8_t>(a.pixels.data()[i]);
        std::uint16_t y = std::to_integer<std::uint8_t>(b.pixels.data()[i]);
        // Copying the two bytes reads the sample in host order without needing an aligned pointer.
        if (wide) {
            std::memcpy(&x, a.pixels.data() + i, sizeof x);
            std::memcpy(&y, b.pixels.data() + i, sizeof y);
        }
        worst = std::max(worst, std::abs(int{x} - int{y}));
    }
    return worst;
}

// Builds a minimal TIFF-structured block: an 8-byte header, a 2-byte entry count, two 12-byte
// entries and a 4-byte link, 38 bytes in all, or 44 with the lead that JPEG puts in front. The
// orientation isn't range-checked, so a test can store invalid values too.
Bytes exif_with_orientation(std::uint16_t orientation, bool big_endian, bool with_exif_lead) {
    Bytes out;
    // The length is given explicitly because a string_view made from the bare literal would end at
    // the first zero byte. The same holds for the header and the camera name below.
    if (with_exif_lead) append(out, std::string_view("Exif\0\0", 6));
    // Writes a number in the chosen byte order: 0x0112 in two bytes is 01 12 when big-endian and
    // 12 01 when little-endian.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
            out.push_back(static_cast<std::byte>(value >> shift));
        }
    };
    append(out, big_endian ? std::string_view("MM\0\x2A", 4) : std::string_view("II\x2A\0", 4));
    put(8, 4);       // IFD0 right after the header
    put(2, 2);       // two entries: one before the orientation, to make the reader look
    put(0x010F, 2);  // Make, ASCII, 4 bytes inline
    put(2, 2);
    put(4, 4);
    append(out, std::string_view("Cam\0", 4));
    put(0x0112, 2);  // Orientation, SHORT, one value
    put(3, 2);
    put(1, 4);
    // A SHORT sits at the start of the four-byte value field in both byte orders, with padding
    // after it. Writing it as one four-byte number would put it in the wrong half when big-endian.
    put(orientation, 2);
    put(0, 2);
    put(0, 4);  // no next IFD
    return out;
}

// --- PNG ---------------------------------------------------------------------------------

namespace {
// The I/O pointer is the output vector that encode_png registers, so each piece libpng produces is
// appended in order.
void png_write_bytes(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    out->insert(out->end(), bytes, bytes + length);
}
// Memory has nothing to flush, but the callback is still needed: given null, libpng falls back to
// a default that treats the I/O pointer as a FILE.
void png_flush_nothing(png_structp) {}
}  // namespace

Bytes encode_png(const PngFixture& f) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, png_write_bytes, png_flush_nothing);
    png_set_IHDR(png, info, f.width, f.height, f.bit_depth, f.color_type,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& c : f.palette)
        palette.push_back({c[0], c[1], c[2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // The first element serves as both grey and red, because libpng reads the grey field for grey
    // pictures and the three colour fields for RGB ones. Palette pictures use the alpha table
    // instead, passed in the same call.
    png_color_16 colour{};
    if (f.transparent) {
        colour.gray = (*f.transparent)[0];
        colour.red = (*f.transparent)[0];
        colour.green = (*f.transparent)[1];
        colour.blue = (*f.transparent)[2];
    }
    if (!f.palette_alpha.empty() || f.transparent)
        png_set_tRNS(png, info, f.palette_alpha.empty() ? nullptr : f.palette_alpha.data(),
                     static_cast<int>(f.palette_alpha.size()), f.transparent ? &colour : nullptr);
    std::vector<png_byte> exif(reinterpret_cast<const png_byte*>(f.exif.data()),
                               reinterpret_cast<const png_byte*>(f.exif.data()) + f.exif.size());
    // Metadata set before png_write_info goes ahead of the image data. When exif_after_image is
    // set, the same chunk is attached after the rows instead, and png_write_end writes it behind
    // them.
    if (!exif.empty() && !f.exif_after_image)
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    if (!f.icc.empty())
        png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(f.icc.data()),
                     static_cast<png_uint_32>(f.icc.size()));
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first, while the fixture rows hold them in little-endian
    // host order. The swap has to be requested after the header is written and before the first
    // row.
    if (f.bit_depth == 16) png_set_swap(png);
    // The row length is derived, not passed, so it also works for depths below 8 bits: 8 bytes
    // over 4 rows means 2 bytes per row. The rows must be equally long, without gaps, and the
    // height must not be zero.
    const std::size_t row_bytes = f.rows.size() / f.height;
    std::vector<png_bytep> rows(f.height);
    // libpng takes pointers to mutable rows, so it gets a copy and the fixture stays const.
    std::vector<std::uint8_t> data = f.rows;
    for (std::uint32_t y = 0; y < f.height; ++y)
        rows[y] = data.data() + y * row_bytes;
    png_write_image(png, rows.data());
    if (!exif.empty() && f.exif_after_image)
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Wraps a decoded picture so that a test can adjust single fields before encoding. It handles
// 8-bit and 16-bit samples.
PngFixture png_fixture(const DecodedImage& image) {
    static constexpr int colour_types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                           PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    PngFixture f;
    f.width = image.width;
    f.height = image.height;
    // The table is indexed by channel count minus one, so three channels select entry 2, RGB.
    // Counts outside 1 to 4 would read past it.
    f.color_type = colour_types[channel_count(image.layout) - 1];
    f.bit_depth = sample_type(image.layout) == SampleType::U16 ? 16 : 8;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
    f.rows.assign(bytes, bytes + image.pixels.size());
    return f;
}

Bytes encode_png(const DecodedImage& image, bool interlaced, const Bytes& exif) {
    PngFixture f = png_fixture(image);
    f.interlaced = interlaced;
    f.exif = exif;
    return encode_png(f);
}

// --- JPEG --------------------------------------------------------------------------------

Bytes encode_jpeg(const DecodedImage& image, const JpegFixture& f) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size zero, libjpeg allocates and grows the output itself with malloc,
    // which is why it's released with free. The pointer and size are final once
    // jpeg_finish_compress has run.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    const unsigned channels = channel_count(image.layout);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = static_cast<int>(channels);
    // The input colour space must be set before jpeg_set_defaults, which derives the component
    // layout from it. The later settings must follow that call, or the defaults would overwrite
    // them.
    cinfo.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // Keeps four-channel samples as CMYK in the file, with no conversion to YCCK.
    if (channels == 4) jpeg_set_colorspace(&cinfo, JCS_CMYK);
    jpeg_set_quality(&cinfo, f.quality, TRUE);
    // The default for colour halves the chroma resolution. Factors of 1 keep the components at
    // full size, so one 8 by 8 block of the picture maps to one block in each component.
    for (int i = 0; i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    if (f.progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = f.arithmetic ? TRUE : FALSE;
    cinfo.restart_interval = f.restart_interval;
    // The vector lives outside the condition because the compressor keeps a pointer to its
    // contents until it finishes.
    std::vector<jpeg_scan_info> scans;
    // One scan carries the DC coefficients of all components, then each AC coefficient of each
    // component gets its own scan, since progressive JPEG allows just one component in an AC scan.
    // Three components make 1 + 3 * 63 = 190 scans, one component makes 64. This script replaces
    // the one set by jpeg_simple_progression.
    if (f.scan_per_coefficient) {
        scans.push_back({cinfo.num_components, {0, 1, 2, 3}, 0, 0, 0, 0});
        for (int c = 0; c < cinfo.num_components; ++c)
            for (int k = 1; k < DCTSIZE2; ++k)
                scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 0});
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Markers may be written only between jpeg_start_compress and the first scanline. Exif goes
    // into APP1. The ICC helper splits a profile over as many APP2 segments as it needs, and the
    // raw app2 segments follow as given, so a test can shape them freely.
    if (!f.exif.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(f.exif.data()),
                          static_cast<unsigned>(f.exif.size()));
    if (!f.icc.empty())
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(f.icc.data()),
                               static_cast<unsigned>(f.icc.size()));
    for (const Bytes& segment : f.app2)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(segment.data()),
                          static_cast<unsigned>(segment.size()));
    // libjpeg advances next_scanline itself, so it serves as the row index. The cast is there
    // because the row type isn't const, though the compressor only reads from it.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.row<JSAMPLE>(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(reinterpret_cast<std::byte*>(buffer), reinterpret_cast<std::byte*>(buffer) + size);
    std::free(buffer);
    return out;
}

std::vector<std::size_t> jpeg_scan_starts(const Bytes& jpeg) {
    // The encoder stuffs every FF in the data with a zero, so FF DA is a marker wherever it is.
    std::vector<std::size_t> starts;
    // Comparing i + 1 with the size keeps the two-byte look inside the data, and an empty vector
    // gives no offsets.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == std::byte{0xFF} && jpeg[i + 1] == std::byte{0xDA}) starts.push_back(i);
    return starts;
}

// The second argument is the total wanted, not the number to add: a file with 10 scans and a
// target of 12 gets its last scan twice more. A file that already has enough comes back unchanged.
// The input needs at least one scan and must end in the two-byte end marker.
Bytes with_last_scan_repeated(const Bytes& jpeg, std::size_t scans) {
    const auto starts = jpeg_scan_starts(jpeg);
    // The last scan runs up to the end-of-image marker.
    const auto last = jpeg.begin() + static_cast<std::ptrdiff_t>(starts.back());
    const auto end = jpeg.end() - 2;
    Bytes out(jpeg.begin(), end);
    // The copied range belongs to jpeg, not to out, so growing out doesn't invalidate the
    // iterators.
    for (std::size_t n = starts.size(); n < scans; ++n)
        out.insert(out.end(), last, end);
    out.insert(out.end(), end, jpeg.end());
    return out;
}

// --- TIFF --------------------------------------------------------------------------------

namespace {
// One row of one plane (or all samples) as the file stores it.
std::vector<std::uint8_t> tiff_row(const TiffSamples& in, std::uint32_t y, std::uint32_t x0,
                                   std::uint32_t count, int plane, unsigned bits) {
    // A negative plane means that all samples of a pixel stay together, while 0 or more picks out
    // that one channel. Input rows lie directly behind each other, so the row offset is simply y
    // times width times pixel size.
    const std::size_t pixel = std::size_t{in.samples} * in.bytes_per_sample;
    const auto* row =
        reinterpret_cast<const std::uint8_t*>(in.data) + std::size_t{y} * in.width * pixel;
    // A stored depth that differs from the input sample size means the samples have to be packed
    // bit by bit.
    const bool packed = bits != in.bytes_per_sample * 8;
    std::vector<std::uint8_t> out;
    std::size_t bit = 0;
    for (std::uint32_t x = x0; x < x0 + count; ++x)
        for (unsigned c = 0; c < in.samples; ++c) {
            if (plane >= 0 && static_cast<unsigned>(plane) != c) continue;
            const std::uint8_t* s = row + x * pixel + c * in.bytes_per_sample;
            if (!packed) {
                out.insert(out.end(), s, s + in.bytes_per_sample);
                continue;
            }
            std::uint16_t value = s[0];
            if (in.bytes_per_sample == 2) std::memcpy(&value, s, sizeof value);
            // Bits go out highest first, with no gaps between samples: the 12-bit values 0xABC and
            // 0x123 become AB C1 23. Only the low bits of each value are used. A new zero byte
            // starts when the position crosses a boundary, so the unused tail of the last byte
            // stays zero.
            for (unsigned k = bits; k-- > 0; ++bit) {
                if (bit / 8 == out.size()) out.push_back(0);
                if ((value >> k & 1) != 0)
                    out[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            }
        }
    return out;
}

// A rectangle of subsampled YCbCr as TIFF stores it; blocks past the picture's edge repeat its
// last row and column.
std::vector<std::uint8_t> ycbcr_blocks(const TiffSamples& in, std::uint32_t x0, std::uint32_t y0,
                                       std::uint32_t columns, std::uint32_t rows,
                                       std::array<std::uint16_t, 2> block) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(in.data);
    const auto sample = [&](std::uint32_t x, std::uint32_t y, unsigned c) {
        x = std::min(x, in.width - 1);
        y = std::min(y, in.height - 1);
        return data[(std::size_t{y} * in.width + x) * 3 + c];
    };
    std::vector<std::uint8_t> out;
    // A block holds its luma samples first, then one Cb and one Cr taken from its top-left pixel,
    // not averaged. With 2 by 2 blocks, four pixels take 6 bytes, so a 5 by 4 picture has 3 by 2
    // blocks and takes 36 bytes.
    for (std::uint32_t by = y0; by < y0 + rows; by += block[1])
        for (std::uint32_t bx = x0; bx < x0 + columns; bx += block[0]) {
            for (std::uint32_t j = 0; j < block[1]; ++j)
                for (std::uint32_t i = 0; i < block[0]; ++i)
                    out.push_back(sample(bx + i, by + j, 0));
            out.push_back(sample(bx, by, 1));
            out.push_back(sample(bx, by, 2));
        }
    return out;
}
}  // namespace

// Sets the tags first and writes the pixels last, because libtiff fixes the layout and prepares
// the codec at the first write. The rest splits by storage, strips or tiles, and by whether the
// chroma is subsampled.
void write_tiff(const std::filesystem::path& path, const TiffSamples& in, const TiffFixture& f) {
    TIFF* tiff = TIFFOpen(path.string().c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("libtiff could not create the fixture");
    // Zero means the full width of the input samples: two bytes give 16 bits. A smaller value such
    // as 12 makes tiff_row pack them.
    const unsigned bits = f.bits != 0 ? f.bits : in.bytes_per_sample * 8;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, in.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, in.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, in.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    // An explicit format wins. Otherwise four-byte samples count as floats and all others as
    // unsigned integers.
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT,
                 f.sample_format != 0       ? f.sample_format
                 : in.bytes_per_sample == 4 ? SAMPLEFORMAT_IEEEFP
                                            : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, f.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, f.compression);
    // The quality and colour-mode settings belong to the JPEG codec and exist only once that
    // compression has been chosen. In RGB mode libtiff converts the colours itself, so the rows
    // passed in are RGB although the file stores YCbCr.
    if (f.compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 100);
        if (f.photometric == PHOTOMETRIC_YCBCR) {
            TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
    } else if (f.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, f.subsampling[0], f.subsampling[1]);
    }
    // Lets the caller hand over plain floats, which the codec turns into its logarithmic form.
    // Like the JPEG settings, this one depends on the compression tag being set already.
    if (f.compression == COMPRESSION_SGILOG || f.compression == COMPRESSION_SGILOG24)
        TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 f.separate_planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, f.orientation);
    // The tag takes a count and an array, so the single value is wrapped in one. The channel is
    // already included in the samples per pixel.
    if (f.alpha) {
        const std::uint16_t extra[] = {*f.alpha};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (f.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (!f.icc.empty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(f.icc.size()),
                     f.icc.data());
    // The map holds all reds, then all greens, then all blues: 48 entries for a 4-bit picture mean
    // runs of 16. libtiff takes the run length from the bits per sample, so that tag has to come
    // earlier.
    if (!f.colormap.empty()) {
        const std::size_t n = f.colormap.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, f.colormap.data(), f.colormap.data() + n,
                     f.colormap.data() + 2 * n);
    }
    // With 1 by 1 subsampling a block is just Y, Cb, Cr, the same as an ordinary interleaved row,
    // so the normal path covers it. JPEG does its own block layout.
    const bool blocks = f.photometric == PHOTOMETRIC_YCBCR && f.compression != COMPRESSION_JPEG &&
                        f.subsampling != std::array<std::uint16_t, 2>{1, 1};
    const int planes = f.separate_planes ? static_cast<int>(in.samples) : 1;
    if (f.tile == 0) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, f.rows_per_strip);
        if (blocks) {
            // The last strip may be shorter: 10 rows in strips of 4 give strips of 4, 4 and 2
            // rows. A strip height of zero would never advance the loop.
            for (std::uint32_t y = 0, strip = 0; y < in.height; y += f.rows_per_strip, ++strip) {
                auto data = ycbcr_blocks(in, 0, y, in.width,
                                         std::min(f.rows_per_strip, in.height - y), f.subsampling);
                if (TIFFWriteEncodedStrip(tiff, strip, data.data(),
                                          static_cast<tmsize_t>(data.size())) < 0)
                    throw std::runtime_error("libtiff could not write a fixture strip");
            }
        }
        // The plane loop is outside, so one plane is written completely, rows in order, before the
        // next starts. It's skipped when the blocks were written above.
        for (int plane = 0; plane < planes && !blocks; ++plane)
            for (std::uint32_t y = 0; y < in.height; ++y) {
                auto row = tiff_row(in, y, 0, in.width, f.separate_planes ? plane : -1, bits);
                if (TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(plane)) < 0)
                    throw std::runtime_error("libtiff could not write a fixture row");
            }
    } else {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, f.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, f.tile);
        // Both sizes depend on the tile dimensions, depth and planar layout, so they're asked for
        // after those tags are set. With separate planes they cover one sample per pixel.
        const auto tile_bytes = static_cast<std::size_t>(TIFFTileSize(tiff));
        const auto row_bytes = static_cast<std::size_t>(TIFFTileRowSize(tiff));
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y0 = 0; y0 < in.height; y0 += f.tile)
                for (std::uint32_t x0 = 0; x0 < in.width; x0 += f.tile) {
                    // Tiles on the right and bottom edges are still written at full size, with
                    // zeros beyond the picture. With width 20 and tiles of 16, the second tile has
                    // 4 real columns.
                    std::vector<std::uint8_t> tile(tile_bytes, 0);
                    const std::uint32_t columns = std::min(f.tile, in.width - x0);
                    // Subsampled tiles replace the zeroed buffer and cover the full square,
                    // repeating edge pixels instead of leaving zeros.
                    if (blocks) tile = ycbcr_blocks(in, x0, y0, f.tile, f.tile, f.subsampling);
                    for (std::uint32_t r = 0; r < f.tile && y0 + r < in.height && !blocks; ++r) {
                        auto row =
                            tiff_row(in, y0 + r, x0, columns, f.separate_planes ? plane : -1, bits);
                        // Rows are placed at the full tile stride, although an edge row may be
                        // shorter than that.
                        std::memcpy(tile.data() + r * row_bytes, row.data(), row.size());
                    }
                    if (TIFFWriteEncodedTile(
                            tiff,
                            TIFFComputeTile(tiff, x0, y0, 0, static_cast<std::uint16_t>(plane)),
                            tile.data(), static_cast<tmsize_t>(tile.size())) < 0)
                        throw std::runtime_error("libtiff could not write a fixture tile");
                }
    }
    // Closing writes the directory, so the file can't be read before this point.
    TIFFClose(tiff);
}

void write_tiff(const std::filesystem::path& path, const DecodedImage& image,
                const TiffFixture& fixture) {
    // Passes a view of the picture's own buffer, with no copy, and takes the sample count and size
    // from its layout.
    write_tiff(path,
               TiffSamples{image.width, image.height, channel_count(image.layout),
                           bytes_per_sample(image.layout), image.pixels.data()},
               fixture);
}

// --- WebP --------------------------------------------------------------------------------

namespace {
// Takes over the buffer that libwebp allocated, copies it and releases it with the library's own
// function. The encoders return size 0 on failure.
Bytes take_webp(std::uint8_t* data, std::size_t size) {
    if (size == 0) throw std::runtime_error("libwebp could not write the fixture");
    Bytes out(reinterpret_cast<std::byte*>(data), reinterpret_cast<std::byte*>(data) + size);
    WebPFree(data);
    return out;
}
}  // namespace

Bytes encode_webp_lossless(const DecodedImage& image) {
    std::uint8_t* data = nullptr;
    const auto* pixels = image.row<std::uint8_t>(0);
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    const int stride = static_cast<int>(image.row_bytes());
    // Layouts other than Rgba8 are read as three bytes per pixel. With the library's default
    // settings, colours under fully transparent pixels may change even in lossless mode, so an
    // exact comparison needs pixels with some opacity.
    const std::size_t size = image.layout == PixelLayout::Rgba8
                                 ? WebPEncodeLosslessRGBA(pixels, w, h, stride, &data)
                                 : WebPEncodeLosslessRGB(pixels, w, h, stride, &data);
    return take_webp(data, size);
}

Bytes encode_webp_lossy(const DecodedImage& image, float quality) {
    std::uint8_t* data = nullptr;
    const auto* pixels = image.row<std::uint8_t>(0);
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    const int stride = static_cast<int>(image.row_bytes());
    // Lossy WebP stores chroma at half resolution, so even quality 100 doesn't return the exact
    // pixels. Results need a tolerance, as max_difference allows.
    const std::size_t size = image.layout == PixelLayout::Rgba8
                                 ? WebPEncodeRGBA(pixels, w, h, stride, quality, &data)
                                 : WebPEncodeRGB(pixels, w, h, stride, quality, &data);
    return take_webp(data, size);
}

Bytes webp_container(std::uint32_t canvas_width, std::uint32_t canvas_height,
                     const std::vector<WebpFrame>& frames, const Bytes& exif, bool alpha,
                     const Bytes& icc) {
    // More than one frame makes an animation. A single frame is stored as a plain image chunk, and
    // its offset is ignored.
    const bool animated = frames.size() > 1;
    Bytes body;
    append(body, "WEBP");
    Bytes vp8x;
    // The bits announce a profile, alpha, Exif and animation: alpha with Exif gives 0x18. Writing
    // four bytes also fills the three reserved bytes with zeros. The alpha flag comes from the
    // caller, not from the frames.
    const unsigned flags = (icc.empty() ? 0 : 0x20) | (alpha ? 0x10 : 0) |
                           (exif.empty() ? 0 : 0x08) | (animated ? 0x02 : 0);
    put_le(vp8x, flags, 4);
    // Dimensions are stored minus one in three bytes, so 100 becomes 63 00 00 in hex. The canvas
    // must be at least 1 by 1.
    put_le(vp8x, canvas_width - 1, 3);
    put_le(vp8x, canvas_height - 1, 3);
    put_chunk(body, "VP8X", vp8x);
    if (!icc.empty()) put_chunk(body, "ICCP", icc);
    if (animated) {
        Bytes anim;
        put_le(anim, 0, 4);  // background colour
        put_le(anim, 0, 2);  // loop forever
        put_chunk(body, "ANIM", anim);
    }
    for (const WebpFrame& frame : frames) {
        // The simple file's single image chunk, header included.
        const Bytes& file = frame.simple_file;
        // Offset 12 is where the first chunk starts, after the RIFF header, and its size is at 16.
        // For a size of 101 the copy covers bytes 12 to 121: 8 of header, 101 of data and 1 of
        // padding. The frame's image data must therefore be the first chunk in its file.
        const std::uint32_t chunk_size = get_le32(file, 16);
        Bytes chunk(file.begin() + 12, file.begin() + 20 + chunk_size + (chunk_size % 2));
        if (!animated) {
            append(body, chunk);
            continue;
        }
        int width = 0, height = 0;
        WebPGetInfo(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), &width,
                    &height);
        Bytes anmf;
        // Offsets are stored in units of two pixels, so they should be even: 10 becomes 5, while 7
        // becomes 3 and would place the frame at 6.
        put_le(anmf, frame.x / 2, 3);
        put_le(anmf, frame.y / 2, 3);
        put_le(anmf, static_cast<std::uint32_t>(width - 1), 3);
        put_le(anmf, static_cast<std::uint32_t>(height - 1), 3);
        put_le(anmf, 100, 3);  // duration
        put_le(anmf, 0, 1);    // alpha-blend, no disposal
        append(anmf, chunk);
        put_chunk(body, "ANMF", anmf);
    }
    if (!exif.empty()) put_chunk(body, "EXIF", exif);
    Bytes out;
    append(out, "RIFF");
    // The RIFF size counts everything after the size field itself, including the WEBP tag. That's
    // why the body starts with the tag and is built before this header.
    put_le(out, body.size(), 4);
    append(out, body);
    return out;
}

// --- GIF ---------------------------------------------------------------------------------

namespace {
// The return value must equal the requested length, as giflib takes any other count for a write
// failure.
int gif_write_bytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}
}  // namespace

Bytes encode_gif(std::uint32_t screen_width, std::uint32_t screen_height,
                 const std::vector<std::array<std::uint8_t, 3>>& palette,
                 const std::vector<GifFrame>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gif_write_bytes, &error);
    // A GIF colour table must have a power of two as its size, so five colours are stored as
    // eight. The added entries stay black.
    int size = 2;
    while (size < static_cast<int>(palette.size()))
        size *= 2;
    std::vector<GifColorType> colours(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    // Graphic control extensions belong to GIF89a. The version has to be chosen before the screen
    // descriptor, which writes the header.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, static_cast<int>(screen_width), static_cast<int>(screen_height), 8, 0,
                      map);
    for (const GifFrame& frame : frames) {
        // The four bytes are the flags, a delay of 10 hundredths of a second, low byte first, and
        // the transparent index. A negative index in the frame means no transparency, and then the
        // flag bit stays clear.
        const GifByteType control[4] = {
            static_cast<GifByteType>(frame.transparent >= 0 ? 1 : 0), 10, 0,
            static_cast<GifByteType>(frame.transparent >= 0 ? frame.transparent : 0)};
        // The extension applies to the image that follows it, so it must come before that image's
        // descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        EGifPutImageDesc(gif, static_cast<int>(frame.left), static_cast<int>(frame.top),
                         static_cast<int>(frame.width), static_cast<int>(frame.height),
                         frame.interlaced, nullptr);
        // giflib records the interlace flag but writes lines in the order they arrive, so the four
        // passes are laid out here. For height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        std::vector<int> order;
        if (frame.interlaced) {
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < static_cast<int>(frame.height); y += step)
                    order.push_back(y);
        } else {
            for (int y = 0; y < static_cast<int>(frame.height); ++y)
                order.push_back(y);
        }
        for (int y : order) {
            // EGifPutLine takes a mutable pointer, so each row is copied out of the const frame.
            // The indices must hold width times height entries.
            std::vector<GifPixelType> line(frame.indices.begin() + y * frame.width,
                                           frame.indices.begin() + (y + 1) * frame.width);
            EGifPutLine(gif, line.data(), static_cast<int>(frame.width));
        }
    }
    // Closing writes the trailer. The screen descriptor made its own copy of the colour map, so
    // this one is still ours to free.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// --- PNG header ----------------------------------------------------------------------

namespace {
// The checksum that PNG chunks carry, computed bit by bit. Subtracting the lowest bit from zero
// gives a mask of all ones or all zeros, so the polynomial is applied only when a 1 is shifted
// out. Empty input gives 0.
std::uint32_t crc32(const std::byte* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::to_integer<std::uint32_t>(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
// Overwrites four existing bytes, highest first, and never grows the vector.
void put_be32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::byte>(value >> (24 - 8 * i));
}
}  // namespace

// Makes the header claim another size while the compressed pixels stay as they were. The file is
// taken by value, so the caller's copy is untouched.
Bytes with_png_size(Bytes png, std::uint32_t width, std::uint32_t height) {
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height; CRC after 13 bytes.
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
    // stored right behind them at 29. Left stale, it would make the file fail on the checksum
    // before its size mattered.
    put_be32(png, 29, crc32(png.data() + 12, 17));
    return png;
}

// --- BMP ---------------------------------------------------------------------------------

Bytes encode_bmp(const DecodedImage& image, bool top_down) {
    const unsigned channels = channel_count(image.layout);
    // BMP rows are padded to a multiple of four bytes: five pixels of three channels take 15 bytes
    // and are stored in 16.
    const std::size_t row = (std::size_t{image.width} * channels + 3) / 4 * 4;
    const std::size_t data = row * image.height;
    Bytes out;
    append(out, "BM");
    // The two headers take 14 + 40 = 54 bytes, which is also the offset of the pixel data.
    put_le(out, 54 + data, 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4);
    put_le(out, 40, 4);
    put_le(out, image.width, 4);
    // Top-down pictures store their height negative.
    put_le(out, top_down ? std::uint32_t{0} - image.height : image.height, 4);
    put_le(out, 1, 2);
    put_le(out, channels * 8, 2);
    put_le(out, 0, 4);  // BI_RGB
    put_le(out, data, 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    for (std::uint32_t i = 0; i < image.height; ++i) {
        // Without top_down the last picture row is stored first: for height 3 the order is 2, 1,
        // 0.
        const auto* pixels = image.row<std::uint8_t>(top_down ? i : image.height - 1 - i);
        std::size_t written = 0;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = pixels + std::size_t{x} * channels;
            // BMP stores blue first, so red and blue trade places. Three values are read from each
            // pixel, so the picture needs three or four 8-bit channels.
            const std::uint8_t bgra[] = {p[2], p[1], p[0], channels == 4 ? p[3] : std::uint8_t{0}};
            for (unsigned c = 0; c < channels; ++c)
                out.push_back(static_cast<std::byte>(bgra[c]));
            written += channels;
        }
        for (; written < row; ++written)
            out.push_back(std::byte{0});
    }
    return out;
}

// --- Decoding -----------------------------------------------------------------------------

LibraryDecodeResult decode_bytes(ImageFormat format, const Bytes& bytes, std::size_t budget) {
    // The span refers to the caller's bytes without copying them, and they outlive the call.
    ByteSource source{std::span<const std::byte>(bytes)};
    return decode_image(format, source, budget);
}

// Keeps the first size bytes, to imitate a truncated file. The size must not exceed the input's
// length.
Bytes cut(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

DecodedImage picture(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                     std::initializer_list<int> samples) {
    auto image = make_image(width, height, layout);
    std::size_t i = 0;
    for (int s : samples) {
        // For 16-bit layouts i counts samples, otherwise bytes. Values follow the buffer's order:
        // row by row, with the channels of a pixel together.
        if (sample_type(layout) == SampleType::U16)
            reinterpret_cast<std::uint16_t*>(image->pixels.data())[i++] =
                static_cast<std::uint16_t>(s);
        else
            image->pixels.data()[i++] = static_cast<std::byte>(s);
    }
    // Catches a list that doesn't match the shape: a 2 by 1 picture with three 8-bit channels
    // needs exactly 6 values.
    EXPECT_EQ(i * bytes_per_sample(layout), image->pixels.size());
    return std::move(*image);
}

// Each file must be refused with its expected kind of error and a message that isn't empty. The
// checks don't stop the loop, so one run reports all the bad cases by name.
void expect_failures(ImageFormat format, const std::vector<BadFile>& cases) {
    for (const BadFile& bad : cases) {
        const auto decoded = decode_bytes(format, bad.bytes);
        EXPECT_FALSE(decoded) << bad.name;
        // The error exists only when decoding failed, so a file that decoded by mistake is
        // reported above and its error is never read.
        if (!decoded) {
            EXPECT_EQ(decoded.error().kind, bad.kind) << bad.name << ": " << decoded.error().text;
            EXPECT_FALSE(decoded.error().text.empty()) << bad.name;
        }
    }
}

}  // namespace vantrell::decoder_fixtures
