// What a colour profile costs a conversion: one 5120 x 2880 photo converted JPEG to JPEG as it
// is and with a Display P3 profile embedded (the same pixels, read as P3), and the colour step
// alone per layout. bench/colour_cost.sh runs it and checks the ratio.
//
// The photo: $VANTRELL_BENCH_JPEG, else the corpus's large/volna-5120x2880.jpg.
#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/colour.hpp"
#include "convert/convert_file.hpp"

namespace vantrell {
namespace {

using Bytes = std::vector<std::byte>;

// The whole file is read into memory. A path that cannot be opened throws, so a wrong photo path
// ends the run before anything is measured.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // Stream buffer iterators pass every byte through as it is; formatted reading would drop the
    // bytes that look like whitespace.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    return Bytes(bytes, bytes + text.size());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// One tone curve serves red, green and blue, and the finished profile is serialised to bytes. The
// handle is closed here, so the caller holds nothing but the vector.
Bytes display_p3_profile() {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE p3{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    // Curve type 4 takes g, a, b, c, d: (a*x + b)^g from d upwards, c*x below. An input of 0.5
    // gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214; 0.02 lies below 0.04045 and gives 0.02 /
    // 12.92, about 0.0015.
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &p3, curves);
    // The profile keeps its own copies of the curve, so the shared one is freed here, once and not
    // three times.
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // With no buffer the call only reports the size needed; the second call fills a buffer of that
    // size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The JPEG with the profile in one APP2 segment right after its start marker.
Bytes with_profile(const Bytes& jpeg, const Bytes& icc) {
    Bytes segment = {std::byte{0xFF}, std::byte{0xE2}};
    // The length counts its own 2 bytes and the 14 of identifier and chunk numbers, but not the FF
    // E2 marker. A profile of 500 bytes gives 516, written high byte first as 02 04. Sixteen bits
    // leave room for at most 65519 bytes of profile in the one segment.
    const std::size_t length = 2 + 14 + icc.size();
    segment.push_back(static_cast<std::byte>(length >> 8));
    segment.push_back(static_cast<std::byte>(length & 0xFF));
    // The explicit 12 keeps the terminating NUL, which is part of the identifier; a view made from
    // the literal alone would stop before it.
    for (char c : std::string_view("ICC_PROFILE\0", 12))
        segment.push_back(static_cast<std::byte>(c));
    // Chunk 1 of 1: the number of this chunk, counted from one, then the number of chunks.
    segment.push_back(std::byte{1});
    segment.push_back(std::byte{1});
    segment.insert(segment.end(), icc.begin(), icc.end());
    // The first two bytes are the start marker, which must stay in front; the input has to hold at
    // least those two.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The input files on disk and the folder that owns them. The destructor removes the folder with
// everything in it, so the paths are good only while this object lives.
struct Inputs {
    std::filesystem::path folder;
    std::filesystem::path untagged;
    std::filesystem::path p3;

    Inputs() {
        const char* chosen = std::getenv("VANTRELL_BENCH_JPEG");
        const std::filesystem::path photo =
            chosen != nullptr
                ? std::filesystem::path(chosen)
                : std::filesystem::path(VANTRELL_CORPUS) / "large/volna-5120x2880.jpg";
        const Bytes jpeg = read_file(photo);
        // The random suffix keeps runs at the same time out of each other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("vantrell-colour-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder / "out");
        untagged = folder / "untagged.jpg";
        p3 = folder / "p3.jpg";
        write_file(untagged, jpeg);
        write_file(p3, with_profile(jpeg, display_p3_profile()));
    }
    ~Inputs() { std::filesystem::remove_all(folder); }
};

// Made on the first call and shared by the tagged and untagged runs, so the photo is read and
// written once. Being static, it is destroyed at normal exit, which removes the folder.
const Inputs& inputs() {
    static const Inputs made;
    return made;
}

void BM_ConvertJpegToJpeg(benchmark::State& state, bool tagged) {
    const Inputs& files = inputs();
    ConvertOptions options;
    options.format = OutputFormat::Jpg;
    options.out_dir = files.folder / "out";
    const ConvertJob job{0, tagged ? files.p3 : files.untagged};
    for (auto _ : state) {
        const auto written = convert_file(job, options);
        if (!written) {
            state.SkipWithError("the conversion failed");
            break;
        }
        // Deleting the result is not part of a conversion, so the clock stops for it; the next
        // pass then finds the output folder without it.
        state.PauseTiming();
        std::filesystem::remove(*written);
        state.ResumeTiming();
    }
}

// A photo-like picture: gradients and a little noise.
DecodedImage make_picture(PixelLayout layout) {
    DecodedImage image = *make_image(5120, 2880, layout);
    const unsigned channels = channel_count(layout);
    // The fixed seed gives the same noise, and so the same picture, on every run.
    std::minstd_rand random(1);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::size_t i = 0; i < std::size_t{image.width} * channels; ++i) {
            // The gradient follows the pixel's column and row, while the noise differs per sample.
            // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535.
            const unsigned value = (static_cast<unsigned>(i / channels) + y) % 256 + random() % 8;
            if (sample_type(layout) == SampleType::U8)
                image.row<std::uint8_t>(y)[i] = static_cast<std::uint8_t>(value);
            else
                image.row<std::uint16_t>(y)[i] = static_cast<std::uint16_t>(value * 257);
        }
    }
    return image;
}

void BM_ToSrgb(benchmark::State& state, PixelLayout layout) {
    const DecodedImage source = make_picture(layout);
    const Bytes p3 = display_p3_profile();
    DecodedImage image = *make_image(source.width, source.height, layout);
    for (auto _ : state) {
        // The colour step changes the image in place, so pixels and profile are put back before
        // each pass with the clock stopped. Without this a later pass would start from converted
        // pixels.
        state.PauseTiming();
        std::memcpy(image.pixels.data(), source.pixels.data(), source.pixels.size());
        image.colour.icc = p3;
        state.ResumeTiming();
        convert_to_srgb(image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

// What each file pays before its first pixel: reading the profile and building the tables or
// the transform, on a picture too small to count.
void BM_SetUpPerFile(benchmark::State& state, PixelLayout layout) {
    const Bytes p3 = display_p3_profile();
    DecodedImage image = *make_image(4, 4, layout);
    for (auto _ : state) {
        // Here handing over the profile is timed, unlike in BM_ToSrgb. The 16 pixels are not
        // restored between passes.
        image.colour.icc = p3;
        convert_to_srgb(image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}

BENCHMARK_CAPTURE(BM_ConvertJpegToJpeg, untagged, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertJpegToJpeg, display_p3, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToSrgb, Rgb8, PixelLayout::Rgb8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToSrgb, Rgba8, PixelLayout::Rgba8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ToSrgb, Rgb16, PixelLayout::Rgb16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetUpPerFile, Rgb8, PixelLayout::Rgb8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetUpPerFile, Rgb16, PixelLayout::Rgb16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrell

BENCHMARK_MAIN();
