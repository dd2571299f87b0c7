#include "platform/memory.hpp"
#include "platform/posix/memory_limits.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace vantrell::platform {

namespace {
// Below this, malloc's arenas are cheaper than a mapping of our own.
constexpr std::size_t mapping_threshold = std::size_t{1} << 20;
constexpr std::size_t huge_page = std::size_t{2} << 20;

// Keeps the least of the limits seen so far; a limit that is not there changes nothing.
void keep_least(std::optional<std::uint64_t>& least, std::optional<std::uint64_t> limit) {
    if (limit) least = least ? std::min(*least, *limit) : *limit;
}

// A number of bytes as a control group writes it; none for "max" or anything unreadable.
std::optional<std::uint64_t> read_limit(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::uint64_t value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
}

// The least limit of the control group at `group` and of the groups above it, reading `file` in
// each, under the hierarchy mounted at `root`. Inside a container the mount may show only the
// container's own group, so its root counts too.
std::optional<std::uint64_t> group_limit(const std::filesystem::path& root,
                                         const std::string& group, const char* file) {
    std::optional<std::uint64_t> least;
    std::filesystem::path relative = std::filesystem::path(group).relative_path();
    while (!relative.empty()) {
        keep_least(least, read_limit(root / relative / file));
        relative = relative.parent_path();
    }
    keep_least(least, read_limit(root / file));
    return least;
}

// What the address-space limit leaves beside what the process has mapped already.
std::optional<std::uint64_t> address_space_left() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    std::ifstream statm("/proc/self/statm");
    std::uint64_t mapped_pages = 0;
    statm >> mapped_pages;
    const std::uint64_t mapped = mapped_pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

}  // namespace

std::optional<std::uint64_t> control_group_limit(std::string_view cgroup_lines,
                                                 const std::filesystem::path& mount_root) {
    std::istringstream lines{std::string(cgroup_lines)};
    std::string line;
    std::optional<std::uint64_t> least;
    while (std::getline(lines, line)) {
        // hierarchy-id:controllers:path
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (controllers.empty())
            keep_least(least, group_limit(mount_root, group, "memory.max"));
        else if (("," + controllers + ",").find(",memory,") != std::string::npos)
            keep_least(least, group_limit(mount_root / "memory", group, "memory.limit_in_bytes"));
    }
    return least;
}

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

std::optional<std::uint64_t> usable_memory() {
    std::optional<std::uint64_t> least;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0)
        least = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    std::ifstream groups("/proc/self/cgroup");
    const std::string cgroup_lines{std::istreambuf_iterator<char>(groups),
                                   std::istreambuf_iterator<char>()};
    keep_least(least, control_group_limit(cgroup_lines, "/sys/fs/cgroup"));
    keep_least(least, address_space_left());
    return least;
}

}  // namespace vantrell::platform
