/*
 * Owns pixel memory from two kinds of source, the platform's zeroed allocator and a codec library,
 * behind one move-only buffer. A non-null release callback marks the codec's memory; without one,
 * the block goes back to the platform together with its size. Pictures are built on top by
 * checking the byte size for overflow first and allocating afterwards.
 */
#include "convert/decoded_image.hpp"

#include <limits>
#include <utility>

#include "platform/memory.hpp"

namespace vantrell {

std::optional<PixelBuffer> PixelBuffer::allocate(std::size_t bytes) {
    PixelBuffer buffer;
    // Zero bytes is a success with a null data pointer, distinct from the empty optional that
    // reports a failed allocation.
    if (bytes == 0) return buffer;
    void* memory = platform::allocate_zeroed(bytes);
    if (memory == nullptr) return std::nullopt;
    buffer.data_ = static_cast<std::byte*>(memory);
    buffer.size_ = bytes;
    return buffer;
}

PixelBuffer PixelBuffer::adopt(platform::ZeroedBlock block) {
    PixelBuffer buffer;
    // The size is read before hand_over gives the memory up. release_ stays null, so reset returns
    // the block to the platform.
    buffer.size_ = block.size();
    buffer.data_ = block.hand_over();
    return buffer;
}

PixelBuffer PixelBuffer::adopt(std::byte* data, std::size_t bytes, void (*release)(void*),
                               void* context) {
    PixelBuffer buffer;
    buffer.data_ = data;
    buffer.size_ = bytes;
    buffer.release_ = release;
    buffer.context_ = context;
    return buffer;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      release_(std::exchange(other.release_, nullptr)),
      context_(std::exchange(other.context_, nullptr)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    // Without this check a self-move would release the pixels it is meant to keep.
    if (this != &other) {
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        release_ = std::exchange(other.release_, nullptr);
        context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
}

PixelBuffer::~PixelBuffer() {
    reset();
}

void PixelBuffer::reset() {
    if (release_ != nullptr)
        release_(context_);
    else if (data_ != nullptr)
        platform::release_zeroed(data_, size_);
    data_ = nullptr;
    size_ = 0;
    release_ = nullptr;
    context_ = nullptr;
}

std::optional<std::size_t> image_byte_size(std::uint32_t width, std::uint32_t height,
                                           PixelLayout layout) {
    const std::size_t row = std::size_t{width} * bytes_per_pixel(layout);
    // Dividing avoids the overflow being tested for, and a height of 0 skips the division and
    // yields 0 bytes. With 64-bit sizes, 4294967295 squared in Rgba32F has rows of 68719476720
    // bytes against a limit of 4294967297, so there is no size.
    if (height != 0 && row > std::numeric_limits<std::size_t>::max() / height) return std::nullopt;
    return row * height;
}

std::optional<DecodedImage> make_image(std::uint32_t width, std::uint32_t height,
                                       PixelLayout layout) {
    const auto bytes = image_byte_size(width, height, layout);
    if (!bytes) return std::nullopt;
    auto buffer = PixelBuffer::allocate(*bytes);
    if (!buffer) return std::nullopt;
    return DecodedImage{width, height, layout, std::move(*buffer)};
}

}  // namespace vantrell
