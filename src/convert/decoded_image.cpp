/*
 * Gets, owns and gives back the memory behind decoded pictures, together with its share of the
 * process's picture budget. make_image computes a checked byte size, then PixelBuffer::allocate
 * reserves budget before it asks the system for memory; the adopt overloads instead wrap memory
 * that is already filled. Whichever way a buffer came about, reset frees it, and release_ alone
 * decides how: null means a platform block, otherwise the callback is called.
 */
#include "convert/decoded_image.hpp"

#include <limits>
#include <utility>

#include "platform/memory.hpp"

namespace vantrell {

std::expected<PixelBuffer, MemoryRefusal> PixelBuffer::allocate(std::size_t bytes,
                                                                std::uint64_t extra) {
    PixelBuffer buffer;
    // An empty picture is a success with null data, and takes nothing from the budget.
    if (bytes == 0) return buffer;
    // Tested by subtraction because bytes + extra could wrap to a small sum and reserve far too
    // little.
    if (extra > std::numeric_limits<std::uint64_t>::max() - bytes)
        return std::unexpected(MemoryRefusal::NeverFits);
    auto reserved = process_picture_memory().reserve(bytes + extra);
    if (!reserved) return std::unexpected(reserved.error());
    void* memory = platform::allocate_zeroed(bytes);
    if (memory == nullptr) return std::unexpected(MemoryRefusal::SystemRefused);
    buffer.data_ = static_cast<std::byte*>(memory);
    buffer.size_ = bytes;
    buffer.reserved_ = std::move(*reserved);
    return buffer;
}

// Leaves release_ null, so reset frees the block with release_zeroed, which needs the size kept
// here.
PixelBuffer PixelBuffer::adopt(platform::ZeroedBlock block, Reservation reserved) {
    PixelBuffer buffer;
    buffer.size_ = block.size();
    buffer.data_ = block.hand_over();
    buffer.reserved_ = std::move(reserved);
    return buffer;
}

PixelBuffer PixelBuffer::adopt(std::byte* data, std::size_t bytes, void (*release)(void*),
                               void* context, Reservation reserved) {
    PixelBuffer buffer;
    buffer.data_ = data;
    buffer.size_ = bytes;
    buffer.release_ = release;
    buffer.context_ = context;
    buffer.reserved_ = std::move(reserved);
    return buffer;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      release_(std::exchange(other.release_, nullptr)),
      context_(std::exchange(other.context_, nullptr)),
      reserved_(std::move(other.reserved_)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this != &other) {
        // The old memory and its reservation go before the new ones come in; on self-assignment
        // this would free the very pixels being kept.
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        release_ = std::exchange(other.release_, nullptr);
        context_ = std::exchange(other.context_, nullptr);
        reserved_ = std::move(other.reserved_);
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
    reserved_.release();
}

std::optional<std::size_t> image_byte_size(std::uint32_t width, std::uint32_t height,
                                           PixelLayout layout) {
    const std::size_t row = std::size_t{width} * bytes_per_pixel(layout);
    // Dividing avoids the overflow it looks for, and height 0 must be excluded first. A 4000 x
    // 3000 Rgb8 picture has rows of 12000 bytes and passes with 36000000.
    if (height != 0 && row > std::numeric_limits<std::size_t>::max() / height) return std::nullopt;
    return row * height;
}

std::expected<DecodedImage, MemoryRefusal> make_image(std::uint32_t width, std::uint32_t height,
                                                      PixelLayout layout, std::uint64_t extra) {
    const auto bytes = image_byte_size(width, height, layout);
    if (!bytes) return std::unexpected(MemoryRefusal::NeverFits);
    auto buffer = PixelBuffer::allocate(*bytes, extra);
    if (!buffer) return std::unexpected(buffer.error());
    return DecodedImage{width, height, layout, std::move(*buffer)};
}

}  // namespace vantrell
