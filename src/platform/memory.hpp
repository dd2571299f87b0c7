#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantrell::platform {

// Zero-filled memory for whole pictures; nullptr when the system cannot provide it.
// Large blocks are asked for in a way that keeps first-touch cost low (huge pages where the
// system offers them).
void* allocate_zeroed(std::size_t bytes);
void release_zeroed(void* memory, std::size_t bytes);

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
