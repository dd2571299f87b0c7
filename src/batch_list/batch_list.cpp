/*
 * Moves batch items from one status to another and keeps the counters that go with them.
 * take_waiting hands the waiting items out as jobs, record_result writes each answer back by the
 * index it carries, and abandon_batch returns unanswered items to waiting. That index is a
 * position in `items`, so remove_item, clear_items and retry_failed refuse to act while `pending`
 * is not 0. take_waiting leaves `pending` alone; its caller has to set it.
 */
#include "batch_list/batch_list.hpp"

#include <algorithm>
#include <utility>

namespace vantrell {

void remove_item(BatchState& state, std::size_t index) {
    if (state.running() || index >= state.items.size()) return;
    state.items.erase(state.items.begin() + static_cast<std::ptrdiff_t>(index));
}

void clear_items(BatchState& state) {
    if (state.running()) return;
    state.items.clear();
}

void retry_failed(BatchState& state) {
    if (state.running()) return;
    for (auto& item : state.items) {
        if (std::holds_alternative<Failed>(item.status)) item.status = Waiting{};
    }
}

std::vector<ConvertJob> take_waiting(BatchState& state) {
    std::vector<ConvertJob> jobs;
    for (std::size_t index = 0; index < state.items.size(); ++index) {
        auto& item = state.items[index];
        if (!std::holds_alternative<Waiting>(item.status)) continue;
        item.status = Converting{};
        // The index is the position in `items`, not in `jobs`: a list of waiting, done, waiting
        // gives jobs 0 and 2.
        jobs.push_back(ConvertJob{index, item.path});
    }
    return jobs;
}

void record_result(BatchState& state, ConvertEvent event) {
    // Counted before the index check, so a dropped event still brings the batch nearer its end.
    // The guard keeps the unsigned counter from wrapping at 0.
    if (state.pending > 0) --state.pending;
    if (event.index >= state.items.size()) return;
    auto& item = state.items[event.index];
    if (event.result) {
        std::filesystem::path output = std::move(*event.result);
        // Read before `output` is moved into the status below. `out/a.jpg` gives `out`; a bare
        // `a.jpg` clears the folder left by an earlier result.
        state.last_output_dir = output.has_parent_path()
                                    ? std::optional<std::filesystem::path>(output.parent_path())
                                    : std::nullopt;
        item.status = Done{std::move(output)};
    } else {
        item.status = Failed{std::move(event.result.error())};
    }
}

void abandon_batch(BatchState& state) {
    state.events.reset();
    state.pending = 0;
    for (auto& item : state.items) {
        if (std::holds_alternative<Converting>(item.status)) item.status = Waiting{};
    }
}

std::size_t waiting_count(std::span<const BatchItem> items) {
    return static_cast<std::size_t>(std::ranges::count_if(
        items, [](const BatchItem& item) { return std::holds_alternative<Waiting>(item.status); }));
}

std::size_t done_count(std::span<const BatchItem> items) {
    return static_cast<std::size_t>(std::ranges::count_if(
        items, [](const BatchItem& item) { return std::holds_alternative<Done>(item.status); }));
}

std::vector<CodecFamily> needed_families(std::span<const BatchItem> items) {
    std::vector<CodecFamily> families;
    for (const auto& item : items) {
        const auto* failed = std::get_if<Failed>(&item.status);
        if (failed == nullptr) continue;
        const auto* needs = std::get_if<NeedsExtension>(&failed->failure);
        if (needs != nullptr && std::ranges::find(families, needs->family) == families.end()) {
            families.push_back(needs->family);
        }
    }
    return families;
}

}  // namespace vantrell
