#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "convert/colour_description.hpp"
#include "convert/picture_memory.hpp"
#include "platform/memory.hpp"

namespace vantrell {

// The ten layouts a decoder may hand over. Channels are R, G, B, A (gray, alpha for the gray
// layouts), alpha straight, samples in native byte order.
enum class PixelLayout : std::uint8_t {
    Gray8,
    GrayAlpha8,
    Rgb8,
    Rgba8,
    Gray16,
    GrayAlpha16,
    Rgb16,
    Rgba16,
    Rgb32F,
    Rgba32F,
};

inline constexpr PixelLayout all_layouts[] = {
    PixelLayout::Gray8,  PixelLayout::GrayAlpha8,  PixelLayout::Rgb8,  PixelLayout::Rgba8,
    PixelLayout::Gray16, PixelLayout::GrayAlpha16, PixelLayout::Rgb16, PixelLayout::Rgba16,
    PixelLayout::Rgb32F, PixelLayout::Rgba32F,
};

enum class SampleType : std::uint8_t { U8, U16, F32 };

constexpr unsigned channel_count(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Gray8:
        case PixelLayout::Gray16:
            return 1;
        case PixelLayout::GrayAlpha8:
        case PixelLayout::GrayAlpha16:
            return 2;
        case PixelLayout::Rgb8:
        case PixelLayout::Rgb16:
        case PixelLayout::Rgb32F:
            return 3;
        case PixelLayout::Rgba8:
        case PixelLayout::Rgba16:
        case PixelLayout::Rgba32F:
            return 4;
    }
    return 4;
}

constexpr SampleType sample_type(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Gray8:
        case PixelLayout::GrayAlpha8:
        case PixelLayout::Rgb8:
        case PixelLayout::Rgba8:
            return SampleType::U8;
        case PixelLayout::Gray16:
        case PixelLayout::GrayAlpha16:
        case PixelLayout::Rgb16:
        case PixelLayout::Rgba16:
            return SampleType::U16;
        case PixelLayout::Rgb32F:
        case PixelLayout::Rgba32F:
            return SampleType::F32;
    }
    return SampleType::U8;
}

constexpr unsigned bytes_per_sample(PixelLayout layout) {
    switch (sample_type(layout)) {
        case SampleType::U8:
            return 1;
        case SampleType::U16:
            return 2;
        case SampleType::F32:
            return 4;
    }
    return 1;
}

constexpr bool has_alpha(PixelLayout layout) {
    const unsigned channels = channel_count(layout);
    return channels == 2 || channels == 4;
}

constexpr bool is_gray(PixelLayout layout) {
    return channel_count(layout) <= 2;
}

constexpr unsigned bytes_per_pixel(PixelLayout layout) {
    return channel_count(layout) * bytes_per_sample(layout);
}

// One large block of pixel memory, drawn from the process's picture budget. Allocation failure
// is a value, never an exception, so a picture too big for the machine fails only its own file.
class PixelBuffer {
  public:
    PixelBuffer() = default;
    // Memory comes back zero-filled; the budget may make the caller wait for it. `extra` is
    // what a decoder holds beside the picture while it decodes, reserved with it until
    // give_back_extra.
    static std::expected<PixelBuffer, MemoryRefusal> allocate(std::size_t bytes,
                                                              std::uint64_t extra = 0);
    // Takes over memory a codec library already filled, so the picture is not copied;
    // `release(context)` gives it back. `reserved` is its share of the budget.
    static PixelBuffer adopt(std::byte* data, std::size_t bytes, void (*release)(void*),
                             void* context, Reservation reserved);
    // Takes over a block the system's decoder filled under `reserved`.
    static PixelBuffer adopt(platform::ZeroedBlock block, Reservation reserved);

    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer();

    std::byte* data() { return data_; }
    const std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

    // The decoder's own memory is gone: only the picture's share of the budget stays reserved.
    void give_back_extra() { reserved_.shrink_to(size_); }

  private:
    void reset();

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    void (*release_)(void*) = nullptr;
    void* context_ = nullptr;
    // Given back by reset, once the memory itself has gone.
    Reservation reserved_;
};

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelLayout layout = PixelLayout::Rgba8;
    PixelBuffer pixels;  // rows top to bottom, packed end to end
    // How the file says its numbers are to be read; empty once they are sRGB.
    ColourDescription colour{};

    std::size_t row_bytes() const { return std::size_t{width} * bytes_per_pixel(layout); }

    template <typename Sample>
    Sample* row(std::uint32_t y) {
        return reinterpret_cast<Sample*>(pixels.data() + row_bytes() * y);
    }
    template <typename Sample>
    const Sample* row(std::uint32_t y) const {
        return reinterpret_cast<const Sample*>(pixels.data() + row_bytes() * y);
    }
};

// Byte size of a width x height picture in a layout, or none when it overflows size_t.
std::optional<std::size_t> image_byte_size(std::uint32_t width, std::uint32_t height,
                                           PixelLayout layout);

// A zero-filled picture, or why its memory cannot be had; `extra` as for PixelBuffer::allocate.
std::expected<DecodedImage, MemoryRefusal> make_image(std::uint32_t width, std::uint32_t height,
                                                      PixelLayout layout, std::uint64_t extra = 0);

}  // namespace vantrell
