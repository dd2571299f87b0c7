// TIFF through libtiff: the first page, read over the ByteSource. Error and warning handlers
// belong to the handle (TIFFOpenOptions), so decodes on other threads never mix messages.
// 8-bit, 16-bit and 32-bit float samples keep their depth; other depths and signed or other
// float samples are unpacked to the nearest of those (1-7 bits to 8, 9-15 and 32 to 16, half
// and double to float; signed values move up by half their range). Gray stays gray except
// float gray, which has no float gray layout and is replicated to RGB; palettes become RGB.
// CMYK, CIE L*a*b* (all three encodings), LogLuv/LogL and 8-bit YCbCr whole or subsampled
// (JPEG's is the codec's business) become RGB (or gray) here. What is left, such as YCbCr in
// separate planes, goes through libtiff's RGBA interface into RGBA 8-bit, which names what it
// cannot render.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include <tiffio.h>

#include "convert/codecs/decode_support.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/row_decoder.hpp"
#include "convert/codecs/sample_math.hpp"
#include "convert/codecs/tiff_plan.hpp"
#include "convert/colour.hpp"
#include "convert/colour_math.hpp"
#include "convert/orientation.hpp"

namespace vantrell {

namespace {

// One object serves as libtiff's client handle for input and as the user pointer of its message
// handlers. The TIFF handle keeps its address, so it must stay in place and outlive the handle.
// `source` is borrowed; `size` is filled by open_tiff before libtiff opens the file, because
// size_proc and seeks from the end answer from it.
struct TiffClient {
    ByteSource* source = nullptr;
    std::uint64_t size = 0;
    // Kept by the callbacks, which neither allocate nor throw.
    CallbackText io_error;
    CallbackText error;

    // The most telling text for a failure: the file system's, else libtiff's first complaint.
    DecodeFailure failure(DecodeFailureKind kind, std::string_view fallback) const {
        // The order matters: a read that fails in the file system makes libtiff complain as well,
        // and its message would hide the real cause. The caller's `kind` and `fallback` count only
        // when neither text was recorded.
        if (!io_error.empty()) return io_error.failure();
        if (!error.empty()) return error.failure();
        return {kind, std::string(fallback)};
    }
};

TiffClient& client_of(thandle_t handle) {
    return *static_cast<TiffClient*>(handle);
}

// Returns the number of bytes got, which may be fewer than asked, or -1 with the reason left in
// `io_error`. Sizes of zero or less are answered before the cast to std::size_t, where a negative
// size would turn into a huge length.
tmsize_t read_proc(thandle_t handle, void* data, tmsize_t size) {
    if (size <= 0) return 0;
    TiffClient& client = client_of(handle);
    const auto got = read_in_callback(
        *client.source, std::span(static_cast<std::byte*>(data), static_cast<std::size_t>(size)),
        client.io_error);
    return got ? static_cast<tmsize_t>(*got) : -1;
}

// The handle is opened for reading only, so a write is answered as a failure.
tmsize_t write_proc(thandle_t, void*, tmsize_t) {
    return -1;
}

// Any `whence` other than SEEK_CUR and SEEK_END counts from the start. Offsets are unsigned
// 64-bit, so a step backwards arrives wrapped and the addition wraps it back: from position 100, a
// step of -10 gives 90.
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    TiffClient& client = client_of(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = client.source->tell();
    if (whence == SEEK_END) base = client.size;
    const toff_t target = base + offset;
    if (!seek_in_callback(*client.source, target, client.io_error)) return static_cast<toff_t>(-1);
    return target;
}

// Reports success and closes nothing: the ByteSource belongs to whoever set it in the client, and
// TIFFClose must leave it usable.
int close_proc(thandle_t) {
    return 0;
}
toff_t size_proc(thandle_t handle) {
    return client_of(handle).size;
}
// Zero tells libtiff that the file cannot be mapped, so it falls back on read_proc; unmap_proc
// then has nothing to release.
int map_proc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmap_proc(thandle_t, void*, toff_t) {}

// Keeps only the first message, since the later ones tend to be consequences of it. Returning 1
// tells libtiff the message is dealt with, so it does not go on to the process-wide handler. The
// fixed buffers cut long messages short instead of allocating inside a C callback.
int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto& client = *static_cast<TiffClient*>(user);
    if (!client.error.empty()) return 1;
    char message[400] = {};
    std::vsnprintf(message, sizeof message, format, args);
    char text[512] = {};
    if (module != nullptr && *module != '\0')
        std::snprintf(text, sizeof text, "%s: %s", module, message);
    else
        std::snprintf(text, sizeof text, "%s", message);
    client.error.set(DecodeFailureKind::Corrupt, text);
    return 1;
}

// Warnings are swallowed: returning 1 keeps them from the process-wide handler, and a decode that
// only warns still counts as good.
int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

using SampleKind = TiffPlan::SampleKind;
using Colour = TiffPlan::Colour;

// Palette as 8-bit RGB. Old writers store 8-bit values in the 16-bit fields; libtiff's own
// reader makes the same guess.
std::vector<std::array<std::uint8_t, 3>> read_palette(TIFF* tiff, std::uint16_t bits) {
    // The three arrays belong to libtiff and hold one entry for each value of a `bits`-wide
    // sample, for example 16 entries at 4 bits. They are copied out here. An empty result means
    // the file has no colour map, which read_colour_tables turns into a failure.
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 0) return {};
    const std::size_t count = std::size_t{1} << bits;
    bool eight_bit = true;
    for (std::size_t i = 0; i < count; ++i)
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eight_bit = false;
    // A single entry above 255 in any channel makes the whole map 16-bit. So 0xFF00 is shifted to
    // 255, while in a map whose largest value is 255 that value stays 255 instead of becoming 0.
    const int shift = eight_bit ? 0 : 8;
    std::vector<std::array<std::uint8_t, 3>> palette(count);
    for (std::size_t i = 0; i < count; ++i)
        palette[i] = {static_cast<std::uint8_t>(red[i] >> shift),
                      static_cast<std::uint8_t>(green[i] >> shift),
                      static_cast<std::uint8_t>(blue[i] >> shift)};
    return palette;
}

// Scales 0-65535 to 0-255 with rounding rather than cutting off the low byte: 128 gives 0, 129
// gives 1, 32768 gives 128 and 65535 gives 255. The largest product still fits 32 bits. For 16-bit
// samples the value passes unchanged.
template <typename Sample>
Sample from_16bit(std::uint16_t value) {
    if constexpr (sizeof(Sample) == 1)
        return static_cast<Sample>((std::uint32_t{value} * 255 + 32767) / 65535);
    else
        return value;
}

// Every colour step reads a whole pixel before writing its output, which is never larger: the
// same buffer may be both sides.
template <typename Sample>
void lab_to_rgb(const std::byte* in, std::byte* out, std::size_t count, unsigned stride, int alpha,
                const LabDecode& lab) {
    using Signed = std::make_signed_t<Sample>;
    const std::uint16_t* levels = srgb_levels().data();
    // `stride` counts the file's samples per pixel, `channels` the output's. The output has a
    // fourth channel only when `alpha` names a sample; a negative `alpha` means there is none.
    const unsigned channels = alpha >= 0 ? 4 : 3;
    for (std::size_t x = 0; x < count; ++x) {
        const auto* p = reinterpret_cast<const Sample*>(in) + x * stride;
        // The same bits mean different numbers in the Lab encodings: an 8-bit 0xFF is -1 when a*
        // and b* are signed and 255 when they are not. The scale and offset of `lab` are applied
        // after this choice.
        const float raw_a = lab.signed_ab ? static_cast<Signed>(p[1]) : p[1];
        const float raw_b = lab.signed_ab ? static_cast<Signed>(p[2]) : p[2];
        const auto xyz = lab_to_xyz(p[0] * lab.l_scale, raw_a * lab.scale[0] + lab.offset[0],
                                    raw_b * lab.scale[1] + lab.offset[1], lab.white);
        const Sample a = alpha >= 0 ? p[alpha] : Sample{0};
        const auto rgb = apply_matrix(lab.to_rgb, xyz);
        auto* o = reinterpret_cast<Sample*>(out) + x * channels;
        for (unsigned c = 0; c < 3; ++c)
            o[c] = from_16bit<Sample>(encode_srgb(levels, rgb[c]));
        if (alpha >= 0) o[3] = a;
    }
}

// `alpha` is the index of the alpha sample, or negative for none. With five samples a pixel and
// alpha at index 4, pixel 1 is read from samples 5 to 9 and written to 4 to 7, so pixel 2 at
// sample 10 is still intact when both sides share a buffer.
template <typename Sample>
void cmyk_to_rgb(const std::byte* in, std::byte* out, std::size_t count, unsigned stride,
                 int alpha) {
    const unsigned channels = alpha >= 0 ? 4 : 3;
    for (std::size_t x = 0; x < count; ++x) {
        const auto* p = reinterpret_cast<const Sample*>(in) + x * stride;
        const Sample a = alpha >= 0 ? p[alpha] : Sample{0};
        auto* o = reinterpret_cast<Sample*>(out) + x * channels;
        plain_cmyk_to_rgb(p, o);
        if (alpha >= 0) o[3] = a;
    }
}

// LogLuv through libtiff's own XYZ to RGB (its primaries, equal-energy white), then sRGB's curve.
void xyz_to_rgb(const std::byte* in, std::byte* out, std::size_t count) {
    const std::uint16_t* levels = srgb_levels().data();
    for (std::size_t x = 0; x < count; ++x) {
        // The twelve bytes are copied out before the six output bytes are written, which lets both
        // sides share a buffer: pixel 1 comes from bytes 12 to 23 and goes to bytes 6 to 11.
        std::array<float, 3> xyz;
        std::memcpy(xyz.data(), in + x * sizeof xyz, sizeof xyz);
        const auto rgb = apply_matrix(logluv_xyz_to_rgb, xyz);
        auto* o = reinterpret_cast<std::uint16_t*>(out) + x * 3;
        for (unsigned c = 0; c < 3; ++c)
            o[c] = encode_srgb(levels, rgb[c]);
    }
}

// One float a pixel becomes one 16-bit gray level through the sRGB curve. The output advances half
// as fast as the input, so it never overtakes it.
void luminance_to_gray(const std::byte* in, std::byte* out, std::size_t count) {
    const std::uint16_t* levels = srgb_levels().data();
    for (std::size_t x = 0; x < count; ++x) {
        float y;
        std::memcpy(&y, in + x * sizeof y, sizeof y);
        reinterpret_cast<std::uint16_t*>(out)[x] = encode_srgb(levels, y);
    }
}

// The sample at `index` of a row: native order at 8 and 16 bits (libtiff swaps those), else
// packed big-end first.
unsigned raw_sample(const std::byte* row, std::size_t index, unsigned bits) {
    if (bits == 8) return std::to_integer<unsigned>(row[index]);
    if (bits == 16) {
        std::uint16_t value;
        std::memcpy(&value, row + 2 * index, sizeof value);
        return value;
    }
    // Takes the bytes the sample touches into a window and shifts the sample down to bit 0. For
    // 12-bit samples, index 1 starts at bit 12: byte 1, `skip` 4, two bytes, shift 0. Index 0 has
    // `skip` 0, also two bytes, and shift 4. Only the bytes touched are read, so the last sample
    // of a row does not reach past its end.
    const std::size_t bit = index * bits;
    const std::byte* at = row + bit / 8;
    const unsigned skip = bit % 8;
    const unsigned span = (skip + bits + 7) / 8;  // bytes touched, at most three
    std::uint32_t window = 0;
    for (unsigned i = 0; i < span; ++i)
        window = window << 8 | std::to_integer<std::uint32_t>(at[i]);
    return (window >> (span * 8 - skip - bits)) & ((1u << bits) - 1);
}

// `levels` is indexed by the raw sample, so it needs an entry for every value of `bits` bits: 4096
// of them at 12 bits. Each entry must already be on the scale of `Out`, since the cast only
// narrows it.
template <typename Out>
void unpack_levels(const std::byte* from, Out* out, std::size_t count, unsigned bits,
                   const std::uint16_t* levels) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<Out>(levels[raw_sample(from, i, bits)]);
}

// Decodes one open TIFF in either of two ways. decode() does everything and returns the whole
// picture. For rows, the caller runs settle_plan(), checks rows_in_order(), runs
// read_colour_tables() and then calls read_rows() from top to bottom. Both ways share `plan_` and
// the buffers, and decode() moves the colour description out, so one reader serves one pass. The
// handle and client are borrowed.
class TiffReader {
  public:
    TiffReader(TIFF* tiff, TiffClient& client, std::size_t memory_budget)
        : tiff_(tiff), client_(client), budget_(memory_budget) {}

    LibraryDecodeResult decode();

    // Reads the tags and settles how the picture is decoded: everything before its pixels.
    std::expected<void, DecodeFailure> settle_plan();
    // Whether the picture's rows come straight from its strips, in order and upright, in its
    // layout, with nothing done to the whole picture after them: it can then come in rows.
    bool rows_in_order() const;
    // The next `count` rows, after settle_plan() and read_colour_tables(); false on any failure.
    bool read_rows(std::byte* first, std::size_t stride, std::uint32_t count);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    PixelLayout layout() const { return plan_.layout; }
    const ColourDescription& colour() const { return colour_; }
    std::expected<void, DecodeFailure> read_colour_tables();

  private:
    bool direct() const;
    bool straight_tiles() const;
    bool read_band();
    std::expected<void, DecodeFailure> read_direct(DecodedImage& image);
    std::expected<void, DecodeFailure> read_scanlines(DecodedImage& image);
    std::expected<void, DecodeFailure> read_tiles(DecodedImage& image);
    std::expected<void, DecodeFailure> read_ycbcr(DecodedImage& image);
    std::expected<TiffTags, DecodeFailure> read_tags();
    bool uses_plane(int plane) const;
    std::byte* at(DecodedImage& image, std::uint32_t y, std::uint32_t x) const;
    const std::byte* unpack(const std::byte* from, std::size_t count);
    void convert(const std::byte* from, std::byte* to, std::uint32_t count, int plane);
    void colourise(const std::byte* from, std::byte* to, std::size_t count) const;
    LibraryDecodeResult decode_rgba(std::uint8_t orientation);
    std::uint64_t stored_unit_bytes() const;
    std::uint64_t decoded_unit_bytes() const;
    std::uint64_t codec_unit_bytes() const;
    DecodeFailure failure(DecodeFailureKind kind, std::string_view fallback) const {
        return client_.failure(kind, fallback);
    }

    TIFF* tiff_;
    TiffClient& client_;
    std::size_t budget_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint16_t compression_ = COMPRESSION_NONE;
    // Holds defaults until settle_plan() succeeds; nearly every other method bases its choices on
    // it.
    TiffPlan plan_;
    LabDecode lab_;
    YcbcrDecode ycbcr_;
    std::vector<std::array<std::uint8_t, 3>> palette_;
    // One strip, tile or scanline as libtiff hands it over, before any conversion.
    std::vector<std::byte> scratch_;
    // One row of a tile or picture as working samples, filled by unpack(); it stays empty when the
    // plan unpacks nothing.
    std::vector<std::byte> unpacked_;
    bool tiled_ = false;
    // A picture read in rows: its current strip or row of tiles, and where the rows not yet
    // handed out start.
    std::optional<PixelBuffer> strip_;
    // Index of the next strip, or of the next row of tiles in a tiled file.
    std::uint32_t next_strip_ = 0;
    std::uint32_t strip_rows_ = 0;
    // Rows of `strip_` already given out. When it equals `strip_rows_` the band is used up; both
    // start at 0, so the first read_rows() call loads a band.
    std::uint32_t handed_ = 0;
    ColourDescription colour_;  // the profile, when the samples reach the picture as stored
    std::optional<CmykToSrgb> cmyk_profile_;  // 8-bit CMYK goes through it when there is one
};

// The largest strip or tile as stored, which libtiff reads into a copy of its own before it
// decodes a compressed one; never more than the file holds.
std::uint64_t TiffReader::stored_unit_bytes() const {
    if (compression_ == COMPRESSION_NONE) return 0;
    const std::uint32_t units =
        TIFFIsTiled(tiff_) != 0 ? TIFFNumberOfTiles(tiff_) : TIFFNumberOfStrips(tiff_);
    std::uint64_t largest = 0;
    // The byte counts come from the file and may claim anything, so the result is capped at the
    // file's size. The search stops once that cap is reached, as no later unit could change the
    // answer.
    for (std::uint32_t i = 0; i < units && largest < client_.size; ++i)
        largest = std::max<std::uint64_t>(largest, TIFFGetStrileByteCount(tiff_, i));
    return std::min(largest, client_.size);
}

// One strip or tile decoded, as libtiff's RGBA interface holds it beside the picture: for
// separate planes, one of each plane.
std::uint64_t TiffReader::decoded_unit_bytes() const {
    const std::uint64_t unit = static_cast<std::uint64_t>(
        TIFFIsTiled(tiff_) != 0 ? TIFFTileSize64(tiff_) : TIFFStripSize64(tiff_));
    // With separate planes libtiff's size covers one plane only, so three planes of 1 MiB count as
    // 3 MiB.
    return plan_.separate_planes ? unit * plan_.samples : unit;
}

// What a codec keeps for a whole strip (or tile) of its own: SGILOG 4 bytes a pixel at most,
// PixarLog 2 bytes a sample of a strip as tall as the rows per strip, even in tiled files.
std::uint64_t TiffReader::codec_unit_bytes() const {
    std::uint32_t rows_per_strip = height_;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    // A file without the tag gets libtiff's default, a huge number that stands for a single strip,
    // and the clamp brings it down to the picture's height. The lower bound deals with a stored 0.
    // The clamp needs a height of at least 1, which settle_plan() ensures.
    const std::uint64_t strip_pixels =
        std::uint64_t{width_} * std::clamp<std::uint32_t>(rows_per_strip, 1, height_);
    switch (compression_) {
        case COMPRESSION_SGILOG:
        case COMPRESSION_SGILOG24: {
            std::uint32_t tile_width = 0, tile_height = 0;
            if (TIFFIsTiled(tiff_) == 0) return strip_pixels * 4;
            TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width);
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tile_height);
            return std::uint64_t{tile_width} * tile_height * 4;
        }
        case COMPRESSION_PIXARLOG:
            // For example, 1000 pixels by 16 rows of three interleaved samples come to 1000 * 16 *
            // 3 * 2 = 96000 bytes; with separate planes a strip holds one sample a pixel, so
            // 32000.
            return strip_pixels * (plan_.separate_planes ? 1 : plan_.samples) * 2;
        default:
            return 0;
    }
}

// For direct colours `source` names the file sample behind each output channel, so with {0, 1, 2,
// -1} plane 3 is unused. The -1 entries cannot match, because planes count from 0. The other
// colours need their first `colour_samples` planes and the alpha plane if there is one.
bool TiffReader::uses_plane(int plane) const {
    if (plan_.colour == Colour::Direct)
        return std::find(plan_.source.begin(), plan_.source.end(), plane) != plan_.source.end();
    return plane < plan_.colour_samples || plane == plan_.alpha;
}

// Steps by the plan's `pixel_bytes`, not by the layout's pixel size: while planes are being
// gathered a pixel holds all the file's samples and can be wider than the finished one. The index
// is computed in std::size_t because width times height can exceed 32 bits.
std::byte* TiffReader::at(DecodedImage& image, std::uint32_t y, std::uint32_t x) const {
    return image.pixels.data() + (std::size_t{y} * width_ + x) * plan_.pixel_bytes;
}

// `source[c]` is the input sample for output channel c. A negative entry leaves that output
// channel as it is, which lets separate planes fill one picture over several passes without wiping
// each other's work.
template <typename Sample>
void copy_samples(const std::byte* from, std::byte* to, std::uint32_t count, unsigned in_stride,
                  unsigned out_channels, const std::array<int, 4>& source) {
    for (std::uint32_t x = 0; x < count; ++x) {
        const std::byte* in = from + std::size_t{x} * in_stride * sizeof(Sample);
        std::byte* out = to + std::size_t{x} * out_channels * sizeof(Sample);
        for (unsigned c = 0; c < out_channels; ++c)
            if (source[c] >= 0)
                std::memcpy(out + c * sizeof(Sample),
                            in + static_cast<std::size_t>(source[c]) * sizeof(Sample),
                            sizeof(Sample));
    }
}

// Puts one plane into its slot of interleaved pixels: with `stride` 4 and plane 2 the samples go
// to positions 2, 6, 10 and so on. convert() uses the file's sample count as the stride, so the
// destination needs room for every sample of each pixel.
template <typename Sample>
void store_plane(const std::byte* from, std::byte* to, std::uint32_t count, unsigned stride,
                 int plane) {
    const auto* in = reinterpret_cast<const Sample*>(from);
    auto* out = reinterpret_cast<Sample*>(to) + plane;
    for (std::uint32_t x = 0; x < count; ++x)
        out[std::size_t{x} * stride] = in[x];
}

// `count` file samples as working samples: the row itself when it holds them already.
const std::byte* TiffReader::unpack(const std::byte* from, std::size_t count) {
    // Callers must use the returned pointer, as it is either the input itself or `unpacked_`. The
    // latter is overwritten by the next call and holds only one row of a tile or picture, so
    // `count` must not go beyond that.
    if (!plan_.unpacks) return from;
    const TiffPlan& plan = plan_;
    std::byte* to = unpacked_.data();
    if (plan.kind == SampleKind::Float) {
        auto* out = reinterpret_cast<float*>(to);
        for (std::size_t i = 0; i < count; ++i) {
            // Every float width other than 16 is read as an 8-byte double here, so the plan must
            // not ask for 32-bit floats to be unpacked.
            if (plan.bits == 16) {
                std::uint16_t half;
                std::memcpy(&half, from + 2 * i, sizeof half);
                out[i] = half_to_float(half);
            } else {
                double value;
                std::memcpy(&value, from + 8 * i, sizeof value);
                out[i] = static_cast<float>(value);
            }
        }
    } else if (plan.bits == 32) {
        // Only the top 16 bits survive; signed values move up by half the range.
        const std::uint32_t flip = plan.kind == SampleKind::Signed ? 0x80000000u : 0;
        // For signed input the flip of the top bit turns the lowest value into 0, 0 into 0x8000
        // and -1 into 0x7FFF once the low half is dropped, so the order of the values is kept.
        auto* out = reinterpret_cast<std::uint16_t*>(to);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t value;
            std::memcpy(&value, from + 4 * i, sizeof value);
            out[i] = static_cast<std::uint16_t>((value ^ flip) >> 16);
        }
    } else if (plan.working == SampleType::U8) {
        unpack_levels(from, reinterpret_cast<std::uint8_t*>(to), count, plan.bits,
                      plan.levels.data());
    } else {
        unpack_levels(from, reinterpret_cast<std::uint16_t*>(to), count, plan.bits,
                      plan.levels.data());
    }
    return to;
}

// Working samples of whole pixels to the output layout, for the colours that are not copies.
void TiffReader::colourise(const std::byte* from, std::byte* to, std::size_t count) const {
    const TiffPlan& plan = plan_;
    // decode() calls this with `from` and `to` equal once planes are gathered, so every conversion
    // here has to work in place from the first pixel to the last.
    switch (plan.colour) {
        case Colour::Cmyk:
            // Four samples and no alpha: the transform may write each pixel over the one it
            // read, as the plain conversion does.
            if (cmyk_profile_ && plan.working == SampleType::U8 && plan.samples == 4)
                cmyk_profile_->convert(reinterpret_cast<const std::uint8_t*>(from),
                                       reinterpret_cast<std::uint8_t*>(to), count);
            else if (plan.working == SampleType::U8)
                cmyk_to_rgb<std::uint8_t>(from, to, count, plan.samples, plan.alpha);
            else if (plan.working == SampleType::U16)
                cmyk_to_rgb<std::uint16_t>(from, to, count, plan.samples, plan.alpha);
            else
                cmyk_to_rgb<float>(from, to, count, plan.samples, plan.alpha);
            break;
        case Colour::Lab:
            if (plan.working == SampleType::U8)
                lab_to_rgb<std::uint8_t>(from, to, count, plan.samples, plan.alpha, lab_);
            else
                lab_to_rgb<std::uint16_t>(from, to, count, plan.samples, plan.alpha, lab_);
            break;
        case Colour::Xyz:
            xyz_to_rgb(from, to, count);
            break;
        case Colour::Luminance:
            luminance_to_gray(from, to, count);
            break;
        // These never need work at this point: convert() copies direct samples and looks up
        // palettes itself, and read_ycbcr() writes finished RGB.
        case Colour::Direct:
        case Colour::Palette:
        case Colour::Ycbcr:
            break;
    }
}

// `plane` is the sample plane `from` holds, or -1 when samples are interleaved.
void TiffReader::convert(const std::byte* from, std::byte* to, std::uint32_t count, int plane) {
    const TiffPlan& plan = plan_;
    // Palette rows skip unpack(), because the raw sample is itself the index. It is read with the
    // same bit count that sized the palette, so it stays inside the table. The lookup takes one
    // sample a pixel.
    if (plan.colour == Colour::Palette) {
        auto* out = reinterpret_cast<std::uint8_t*>(to);
        for (std::uint32_t x = 0; x < count; ++x) {
            const auto& rgb = palette_[raw_sample(from, x, plan.bits)];
            std::copy_n(rgb.data(), 3, out + 3 * std::size_t{x});
        }
        return;
    }
    // A row of a separate plane holds one sample a pixel, an interleaved row all of them.
    const unsigned in_stride = plane >= 0 ? 1 : plan.samples;
    const std::byte* samples = unpack(from, std::size_t{count} * in_stride);
    // Lab or CMYK cannot be converted from one plane alone, so gathered planes are only stored
    // here and decode() converts the whole picture after the last one.
    if (plan.gathers) {
        switch (plan.working) {
            case SampleType::U8:
                store_plane<std::uint8_t>(samples, to, count, plan.samples, plane);
                break;
            case SampleType::U16:
                store_plane<std::uint16_t>(samples, to, count, plan.samples, plane);
                break;
            case SampleType::F32:
                store_plane<float>(samples, to, count, plan.samples, plane);
                break;
        }
        return;
    }
    if (plan.colour != Colour::Direct) {
        colourise(samples, to, count);
        return;
    }
    const unsigned out_channels = channel_count(plan.layout);
    // A plane's row has its sample at index 0, so the map is rewritten: for plane 2, {0, 1, 2, -1}
    // becomes {-1, -1, 0, -1} and only the third channel is written. A gray map {0, 0, 0, -1}
    // stays the same for plane 0 and fills three channels at once.
    std::array<int, 4> source = plan.source;
    if (plane >= 0)
        for (int& s : source)
            s = s == plane ? 0 : -1;
    switch (plan.working) {
        case SampleType::U8:
            copy_samples<std::uint8_t>(samples, to, count, in_stride, out_channels, source);
            break;
        case SampleType::U16:
            copy_samples<std::uint16_t>(samples, to, count, in_stride, out_channels, source);
            break;
        case SampleType::F32:
            copy_samples<float>(samples, to, count, in_stride, out_channels, source);
            break;
    }
}

// Interleaved strips whose samples are exactly the output's decode straight into the rows.
std::expected<void, DecodeFailure> TiffReader::read_direct(DecodedImage& image) {
    std::uint32_t rows_per_strip = height_;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, height_);
    const std::size_t row_bytes = image.row_bytes();
    // The last strip is usually shorter: 100 rows at 30 a strip give 30, 30, 30 and 10. A
    // `rows_per_strip` of 0 would never advance, which the clamp above prevents.
    for (std::uint32_t y = 0, strip = 0; y < height_; y += rows_per_strip, ++strip) {
        const std::uint32_t rows = std::min(rows_per_strip, height_ - y);
        // The exact byte count is demanded, so a strip that decodes to less counts as a failure
        // instead of leaving rows unfilled.
        const auto wanted = static_cast<tmsize_t>(row_bytes * rows);
        if (TIFFReadEncodedStrip(tiff_, strip, image.row<std::byte>(y), wanted) != wanted)
            return std::unexpected(
                failure(DecodeFailureKind::Truncated, "The TIFF file is truncated"));
    }
    return {};
}

std::expected<void, DecodeFailure> TiffReader::read_scanlines(DecodedImage& image) {
    const int planes = plan_.separate_planes ? plan_.samples : 1;
    // Planes form the outer loop and rows run upwards within each, because libtiff decodes a
    // compressed strip only forwards; changing planes on every row would make it start strips
    // again and again.
    for (int plane = 0; plane < planes; ++plane) {
        if (plan_.separate_planes && !uses_plane(plane))
            continue;  // a plane no output channel uses is never decoded
        for (std::uint32_t y = 0; y < height_; ++y) {
            if (TIFFReadScanline(tiff_, scratch_.data(), y, static_cast<std::uint16_t>(plane)) < 0)
                return std::unexpected(
                    failure(DecodeFailureKind::Truncated, "The TIFF file is truncated"));
            convert(scratch_.data(), at(image, y, 0), width_, plan_.separate_planes ? plane : -1);
        }
    }
    return {};
}

std::expected<void, DecodeFailure> TiffReader::read_tiles(DecodedImage& image) {
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tile_height);
    // The stride covers a full tile row, including the padding that tiles at the right edge carry.
    // A zero tile width or height would keep the loops below from advancing, so it is refused
    // first.
    const auto row_stride = static_cast<std::size_t>(TIFFTileRowSize64(tiff_));
    if (tile_width == 0 || tile_height == 0 || row_stride == 0)
        return std::unexpected(failure(DecodeFailureKind::Corrupt, "Invalid TIFF tile size"));
    const int planes = plan_.separate_planes ? plan_.samples : 1;
    for (int plane = 0; plane < planes; ++plane) {
        if (plan_.separate_planes && !uses_plane(plane)) continue;
        for (std::uint32_t y0 = 0; y0 < height_; y0 += tile_height) {
            for (std::uint32_t x0 = 0; x0 < width_; x0 += tile_width) {
                const std::uint32_t tile =
                    TIFFComputeTile(tiff_, x0, y0, 0, static_cast<std::uint16_t>(plane));
                if (TIFFReadEncodedTile(tiff_, tile, scratch_.data(),
                                        static_cast<tmsize_t>(scratch_.size())) < 0)
                    return std::unexpected(
                        failure(DecodeFailureKind::Truncated, "The TIFF file is truncated"));
                // Edge tiles are stored at full size, and only the part inside the picture is
                // converted. At a width of 1000 with 256-pixel tiles, the last column starts at
                // 768 and gives 232 pixels.
                const std::uint32_t rows = std::min(tile_height, height_ - y0);
                const std::uint32_t columns = std::min(tile_width, width_ - x0);
                for (std::uint32_t r = 0; r < rows; ++r)
                    convert(scratch_.data() + r * row_stride, at(image, y0 + r, x0), columns,
                            plan_.separate_planes ? plane : -1);
            }
        }
    }
    return {};
}

// A level on the 0-255 scale (not 0-1, as the output side's floats are) to the nearest byte.
std::uint8_t round_level_to_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

// Whole strips or tiles, block by block: libtiff hands subsampled YCbCr over only as stored.
std::expected<void, DecodeFailure> TiffReader::read_ycbcr(DecodedImage& image) {
    const bool tiled = TIFFIsTiled(tiff_) != 0;
    std::uint32_t unit_width = width_;
    std::uint32_t unit_height = height_;
    if (tiled) {
        TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &unit_width);
        TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &unit_height);
    } else {
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &unit_height);
        unit_height = std::clamp<std::uint32_t>(unit_height, 1, height_);
    }
    const auto [across, down] = ycbcr_.block;
    // Strips end in part blocks; tiles hold whole ones.
    if (unit_width == 0 || unit_height == 0 ||
        (tiled && (unit_width % across != 0 || unit_height % down != 0)))
        return std::unexpected(failure(DecodeFailureKind::Corrupt, "Invalid TIFF tile size"));
    // A block holds its luma samples row by row, followed by one Cb and one Cr byte: 2 by 2
    // subsampling gives four luma bytes and two of chroma, 6 in all.
    const std::size_t block_bytes = std::size_t{across} * down + 2;
    // Rounded up, because a part block at the right edge is stored whole: 15 pixels with blocks 2
    // wide take 8 blocks.
    const std::size_t blocks_across = (std::size_t{unit_width} + across - 1) / across;
    for (std::uint32_t y0 = 0; y0 < height_; y0 += unit_height) {
        for (std::uint32_t x0 = 0; x0 < width_; x0 += unit_width) {
            const tmsize_t got =
                tiled ? TIFFReadEncodedTile(tiff_, TIFFComputeTile(tiff_, x0, y0, 0, 0),
                                            scratch_.data(), static_cast<tmsize_t>(scratch_.size()))
                      : TIFFReadEncodedStrip(tiff_, TIFFComputeStrip(tiff_, y0, 0), scratch_.data(),
                                             static_cast<tmsize_t>(scratch_.size()));
            const std::uint32_t rows = std::min(unit_height, height_ - y0);
            const std::uint32_t columns = std::min(unit_width, width_ - x0);
            // The unit must hold every block row the picture needs from it, part blocks counted
            // whole: 5 rows with blocks 2 high need 3 block rows. Counting `rows` and not
            // `unit_height` lets a short last strip pass, and the check keeps the block reads
            // below inside the data just decoded.
            if (got < 0 || static_cast<std::size_t>(got) <
                               (rows + down - 1) / down * blocks_across * block_bytes)
                return std::unexpected(
                    failure(DecodeFailureKind::Truncated, "The TIFF file is truncated"));
            const auto* data = reinterpret_cast<const std::uint8_t*>(scratch_.data());
            for (std::uint32_t by = 0; by < rows; by += down) {
                for (std::uint32_t bx = 0; bx < columns; bx += across) {
                    // With 2 by 2 blocks and 8 blocks across, the block at bx 4, by 2 is number 1
                    // * 8 + 2 = 10 and starts at byte 60.
                    const std::uint8_t* block =
                        data + (by / down * blocks_across + bx / across) * block_bytes;
                    const std::uint8_t cb = block[across * down];
                    const std::uint8_t cr = block[across * down + 1];
                    // The chroma shares depend only on Cb and Cr, so they are worked out once for
                    // a block and added to each of its luma samples. Green takes a part from both,
                    // red only from Cr and blue only from Cb.
                    const float red = ycbcr_.cr_red[cr];
                    const float green = ycbcr_.cb_green[cb] + ycbcr_.cr_green[cr];
                    const float blue = ycbcr_.cb_blue[cb];
                    // Both inner loops stop at the edge of the strip, tile or picture, so the
                    // padding in a part block is skipped and never written past the row. The
                    // factor 3 in the output position relies on the layout being RGB 8-bit.
                    for (std::uint32_t j = 0; j < down && by + j < rows; ++j) {
                        std::uint8_t* out =
                            image.row<std::uint8_t>(y0 + by + j) + 3 * (std::size_t{x0} + bx);
                        for (std::uint32_t i = 0; i < across && bx + i < columns; ++i) {
                            const float luma = ycbcr_.luma[block[j * across + i]];
                            out[3 * i] = round_level_to_byte(luma + red);
                            out[3 * i + 1] = round_level_to_byte(luma + green);
                            out[3 * i + 2] = round_level_to_byte(luma + blue);
                        }
                    }
                }
            }
        }
    }
    return {};
}

// Turns samples where the lowest value is white into the usual sense: 8-bit 200 becomes 55, float
// 0.25 becomes 0.75. The alpha channel, last in the layout, is left alone because it states
// coverage and not brightness.
template <typename Sample>
void invert_colour(DecodedImage& image) {
    const unsigned channels = channel_count(image.layout);
    const unsigned colour = has_alpha(image.layout) ? channels - 1 : channels;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        Sample* row = image.row<Sample>(y);
        for (std::size_t x = 0; x < image.width; ++x)
            for (unsigned c = 0; c < colour; ++c) {
                Sample& v = row[x * channels + c];
                if constexpr (std::is_floating_point_v<Sample>)
                    v = 1.0f - v;
                else
                    v = static_cast<Sample>(std::numeric_limits<Sample>::max() - v);
            }
    }
}

// Premultiplied colour back to straight colour, as every layout here is.
template <typename Sample>
void unpremultiply(DecodedImage& image) {
    const unsigned channels = channel_count(image.layout);
    for (std::uint32_t y = 0; y < image.height; ++y)
        unpremultiply_pixels(image.row<Sample>(y), image.width, channels);
}

// Calls the operation's templated call operator with the C++ type of the layout's samples, so that
// each whole-picture step is written once for all three types.
template <typename Operation>
void for_sample_type(DecodedImage& image, Operation&& operation) {
    switch (sample_type(image.layout)) {
        case SampleType::U8:
            operation.template operator()<std::uint8_t>(image);
            break;
        case SampleType::U16:
            operation.template operator()<std::uint16_t>(image);
            break;
        case SampleType::F32:
            operation.template operator()<float>(image);
            break;
    }
}

LibraryDecodeResult TiffReader::decode_rgba(std::uint8_t orientation) {
    char message[1024] = {};
    if (TIFFRGBAImageOK(tiff_, message) == 0)
        return std::unexpected(
            message[0] != '\0' ? DecodeFailure{DecodeFailureKind::Unsupported, message}
                               : failure(DecodeFailureKind::Unsupported, "Unsupported TIFF file"));
    // The last argument is what libtiff will hold beside the picture while rendering: the stored
    // unit, its decoded form and the codec's own buffer. It counts towards the budget before any
    // of them exists.
    auto image = allocate_picture(width_, height_, PixelLayout::Rgba8, budget_,
                                  stored_unit_bytes() + decoded_unit_bytes() + codec_unit_bytes());
    if (!image) return std::unexpected(std::move(image.error()));
    TIFFRGBAImage rgba{};
    if (TIFFRGBAImageBegin(&rgba, tiff_, 1, message) == 0)
        return std::unexpected(
            message[0] != '\0' ? DecodeFailure{DecodeFailureKind::Unsupported, message}
                               : failure(DecodeFailureKind::Unsupported, "Unsupported TIFF file"));
    // Ask for the rows as stored: the orientation step turns the picture upright afterwards.
    rgba.req_orientation = rgba.orientation;
    const int done = TIFFRGBAImageGet(&rgba, reinterpret_cast<std::uint32_t*>(image->pixels.data()),
                                      width_, height_);
    // The flag is read while `rgba` is still valid, and the state is released before `done` is
    // looked at, so the failure path frees it too. Because Begin was asked to stop on errors, a
    // damaged strip gives a failure and not a partly filled picture.
    const bool premultiplied = rgba.alpha != 0;
    TIFFRGBAImageEnd(&rgba);
    if (done == 0)
        return std::unexpected(failure(DecodeFailureKind::Truncated, "The TIFF file is truncated"));
    // The raster holds 0xAABBGGRR words: R, G, B, A in memory on little-endian machines.
    if constexpr (std::endian::native == std::endian::big) {
        auto* words = reinterpret_cast<std::uint32_t*>(image->pixels.data());
        for (std::size_t i = 0, n = std::size_t{width_} * height_; i < n; ++i)
            words[i] = std::byteswap(words[i]);
    }
    // The RGBA interface premultiplies unassociated alpha as well.
    if (premultiplied) unpremultiply<std::uint8_t>(*image);
    image->colour = std::move(colour_);
    return LibraryPicture{std::move(*image), orientation};
}

// The tags the plan rests on. The log codec is asked for floats first, since it then reports
// the samples that way.
std::expected<TiffTags, DecodeFailure> TiffReader::read_tags() {
    TiffTags tags;
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &tags.planar);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &tags.compression);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &tags.orientation);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_INKSET, &tags.inkset);
    // The photometric tag has no default in libtiff, so its presence is tracked separately: a file
    // without it leaves `tags.photometric` untouched instead of passing the placeholder 0 off as a
    // stored value.
    const bool has_photometric = TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    if (asks_log_codec_for_floats(tags.compression, photometric) &&
        TIFFSetField(tiff_, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT) == 0)
        return std::unexpected(failure(DecodeFailureKind::Corrupt, "Invalid TIFF file"));
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &tags.samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &tags.bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &tags.sample_format);
    if (has_photometric) tags.photometric = photometric;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra_types = nullptr;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types);
    // The count guards the pointer, which may be null when the file lists no extra samples. Only
    // the first one's type is passed to the plan.
    if (extra_count >= 1) tags.first_extra_sample = extra_types[0];
    tags.tiled = TIFFIsTiled(tiff_) != 0;
    return tags;
}

// What the plan's colour needs of the file beyond the tags it was made from.
std::expected<void, DecodeFailure> TiffReader::read_colour_tables() {
    // Runs after settle_plan(), as it goes by the plan's colour, bit depth and photometric value.
    // decode() leaves it out for the RGBA interface, which does its own colour work.
    switch (plan_.colour) {
        case Colour::Palette:
            palette_ = read_palette(tiff_, plan_.bits);
            if (palette_.empty())
                return std::unexpected(
                    DecodeFailure{DecodeFailureKind::Corrupt, "The TIFF palette is missing"});
            break;
        case Colour::Lab: {
            // Libtiff owns the two floats, so they are copied into the optional; without a white
            // point, lab_decode receives none.
            float* white_point = nullptr;
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_WHITEPOINT, &white_point);
            auto lab = lab_decode(plan_.photometric, plan_.bits,
                                  white_point != nullptr
                                      ? std::optional(std::array{white_point[0], white_point[1]})
                                      : std::nullopt);
            if (!lab) return std::unexpected(std::move(lab.error()));
            lab_ = *lab;
            break;
        }
        case Colour::Ycbcr: {
            YcbcrTags tags;
            float* coefficients = nullptr;
            float* reference = nullptr;
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_YCBCRSUBSAMPLING, &tags.subsampling[0],
                                  &tags.subsampling[1]);
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_YCBCRCOEFFICIENTS, &coefficients);
            TIFFGetFieldDefaulted(tiff_, TIFFTAG_REFERENCEBLACKWHITE, &reference);
            // The arrays behind these pointers are libtiff's: three luma coefficients, and six
            // reference values, a black and white pair for each component. They are copied into
            // optionals so that ycbcr_decode can tell a missing tag from a stored one.
            if (coefficients != nullptr)
                std::copy_n(coefficients, 3, tags.coefficients.emplace().begin());
            if (reference != nullptr)
                std::copy_n(reference, 6, tags.reference_black_white.emplace().begin());
            auto decode = ycbcr_decode(tags);
            if (!decode) return std::unexpected(std::move(decode.error()));
            ycbcr_ = *decode;
            break;
        }
        case Colour::Direct:
        case Colour::Cmyk:
        case Colour::Xyz:
        case Colour::Luminance:
            break;
    }
    return {};
}

// Must succeed before anything else is asked of the reader. It reads the size, the tags, the plan
// and the profile, in that order, and no pixel data.
std::expected<void, DecodeFailure> TiffReader::settle_plan() {
    if (TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width_) == 0 ||
        TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height_) == 0)
        return std::unexpected(
            failure(DecodeFailureKind::Corrupt, "The TIFF file has no image size"));
    // Later code leans on this check: the clamps of rows per strip to the range 1 to `height_`
    // need a height of at least 1.
    if (width_ == 0 || height_ == 0)
        return std::unexpected(
            DecodeFailure{DecodeFailureKind::Corrupt, "The image has no pixels"});

    const auto tags = read_tags();
    if (!tags) return std::unexpected(tags.error());
    auto planned = plan_tiff_decode(*tags);
    if (!planned) return std::unexpected(std::move(planned.error()));
    plan_ = std::move(*planned);
    // Set before any strip, tile or scanline size is asked for, because the choice changes those
    // sizes: the codec then reports and delivers full RGB pixels instead of subsampled YCbCr.
    if (asks_jpeg_codec_for_rgb(*tags))
        TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    compression_ = tags->compression;

    std::uint32_t profile_size = 0;
    const void* profile = nullptr;
    // A file without a profile yields an empty span, and the code below passes that on instead of
    // branching on it.
    if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &profile_size, &profile) == 0) profile = nullptr;
    const std::span<const std::byte> icc(static_cast<const std::byte*>(profile),
                                         profile != nullptr ? profile_size : 0);
    // A profile has one of two uses. It describes samples that reach the picture as stored, or it
    // converts CMYK here, in which case the output is no longer in the profile's colours and it
    // must not be attached. If no transform results, colourise() uses the plain CMYK formula.
    if (plan_.profile == TiffProfileUse::Describes)
        colour_ = described_by_profile(icc);
    else if (plan_.profile == TiffProfileUse::ConvertsCmyk)
        cmyk_profile_ = CmykToSrgb::from_profile(icc, false);
    tiled_ = tags->tiled;
    return {};
}

// Besides the plan's word, libtiff's scanline must be exactly as long as an output row, for
// instance 300 bytes for 100 pixels of RGB 8-bit. Otherwise strips read straight into the picture
// would land out of step.
bool TiffReader::direct() const {
    return plan_.straight_samples && !tiled_ &&
           static_cast<std::uint64_t>(TIFFScanlineSize64(tiff_)) ==
               std::uint64_t{width_} * bytes_per_pixel(plan_.layout);
}

// Tiles whose rows hold the picture's samples as they are, one after the other.
bool TiffReader::straight_tiles() const {
    std::uint32_t tile_width = 0, tile_height = 0;
    TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tile_height);
    return plan_.straight_samples && tiled_ && plan_.read == TiffRead::Tiles && tile_width != 0 &&
           tile_height != 0 && TIFFTileSize64(tiff_) != 0 &&
           static_cast<std::uint64_t>(TIFFTileRowSize64(tiff_)) ==
               std::uint64_t{tile_width} * bytes_per_pixel(plan_.layout);
}

// read_rows() does none of the steps decode() applies to the finished picture: colour conversion
// of gathered planes, inversion, and the return to straight alpha. A new step of that kind in
// decode() must be ruled out here as well, or the two paths would give different pixels.
// Orientation 1 is the upright one.
bool TiffReader::rows_in_order() const {
    return plan_.read != TiffRead::Rgba && (direct() || straight_tiles()) && !plan_.gathers &&
           !plan_.min_is_white && !plan_.associated_alpha && plan_.orientation == 1;
}

// Strips, or rows of tiles, larger than this are not read in rows: the picture is held whole.
constexpr std::uint64_t largest_row_strip = std::uint64_t{64} << 20;

// The next strip, or row of tiles, into `strip_`: false when there is none or it fails.
bool TiffReader::read_band() {
    const std::size_t pixel_bytes = bytes_per_pixel(plan_.layout);
    const std::size_t row_bytes = std::size_t{width_} * pixel_bytes;
    std::uint32_t tile_width = 0;
    std::uint32_t band_rows = height_;
    if (tiled_) {
        TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &band_rows);
    } else {
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &band_rows);
    }
    // A tile taller than the picture is cut to it: with tiles of 256 rows and a height of 100 the
    // band is 100 rows, and the next band would start at row 100, where reading ends.
    band_rows = std::clamp<std::uint32_t>(band_rows, 1, height_);
    const std::uint64_t tile_bytes = tiled_ ? static_cast<std::uint64_t>(TIFFTileSize64(tiff_)) : 0;
    // Memory is taken on the first call only and reused by each later band. The limit counts the
    // tile buffer as well as the band, so at 30000 bytes a row a strip may have 2236 rows.
    if (!strip_) {
        if (std::uint64_t{band_rows} * row_bytes + tile_bytes > largest_row_strip) return false;
        auto memory = PixelBuffer::allocate(std::size_t{band_rows} * row_bytes, tile_bytes);
        if (!memory) return false;
        strip_ = std::move(*memory);
        // The whole picture reads every tile into one buffer too, so what a short tile leaves
        // there is the same on both paths.
        scratch_.resize(static_cast<std::size_t>(tile_bytes));
    }
    // Computed in 64 bits, so that the product cannot wrap round to a row inside the picture.
    const std::uint64_t y = std::uint64_t{next_strip_} * band_rows;
    if (y >= height_) return false;
    strip_rows_ = std::min<std::uint32_t>(band_rows, height_ - static_cast<std::uint32_t>(y));
    if (!tiled_) {
        const auto wanted = static_cast<tmsize_t>(row_bytes * strip_rows_);
        if (TIFFReadEncodedStrip(tiff_, next_strip_, strip_->data(), wanted) != wanted)
            return false;
    } else {
        const auto tile_row = static_cast<std::size_t>(TIFFTileRowSize64(tiff_));
        // Tiles are decoded one at a time and their rows laid side by side in the band. The
        // right-hand tile is clipped to the picture's width and the bottom row of tiles to
        // `strip_rows_`, so padding is never copied.
        for (std::uint32_t x0 = 0; x0 < width_; x0 += tile_width) {
            const std::uint32_t tile =
                TIFFComputeTile(tiff_, x0, static_cast<std::uint32_t>(y), 0, 0);
            if (TIFFReadEncodedTile(tiff_, tile, scratch_.data(),
                                    static_cast<tmsize_t>(scratch_.size())) < 0)
                return false;
            const std::size_t columns = std::min(tile_width, width_ - x0);
            for (std::uint32_t r = 0; r < strip_rows_; ++r)
                std::memcpy(strip_->data() + row_bytes * r + pixel_bytes * x0,
                            scratch_.data() + tile_row * r, columns * pixel_bytes);
        }
    }
    // Moves on only after the whole band has arrived; resetting `handed_` offers its rows to
    // read_rows().
    ++next_strip_;
    handed_ = 0;
    return true;
}

// Rows come strictly from top to bottom, with no way back. The caller's `stride` may be larger
// than a row, and the bytes between rows are not touched. Asking for more rows than remain returns
// false, by which time some may already have been copied.
bool TiffReader::read_rows(std::byte* first, std::size_t stride, std::uint32_t count) {
    const std::size_t row_bytes = std::size_t{width_} * bytes_per_pixel(plan_.layout);
    // A request may span several bands: with 16-row strips and calls for 10 rows, the first call
    // loads a strip and takes 10, the second takes the remaining 6, loads the next strip and takes
    // 4.
    for (std::uint32_t done = 0; done < count;) {
        if (handed_ == strip_rows_ && !read_band()) return false;
        const std::uint32_t rows = std::min(count - done, strip_rows_ - handed_);
        for (std::uint32_t i = 0; i < rows; ++i)
            std::memcpy(first + stride * (done + i), strip_->data() + row_bytes * (handed_ + i),
                        row_bytes);
        handed_ += rows;
        done += rows;
    }
    return true;
}

// The order is fixed: plan, colour tables, memory sums, picture, buffers, pixels, then the steps
// over the whole picture. The RGBA route branches off straight after the plan.
LibraryDecodeResult TiffReader::decode() {
    if (auto planned = settle_plan(); !planned) return std::unexpected(std::move(planned.error()));
    const TiffPlan& plan = plan_;
    if (plan.read == TiffRead::Rgba) return decode_rgba(plan.orientation);
    if (auto tables = read_colour_tables(); !tables) return std::unexpected(tables.error());

    const bool tiled = tiled_;
    std::uint32_t unit_width = width_;
    if (tiled) TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &unit_width);
    const bool direct = this->direct();
    // Nothing is needed when strips go straight into the picture. Otherwise it is one whole strip
    // or tile for YCbCr, one tile for tiled files and one scanline for the rest.
    const std::uint64_t scratch_bytes =
        direct ? 0
        : plan.colour == Colour::Ycbcr
            ? decoded_unit_bytes()
            : static_cast<std::uint64_t>(tiled ? TIFFTileSize64(tiff_) : TIFFScanlineSize64(tiff_));
    // Libtiff reports 0 when a size cannot be worked out, for example because it overflows; going
    // on would give it an empty buffer.
    if (!direct && scratch_bytes == 0)
        return std::unexpected(failure(DecodeFailureKind::Corrupt, "Invalid TIFF file"));
    // One row's worth is enough, since convert() works row by row: a tile 256 wide with three
    // 12-bit samples unpacked to 16 bits needs 256 * 3 * 2 = 1536 bytes.
    const std::uint64_t unpacked_bytes =
        plan.unpacks ? std::uint64_t{unit_width} * (plan.separate_planes ? 1 : plan.samples) *
                           sample_bytes(plan.working)
                     : 0;
    // Everything that lives at the same time as the picture, so that the budget is checked against
    // the real peak before anything large is allocated.
    const std::uint64_t beside =
        scratch_bytes + unpacked_bytes + stored_unit_bytes() + codec_unit_bytes();
    // Gathered planes need `pixel_bytes` for each pixel, which can be more than the output layout
    // takes, so allocate_picture() would reserve too little. The image already carries its final
    // layout, although its memory holds raw samples until colourise() has packed them down in
    // place.
    auto image = [&]() -> std::expected<DecodedImage, DecodeFailure> {
        if (!plan.gathers) return allocate_picture(width_, height_, plan.layout, budget_, beside);
        if (!fits_budget(width_, height_, plan.pixel_bytes, beside, budget_))
            return std::unexpected(DecodeFailure::refused_for_budget());
        auto buffer =
            PixelBuffer::allocate(std::size_t{width_} * height_ * plan.pixel_bytes, beside);
        if (!buffer) return std::unexpected(DecodeFailure::out_of_memory());
        return DecodedImage{width_, height_, plan.layout, std::move(*buffer)};
    }();
    if (!image) return std::unexpected(std::move(image.error()));
    scratch_.resize(static_cast<std::size_t>(scratch_bytes));
    unpacked_.resize(static_cast<std::size_t>(unpacked_bytes));

    // `direct` is tested first because it needs no scratch buffer, and `scratch_` is empty in that
    // case: the other readers must not run then.
    auto read = direct                         ? read_direct(*image)
                : plan.read == TiffRead::Ycbcr ? read_ycbcr(*image)
                : plan.read == TiffRead::Tiles ? read_tiles(*image)
                                               : read_scanlines(*image);
    if (!read) return std::unexpected(std::move(read.error()));
    if (plan.gathers)
        colourise(image->pixels.data(), image->pixels.data(), std::size_t{width_} * height_);
    if (plan.min_is_white)
        for_sample_type(*image, []<typename Sample>(DecodedImage& i) { invert_colour<Sample>(i); });
    if (plan.associated_alpha)
        for_sample_type(*image, []<typename Sample>(DecodedImage& i) { unpremultiply<Sample>(i); });
    // The description is moved out, so decode() can be called only once on a reader. The stored
    // orientation is returned with the picture, not applied here.
    image->colour = std::move(colour_);
    return LibraryPicture{std::move(*image), plan.orientation};
}

// libtiff reading the file through `client`, whose source is set; none (with the failure in
// `client`) when it cannot.
std::expected<std::unique_ptr<TIFF, TiffCloser>, DecodeFailure> open_tiff(
    TiffClient& client, std::size_t memory_budget) {
    // The size is asked for first because libtiff may call size_proc or seek from the end while it
    // opens the file.
    auto size = client.source->size();
    if (!size) return std::unexpected(DecodeFailure{DecodeFailureKind::Unreadable, size.error()});
    client.size = *size;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return std::unexpected(DecodeFailure::out_of_memory());
    // Keeps a damaged file from making libtiff allocate more than the budget in one piece. The
    // minimum is taken before the cast, since a budget above the signed maximum would turn
    // negative.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, static_cast<tmsize_t>(
                     std::min<std::size_t>(memory_budget, std::numeric_limits<tmsize_t>::max())));
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &client);
    // "m": never map the file; every byte comes through the ByteSource.
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("TIFF", "rm", &client, read_proc, write_proc, seek_proc, close_proc,
                          size_proc, map_proc, unmap_proc, options));
    // Libtiff copies what it needs while opening, so the options are freed at once, before the
    // result is tested, and both outcomes release them.
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return std::unexpected(client.failure(DecodeFailureKind::Corrupt, "Invalid TIFF file"));
    return tiff;
}

// Keeps everything a row-by-row decode needs alive between calls. The client points at `source_`,
// and the TIFF handle and reader point at the client, so the object must not change address:
// copying is deleted, and that rules out moving too. start() has to succeed before read_rows() is
// called.
class TiffRows final : public RowDecoder {
  public:
    explicit TiffRows(ByteSource source) : source_(std::move(source)) { client_.source = &source_; }
    TiffRows(const TiffRows&) = delete;
    TiffRows& operator=(const TiffRows&) = delete;

    bool start() {
        auto opened = open_tiff(client_, decoder_memory_budget);
        if (!opened) return false;
        tiff_ = std::move(*opened);
        reader_.emplace(tiff_.get(), client_, decoder_memory_budget);
        // The order counts: rows_in_order() judges by the settled plan, and the colour tables are
        // read only for a picture that can come in rows. The reason for a refusal is dropped, as
        // the caller learns only that rows are not available.
        if (!reader_->settle_plan() || !reader_->rows_in_order() || !reader_->read_colour_tables())
            return false;
        width_ = reader_->width();
        height_ = reader_->height();
        layout_ = reader_->layout();
        colour_ = reader_->colour();
        return true;
    }

    bool read_rows(std::byte* first, std::size_t stride, std::uint32_t count) override {
        return reader_->read_rows(first, stride, count);
    }

    // Nothing is left to check at the end, since read_rows() has already reported any strip or
    // tile that failed.
    bool finish() override { return true; }

  private:
    // Members are destroyed in reverse order, so the reader goes first and the handle is closed
    // while its client and source still exist. Keep this order when adding members.
    ByteSource source_;
    TiffClient client_;
    std::unique_ptr<TIFF, TiffCloser> tiff_;
    std::optional<TiffReader> reader_;  // last: it reads through the others
};

}  // namespace

// Takes the source over and returns null for any picture that cannot be read in rows, whether
// damaged or simply of another kind. The object is created on the heap before start() runs, so the
// addresses start() gives to libtiff stay valid.
std::unique_ptr<RowDecoder> tiff_row_decoder(ByteSource source) {
    auto rows = std::make_unique<TiffRows>(std::move(source));
    if (!rows->start()) return nullptr;
    return rows;
}

// Borrows `source` for the length of the call. The client is declared before the handle and so
// outlives it, as the handle's callbacks require.
LibraryDecodeResult decode_tiff(ByteSource& source, std::size_t memory_budget) {
    TiffClient client;
    client.source = &source;
    auto tiff = open_tiff(client, memory_budget);
    if (!tiff) return std::unexpected(std::move(tiff.error()));
    return TiffReader(tiff->get(), client, memory_budget).decode();
}

}  // namespace vantrell
