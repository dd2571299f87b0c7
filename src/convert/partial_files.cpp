#include "convert/partial_files.hpp"

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/stop_request.hpp"

namespace vantrell {
namespace {

using Unit = std::filesystem::path::value_type;

// Longer paths are not kept (the partial files' paths are short beside their names' limits).
constexpr std::size_t max_path_units = 1024;

// A fixed table, for a signal handler reads it: no allocation, no lock. `ready` is set only
// once the path is whole.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> ready{false};
    std::array<Unit, max_path_units> path{};
};

constexpr std::size_t slot_count = 64;
constexpr std::size_t no_slot = slot_count;
std::array<Slot, slot_count> slots;

}  // namespace

PartialFileRecord::PartialFileRecord(const std::filesystem::path& path) : slot_(no_slot) {
    const auto& native = path.native();
    if (native.size() >= max_path_units) return;
    for (std::size_t i = 0; i < slot_count; ++i) {
        bool free = false;
        if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
        std::ranges::copy(native, slots[i].path.begin());
        slots[i].path[native.size()] = Unit{};
        slots[i].ready.store(true, std::memory_order_release);
        slot_ = i;
        return;
    }
}

PartialFileRecord::~PartialFileRecord() {
    if (slot_ == no_slot) return;
    slots[slot_].ready.store(false, std::memory_order_release);
    slots[slot_].taken.store(false, std::memory_order_release);
}

void remove_partial_files_in_flight() {
    for (Slot& slot : slots)
        if (slot.ready.load(std::memory_order_acquire)) platform::remove_file_now(slot.path.data());
}

}  // namespace vantrell
