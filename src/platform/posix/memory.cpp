#include "platform/memory.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vantrell::platform {

namespace {
// Below this, malloc's arenas are cheaper than a mapping of our own.
constexpr std::size_t mapping_threshold = std::size_t{1} << 20;
constexpr std::size_t huge_page = std::size_t{2} << 20;
}  // namespace

void* allocate_zeroed(std::size_t bytes) {
    if (bytes < mapping_threshold) return std::calloc(bytes, 1);
    // Fresh anonymous pages are zero already. Faulting them in 4 KiB at a time is slow on
    // some machines, so ask for transparent huge pages: one fault per 2 MiB.
    const std::size_t length = (bytes + huge_page - 1) / huge_page * huge_page;
    void* memory = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    // Trim to a 2 MiB boundary so the kernel can back the block with huge pages.
    auto* start = static_cast<unsigned char*>(memory);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t lead = (huge_page - address % huge_page) % huge_page;
    if (lead != 0) munmap(start, lead);
    const std::size_t tail = huge_page - lead;
    if (tail != 0) munmap(start + lead + length, tail);
    madvise(start + lead, length, MADV_HUGEPAGE);
    return start + lead;
}

void release_zeroed(void* memory, std::size_t bytes) {
    if (memory == nullptr) return;
    if (bytes < mapping_threshold) {
        std::free(memory);
        return;
    }
    const std::size_t length = (bytes + huge_page - 1) / huge_page * huge_page;
    munmap(memory, length);
}

void return_free_memory() {
    malloc_trim(0);
}

std::optional<std::uint64_t> available_physical_memory() {
    // The kernel's own estimate counts the caches it would drop; free memory alone would not.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") return kib * 1024;
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return std::nullopt;
    return (std::uint64_t{info.freeram} + info.bufferram) * info.mem_unit;
}

}  // namespace vantrell::platform
