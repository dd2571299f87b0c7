// PNG through libpng. Fatal errors longjmp back to the function that armed `PngDecode::jump`,
// as the encoder's do; state that must survive the jump lives in `PngDecode`, and the callbacks
// neither allocate nor throw.
#include <bit>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <span>

#include <png.h>

#include "convert/codecs/decode_support.hpp"
#include "convert/codecs/decoders.hpp"
#include "convert/codecs/row_decoder.hpp"
#include "convert/orientation.hpp"

namespace vantrell {

namespace {

// libpng's default refuses sides above one million; the memory budget is the real limit here.
constexpr png_uint_32 largest_side = 0x7FFFFFFF;

struct PngDecode {
    std::jmp_buf jump{};
    png_structp png = nullptr;
    png_infop info = nullptr;
    ByteSource* source = nullptr;
    CallbackText error;
    bool io_failed = false;
    bool exif_seen = false;
    std::optional<DecodedImage> image;
    std::uint8_t orientation = upright_orientation;
    ColourDescription colour;
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto& decode = *static_cast<PngDecode*>(png_get_error_ptr(png));
    // libpng names no cause: a failure on the signature says the file is no PNG at all.
    const bool on_signature = (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_SIGNATURE;
    decode.error.set(on_signature ? DecodeFailureKind::NotAnImage : DecodeFailureKind::Corrupt,
                     message);
    std::longjmp(decode.jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_data(png_structp png, png_bytep data, std::size_t length) {
    auto& decode = *static_cast<PngDecode*>(png_get_io_ptr(png));
    const auto got = read_in_callback(
        *decode.source, std::as_writable_bytes(std::span(data, length)), decode.error);
    if (!got) {
        decode.io_failed = true;
        png_error(png, "read failed");  // the I/O text, set first, is kept
    }
    if (*got < length) {
        decode.error.set(DecodeFailureKind::Truncated, "Premature end of PNG file");
        png_error(png, "Premature end of PNG file");
    }
}

void take_exif(PngDecode& decode) {
#ifdef PNG_eXIf_SUPPORTED
    png_bytep exif = nullptr;
    png_uint_32 size = 0;
    if (png_get_eXIf_1(decode.png, decode.info, &size, &exif) != 0 && exif != nullptr) {
        decode.exif_seen = true;
        decode.orientation = exif_orientation(std::as_bytes(std::span(exif, size)));
    }
#endif
}

// An sRGB chunk says sRGB; an iCCP profile has been checked by libpng against the colour type
// and held to its chunk size limit. libpng keeps only the first of the two.
void take_colour(PngDecode& decode) {
    if (png_get_valid(decode.png, decode.info, PNG_INFO_sRGB) != 0) return;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 size = 0;
    if (png_get_iCCP(decode.png, decode.info, &name, &compression, &profile, &size) != 0 &&
        profile != nullptr)
        decode.colour = described_by_profile(std::as_bytes(std::span(profile, size)));
}

PixelLayout layout_for(int channels, int bit_depth) {
    const bool wide = bit_depth == 16;
    switch (channels) {
        case 1:
            return wide ? PixelLayout::Gray16 : PixelLayout::Gray8;
        case 2:
            return wide ? PixelLayout::GrayAlpha16 : PixelLayout::GrayAlpha8;
        case 3:
            return wide ? PixelLayout::Rgb16 : PixelLayout::Rgb8;
        default:
            return wide ? PixelLayout::Rgba16 : PixelLayout::Rgba8;
    }
}

// Reads the header and sets libpng to hand over rows in one of the picture layouts. Returns
// the number of interlace passes, 0 with `decode.error` set when the layout is none of them.
// Called with `decode.jump` armed.
int read_header(PngDecode& decode) {
    png_structp png = decode.png;
    png_infop info = decode.info;
    png_set_user_limits(png, largest_side, largest_side);
    png_read_info(png, info);
    take_exif(decode);

    const int color_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((color_type & PNG_COLOR_MASK_COLOR) == 0 && bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    if (bit_depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (channels < 1 || channels > 4 || (depth != 8 && depth != 16)) {
        decode.error.set(DecodeFailureKind::Unsupported, "Unsupported PNG pixel format");
        return 0;
    }
    return passes;
}

PixelLayout header_layout(const PngDecode& decode) {
    return layout_for(png_get_channels(decode.png, decode.info),
                      png_get_bit_depth(decode.png, decode.info));
}

bool read_picture(PngDecode& decode, std::size_t memory_budget) {
    png_structp png = decode.png;
    png_infop info = decode.info;
    if (setjmp(decode.jump)) return false;

    const int passes = read_header(decode);
    if (passes == 0) return false;
    {
        // libpng holds two rows of its own (the row being read and the one before it).
        const std::uint64_t libpng_rows = 2 * (std::uint64_t{png_get_rowbytes(png, info)} + 48);
        // Scoped: no object with a destructor may be alive when libpng jumps back.
        auto image =
            allocate_picture(png_get_image_width(png, info), png_get_image_height(png, info),
                             header_layout(decode), memory_budget, libpng_rows);
        if (!image) {
            decode.error.keep(image.error());
            return false;
        }
        decode.image = std::move(*image);
    }
    DecodedImage& picture = *decode.image;
    if (png_get_rowbytes(png, info) != picture.row_bytes()) {
        decode.error.set(DecodeFailureKind::Unsupported, "Unsupported PNG pixel format");
        return false;
    }
    // Row by row into the picture, no table of row pointers: for a picture of a few bytes per
    // row that table would outweigh the picture. Each interlace pass fills in its pixels of
    // the rows the passes before it left.
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < picture.height; ++y)
            png_read_row(png, picture.row<png_byte>(y), nullptr);
    return true;
}

// eXIf may also follow the image data. Damage after a complete picture costs only that tag;
// a failing read of the file still fails the decode.
bool read_trailer(PngDecode& decode) {
    if (setjmp(decode.jump)) return !decode.io_failed;
    png_read_end(decode.png, decode.info);
    take_exif(decode);
    return true;
}

// Creates libpng's structures reading from `decode.source`; false when their memory is not there.
bool create_reader(PngDecode& decode) {
    decode.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decode, on_error, on_warning);
    if (decode.png == nullptr) return false;
    decode.info = png_create_info_struct(decode.png);
    if (decode.info == nullptr) {
        png_destroy_read_struct(&decode.png, nullptr, nullptr);
        return false;
    }
    png_set_read_fn(decode.png, &decode, read_data);
    return true;
}

class PngRows final : public RowDecoder {
  public:
    explicit PngRows(ByteSource source) : source_(std::move(source)) { decode_.source = &source_; }
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;
    ~PngRows() override {
        if (decode_.png != nullptr) png_destroy_read_struct(&decode_.png, &decode_.info, nullptr);
    }

    bool start() {
        if (!create_reader(decode_) || !read_rows_header()) return false;
        take_colour(decode_);
        colour_ = decode_.colour;
        return true;
    }

    bool read_rows(std::byte* first, std::size_t stride, std::uint32_t count) override {
        if (setjmp(decode_.jump)) return false;
        for (std::uint32_t i = 0; i < count; ++i)
            png_read_row(decode_.png, reinterpret_cast<png_bytep>(first + stride * i), nullptr);
        return true;
    }

    // An EXIF block after the rows may still ask for a turn, which the rows cannot take now.
    bool finish() override {
        if (!decode_.exif_seen && !read_trailer(decode_)) return false;
        return decode_.orientation == upright_orientation;
    }

  private:
    bool read_rows_header() {
        if (setjmp(decode_.jump)) return false;
        // Interlaced rows fill in over several passes.
        if (read_header(decode_) != 1) return false;
        if (decode_.exif_seen && decode_.orientation != upright_orientation) return false;
        width_ = png_get_image_width(decode_.png, decode_.info);
        height_ = png_get_image_height(decode_.png, decode_.info);
        layout_ = header_layout(decode_);
        return width_ != 0 && height_ != 0 &&
               png_get_rowbytes(decode_.png, decode_.info) ==
                   std::size_t{width_} * bytes_per_pixel(layout_);
    }

    ByteSource source_;
    PngDecode decode_;
};

}  // namespace

std::unique_ptr<RowDecoder> png_row_decoder(ByteSource source) {
    auto rows = std::make_unique<PngRows>(std::move(source));
    if (!rows->start()) return nullptr;
    return rows;
}

LibraryDecodeResult decode_png(ByteSource& source, std::size_t memory_budget) {
    PngDecode decode;
    decode.source = &source;
    if (!create_reader(decode)) return std::unexpected(DecodeFailure::out_of_memory());

    bool decoded = read_picture(decode, memory_budget);
    if (decoded && !decode.exif_seen) decoded = read_trailer(decode);
    // Outside the reach of libpng's jumps: the profile is copied out of its structures.
    if (decoded) take_colour(decode);
    png_destroy_read_struct(&decode.png, &decode.info, nullptr);
    if (!decoded) return std::unexpected(decode.error.failure());
    decode.image->colour = std::move(decode.colour);
    return LibraryPicture{std::move(*decode.image), decode.orientation};
}

}  // namespace vantrell
