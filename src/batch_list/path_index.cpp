/*
 * Implements an open-addressing hash table with linear probing over list positions. hashes_ holds
 * one hash per position and is the source from which slots_ can be rebuilt at any time. A slot
 * stores position + 1, so that 0 can mean empty.
 */
#include "batch_list/path_index.hpp"

#include <bit>

namespace vantrell {
namespace {

// At most half the slots are taken, so that a probe for a path not listed ends soon.
std::size_t slots_for(std::size_t positions) {
    // The power of two lets a mask replace the modulo: 5 positions give 16 slots, 9 give 32.
    return positions == 0 ? 0 : std::bit_ceil(std::max<std::size_t>(positions * 2, 16));
}

}  // namespace

void PathIndex::push_back(std::size_t hash) {
    hashes_.push_back(hash);
    if (hashes_.size() * 2 > slots_.size()) {
        // Sized by the vector's capacity, not its size, so the table grows in the same strides as
        // hashes_ instead of being rebuilt at each append.
        rebuild(slots_for(hashes_.capacity()));
    } else {
        place(hashes_.size() - 1);
    }
}

void PathIndex::erase(std::size_t position) {
    if (position >= hashes_.size()) return;
    hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(position));
    // Emptying one slot would not do: later positions have shifted, and a gap could cut off a
    // probe chain.
    rebuild(slots_.size());
}

void PathIndex::clear() {
    hashes_ = {};
    slots_ = {};
}

void PathIndex::reserve(std::size_t positions) {
    hashes_.reserve(positions);
    if (slots_for(positions) > slots_.size()) rebuild(slots_for(positions));
}

void PathIndex::place(std::size_t position) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = spread(hashes_[position]) & mask;
    // Ends because at least half the slots are empty.
    while (slots_[slot] != 0)
        slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(position + 1);
}

void PathIndex::rebuild(std::size_t slot_count) {
    slots_.assign(slot_count, 0);
    // Ascending order puts the lower of two positions with equal hashes earlier in the probe,
    // which is what lets find return the first one.
    for (std::size_t position = 0; position < hashes_.size(); ++position)
        place(position);
}

}  // namespace vantrell
