/*
 * Moves the items of a batch through their statuses. take_waiting turns waiting items into
 * converting ones and hands out jobs carrying their positions; record_result later uses such a
 * position to store the outcome, and abandon_batch sends unanswered items back to waiting.
 * BatchState::pending ties them together: take_waiting leaves it for the caller to set, and while
 * it is not 0 the removing and retrying functions return early.
 */
#include "batch_list/batch_list.hpp"

#include <utility>

namespace vantrell {

void remove_item(BatchState& state, std::size_t index) {
    if (state.running() || index >= state.items.size()) return;
    state.items.erase(index);
}

void clear_items(BatchState& state) {
    if (state.running()) return;
    state.items.clear();
}

void retry_failed(BatchState& state) {
    if (state.running() || failed_count(state.items) == 0) return;
    for (std::size_t index = 0; index < state.items.size(); ++index) {
        if (std::holds_alternative<Failed>(state.items[index].status))
            state.items.set_status(index, Waiting{});
    }
}

std::vector<ConvertJob> take_waiting(BatchState& state) {
    std::vector<ConvertJob> jobs;
    jobs.reserve(waiting_count(state.items));
    for (std::size_t index = 0; index < state.items.size(); ++index) {
        if (!std::holds_alternative<Waiting>(state.items[index].status)) continue;
        state.items.set_status(index, Converting{});
        jobs.push_back(ConvertJob{index, state.items[index].path});
    }
    return jobs;
}

void record_result(BatchState& state, ConvertEvent event) {
    // The counter is unsigned: without the test, an event arriving at 0 would wrap it to a huge
    // value and running() would stay true.
    if (state.pending > 0) --state.pending;
    if (event.index >= state.items.size()) return;
    if (event.result) {
        std::filesystem::path output = std::move(*event.result);
        // Read before the move into Done empties `output`. A bare file name such as "a.jpg" has no
        // parent, so it clears the folder of an earlier result; a failure leaves that folder
        // alone.
        state.last_output_dir = output.has_parent_path()
                                    ? std::optional<std::filesystem::path>(output.parent_path())
                                    : std::nullopt;
        state.items.set_status(event.index, Done{std::move(output)});
    } else {
        state.items.set_status(event.index, Failed{std::move(event.result.error())});
    }
}

void abandon_batch(BatchState& state) {
    state.events.reset();
    state.pending = 0;
    if (state.items.count<Converting>() == 0) return;
    for (std::size_t index = 0; index < state.items.size(); ++index) {
        if (std::holds_alternative<Converting>(state.items[index].status))
            state.items.set_status(index, Waiting{});
    }
}

}  // namespace vantrell
