#pragma once

#include <cstddef>

namespace vantrell::platform {

// Zero-filled memory for whole pictures; nullptr when the system cannot provide it.
// Large blocks are asked for in a way that keeps first-touch cost low (huge pages where the
// system offers them).
void* allocate_zeroed(std::size_t bytes);
void release_zeroed(void* memory, std::size_t bytes);

}  // namespace vantrell::platform
