#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <variant>
#include <vector>

#include "batch_list/batch_item.hpp"
#include "batch_list/path_index.hpp"
#include "batch_list/path_key.hpp"
#include "convert/records.hpp"

namespace vantrell {

// The items of the list in order, with what the window shows of them kept up to date as they
// change: how many items stand in each status, which codec families failed items need, and an
// index of their paths for the duplicate test. Items are read freely; every change goes through
// here, so the counts and the index cannot drift from the items.
class ItemList {
  public:
    ItemList() = default;
    ItemList(std::initializer_list<BatchItem> items) : ItemList(std::vector<BatchItem>(items)) {}
    ItemList(std::vector<BatchItem> items);

    const BatchItem& operator[](std::size_t index) const { return items_[index]; }
    const BatchItem& front() const { return items_.front(); }
    const BatchItem& back() const { return items_.back(); }
    const BatchItem* begin() const { return items_.data(); }
    const BatchItem* end() const { return items_.data() + items_.size(); }
    const BatchItem* data() const { return items_.data(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    // The position of the item whose path has this key (path equality, not the text), if any.
    std::optional<std::size_t> find(const PathKey& key) const;

    // Appends the item as it is, also a path already listed: the duplicate test is the caller's.
    void push_back(BatchItem item);
    // push_back with the key of the item's path already made.
    void push_back(BatchItem item, const PathKey& key);
    void set_status(std::size_t index, ItemStatus status);
    // Removes the item at `index` (inside the list); the ones behind it move up.
    void erase(std::size_t index);
    // Removes every item and gives back the memory they held.
    void clear();
    void reserve(std::size_t count);

    template <typename Status>
    std::size_t count() const {
        return counts_[status_index<Status>::value];
    }
    // The codec families that failed items need, each once, in the order each first occurs.
    std::vector<CodecFamily> needed_families() const;

  private:
    // Failed items that need one codec family: how many, and the first one's position.
    struct FamilyTally {
        CodecFamily family;
        std::size_t count = 0;
        std::size_t first = 0;
    };

    void add_family(CodecFamily family, std::size_t index);
    // Counts one item of `family` at `index` out; true when the family's first position has to
    // be found again.
    bool remove_family(CodecFamily family, std::size_t index);
    void recount_families();

    std::vector<BatchItem> items_;
    PathIndex index_;
    std::array<std::size_t, std::variant_size_v<ItemStatus>> counts_{};
    std::vector<FamilyTally> families_;
};

}  // namespace vantrell
