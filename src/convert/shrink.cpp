#include "convert/shrink.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantrell {

namespace {

constexpr char out_of_memory[] = "Not enough memory to resize the image";
constexpr char rows_missing[] = "The image's rows could not be read";
constexpr char no_source_pixels[] = "The image has no pixels to resize";
constexpr char no_target_pixels[] = "Cannot resize an image to no pixels";

OutputFailure memory_ran_out() {
    return {OutputFailureKind::OutOfMemory, out_of_memory};
}
OutputFailure no_pixels(const char* text) {
    return {OutputFailureKind::NothingToShrink, text};
}

std::uint32_t scaled_side(std::uint32_t side, double scale) {
    // std::round takes halves away from zero.
    const double value = std::round(static_cast<double>(side) * scale);
    const double top = std::numeric_limits<std::uint32_t>::max();
    const double clamped = std::clamp(value, 0.0, top);
    return std::max<std::uint32_t>(static_cast<std::uint32_t>(clamped), 1);
}

float sinc(float x) {
    if (x == 0.0f) return 1.0f;
    const float a = x * std::numbers::pi_v<float>;
    return std::sin(a) / a;
}

float lanczos3(float x) {
    return std::fabs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f;
}

// The normalised filter taps of every output position along one axis, each row of the table
// padded with zeros to the longest window so the table is one flat array.
struct AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;
    std::size_t stride = 0;

    const float* of(std::size_t i) const { return weights.data() + i * stride; }
};

// All arithmetic is float, in this order (a plain evaluation done the same way gives the same
// bits):
//   ratio = in / out, scale = max(ratio, 1), support = 3 * scale,
//   centre = (i + 0.5) * ratio,
//   taps j from floor(centre - support) up to but excluding ceil(centre + support), clipped
//   to 0..in-1 (the excluded end lies at least 3 + 0.5 / scale from the centre, so its weight
//   is zero anyway),
//   weight = L((j - (centre - 0.5)) / scale), summed in ascending j, each divided by the sum.
AxisWeights axis_weights(std::uint32_t in, std::uint32_t out) {
    AxisWeights axis;
    axis.first.resize(out);
    axis.count.resize(out);
    const float ratio = static_cast<float>(in) / static_cast<float>(out);
    const float scale = std::max(ratio, 1.0f);
    const float support = 3.0f * scale;
    const std::int64_t end = in;
    for (std::uint32_t i = 0; i < out; ++i) {
        const float centre = (static_cast<float>(i) + 0.5f) * ratio;
        const auto lo = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::floor(centre - support)), 0, end - 1);
        const auto hi = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::ceil(centre + support)), lo + 1, end);
        axis.first[i] = static_cast<std::uint32_t>(lo);
        axis.count[i] = static_cast<std::uint32_t>(hi - lo);
        axis.stride = std::max<std::size_t>(axis.stride, axis.count[i]);
    }
    axis.weights.assign(std::size_t{out} * axis.stride, 0.0f);
    for (std::uint32_t i = 0; i < out; ++i) {
        const float centre = (static_cast<float>(i) + 0.5f) * ratio;
        const float origin = centre - 0.5f;
        float* w = axis.weights.data() + std::size_t{i} * axis.stride;
        float sum = 0.0f;
        for (std::uint32_t j = 0; j < axis.count[i]; ++j) {
            const auto position = static_cast<float>(axis.first[i] + j);
            w[j] = lanczos3((position - origin) / scale);
            sum += w[j];
        }
        for (std::uint32_t j = 0; j < axis.count[i]; ++j)
            w[j] /= sum;
    }
    return axis;
}

// Four floats handled as one. GCC and Clang lower this to SSE2 on x86-64 and to NEON on ARM;
// each lane does exactly the scalar operation, so results match a plain loop bit for bit.
using f32x4 = float __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));

f32x4 load4(const float* p) {
    f32x4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(float* p, f32x4 v) {
    std::memcpy(p, &v, sizeof v);
}

f32x4 splat(float v) {
    return f32x4{v, v, v, v};
}

// Float memory that is neither an exception nor page-fault bound: PixelBuffer hands out big
// blocks as huge pages.
struct FloatBuffer {
    PixelBuffer memory;
    float* data() { return reinterpret_cast<float*>(memory.data()); }
};

std::optional<FloatBuffer> float_buffer(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(float)) return std::nullopt;
    auto memory = PixelBuffer::allocate(count * sizeof(float));
    if (!memory) return std::nullopt;
    return FloatBuffer{std::move(*memory)};
}

// Samples [from, to) of one output line of the vertical pass, from float rows. Every sample
// keeps the plain order acc = ((0 + v0 w0) + v1 w1) + ...; a strip of 32 samples keeps eight
// independent accumulators in registers while the taps stream past.
void vertical_line(const float* const* rows, const float* w, std::size_t count, std::size_t from,
                   std::size_t to, float* line) {
    std::size_t x = from;
    for (; x + 32 <= to; x += 32) {
        f32x4 a[8] = {};
        for (std::size_t j = 0; j < count; ++j) {
            const float* src = rows[j] + x;
            const f32x4 wj = splat(w[j]);
            for (int k = 0; k < 8; ++k)
                a[k] += load4(src + 4 * k) * wj;
        }
        for (int k = 0; k < 8; ++k)
            store4(line + x + 4 * k, a[k]);
    }
    for (; x < to; ++x) {
        float acc = 0.0f;
        for (std::size_t j = 0; j < count; ++j)
            acc += rows[j][x] * w[j];
        line[x] = acc;
    }
}

// The same for integer rows converted tap by tap, for the rare shapes where keeping converted
// rows would cost more memory than the output saves (very wide, very flat results).
template <typename Sample>
void vertical_line_converting(const Sample* const* rows, const float* w, std::size_t count,
                              std::size_t n, float* line) {
    constexpr std::size_t strip = 16;
    std::size_t x = 0;
    for (; x + strip <= n; x += strip) {
        float acc[strip] = {};
        for (std::size_t j = 0; j < count; ++j) {
            const Sample* src = rows[j] + x;
            const float wj = w[j];
            for (std::size_t k = 0; k < strip; ++k)
                acc[k] += static_cast<float>(src[k]) * wj;
        }
        std::copy(acc, acc + strip, line + x);
    }
    for (; x < n; ++x) {
        float acc = 0.0f;
        for (std::size_t j = 0; j < count; ++j)
            acc += static_cast<float>(rows[j][x]) * w[j];
        line[x] = acc;
    }
}

// Lines are filtered vertically four at a time and interleaved, sample by sample, so that the
// horizontal pass works the four rows as the four lanes of a vector: any channel count fills
// every lane and each weight is broadcast once per tap.
constexpr unsigned band = 4;

void interleave(const float* const* lines, std::size_t n, float* out) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const f32x4 r0 = load4(lines[0] + i), r1 = load4(lines[1] + i);
        const f32x4 r2 = load4(lines[2] + i), r3 = load4(lines[3] + i);
        const f32x4 lo01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
        const f32x4 hi01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
        const f32x4 lo23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
        const f32x4 hi23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
        store4(out + 4 * i, __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5));
        store4(out + 4 * i + 4, __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7));
        store4(out + 4 * i + 8, __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5));
        store4(out + 4 * i + 12, __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7));
    }
    for (; i < n; ++i) {
        for (unsigned r = 0; r < band; ++r)
            out[4 * i + r] = lines[r][i];
    }
}

// Clamp four values to the channel's range (NaN and -0 become 0) and, for integers, round
// halves away from zero, then hand lane r to output row r.
template <typename Sample>
void store_band(f32x4 v, Sample* const* rows, std::size_t index) {
    const f32x4 zero{};
    if constexpr (std::is_same_v<Sample, float>) {
        const f32x4 one = splat(1.0f);
        const f32x4 c = v > zero ? (v < one ? v : one) : zero;
        for (unsigned r = 0; r < band; ++r)
            rows[r][index] = c[r];
    } else {
        const f32x4 top = splat(static_cast<float>(std::numeric_limits<Sample>::max()));
        const f32x4 c = v > zero ? (v < top ? v : top) : zero;
        i32x4 whole = __builtin_convertvector(c, i32x4);
        // c - whole is exact, so this is round-half-away without a library call; a true
        // comparison is -1 in each lane.
        whole -= (c - __builtin_convertvector(whole, f32x4)) >= splat(0.5f);
        for (unsigned r = 0; r < band; ++r)
            rows[r][index] = static_cast<Sample>(whole[r]);
    }
}

// The horizontal pass for a band of interleaved lines.
template <typename Sample, unsigned Channels>
void horizontal_band(const float* lines, const AxisWeights& axis, std::uint32_t width,
                     Sample* const* rows) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const float* src = lines + std::size_t{axis.first[x]} * Channels * band;
        const float* w = axis.of(x);
        const std::uint32_t count = axis.count[x];
        f32x4 acc[Channels] = {};
        for (std::uint32_t j = 0; j < count; ++j) {
            const f32x4 wj = splat(w[j]);
            for (unsigned c = 0; c < Channels; ++c)
                acc[c] += load4(src + (std::size_t{j} * Channels + c) * band) * wj;
        }
        for (unsigned c = 0; c < Channels; ++c)
            store_band(acc[c], rows, std::size_t{x} * Channels + c);
    }
}

// The most source rows any band of output rows reads.
std::uint32_t band_span(const AxisWeights& rows, std::uint32_t new_height) {
    std::uint32_t span = 0;
    for (std::uint32_t y0 = 0; y0 < new_height; y0 += band) {
        const std::uint32_t last = std::min(y0 + band, new_height) - 1;
        span = std::max(span, rows.first[last] + rows.count[last] - rows.first[y0]);
    }
    return span;
}

// Source rows as floats. Float pictures are read in place. Integer rows are converted once
// into a ring that holds the rows one band of output rows reads (windows only move down),
// unless that ring would outgrow the float picture of old width x new height that a plain
// two-pass resampler keeps; then they are converted tap by tap.
template <typename Sample, typename Source>
class SourceRows {
  public:
    SourceRows(Source& source, std::size_t samples, const AxisWeights& rows,
               std::uint32_t new_height)
        : source_(source), samples_(samples), slots_(band_span(rows, new_height)) {
        if constexpr (!std::is_same_v<Sample, float>) {
            if (slots_ <= new_height) ring_ = float_buffer(std::size_t{slots_} * samples_);
        }
    }

    bool converting() const {
        if constexpr (std::is_same_v<Sample, float>) return false;
        return !ring_;
    }

    const float* row(std::uint32_t y) {
        if constexpr (std::is_same_v<Sample, float>) {
            return source_.template row<float>(y);
        } else {
            float* slot = ring_->data() + std::size_t{y % slots_} * samples_;
            // Rows are asked for in increasing order within a window and windows never move
            // up, so each row is converted once.
            for (; next_ <= y; ++next_) {
                const Sample* in = source_.template row<Sample>(next_);
                float* out = ring_->data() + std::size_t{next_ % slots_} * samples_;
                for (std::size_t i = 0; i < samples_; ++i)
                    out[i] = static_cast<float>(in[i]);
            }
            return slot;
        }
    }

  private:
    Source& source_;
    std::size_t samples_;
    std::uint32_t slots_;
    std::uint32_t next_ = 0;
    std::optional<FloatBuffer> ring_;
};

// The source of a shrink held whole.
struct WholeSource {
    const DecodedImage& image;
    std::uint32_t width;
    std::uint32_t height;

    template <typename Sample>
    const Sample* row(std::uint32_t y) const {
        return image.row<Sample>(y);
    }
};

// The source of a shrink read from the top down: a ring of the last rows read, enough for the
// rows one band of output rows reads (the windows only move down).
class RowWindow {
  public:
    RowWindow(std::uint32_t source_width, std::uint32_t source_height, PixelLayout layout,
              std::uint32_t slots, const RowReader& read)
        : width(source_width),
          height(source_height),
          row_bytes_(std::size_t{source_width} * bytes_per_pixel(layout)),
          slots_(std::min(slots, source_height)),
          read_(read) {}

    // False when the ring's memory cannot be had.
    bool allocate() {
        auto memory = PixelBuffer::allocate(row_bytes_ * slots_);
        if (!memory) return false;
        ring_ = std::move(*memory);
        return true;
    }

    template <typename Sample>
    const Sample* row(std::uint32_t y) {
        for (; read_rows_ <= y; ++read_rows_)
            if (!read_(ring_.data() + row_bytes_ * (read_rows_ % slots_))) throw ReadFailed{};
        return reinterpret_cast<const Sample*>(ring_.data() + row_bytes_ * (y % slots_));
    }

    // Reads the rows no output row needed, so that the reader reaches the picture's end.
    void read_rest() {
        if (read_rows_ < height) (void)row<std::byte>(height - 1);
    }

    struct ReadFailed {};

    const std::uint32_t width;
    const std::uint32_t height;

  private:
    std::size_t row_bytes_;
    std::uint32_t slots_;
    const RowReader& read_;
    PixelBuffer ring_;
    std::uint32_t read_rows_ = 0;
};

template <typename Sample, unsigned Channels, typename Source>
bool resample(Source& source, DecodedImage& result) {
    const AxisWeights rows = axis_weights(source.height, result.height);
    const AxisWeights columns = axis_weights(source.width, result.width);
    const std::size_t samples = std::size_t{source.width} * Channels;
    SourceRows<Sample, Source> input(source, samples, rows, result.height);
    auto lines = float_buffer(samples * band);
    auto interleaved = float_buffer(samples * band);
    if (!lines || !interleaved) return false;
    std::vector<const float*> taps(std::size_t{band} * rows.stride);
    std::vector<const Sample*> raw_taps(rows.stride);
    std::vector<Sample> spare_row(std::size_t{result.width} * Channels);
    // Vertical work goes in column blocks so the rows a band shares stay in cache between
    // its output rows.
    constexpr std::size_t block = 4096;

    for (std::uint32_t y0 = 0; y0 < result.height; y0 += band) {
        const unsigned rows_used = std::min(band, result.height - y0);
        const float* line_of[band];
        Sample* out_of[band];
        for (unsigned r = 0; r < band; ++r)
            line_of[r] = lines->data() + r * samples;
        // Rows past the bottom of a last, partial band land in a spare row.
        for (unsigned r = 0; r < band; ++r)
            out_of[r] = r < rows_used ? result.row<Sample>(y0 + r) : spare_row.data();

        if (input.converting()) {
            for (unsigned r = 0; r < rows_used; ++r) {
                const std::uint32_t y = y0 + r;
                for (std::uint32_t j = 0; j < rows.count[y]; ++j)
                    raw_taps[j] = source.template row<Sample>(rows.first[y] + j);
                if constexpr (!std::is_same_v<Sample, float>)
                    vertical_line_converting(raw_taps.data(), rows.of(y), rows.count[y], samples,
                                             lines->data() + r * samples);
            }
        } else {
            for (unsigned r = 0; r < rows_used; ++r) {
                const std::uint32_t y = y0 + r;
                for (std::uint32_t j = 0; j < rows.count[y]; ++j)
                    taps[r * rows.stride + j] = input.row(rows.first[y] + j);
            }
            for (std::size_t from = 0; from < samples; from += block) {
                const std::size_t to = std::min(samples, from + block);
                for (unsigned r = 0; r < rows_used; ++r) {
                    const std::uint32_t y = y0 + r;
                    vertical_line(taps.data() + r * rows.stride, rows.of(y), rows.count[y], from,
                                  to, lines->data() + r * samples);
                }
            }
        }
        interleave(line_of, samples, interleaved->data());
        horizontal_band<Sample, Channels>(interleaved->data(), columns, result.width, out_of);
    }
    return true;
}

template <typename Source>
bool resample_layout(Source& source, PixelLayout layout, DecodedImage& result) {
    switch (layout) {
        case PixelLayout::Gray8:
            return resample<std::uint8_t, 1>(source, result);
        case PixelLayout::GrayAlpha8:
            return resample<std::uint8_t, 2>(source, result);
        case PixelLayout::Rgb8:
            return resample<std::uint8_t, 3>(source, result);
        case PixelLayout::Rgba8:
            return resample<std::uint8_t, 4>(source, result);
        case PixelLayout::Gray16:
            return resample<std::uint16_t, 1>(source, result);
        case PixelLayout::GrayAlpha16:
            return resample<std::uint16_t, 2>(source, result);
        case PixelLayout::Rgb16:
            return resample<std::uint16_t, 3>(source, result);
        case PixelLayout::Rgba16:
            return resample<std::uint16_t, 4>(source, result);
        case PixelLayout::Rgb32F:
            return resample<float, 3>(source, result);
        case PixelLayout::Rgba32F:
            return resample<float, 4>(source, result);
    }
    return false;
}

}  // namespace

std::optional<ImageSize> shrink_size(std::uint32_t width, std::uint32_t height,
                                     std::optional<std::uint32_t> limit) {
    if (!limit) return std::nullopt;
    const std::uint32_t longest = std::max(width, height);
    if (longest <= *limit) return std::nullopt;
    const double scale = static_cast<double>(*limit) / static_cast<double>(longest);
    const ImageSize size{scaled_side(width, scale), scaled_side(height, scale)};
    if (size == ImageSize{width, height}) return std::nullopt;
    return size;
}

std::expected<DecodedImage, OutputFailure> shrink(DecodedImage&& image, std::uint32_t width,
                                                  std::uint32_t height) {
    // Taken over here so the old picture is gone when this returns, whatever the outcome.
    const DecodedImage source = std::move(image);
    const auto source_bytes = image_byte_size(source.width, source.height, source.layout);
    if (source.width == 0 || source.height == 0 || !source_bytes ||
        source.pixels.size() < *source_bytes)
        return std::unexpected(no_pixels(no_source_pixels));
    if (width == 0 || height == 0) return std::unexpected(no_pixels(no_target_pixels));

    auto result = make_image(width, height, source.layout);
    if (!result) return std::unexpected(memory_ran_out());
    try {
        WholeSource whole{source, source.width, source.height};
        if (!resample_layout(whole, source.layout, *result))
            return std::unexpected(memory_ran_out());
    } catch (const std::bad_alloc&) {
        return std::unexpected(memory_ran_out());
    } catch (const std::length_error&) {
        return std::unexpected(memory_ran_out());
    }
    return std::move(*result);
}

std::expected<DecodedImage, OutputFailure> shrink_rows(std::uint32_t source_width,
                                                       std::uint32_t source_height,
                                                       PixelLayout layout, const RowReader& read,
                                                       std::uint32_t width, std::uint32_t height) {
    if (source_width == 0 || source_height == 0)
        return std::unexpected(no_pixels(no_source_pixels));
    if (width == 0 || height == 0) return std::unexpected(no_pixels(no_target_pixels));
    auto result = make_image(width, height, layout);
    if (!result) return std::unexpected(memory_ran_out());
    try {
        RowWindow window(source_width, source_height, layout,
                         band_span(axis_weights(source_height, height), height), read);
        if (!window.allocate() || !resample_layout(window, layout, *result))
            return std::unexpected(memory_ran_out());
        window.read_rest();
    } catch (const RowWindow::ReadFailed&) {
        return std::unexpected(OutputFailure{OutputFailureKind::RowsRanOut, rows_missing});
    } catch (const std::bad_alloc&) {
        return std::unexpected(memory_ran_out());
    } catch (const std::length_error&) {
        return std::unexpected(memory_ran_out());
    }
    return std::move(*result);
}

}  // namespace vantrell
