#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace vantrell::platform {

// Zero-filled memory for whole pictures; nullptr when the system cannot provide it.
// Large blocks are asked for in a way that keeps first-touch cost low (huge pages where the
// system offers them).
void* allocate_zeroed(std::size_t bytes);
void release_zeroed(void* memory, std::size_t bytes);

// One block from allocate_zeroed, released when the block ends unless handed over first.
class ZeroedBlock {
  public:
    // None when the system cannot provide the memory.
    static std::optional<ZeroedBlock> allocate(std::size_t bytes) {
        void* memory = allocate_zeroed(bytes);
        if (memory == nullptr) return std::nullopt;
        return ZeroedBlock(static_cast<std::byte*>(memory), bytes);
    }

    ZeroedBlock(ZeroedBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ZeroedBlock& operator=(ZeroedBlock&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~ZeroedBlock() { release_zeroed(data_, size_); }

    std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

    // The memory is the caller's from here on, to give back with release_zeroed.
    std::byte* hand_over() {
        size_ = 0;
        return std::exchange(data_, nullptr);
    }

  private:
    ZeroedBlock(std::byte* data, std::size_t size) : data_(data), size_(size) {}

    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

// Gives the memory the allocator holds free back to the system, in every thread's arena: called
// when a batch ends, so that the workers' pictures do not stay resident after them.
void return_free_memory();

// Bytes of physical memory the system could hand out now without swapping; none when it does
// not say.
std::optional<std::uint64_t> available_physical_memory();

// Whether a picture of `bytes` may be allocated. Up to `budget`, the decoders' own limit, it may;
// past it only while the machine has that much physical memory free (or does not say): a
// picture the machine cannot hold fails its file instead of the system ending the process.
constexpr bool may_hold_picture(std::uint64_t bytes, std::uint64_t budget,
                                std::optional<std::uint64_t> available) {
    return bytes <= budget || !available || bytes <= *available;
}

}  // namespace vantrell::platform
