/*
 * Keeps the item vector, the path index, the per-status counts and the family tallies in step.
 * Each change updates all the parts it affects, and positions in the index and the tallies mean
 * positions in items_. A family's tally is adjusted item by item where possible and rebuilt from
 * the items when its first position is lost or positions shift.
 */
#include "batch_list/item_list.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/path_rules.hpp"

namespace vantrell {
namespace {

PathKey key_of(const ListedPath& path) {
    return make_path_key(path.native(), platform::native_path_rules());
}

const NeedsExtension* needs_extension(const ItemStatus& status) {
    const auto* failed = std::get_if<Failed>(&status);
    return failed == nullptr ? nullptr : std::get_if<NeedsExtension>(&failed->failure);
}

}  // namespace

ItemList::ItemList(std::vector<BatchItem> items) {
    items_.reserve(items.size());
    index_.reserve(items.size());
    for (auto& item : items)
        push_back(std::move(item));
}

// The index narrows the search by hash; the key is then rebuilt from the stored path and compared,
// so two paths whose hashes collide are still told apart.
std::optional<std::size_t> ItemList::find(const PathKey& key) const {
    return index_.find(std::hash<PathKey>{}(key),
                       [&](std::size_t position) { return key_of(items_[position].path) == key; });
}

void ItemList::push_back(BatchItem item) {
    // Made before the move below, which takes the path out of `item`.
    const PathKey key = key_of(item.path);
    push_back(std::move(item), key);
}

void ItemList::push_back(BatchItem item, const PathKey& key) {
    items_.push_back(std::move(item));
    index_.push_back(std::hash<PathKey>{}(key));
    const ItemStatus& status = items_.back().status;
    ++counts_[status.index()];
    if (const NeedsExtension* needs = needs_extension(status))
        add_family(needs->family, size() - 1);
}

// `index` must lie inside the list; it is not checked here.
void ItemList::set_status(std::size_t index, ItemStatus status) {
    ItemStatus& held = items_[index].status;
    const NeedsExtension* before = needs_extension(held);
    // Copies the family out, because assigning to `held` below destroys the failure that `before`
    // points into.
    const std::optional<CodecFamily> left =
        before != nullptr ? std::optional(before->family) : std::nullopt;
    --counts_[held.index()];
    held = std::move(status);
    ++counts_[held.index()];
    const NeedsExtension* now = needs_extension(held);
    // Same family before and after: neither its count nor its first position changes, so the tally
    // stays as it is.
    if (left && now != nullptr && now->family == *left) return;
    // `held` already has the new status, so a recount also picks up a newly needed family, and
    // add_family must not run after it or the item would count twice.
    if (left && remove_family(*left, index)) {
        // Seldom: the first failed item of a family changed on its own, not by a retry of all.
        recount_families();
        return;
    }
    if (now != nullptr) add_family(now->family, index);
}

void ItemList::erase(std::size_t index) {
    // This reference and `needs` point into the item, so the counts and the tally are settled
    // before the item is erased.
    const ItemStatus& status = items_[index].status;
    --counts_[status.index()];
    if (const NeedsExtension* needs = needs_extension(status))
        (void)remove_family(needs->family, index);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    index_.erase(index);
    // Every later position moved up by one, the families' first ones with them.
    if (!families_.empty()) recount_families();
}

void ItemList::clear() {
    items_ = {};
    index_.clear();
    counts_ = {};
    families_.clear();
}

void ItemList::reserve(std::size_t count) {
    items_.reserve(count);
    index_.reserve(count);
}

std::vector<CodecFamily> ItemList::needed_families() const {
    std::vector<FamilyTally> needed = families_;
    // families_ is in the order the tallies were created, which can differ from list order: if
    // item 5 failed first needing one family and item 2 later needing another, the sort by `first`
    // puts item 2's family ahead.
    std::ranges::sort(needed, {}, &FamilyTally::first);
    std::vector<CodecFamily> families;
    for (const FamilyTally& tally : needed)
        families.push_back(tally.family);
    return families;
}

void ItemList::add_family(CodecFamily family, std::size_t index) {
    const auto tally = std::ranges::find(families_, family, &FamilyTally::family);
    if (tally == families_.end()) {
        families_.push_back({family, 1, index});
    } else {
        ++tally->count;
        // Results can arrive out of list order: after item 7, a failure of item 3 lowers `first`
        // from 7 to 3.
        tally->first = std::min(tally->first, index);
    }
}

bool ItemList::remove_family(CodecFamily family, std::size_t index) {
    const auto tally = std::ranges::find(families_, family, &FamilyTally::family);
    if (tally == families_.end()) return false;
    // With its last item gone the family has no first position left to find, so dropping the tally
    // is enough and the answer is false.
    if (--tally->count == 0) {
        families_.erase(tally);
        return false;
    }
    return tally->first == index;
}

void ItemList::recount_families() {
    families_.clear();
    for (std::size_t index = 0; index < items_.size(); ++index) {
        if (const NeedsExtension* needs = needs_extension(items_[index].status))
            add_family(needs->family, index);
    }
}

}  // namespace vantrell
