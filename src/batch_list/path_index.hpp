#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrell {

// The list's positions by the hash of their path's key, kept as the list changes, so that the
// duplicate test of an add costs the same however long the list is. Each position's hash is
// kept beside it: a removal, which moves every later position, rebuilds the table from them
// without parsing a single path again.
class PathIndex {
  public:
    // The position of the first listed path with hash `hash` for which `same(position)` holds.
    template <typename Same>
    std::optional<std::size_t> find(std::size_t hash, Same&& same) const {
        if (slots_.empty()) return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = spread(hash) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = slots_[slot];
            if (entry == 0) return std::nullopt;
            const std::size_t position = entry - 1;
            if (hashes_[position] == hash && same(position)) return position;
        }
    }

    // The path at the next position, hashed to `hash`.
    void push_back(std::size_t hash);
    // Closes the gap at `position`, as the list does.
    void erase(std::size_t position);
    // Empties the index and gives its memory back.
    void clear();
    void reserve(std::size_t positions);
    std::size_t size() const { return hashes_.size(); }

  private:
    static std::size_t spread(std::size_t hash) {
        return static_cast<std::size_t>((hash ^ (hash >> 29)) * 0xBF58476D1CE4E5B9ULL);
    }
    void place(std::size_t position);
    void rebuild(std::size_t slot_count);

    std::vector<std::size_t> hashes_;   // by position
    std::vector<std::uint32_t> slots_;  // position + 1, or 0 for an empty slot
};

}  // namespace vantrell
