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

// Bytes this process may come to use in all, whatever is free at the moment: the least of its
// memory limit (a control group's or a job's, with its parents'), the address space its own
// limit leaves beside what it has mapped already, and the machine's physical memory. None when
// the system says nothing at all.
std::optional<std::uint64_t> usable_memory();

}  // namespace vantrell::platform
