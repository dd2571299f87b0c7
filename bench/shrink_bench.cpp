/*
 * Times the shrinking of a 5120 x 2880 picture to 2048 x 1152, once with the program's shrink and
 * once with the reference version, for an 8-bit and a 16-bit layout. Both work on the same
 * generated picture, so their times can be compared. The first consumes its input and gets a fresh
 * copy for each pass outside the timing; the second reads the source as it is.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "convert/shrink.hpp"
#include "convert/shrink_reference.hpp"

namespace vantrell {
namespace {

// Smooth gradients with a little noise: close enough to a photo for the arithmetic, and cheap
// to make.
DecodedImage make_source(PixelLayout layout, std::uint32_t width, std::uint32_t height) {
    DecodedImage image = *make_image(width, height, layout);
    const unsigned channels = channel_count(layout);
    std::minstd_rand random(1);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < std::size_t{width} * channels; ++i) {
            // The seed is fixed, so both benchmarks get identical pixels for a layout.
            const unsigned value = (static_cast<unsigned>(i / channels) + y) % 256 + random() % 8;
            if (sample_type(layout) == SampleType::U8)
                image.row<std::uint8_t>(y)[i] = static_cast<std::uint8_t>(value);
            else
                image.row<std::uint16_t>(y)[i] = static_cast<std::uint16_t>(value * 257);
        }
    }
    return image;
}

// Only size, layout and pixels are carried over; the other fields stay as make_image sets them.
DecodedImage copy_of(const DecodedImage& image) {
    DecodedImage copy = *make_image(image.width, image.height, image.layout);
    std::memcpy(copy.pixels.data(), image.pixels.data(), image.pixels.size());
    return copy;
}

// 5120 x 2880 to 2048 x 1152, the size a --max-edge 2048 run makes of a 5K picture.
void BM_Shrink(benchmark::State& state, PixelLayout layout) {
    const DecodedImage source = make_source(layout, 5120, 2880);
    for (auto _ : state) {
        state.PauseTiming();
        DecodedImage input = copy_of(source);
        state.ResumeTiming();
        // The input is moved in, so it cannot serve a second pass.
        auto result = shrink(std::move(input), 2048, 1152);
        benchmark::DoNotOptimize(result->pixels.data());
        state.PauseTiming();
        // Assigning an empty image releases the result's pixels while the clock is stopped.
        result = DecodedImage{};
        state.ResumeTiming();
    }
}

void BM_ShrinkReference(benchmark::State& state, PixelLayout layout) {
    const DecodedImage source = make_source(layout, 5120, 2880);
    for (auto _ : state) {
        // The source is const and survives the call, so no copy is needed.
        DecodedImage result = reference::shrink(source, 2048, 1152);
        benchmark::DoNotOptimize(result.pixels.data());
    }
}

BENCHMARK_CAPTURE(BM_Shrink, Rgb8, PixelLayout::Rgb8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shrink, Rgba16, PixelLayout::Rgba16)->Unit(benchmark::kMillisecond);
// One iteration is fixed, in place of the library's own choice of how many to run.
BENCHMARK_CAPTURE(BM_ShrinkReference, Rgb8, PixelLayout::Rgb8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ShrinkReference, Rgba16, PixelLayout::Rgba16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace vantrell

BENCHMARK_MAIN();
