/*
 * Turns an 8-bit AVIF picture into RGBA rows on demand. `AvifRows::open` does all the work that
 * can be refused: it checks the brand and grid state from the leading boxes, decodes the whole
 * picture into planes through libheif, and validates each plane before keeping a pointer to it.
 * After that `read_rows` only interleaves samples, moving a row counter forward across calls, and
 * `finish` tells whether that counter reached the last row. A refusal in `open` is a null pointer
 * with no reason attached.
 */
#include "convert/codecs/posix/avif_rows.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "convert/codecs/posix/heif_grid_layout.hpp"
#include "convert/codecs/posix/heif_in_memory.hpp"
#include "convert/codecs/posix/libheif_api.hpp"
#include "convert/codecs/sample_math.hpp"
#include "convert/codecs/stream_colour.hpp"
#include "convert/codecs/system_codecs.hpp"
#include "convert/picture_memory.hpp"

namespace vantrell::system_codecs {

namespace {

// The brand is bytes 8 to 11, after a four-byte box size and a four-byte box type, so fewer than
// 12 bytes cannot hold one. Only this major brand is compared; compatible brands further on are
// not looked at.
bool is_avif_brand(std::span<const std::byte> leading) {
    if (leading.size() < 12) return false;
    const std::string_view brand(reinterpret_cast<const char*>(leading.data()) + 8, 4);
    return brand == "avif" || brand == "avis";
}

class AvifRows final : public RowDecoder {
  public:
    static std::unique_ptr<RowDecoder> open(ByteSource& source);

    // libheif's last step for a whole picture is to interleave these planes (alpha opaque
    // when there is none); here it is done a row at a time.
    bool read_rows(std::byte* first, std::size_t stride, std::uint32_t count) override {
        for (std::uint32_t i = 0; i < count; ++i, ++next_row_) {
            // Asking for more rows than remain fails here, but the rows before that point are
            // already written and counted.
            if (next_row_ >= height_) return false;
            auto* out = reinterpret_cast<std::uint8_t*>(first + std::size_t{i} * stride);
            const std::size_t y = next_row_;
            // Strides may exceed the width: with a width of 50 and a stride of 64, row 2 starts at
            // byte 128 and the 14 padding bytes of each row are never copied.
            const std::uint8_t* r = planes_[0] + y * strides_[0];
            const std::uint8_t* g = planes_[1] + y * strides_[1];
            const std::uint8_t* b = planes_[2] + y * strides_[2];
            const std::uint8_t* a = alpha_ != nullptr ? alpha_ + y * alpha_stride_ : nullptr;
            std::uint8_t* pixel = out;
            for (std::uint32_t x = 0; x < width_; ++x, pixel += 4) {
                pixel[0] = r[x];
                pixel[1] = g[x];
                pixel[2] = b[x];
                pixel[3] = a != nullptr ? a[x] : 0xFF;
            }
            // Works on the caller's finished row, so the decoded planes stay as libheif left them.
            if (premultiplied_) unpremultiply_pixels(out, width_, 4);
        }
        return true;
    }

    bool finish() override { return next_row_ == height_; }

  private:
    // Declared before `image_`, so it is destroyed after it: the budget is given back only once
    // the planes are freed.
    Reservation planes_memory_;
    std::unique_ptr<heif_image, ImageDeleter> image_;
    // Borrowed from `image_`, as is `alpha_`; they are valid only while it lives.
    std::array<const std::uint8_t*, 3> planes_{};
    std::array<std::size_t, 3> strides_{};
    const std::uint8_t* alpha_ = nullptr;
    std::size_t alpha_stride_ = 0;
    bool premultiplied_ = false;
    std::uint32_t next_row_ = 0;
};

std::unique_ptr<RowDecoder> AvifRows::open(ByteSource& source) {
    if (loaded_libheif() == nullptr) return nullptr;
    const auto leading = read_leading_boxes(source);
    // Only a definite false from the grid check goes on.
    if (!leading || !is_avif_brand(*leading) || primary_is_grid(*leading) != false) return nullptr;
    auto rows = std::make_unique<AvifRows>();
    // Only while libheif reads it: the picture it gives is its own.
    const auto file = read_into_memory(source);
    if (!file) return nullptr;
    const Context context = open_in_memory(*file, /*hevc_by_libavcodec=*/false);
    if (!context) return nullptr;
    heif_image_handle* raw_handle = nullptr;
    if (heif().heif_context_get_primary_image_handle(context.get(), &raw_handle).code !=
        heif_error_Ok)
        return nullptr;
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw_handle);
    const int width = heif().heif_image_handle_get_width(handle.get());
    const int height = heif().heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0 ||
        heif().heif_image_handle_get_luma_bits_per_pixel(handle.get()) != 8 ||
        !check_rgba8_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return nullptr;

    // The planes, as the whole picture's interleaved copy would have been.
    auto reserved = process_picture_memory().reserve(std::uint64_t{static_cast<unsigned>(width)} *
                                                     static_cast<unsigned>(height) * 4);
    // Multiplied in 64 bits: 4000 x 3000 reserves 48,000,000 bytes, counting alpha even if there
    // is none. Reserving before the decode means a refusal costs no decoding.
    if (!reserved) return nullptr;
    rows->planes_memory_ = std::move(*reserved);

    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
        heif().heif_decoding_options_alloc());
    if (!options) return nullptr;
    // `read_rows` takes one byte per sample, so deeper output could not be read.
    options->convert_hdr_to_8bit = 1;
    // Asked for RGB, libheif converts any picture to RGB planes before anything else; asked for
    // planes, it stops there.
    heif_image* raw_image = nullptr;
    const heif_error decoded = heif().heif_decode_image(
        handle.get(), &raw_image, heif_colorspace_RGB, heif_chroma_444, options.get());
    // Owned before the error is looked at, so an image handed over with a failure is still
    // released.
    rows->image_.reset(raw_image);
    if (decoded.code != heif_error_Ok || !rows->image_) return nullptr;
    heif_image* image = rows->image_.get();

    // `read_rows` indexes each plane by the handle's width and height, so a smaller plane would be
    // read past its end.
    const auto fits = [&](heif_channel channel) {
        return heif().heif_image_get_width(image, channel) == width &&
               heif().heif_image_get_height(image, channel) == height &&
               heif().heif_image_get_bits_per_pixel_range(image, channel) == 8;
    };
    const std::array channels = {heif_channel_R, heif_channel_G, heif_channel_B};
    for (std::size_t c = 0; c < channels.size(); ++c) {
        int stride = 0;
        rows->planes_[c] = heif().heif_image_get_plane(image, channels[c], &stride);
        // This also turns away a negative stride before the cast to an unsigned type.
        if (rows->planes_[c] == nullptr || stride < width || !fits(channels[c])) return nullptr;
        rows->strides_[c] = static_cast<std::size_t>(stride);
    }
    // Without this channel `alpha_` stays null, which `read_rows` takes as opaque.
    if (heif().heif_image_has_channel(image, heif_channel_Alpha) != 0) {
        int stride = 0;
        rows->alpha_ = heif().heif_image_get_plane(image, heif_channel_Alpha, &stride);
        if (rows->alpha_ == nullptr || stride < width || !fits(heif_channel_Alpha)) return nullptr;
        rows->alpha_stride_ = static_cast<std::size_t>(stride);
    }
    rows->premultiplied_ = heif().heif_image_is_premultiplied_alpha(image) != 0;

    rows->width_ = static_cast<std::uint32_t>(width);
    rows->height_ = static_cast<std::uint32_t>(height);
    rows->layout_ = PixelLayout::Rgba8;
    rows->colour_ = colour_of(handle.get());
    // No colour box: what the coded stream says, as for the whole picture.
    if (rows->colour_.empty())
        if (const auto points = stream_code_points(source)) rows->colour_.code_points = *points;
    return rows;
}

}  // namespace

std::unique_ptr<RowDecoder> avif_rows(ByteSource& source) {
    return AvifRows::open(source);
}

}  // namespace vantrell::system_codecs
