#include "convert/partial_files.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

#include "platform/files.hpp"
#include "platform/stop_request.hpp"

namespace vantrell {
namespace {

using Unit = std::filesystem::path::value_type;

constexpr std::string_view partial_prefix = ".vantrell-partial-";

bool is_ascii_digit(Unit unit) {
    return unit >= Unit{'0'} && unit <= Unit{'9'};
}

bool is_ascii_lower(Unit unit) {
    return unit >= Unit{'a'} && unit <= Unit{'z'};
}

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

std::filesystem::path partial_file_name(std::uint64_t number, std::string_view extension) {
    std::string name(partial_prefix);
    name += std::to_string(number);
    name += '.';
    name += extension;
    return name;
}

bool is_partial_file_name(const std::filesystem::path& name) {
    // Prefix, digits, a dot and a lower-case extension, and nothing else.
    const auto& text = name.native();
    if (text.size() <= partial_prefix.size() ||
        !std::equal(partial_prefix.begin(), partial_prefix.end(), text.begin()))
        return false;
    auto at = text.begin() + static_cast<std::ptrdiff_t>(partial_prefix.size());
    const auto digits = std::find_if_not(at, text.end(), is_ascii_digit);
    if (digits == at || digits == text.end() || *digits != Unit{'.'}) return false;
    at = digits + 1;
    return at != text.end() && std::all_of(at, text.end(), is_ascii_lower);
}

void AbandonedPartials::sweep_once(const std::filesystem::path& folder) {
    {
        const std::scoped_lock guard(lock_);
        if (!swept_.insert(folder.native()).second) return;
    }
    // The folder as the output names see it: "" is the current one.
    const auto entries = platform::folder_entries(folder.empty() ? "." : folder);
    if (!entries) return;
    for (const auto& entry : *entries)
        if (is_partial_file_name(entry.filename()))
            (void)platform::remove_if_abandoned(entry, written_before_, spared());
}

std::span<const platform::FileIdentity> AbandonedPartials::spared() {
    // An input may bear the name itself or be a link to a file that does: either way it is the
    // user's photo. Looked up no sooner than needed, for folders rarely hold such names.
    std::call_once(looked_up_, [this] {
        for (const auto& input : inputs_)
            if (const auto info = platform::file_info(input)) spared_.push_back(info->identity);
        inputs_ = {};
    });
    return spared_;
}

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
