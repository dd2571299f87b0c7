// An ICC profile straight from memory, as a decoder hands one over: the check of its bytes, then
// every use the colour step makes of a profile (pictures of each depth, CMYK rows, the test for
// sRGB). A profile that passes the check must cost little; one that does not must be refused
// before Little CMS builds anything.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "convert/colour.hpp"
#include "convert/decoded_image.hpp"
#include "convert/profile_check.hpp"

namespace {

using namespace vantrell;

constexpr PixelLayout layouts[] = {PixelLayout::Gray8, PixelLayout::Rgb8, PixelLayout::Rgba16,
                                   PixelLayout::Rgb32F};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(reinterpret_cast<const std::byte*>(data), size);
    (void)check_profile(bytes);
    (void)is_srgb_profile(bytes);
    if (const auto cmyk = CmykToSrgb::from_profile(bytes, false)) {
        std::array<std::uint8_t, 4 * 16> pixels{};
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 17);
        cmyk->convert(pixels.data(), pixels.data(), 16);
    }
    for (PixelLayout layout : layouts) {
        auto image = make_image(4, 4, layout);
        if (!image) return 0;
        for (std::size_t i = 0; i < image->pixels.size(); ++i)
            image->pixels.data()[i] = static_cast<std::byte>(i * 29);
        if (sample_type(layout) == SampleType::F32) {
            auto* values = reinterpret_cast<float*>(image->pixels.data());
            for (std::size_t i = 0; i < image->pixels.size() / sizeof(float); ++i)
                values[i] = static_cast<float>(i % 7) / 6.0f;
        }
        image->colour.icc.assign(bytes.begin(), bytes.end());
        convert_to_srgb(*image);
    }
    return 0;
}
