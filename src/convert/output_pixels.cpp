/*
 * Turns decoded rows of 8-bit, 16-bit or float samples into packed 8-bit RGB or RGBA. The
 * OutputRows constructor asks row_function for one instance of convert_row, fixed by sample type,
 * channel count and target, and keeps the pointer; row and convert then call it for each row. A
 * null pointer means the stored rows already fit. to_output_pixels drives the same path over a
 * whole picture.
 */
#include "convert/output_pixels.hpp"

#include <cstring>
#include <utility>

#include "convert/output_format_table.hpp"

namespace vantrell {

namespace {

inline std::uint8_t to_8bit(std::uint8_t v) {
    return v;
}

// Dividing by 257 maps 65535 to exactly 255, and adding 128 first rounds to nearest: 128 gives 0,
// 129 gives 1.
inline std::uint8_t to_8bit(std::uint16_t v) {
    return static_cast<std::uint8_t>((std::uint32_t{v} + 128u) / 257u);
}

inline std::uint8_t to_8bit(float x) {
    // Written so that NaN lands on 0 and the compiler can keep it branch-free.
    const float clamped = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    const float scaled = clamped * 255.0f;
    // Halves away from zero. Adding 0.5 before truncating would round 0.49999997 up, because
    // the sum is rounded to float first; the difference below is exact.
    const auto whole = static_cast<std::uint32_t>(scaled);
    // An input of 0.5 scales to 127.5: whole is 127, the remainder 0.5 adds one, giving 128. An
    // input of 1 has no remainder, so the sum never passes 255.
    return static_cast<std::uint8_t>(whole +
                                     (scaled - static_cast<float>(whole) >= 0.5f ? 1u : 0u));
}

// Colour over white by straight alpha, rounded to nearest.
inline std::uint8_t onto_white(std::uint8_t c, std::uint8_t a) {
    const std::uint32_t alpha = a;
    // The two weights add up to 255, so the result stays within a byte; 127 is the rounding term.
    // Colour 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177, alpha 0 gives 255 and alpha
    // 255 gives the colour itself.
    return static_cast<std::uint8_t>((c * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

enum class Target { Rgb, Rgba };

// Samples are read in the machine's own byte order, and `in_bytes` must be aligned for Sample.
// `out` needs three or four bytes per pixel, according to the target.
template <typename Sample, unsigned Channels, Target target>
void convert_row(const std::byte* in_bytes, std::uint8_t* out, std::uint32_t width) {
    const auto* in = reinterpret_cast<const Sample*>(in_bytes);
    constexpr bool gray = Channels <= 2;
    constexpr bool alpha = Channels == 2 || Channels == 4;
    for (std::uint32_t x = 0; x < width; ++x) {
        const Sample* p = in + std::size_t{x} * Channels;
        std::uint8_t r, g, b, a = 255;
        if constexpr (gray) {
            r = g = b = to_8bit(p[0]);
        } else {
            r = to_8bit(p[0]);
            g = to_8bit(p[1]);
            b = to_8bit(p[2]);
        }
        // Alpha is the last channel: p[1] beside gray, p[3] beside RGB. Without one, a stays 255,
        // fully opaque.
        if constexpr (alpha) a = to_8bit(p[Channels - 1]);

        if constexpr (target == Target::Rgba) {
            std::uint8_t* o = out + std::size_t{x} * 4;
            o[0] = r;
            o[1] = g;
            o[2] = b;
            o[3] = a;
        } else {
            std::uint8_t* o = out + std::size_t{x} * 3;
            if constexpr (alpha) {
                // Blending happens after the reduction to 8 bits, so every sample type shares one
                // integer formula.
                o[0] = onto_white(r, a);
                o[1] = onto_white(g, a);
                o[2] = onto_white(b, a);
            } else {
                o[0] = r;
                o[1] = g;
                o[2] = b;
            }
        }
    }
}

template <Target target>
auto row_function(PixelLayout layout) -> void (*)(const std::byte*, std::uint8_t*, std::uint32_t) {
    switch (layout) {
        case PixelLayout::Gray8:
            return convert_row<std::uint8_t, 1, target>;
        case PixelLayout::GrayAlpha8:
            return convert_row<std::uint8_t, 2, target>;
        case PixelLayout::Rgb8:
            return convert_row<std::uint8_t, 3, target>;
        case PixelLayout::Rgba8:
            return convert_row<std::uint8_t, 4, target>;
        case PixelLayout::Gray16:
            return convert_row<std::uint16_t, 1, target>;
        case PixelLayout::GrayAlpha16:
            return convert_row<std::uint16_t, 2, target>;
        case PixelLayout::Rgb16:
            return convert_row<std::uint16_t, 3, target>;
        case PixelLayout::Rgba16:
            return convert_row<std::uint16_t, 4, target>;
        case PixelLayout::Rgb32F:
            return convert_row<float, 3, target>;
        case PixelLayout::Rgba32F:
            return convert_row<float, 4, target>;
    }
    return convert_row<std::uint8_t, 4, target>;
}

}  // namespace

PixelLayout output_layout(OutputFormat format) {
    return output_format_row(format).layout;
}

// Only the image's address is kept, so the image must outlive this object.
OutputRows::OutputRows(const DecodedImage& image, PixelLayout target)
    : image_(&image),
      convert_(nullptr),
      row_bytes_(std::size_t{image.width} * bytes_per_pixel(target)) {
    if (image.layout == target) return;
    // Any target other than Rgb8 is handled as four-channel output.
    convert_ = target == PixelLayout::Rgb8 ? row_function<Target::Rgb>(image.layout)
                                           : row_function<Target::Rgba>(image.layout);
}

void OutputRows::convert(std::uint32_t y, std::uint8_t* out) const {
    const std::byte* in = image_->pixels.data() + image_->row_bytes() * y;
    if (convert_ == nullptr) {
        // Both layouts are equal here, so the output row length is also that of the stored pixels.
        std::memcpy(out, in, row_bytes_);
    } else {
        convert_(in, out, image_->width);
    }
}

// Without conversion the result points into the image and `scratch` is left untouched; otherwise
// `scratch` must hold row_bytes() bytes. `y` is not checked against the height.
const std::uint8_t* OutputRows::row(std::uint32_t y, std::uint8_t* scratch) const {
    const std::byte* in = image_->pixels.data() + image_->row_bytes() * y;
    if (convert_ == nullptr) return reinterpret_cast<const std::uint8_t*>(in);
    convert_(in, scratch, image_->width);
    return scratch;
}

std::expected<DecodedImage, OutputFailure> to_output_pixels(const DecodedImage& image,
                                                            OutputFormat format) {
    auto out = make_image(image.width, image.height, output_layout(format));
    // Whatever error make_image gives, the caller sees it as OutOfMemory.
    if (!out)
        return std::unexpected(OutputFailure{OutputFailureKind::OutOfMemory,
                                             "Not enough memory to prepare the picture"});
    const OutputRows rows(image, format);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows.convert(y, reinterpret_cast<std::uint8_t*>(out->pixels.data()) + rows.row_bytes() * y);
    return std::move(*out);
}

}  // namespace vantrell
