#pragma once

#include <cstddef>
#include <vector>

#include "batch_list/batch_state.hpp"
#include "convert/records.hpp"

namespace vantrell {

// Operations that change the membership of the list do nothing while a batch runs: the
// workers address items by position, so positions must stay put until every result is in.

// Removes the item at `index`; the ones behind it move up. An index outside the list, or a
// running batch, changes nothing.
void remove_item(BatchState& state, std::size_t index);

// Removes every item; the last output folder and the batch size stay.
void clear_items(BatchState& state);

// Puts every failed item back to waiting, whatever its failure.
void retry_failed(BatchState& state);

// Marks every waiting item as converting and returns one job per item, in list order. An empty
// result means nothing was waiting and nothing changed.
std::vector<ConvertJob> take_waiting(BatchState& state);

// Applies one worker result. Every event counts down `pending` (never below 0), also one whose
// index lies outside the list, which is otherwise dropped.
void record_result(BatchState& state, ConvertEvent event);

// Ends a batch whose results can no longer arrive (every sender gone while `pending` is not 0):
// the channel is dropped, `pending` becomes 0 and items still converting wait again, so the
// next batch takes them.
void abandon_batch(BatchState& state);

// The counts the window shows, kept by the list as items change: none of them walks it.
inline std::size_t waiting_count(const ItemList& items) {
    return items.count<Waiting>();
}
inline std::size_t done_count(const ItemList& items) {
    return items.count<Done>();
}
inline std::size_t failed_count(const ItemList& items) {
    return items.count<Failed>();
}

// The codec families that failed items need, each once, in the order each first occurs.
inline std::vector<CodecFamily> needed_families(const ItemList& items) {
    return items.needed_families();
}

}  // namespace vantrell
