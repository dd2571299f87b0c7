/*
 * Brings a decoded picture into 8-bit RGBA and refuses sizes that are too large to hold. to_rgba8
 * checks the size first, hands back a picture already in that layout as it is, and otherwise has
 * make_rgba8 allocate the target, which it then fills row by row. Every refusal travels back as a
 * failure value.
 */
#include <limits>

#include "convert/codecs/decoders.hpp"
#include "convert/output_pixels.hpp"
#include "platform/memory.hpp"
#include "platform/posix/system_codecs.hpp"

namespace vantrell::system_codecs {

namespace {

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::expected<void, WicFailure> check_rgba8_size(std::uint64_t width, std::uint64_t height) {
    if (width > u32_max / 4) return failure(too_large_text);
    const std::uint64_t stride = width * 4;
    // Dividing keeps the test itself from overflowing. A width of 40000 gives a stride of 160000,
    // so at most 26843 rows keep the total within 32 bits. A zero stride is let past, since it
    // would divide by zero.
    if (stride != 0 && height > u32_max / stride) return failure(too_large_text);
    if (!platform::may_hold_picture(stride * height, decoder_memory_budget,
                                    platform::available_physical_memory()))
        return failure(out_of_memory_text);
    return {};
}

SystemDecodeResult make_rgba8(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return failure("The image has no pixels.");
    if (auto fits = check_rgba8_size(width, height); !fits) return std::unexpected(fits.error());
    auto image = make_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                            PixelLayout::Rgba8);
    if (!image) return failure(out_of_memory_text);
    return std::move(*image);
}

SystemDecodeResult to_rgba8(DecodedImage native) {
    if (auto fits = check_rgba8_size(native.width, native.height); !fits)
        return std::unexpected(fits.error());
    if (native.layout == PixelLayout::Rgba8) return native;

    auto result = make_rgba8(native.width, native.height);
    if (!result) return result;
    // The writer's row conversion is the one definition of how a layout becomes 8-bit RGBA.
    const OutputRows rows(native, OutputFormat::Png);
    for (std::uint32_t y = 0; y < native.height; ++y)
        rows.convert(y, result->row<std::uint8_t>(y));
    return result;
}

}  // namespace vantrell::system_codecs
