// The list's own cost, without the window: adding folders of photos and the memory each listed
// photo keeps (bench/list_cost.sh makes the folders and runs it).
//
//     list_bench one FOLDER       one add of FOLDER
//     list_bench each FOLDER      one add per folder inside FOLDER, in name order
//     list_bench all FOLDER       one add of every folder inside FOLDER at once
//
// Prints "MODE ADDS ITEMS SECONDS SLOWEST_ADD_S HEAP_B_PER_ITEM RSS_B_PER_ITEM": the heap is
// what the allocator counts as in use after the last add, the resident memory what the system
// counts, both less what they were before the first.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch_list/add_paths.hpp"

namespace {

std::size_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

std::size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: list_bench one|each|all FOLDER\n");
        return 2;
    }
    const std::string_view mode = argv[1];
    const std::filesystem::path folder = argv[2];
    std::vector<std::vector<std::filesystem::path>> adds;
    if (mode == "one") {
        adds.push_back({folder});
    } else {
        std::vector<std::filesystem::path> inside;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.is_directory()) inside.push_back(entry.path());
        }
        std::ranges::sort(inside);
        if (mode == "each") {
            for (auto& path : inside)
                adds.push_back({std::move(path)});
        } else {
            adds.push_back(std::move(inside));
        }
    }

    vantrell::BatchState state;
    const std::size_t heap_before = heap_in_use();
    const std::size_t resident_before = resident_bytes();
    double slowest = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& paths : adds) {
        const auto before = std::chrono::steady_clock::now();
        vantrell::add_paths(state, paths);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - before;
        slowest = std::max(slowest, took.count());
    }
    const std::chrono::duration<double> total = std::chrono::steady_clock::now() - start;
    const std::size_t items = std::max<std::size_t>(state.items.size(), 1);
    const double heap = double(heap_in_use()) - double(heap_before);
    const double resident = double(resident_bytes()) - double(resident_before);
    std::printf("%s %zu %zu %.3f %.3f %.0f %.0f\n", argv[1], adds.size(), state.items.size(),
                total.count(), slowest, heap / double(items), resident / double(items));
    return 0;
}
