// TIFF through libtiff: the first page, read over the ByteSource. Error and warning handlers
// belong to the handle (TIFFOpenOptions), so decodes on other threads never mix messages.
// 8-bit, 16-bit and 32-bit float samples keep their depth; gray stays gray except float gray,
// which has no float gray layout and is replicated to RGB; 1/2/4-bit gray widens to 8 bits;
// palettes become RGB. Anything else libtiff can render (YCbCr, CMYK, Lab...) goes through its
// RGBA interface into RGBA 8-bit.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include <tiffio.h>

#include "convert/codecs/decode_support.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/orientation.hpp"

namespace vantrell {

namespace {

struct TiffClient {
    ByteSource* source = nullptr;
    std::uint64_t size = 0;
    // Kept by the callbacks, which neither allocate nor throw.
    CallbackText io_error;
    CallbackText error;

    // The most telling text for a failure: the file system's, else libtiff's first complaint.
    std::string failure(std::string_view fallback) const {
        if (!io_error.empty()) return io_error.str();
        if (!error.empty()) return error.str();
        return std::string(fallback);
    }
};

TiffClient& client_of(thandle_t handle) {
    return *static_cast<TiffClient*>(handle);
}

tmsize_t read_proc(thandle_t handle, void* data, tmsize_t size) {
    if (size <= 0) return 0;
    TiffClient& client = client_of(handle);
    const auto got = read_in_callback(
        *client.source, std::span(static_cast<std::byte*>(data), static_cast<std::size_t>(size)),
        client.io_error);
    return got ? static_cast<tmsize_t>(*got) : -1;
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    TiffClient& client = client_of(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = client.source->tell();
    if (whence == SEEK_END) base = client.size;
    const toff_t target = base + offset;
    if (!seek_in_callback(*client.source, target, client.io_error)) return static_cast<toff_t>(-1);
    return target;
}

int close_proc(thandle_t) {
    return 0;
}
toff_t size_proc(thandle_t handle) {
    return client_of(handle).size;
}
int map_proc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmap_proc(thandle_t, void*, toff_t) {}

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
    client.error.set(text);
    return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// How the file's samples map onto the output layout.
struct Plan {
    PixelLayout layout = PixelLayout::Rgb8;
    std::uint16_t samples = 1;  // per pixel in the file
    std::uint16_t bits = 8;
    bool separate_planes = false;
    bool palette = false;
    bool min_is_white = false;
    bool associated_alpha = false;
    // File sample index for each output channel.
    std::array<int, 4> source{0, 1, 2, 3};
};

// Palette as 8-bit RGB. Old writers store 8-bit values in the 16-bit fields; libtiff's own
// reader makes the same guess.
std::vector<std::array<std::uint8_t, 3>> read_palette(TIFF* tiff, std::uint16_t bits) {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 0) return {};
    const std::size_t count = std::size_t{1} << bits;
    bool eight_bit = true;
    for (std::size_t i = 0; i < count; ++i)
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eight_bit = false;
    const int shift = eight_bit ? 0 : 8;
    std::vector<std::array<std::uint8_t, 3>> palette(count);
    for (std::size_t i = 0; i < count; ++i)
        palette[i] = {static_cast<std::uint8_t>(red[i] >> shift),
                      static_cast<std::uint8_t>(green[i] >> shift),
                      static_cast<std::uint8_t>(blue[i] >> shift)};
    return palette;
}

class TiffReader {
  public:
    TiffReader(TIFF* tiff, TiffClient& client, std::size_t memory_budget)
        : tiff_(tiff), client_(client), budget_(memory_budget) {}

    LibraryDecodeResult decode();

  private:
    std::expected<void, std::string> read_direct(DecodedImage& image);
    std::expected<void, std::string> read_scanlines(DecodedImage& image);
    std::expected<void, std::string> read_tiles(DecodedImage& image);
    void convert(const std::byte* from, std::byte* to, std::uint32_t count, int plane) const;
    LibraryDecodeResult decode_rgba(std::uint8_t orientation);
    std::uint64_t stored_unit_bytes() const;
    std::uint64_t decoded_unit_bytes() const;
    std::string failure(std::string_view fallback) const { return client_.failure(fallback); }

    TIFF* tiff_;
    TiffClient& client_;
    std::size_t budget_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    Plan plan_;
    std::vector<std::array<std::uint8_t, 3>> palette_;
    std::vector<std::byte> scratch_;
    bool compressed_ = false;
};

// The largest strip or tile as stored, which libtiff reads into a copy of its own before it
// decodes a compressed one; never more than the file holds.
std::uint64_t TiffReader::stored_unit_bytes() const {
    if (!compressed_) return 0;
    const std::uint32_t units =
        TIFFIsTiled(tiff_) != 0 ? TIFFNumberOfTiles(tiff_) : TIFFNumberOfStrips(tiff_);
    std::uint64_t largest = 0;
    for (std::uint32_t i = 0; i < units && largest < client_.size; ++i)
        largest = std::max<std::uint64_t>(largest, TIFFGetStrileByteCount(tiff_, i));
    return std::min(largest, client_.size);
}

// One strip or tile decoded, as libtiff's RGBA interface holds it beside the picture: for
// separate planes, one of each plane.
std::uint64_t TiffReader::decoded_unit_bytes() const {
    const std::uint64_t unit = static_cast<std::uint64_t>(
        TIFFIsTiled(tiff_) != 0 ? TIFFTileSize64(tiff_) : TIFFStripSize64(tiff_));
    return plan_.separate_planes ? unit * plan_.samples : unit;
}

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

unsigned packed_value(const std::byte* row, std::uint32_t x, unsigned bits) {
    const std::size_t bit = std::size_t{x} * bits;
    const unsigned byte = std::to_integer<unsigned>(row[bit / 8]);
    return (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// `plane` is the sample plane `from` holds, or -1 when samples are interleaved.
void TiffReader::convert(const std::byte* from, std::byte* to, std::uint32_t count,
                         int plane) const {
    const Plan& plan = plan_;
    if (plan.palette) {
        auto* out = reinterpret_cast<std::uint8_t*>(to);
        for (std::uint32_t x = 0; x < count; ++x) {
            const auto& rgb = palette_[packed_value(from, x, plan.bits)];
            std::copy_n(rgb.data(), 3, out + 3 * std::size_t{x});
        }
        return;
    }
    if (plan.bits < 8) {
        const unsigned top = (1u << plan.bits) - 1;
        auto* out = reinterpret_cast<std::uint8_t*>(to);
        for (std::uint32_t x = 0; x < count; ++x)
            out[x] = static_cast<std::uint8_t>(packed_value(from, x, plan.bits) * 255 / top);
        return;
    }
    const unsigned out_channels = channel_count(plan.layout);
    std::array<int, 4> source = plan.source;
    unsigned in_stride = plan.samples;
    if (plane >= 0) {
        for (int& s : source)
            s = s == plane ? 0 : -1;
        in_stride = 1;
    }
    switch (plan.bits) {
        case 8:
            copy_samples<std::uint8_t>(from, to, count, in_stride, out_channels, source);
            break;
        case 16:
            copy_samples<std::uint16_t>(from, to, count, in_stride, out_channels, source);
            break;
        default:
            copy_samples<float>(from, to, count, in_stride, out_channels, source);
            break;
    }
}

// Interleaved strips whose samples are exactly the output's decode straight into the rows.
std::expected<void, std::string> TiffReader::read_direct(DecodedImage& image) {
    std::uint32_t rows_per_strip = height_;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, height_);
    const std::size_t row_bytes = image.row_bytes();
    for (std::uint32_t y = 0, strip = 0; y < height_; y += rows_per_strip, ++strip) {
        const std::uint32_t rows = std::min(rows_per_strip, height_ - y);
        const auto wanted = static_cast<tmsize_t>(row_bytes * rows);
        if (TIFFReadEncodedStrip(tiff_, strip, image.row<std::byte>(y), wanted) != wanted)
            return std::unexpected(failure("The TIFF file is truncated"));
    }
    return {};
}

std::expected<void, std::string> TiffReader::read_scanlines(DecodedImage& image) {
    const int planes = plan_.separate_planes ? plan_.samples : 1;
    for (int plane = 0; plane < planes; ++plane) {
        if (plan_.separate_planes &&
            std::find(plan_.source.begin(), plan_.source.end(), plane) == plan_.source.end())
            continue;  // a plane no output channel uses is never decoded
        for (std::uint32_t y = 0; y < height_; ++y) {
            if (TIFFReadScanline(tiff_, scratch_.data(), y, static_cast<std::uint16_t>(plane)) < 0)
                return std::unexpected(failure("The TIFF file is truncated"));
            convert(scratch_.data(), image.row<std::byte>(y), width_,
                    plan_.separate_planes ? plane : -1);
        }
    }
    return {};
}

std::expected<void, std::string> TiffReader::read_tiles(DecodedImage& image) {
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tile_height);
    const auto row_stride = static_cast<std::size_t>(TIFFTileRowSize64(tiff_));
    if (tile_width == 0 || tile_height == 0 || row_stride == 0)
        return std::unexpected(failure("Invalid TIFF tile size"));
    const std::size_t pixel = bytes_per_pixel(plan_.layout);
    const int planes = plan_.separate_planes ? plan_.samples : 1;
    for (int plane = 0; plane < planes; ++plane) {
        if (plan_.separate_planes &&
            std::find(plan_.source.begin(), plan_.source.end(), plane) == plan_.source.end())
            continue;
        for (std::uint32_t y0 = 0; y0 < height_; y0 += tile_height) {
            for (std::uint32_t x0 = 0; x0 < width_; x0 += tile_width) {
                const std::uint32_t tile =
                    TIFFComputeTile(tiff_, x0, y0, 0, static_cast<std::uint16_t>(plane));
                if (TIFFReadEncodedTile(tiff_, tile, scratch_.data(),
                                        static_cast<tmsize_t>(scratch_.size())) < 0)
                    return std::unexpected(failure("The TIFF file is truncated"));
                const std::uint32_t rows = std::min(tile_height, height_ - y0);
                const std::uint32_t columns = std::min(tile_width, width_ - x0);
                for (std::uint32_t r = 0; r < rows; ++r)
                    convert(scratch_.data() + r * row_stride,
                            image.row<std::byte>(y0 + r) + x0 * pixel, columns,
                            plan_.separate_planes ? plane : -1);
            }
        }
    }
    return {};
}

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
    for (std::uint32_t y = 0; y < image.height; ++y) {
        Sample* row = image.row<Sample>(y);
        for (std::size_t x = 0; x < image.width; ++x) {
            Sample* pixel = row + x * channels;
            const Sample alpha = pixel[channels - 1];
            if constexpr (std::is_floating_point_v<Sample>) {
                if (alpha > 0.0f)
                    for (unsigned c = 0; c + 1 < channels; ++c)
                        pixel[c] /= alpha;
            } else {
                constexpr std::uint32_t top = std::numeric_limits<Sample>::max();
                if (alpha == 0 || alpha == top) continue;
                for (unsigned c = 0; c + 1 < channels; ++c)
                    pixel[c] = static_cast<Sample>(
                        std::min<std::uint32_t>(top, (pixel[c] * top + alpha / 2u) / alpha));
            }
        }
    }
}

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
        return std::unexpected(message[0] != '\0' ? std::string(message)
                                                  : failure("Unsupported TIFF file"));
    auto image = allocate_picture(width_, height_, PixelLayout::Rgba8, budget_,
                                  stored_unit_bytes() + decoded_unit_bytes());
    if (!image) return std::unexpected(std::move(image.error()));
    TIFFRGBAImage rgba{};
    if (TIFFRGBAImageBegin(&rgba, tiff_, 1, message) == 0)
        return std::unexpected(message[0] != '\0' ? std::string(message)
                                                  : failure("Unsupported TIFF file"));
    // Ask for the rows as stored: the orientation step turns the picture upright afterwards.
    rgba.req_orientation = rgba.orientation;
    const int done = TIFFRGBAImageGet(&rgba, reinterpret_cast<std::uint32_t*>(image->pixels.data()),
                                      width_, height_);
    const bool premultiplied = rgba.alpha != 0;
    TIFFRGBAImageEnd(&rgba);
    if (done == 0) return std::unexpected(failure("The TIFF file is truncated"));
    // The raster holds 0xAABBGGRR words: R, G, B, A in memory on little-endian machines.
    if constexpr (std::endian::native == std::endian::big) {
        auto* words = reinterpret_cast<std::uint32_t*>(image->pixels.data());
        for (std::size_t i = 0, n = std::size_t{width_} * height_; i < n; ++i)
            words[i] = std::byteswap(words[i]);
    }
    // The RGBA interface premultiplies unassociated alpha as well.
    if (premultiplied) unpremultiply<std::uint8_t>(*image);
    return LibraryPicture{std::move(*image), orientation};
}

LibraryDecodeResult TiffReader::decode() {
    if (TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &width_) == 0 ||
        TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &height_) == 0)
        return std::unexpected(failure("The TIFF file has no image size"));
    if (width_ == 0 || height_ == 0) return std::unexpected(std::string("The image has no pixels"));

    std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE, tag_orientation = ORIENTATION_TOPLEFT;
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &tag_orientation);
    if (TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric) == 0)
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra_types = nullptr;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types);
    // TIFF's Orientation tag uses the same eight values as EXIF.
    const std::uint8_t orientation = tag_orientation >= 1 && tag_orientation <= 8
                                         ? static_cast<std::uint8_t>(tag_orientation)
                                         : upright_orientation;

    if (format == SAMPLEFORMAT_VOID) format = SAMPLEFORMAT_UINT;
    const bool is_float = format == SAMPLEFORMAT_IEEEFP && bits == 32;
    if (format != SAMPLEFORMAT_UINT && !is_float)
        return std::unexpected(std::string("Unsupported TIFF sample format"));

    // JPEG-compressed YCbCr is converted to RGB by the JPEG codec itself.
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }

    compressed_ = compression != COMPRESSION_NONE;
    Plan& plan = plan_;
    plan.samples = samples;
    plan.bits = bits;
    plan.separate_planes = planar == PLANARCONFIG_SEPARATE && samples > 1;
    plan.palette = photometric == PHOTOMETRIC_PALETTE;
    plan.min_is_white = photometric == PHOTOMETRIC_MINISWHITE;
    const bool gray = photometric == PHOTOMETRIC_MINISBLACK || plan.min_is_white;
    const unsigned colour = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    const bool alpha =
        samples > colour && extra_count >= 1 &&
        (extra_types[0] == EXTRASAMPLE_ASSOCALPHA || extra_types[0] == EXTRASAMPLE_UNASSALPHA);
    plan.associated_alpha = alpha && extra_types[0] == EXTRASAMPLE_ASSOCALPHA;

    bool native = samples >= colour;
    if (plan.palette) {
        native = native && samples == 1 && !is_float && bits <= 8 && (bits & (bits - 1)) == 0;
        plan.layout = PixelLayout::Rgb8;
    } else if (gray || photometric == PHOTOMETRIC_RGB) {
        if (is_float) {
            // There is no float gray layout: gray is replicated into R, G and B.
            plan.layout = alpha ? PixelLayout::Rgba32F : PixelLayout::Rgb32F;
            plan.source = gray ? std::array{0, 0, 0, 1} : std::array{0, 1, 2, 3};
        } else if (bits == 8 || bits == 16) {
            static constexpr PixelLayout by_shape[2][2][2] = {
                {{PixelLayout::Gray8, PixelLayout::GrayAlpha8},
                 {PixelLayout::Rgb8, PixelLayout::Rgba8}},
                {{PixelLayout::Gray16, PixelLayout::GrayAlpha16},
                 {PixelLayout::Rgb16, PixelLayout::Rgba16}}};
            plan.layout = by_shape[bits == 16][colour == 3][alpha];
        } else {
            native = native && gray && samples == 1 && (bits == 1 || bits == 2 || bits == 4);
            plan.layout = PixelLayout::Gray8;
        }
        if (gray && !is_float) plan.source = {0, 1, -1, -1};
    } else {
        native = false;
    }
    if (!native) return decode_rgba(orientation);
    if (plan.palette) {
        palette_ = read_palette(tiff_, bits);
        if (palette_.empty()) return std::unexpected(std::string("The TIFF palette is missing"));
    }

    const bool tiled = TIFFIsTiled(tiff_) != 0;
    const bool direct = !tiled && !plan.separate_planes && bits >= 8 && !plan.palette &&
                        samples == channel_count(plan.layout) && !(is_float && gray) &&
                        static_cast<std::uint64_t>(TIFFScanlineSize64(tiff_)) ==
                            std::uint64_t{width_} * bytes_per_pixel(plan.layout);
    const std::uint64_t scratch_bytes =
        direct
            ? 0
            : static_cast<std::uint64_t>(tiled ? TIFFTileSize64(tiff_) : TIFFScanlineSize64(tiff_));
    if (!direct && scratch_bytes == 0) return std::unexpected(failure("Invalid TIFF file"));
    auto image = allocate_picture(width_, height_, plan.layout, budget_,
                                  scratch_bytes + stored_unit_bytes());
    if (!image) return std::unexpected(std::move(image.error()));
    scratch_.resize(static_cast<std::size_t>(scratch_bytes));

    auto read = direct ? read_direct(*image) : tiled ? read_tiles(*image) : read_scanlines(*image);
    if (!read) return std::unexpected(std::move(read.error()));
    if (plan.min_is_white)
        for_sample_type(*image, []<typename Sample>(DecodedImage& i) { invert_colour<Sample>(i); });
    if (plan.associated_alpha)
        for_sample_type(*image, []<typename Sample>(DecodedImage& i) { unpremultiply<Sample>(i); });
    return LibraryPicture{std::move(*image), orientation};
}

}  // namespace

LibraryDecodeResult decode_tiff(ByteSource& source, std::size_t memory_budget) {
    TiffClient client;
    client.source = &source;
    auto size = source.size();
    if (!size) return std::unexpected(std::move(size.error()));
    client.size = *size;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return std::unexpected(std::string(out_of_memory_text));
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, static_cast<tmsize_t>(
                     std::min<std::size_t>(memory_budget, std::numeric_limits<tmsize_t>::max())));
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &client);
    // "m": never map the file; every byte comes through the ByteSource.
    std::unique_ptr<TIFF, TiffCloser> tiff(
        TIFFClientOpenExt("TIFF", "rm", &client, read_proc, write_proc, seek_proc, close_proc,
                          size_proc, map_proc, unmap_proc, options));
    TIFFOpenOptionsFree(options);
    if (!tiff) return std::unexpected(client.failure("Invalid TIFF file"));
    return TiffReader(tiff.get(), client, memory_budget).decode();
}

}  // namespace vantrell
