#include "platform/memory.hpp"

#include <windows.h>

#include <malloc.h>

#include <cstdlib>

namespace vantrell::platform {

namespace {
// Below this, the heap is cheaper than pages of our own.
constexpr std::size_t page_threshold = std::size_t{1} << 20;
}  // namespace

void* allocate_zeroed(std::size_t bytes) {
    if (bytes < page_threshold) return std::calloc(bytes, 1);
    // Committed pages arrive zero-filled, and a refusal is a null pointer, never an abort.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void release_zeroed(void* memory, std::size_t bytes) {
    if (memory == nullptr) return;
    if (bytes < page_threshold) {
        std::free(memory);
        return;
    }
    VirtualFree(memory, 0, MEM_RELEASE);
}

void return_free_memory() {
    _heapmin();
}

std::optional<std::uint64_t> available_physical_memory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return status.ullAvailPhys;
}

}  // namespace vantrell::platform
