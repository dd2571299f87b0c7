/*
 * Checks the operations on the batch list by themselves, with no threads and no real files. A test
 * builds a BatchState from a row of statuses, sets pending by hand where a batch should seem to
 * run, applies an operation and compares the statuses or names that remain. Items are addressed by
 * their position in the list, which is why membership must not change while results are still due.
 */
#include "batch_list/batch_list.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/printers.hpp"

namespace vantrell {

// Writes a status much as the tests spell it, for example Done("/out/1.jpg"), where the quotes
// come from streaming a path. It stands outside the unnamed namespace because argument-dependent
// lookup does not search a nested unnamed one.
inline void PrintTo(const ItemStatus& status, std::ostream* out) {
    std::visit(
        [out](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            // The branches must be if constexpr, since output and failure exist only in some of
            // the status types. A type added to ItemStatus without a branch here would print
            // nothing.
            if constexpr (std::is_same_v<S, Waiting>) *out << "Waiting";
            if constexpr (std::is_same_v<S, Converting>) *out << "Converting";
            if constexpr (std::is_same_v<S, Done>) *out << "Done(" << s.output << ")";
            if constexpr (std::is_same_v<S, Failed>) {
                *out << "Failed(";
                PrintTo(s.failure, out);
                *out << ")";
            }
        },
        status);
}

namespace {

// Two failures that name a codec family and one plain message; needed_families must tell the two
// kinds apart.
const ConvertFailure needs_heif = NeedsExtension{CodecFamily::Heif};
const ConvertFailure needs_jxl = NeedsExtension{CodecFamily::Jxl};
const ConvertFailure broken = Message{"broken"};

// Names the items /in/0.jpg, /in/1.jpg and so on, so a name still tells the original position
// after items were removed.
BatchState state_with(std::initializer_list<ItemStatus> statuses) {
    BatchState state;
    int n = 0;
    for (const auto& status : statuses) {
        state.items.push_back(BatchItem{"/in/" + std::to_string(n++) + ".jpg", status});
    }
    return state;
}

std::vector<ItemStatus> statuses(const BatchState& state) {
    std::vector<ItemStatus> out;
    for (const auto& item : state.items)
        out.push_back(item.status);
    return out;
}

std::vector<std::string> names(const BatchState& state) {
    std::vector<std::string> out;
    for (const auto& item : state.items)
        out.push_back(item.path.filename().string());
    return out;
}

TEST(BatchList, RemoveItemClosesTheGapAndIgnoresIndicesOutside) {
    BatchState state = state_with({Waiting{}, Done{"/out/1.jpg"}, Failed{broken}});
    // With three items, index 3 is the first one outside the list.
    remove_item(state, 3);
    EXPECT_EQ(names(state), (std::vector<std::string>{"0.jpg", "1.jpg", "2.jpg"}));
    remove_item(state, 0);
    EXPECT_EQ(names(state), (std::vector<std::string>{"1.jpg", "2.jpg"}));
    EXPECT_EQ(state.items[0].status, ItemStatus{Done{"/out/1.jpg"}});
    // Positions have shifted: after 0.jpg went, index 1 means 2.jpg.
    remove_item(state, 1);
    EXPECT_EQ(names(state), (std::vector<std::string>{"1.jpg"}));
}

TEST(BatchList, ClearItemsKeepsTheBatchCounters) {
    BatchState state = state_with({Done{"/out/a.jpg"}, Failed{broken}, Waiting{}});
    state.batch_size = 2;
    state.last_output_dir = "/out";
    // batch_size and last_output_dir describe the last batch, not the present list, so they
    // outlive the items.
    clear_items(state);
    EXPECT_TRUE(state.items.empty());
    EXPECT_EQ(state.batch_size, 2u);
    EXPECT_EQ(state.last_output_dir, std::filesystem::path("/out"));
}

TEST(BatchList, RetryFailedResetsOnlyFailedItems) {
    BatchState state =
        state_with({Failed{needs_heif}, Done{"/o/1.jpg"}, Waiting{}, Failed{broken}});
    retry_failed(state);
    EXPECT_EQ(statuses(state),
              (std::vector<ItemStatus>{Waiting{}, Done{"/o/1.jpg"}, Waiting{}, Waiting{}}));
    retry_failed(state);  // nothing failed any more: nothing changes
    EXPECT_EQ(statuses(state),
              (std::vector<ItemStatus>{Waiting{}, Done{"/o/1.jpg"}, Waiting{}, Waiting{}}));
}

TEST(BatchList, MembershipIsFrozenWhileABatchRuns) {
    BatchState state = state_with({Converting{}, Failed{broken}});
    // A pending count above zero is enough to make the state count as running; no event channel is
    // needed.
    state.pending = 1;
    remove_item(state, 0);
    clear_items(state);
    retry_failed(state);
    EXPECT_EQ(statuses(state), (std::vector<ItemStatus>{Converting{}, Failed{broken}}));
}

TEST(BatchList, TakeWaitingHandsOutPositionsInListOrder) {
    BatchState state = state_with({Waiting{}, Done{"/o/1.jpg"}, Waiting{}, Failed{broken}});
    const auto jobs = take_waiting(state);
    ASSERT_EQ(jobs.size(), 2u);
    // The index is the position in the whole list, not among the waiting items: the second job
    // gets 2, because the Done item at 1 is counted too.
    EXPECT_EQ(jobs[0].index, 0u);
    EXPECT_EQ(jobs[0].path, std::filesystem::path("/in/0.jpg"));
    EXPECT_EQ(jobs[1].index, 2u);
    EXPECT_EQ(jobs[1].path, std::filesystem::path("/in/2.jpg"));
    EXPECT_EQ(statuses(state), (std::vector<ItemStatus>{Converting{}, Done{"/o/1.jpg"},
                                                        Converting{}, Failed{broken}}));

    // The first call marked its items Converting, so a second one cannot hand out the same files
    // again.
    EXPECT_TRUE(take_waiting(state).empty());
    EXPECT_EQ(waiting_count(state.items), 0u);
}

TEST(BatchList, RecordResultLandsOnItsOwnItemInAnyOrder) {
    BatchState state = state_with({Converting{}, Converting{}, Converting{}, Converting{}});
    state.pending = 4;
    // Results arrive as 3, 1, 0, 2. Each must be matched by its index, as workers finish in no
    // fixed order.
    record_result(state, ConvertEvent{3, std::filesystem::path("/out/b/3.png")});
    record_result(state, ConvertEvent{1, std::unexpected(needs_heif)});
    record_result(state, ConvertEvent{0, std::filesystem::path("/out/a/0.png")});
    EXPECT_EQ(state.pending, 1u);
    EXPECT_TRUE(state.running());
    // The folder of the result recorded last, not of the last item.
    EXPECT_EQ(state.last_output_dir, std::filesystem::path("/out/a"));
    // The last result is a failure: it ends the batch but has no output, so the folder stays
    // /out/a.
    record_result(state, ConvertEvent{2, std::unexpected(broken)});
    EXPECT_FALSE(state.running());
    EXPECT_EQ(statuses(state), (std::vector<ItemStatus>{Done{"/out/a/0.png"}, Failed{needs_heif},
                                                        Failed{broken}, Done{"/out/b/3.png"}}));
    EXPECT_EQ(state.last_output_dir, std::filesystem::path("/out/a"));
}

TEST(BatchList, RecordResultOutsideTheListStillCountsDown) {
    BatchState state = state_with({Converting{}});
    state.pending = 2;
    state.last_output_dir = "/before";
    // Index 1 is just past the single item. The result is dropped, yet pending goes from 2 to 1,
    // or the batch would wait for it forever.
    record_result(state, ConvertEvent{1, std::filesystem::path("/out/x.png")});
    EXPECT_EQ(state.pending, 1u);
    EXPECT_EQ(state.last_output_dir, std::filesystem::path("/before"));
    EXPECT_EQ(statuses(state), (std::vector<ItemStatus>{Converting{}}));

    // Never below zero, even for a result nobody expected.
    state.pending = 0;
    // The item still takes its result even though nothing was pending.
    record_result(state, ConvertEvent{0, std::unexpected(broken)});
    EXPECT_EQ(state.pending, 0u);
    EXPECT_EQ(statuses(state), (std::vector<ItemStatus>{Failed{broken}}));
}

TEST(BatchList, RecordResultWithoutParentFolderClearsLastOutputDir) {
    BatchState state = state_with({Converting{}});
    state.pending = 1;
    state.last_output_dir = "/before";
    // The parent path of a bare file name is empty. That is stored as no folder at all, and the
    // older /before must not remain.
    record_result(state, ConvertEvent{0, std::filesystem::path("x.png")});
    EXPECT_EQ(state.last_output_dir, std::nullopt);
    EXPECT_EQ(state.items[0].status, ItemStatus{Done{"x.png"}});
}

TEST(BatchList, AbandonBatchPutsUnfinishedItemsBackToWaiting) {
    BatchState state = state_with({Converting{}, Done{"/o/1.jpg"}, Converting{}, Failed{broken}});
    state.pending = 2;
    state.batch_size = 3;
    // Only Converting items go back to Waiting, ready for a later start; batch_size keeps its 3.
    abandon_batch(state);
    EXPECT_FALSE(state.running());
    EXPECT_FALSE(state.events.has_value());
    EXPECT_EQ(state.batch_size, 3u);
    EXPECT_EQ(statuses(state),
              (std::vector<ItemStatus>{Waiting{}, Done{"/o/1.jpg"}, Waiting{}, Failed{broken}}));
}

TEST(BatchList, DerivedCounts) {
    BatchState state =
        state_with({Done{"/o/0.jpg"}, Failed{needs_jxl}, Waiting{}, Failed{broken},
                    Failed{needs_heif}, Done{"/o/5.jpg"}, Failed{needs_jxl}, Converting{}});
    EXPECT_EQ(waiting_count(state.items), 1u);
    EXPECT_EQ(done_count(state.items), 2u);
    // Families come in the order they are first met: Jxl at item 1, Heif at item 4. The second Jxl
    // at item 6 is not repeated, and the plain message at item 3 adds none.
    EXPECT_EQ(needed_families(state.items),
              (std::vector<CodecFamily>{CodecFamily::Jxl, CodecFamily::Heif}));

    remove_item(state, 0);  // done items from any batch count until removed
    EXPECT_EQ(done_count(state.items), 1u);
    EXPECT_TRUE(needed_families(state_with({Done{"/o/0.jpg"}, Failed{broken}}).items).empty());
}

}  // namespace
}  // namespace vantrell
