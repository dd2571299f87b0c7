#include "batch_list/item_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "batch_list/add_paths.hpp"
#include "batch_list/batch_list.hpp"
#include "platform/path_rules.hpp"

namespace vantrell {
namespace {

const ConvertFailure needs_heif = NeedsExtension{CodecFamily::Heif};
const ConvertFailure needs_avif = NeedsExtension{CodecFamily::Avif};
const ConvertFailure needs_jxl = NeedsExtension{CodecFamily::Jxl};
const ConvertFailure broken = Message{"broken"};

BatchItem item(int n, ItemStatus status = Waiting{}) {
    return BatchItem{"/in/" + std::to_string(n) + ".jpg", std::move(status)};
}

// What the kept counts must say: the list walked from the start.
void expect_counts_match_the_items(const ItemList& items) {
    std::size_t waiting = 0, converting = 0, done = 0, failed = 0;
    std::vector<CodecFamily> families;
    for (const BatchItem& listed : items) {
        waiting += std::holds_alternative<Waiting>(listed.status);
        converting += std::holds_alternative<Converting>(listed.status);
        done += std::holds_alternative<Done>(listed.status);
        failed += std::holds_alternative<Failed>(listed.status);
        if (const auto* f = std::get_if<Failed>(&listed.status)) {
            const auto* needs = std::get_if<NeedsExtension>(&f->failure);
            if (needs && std::ranges::find(families, needs->family) == families.end())
                families.push_back(needs->family);
        }
    }
    EXPECT_EQ(waiting_count(items), waiting);
    EXPECT_EQ(items.count<Converting>(), converting);
    EXPECT_EQ(done_count(items), done);
    EXPECT_EQ(failed_count(items), failed);
    EXPECT_EQ(needed_families(items), families);
}

// Every way the model changes statuses and membership, with the counts checked after each step:
// the families' order must follow their first items as those change or move.
TEST(ItemList, KeptCountsFollowEveryChange) {
    BatchState state;
    state.items = {item(0), item(1), item(2), item(3), item(4), item(5)};
    expect_counts_match_the_items(state.items);

    ASSERT_EQ(take_waiting(state).size(), 6u);
    state.pending = 6;
    expect_counts_match_the_items(state.items);
    record_result(state, ConvertEvent{4, std::unexpected(needs_heif)});
    record_result(state, ConvertEvent{1, std::unexpected(needs_jxl)});
    record_result(state, ConvertEvent{5, std::unexpected(needs_jxl)});
    record_result(state, ConvertEvent{0, std::filesystem::path("/out/0.png")});
    expect_counts_match_the_items(state.items);
    ASSERT_EQ(needed_families(state.items),
              (std::vector<CodecFamily>{CodecFamily::Jxl, CodecFamily::Heif}));

    // A result for an item that already failed: its family's first item is now a later one.
    record_result(state, ConvertEvent{1, std::unexpected(broken)});
    expect_counts_match_the_items(state.items);
    EXPECT_EQ(needed_families(state.items),
              (std::vector<CodecFamily>{CodecFamily::Heif, CodecFamily::Jxl}));
    record_result(state, ConvertEvent{5, std::unexpected(needs_jxl)});   // the same again
    record_result(state, ConvertEvent{9, std::unexpected(needs_avif)});  // outside the list
    expect_counts_match_the_items(state.items);

    abandon_batch(state);  // items 2 and 3 wait again
    expect_counts_match_the_items(state.items);

    // Removing moves every later item up, the families' first ones with them.
    state.items.set_status(3, Failed{needs_avif});
    remove_item(state, 4);
    expect_counts_match_the_items(state.items);
    EXPECT_EQ(needed_families(state.items),
              (std::vector<CodecFamily>{CodecFamily::Avif, CodecFamily::Jxl}));
    remove_item(state, 0);
    expect_counts_match_the_items(state.items);

    retry_failed(state);
    expect_counts_match_the_items(state.items);
    EXPECT_TRUE(needed_families(state.items).empty());

    clear_items(state);
    expect_counts_match_the_items(state.items);
    state.items.push_back(item(7, Failed{needs_heif}));
    expect_counts_match_the_items(state.items);
}

// The index answers by path equality as the list changes under it: a removed path is free to
// come back, and the positions behind a removal are found where they moved.
TEST(ItemList, FindsPathsByKeyAsTheListChanges) {
    const auto key = [](std::string_view text) {
        return make_path_key(ListedPath(std::filesystem::path(text)).native(),
                             platform::native_path_rules());
    };
    ItemList items = {item(0), item(1), item(2)};
    EXPECT_EQ(items.find(key("/in/1.jpg")), 1u);
    EXPECT_EQ(items.find(key("/in//./2.jpg")), 2u);
    EXPECT_EQ(items.find(key("/in/3.jpg")), std::nullopt);
    EXPECT_EQ(items.find(key("/IN/1.jpg")), std::nullopt);

    items.erase(0);
    EXPECT_EQ(items.find(key("/in/0.jpg")), std::nullopt);
    EXPECT_EQ(items.find(key("/in/2.jpg")), 1u);

    // Enough to grow the table several times over.
    for (int n = 3; n < 200; ++n)
        items.push_back(item(n));
    for (int n = 1; n < 200; ++n)
        EXPECT_EQ(items.find(key("/in/" + std::to_string(n) + ".jpg")), std::size_t(n - 1)) << n;

    items.clear();
    EXPECT_EQ(items.find(key("/in/5.jpg")), std::nullopt);
    items.push_back(item(5));
    EXPECT_EQ(items.find(key("/in/5.jpg")), 0u);
}

// Removing a photo and adding it again lists it again, at the end.
TEST(ItemList, ARemovedPathCanBeAddedAgain) {
    BatchState state;
    state.items = {item(0), item(1)};
    remove_item(state, 0);
    add_paths(state, std::vector<std::filesystem::path>{"/in/0.jpg", "/in/1.jpg"});
    ASSERT_EQ(state.items.size(), 2u);
    EXPECT_EQ(state.items[1].path, std::filesystem::path("/in/0.jpg"));
}

}  // namespace
}  // namespace vantrell
