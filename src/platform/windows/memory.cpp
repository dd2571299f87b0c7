#include "platform/memory.hpp"

#include <windows.h>

#include <malloc.h>

#include <algorithm>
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

std::optional<std::uint64_t> usable_memory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    std::uint64_t least = std::min(status.ullTotalPhys, status.ullAvailVirtual);
    // A job the process runs in may hold it, or all its processes together, to less.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                  nullptr)) {
        const DWORD flags = job.BasicLimitInformation.LimitFlags;
        if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0)
            least = std::min<std::uint64_t>(least, job.ProcessMemoryLimit);
        if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0)
            least = std::min<std::uint64_t>(least, job.JobMemoryLimit);
    }
    return least;
}

std::optional<std::uint64_t> available_physical_memory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return status.ullAvailPhys;
}

}  // namespace vantrell::platform
