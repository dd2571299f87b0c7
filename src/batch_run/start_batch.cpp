/*
 * Runs a batch from both ends. start_batch takes the waiting items, puts them in a queue shared by
 * the workers and opens the channel on which they answer; drain_events, called repeatedly by the
 * window's side, applies the answers to the state without waiting for more. The batch is over when
 * `pending` reaches 0, either by counting results or because the channel reports that its senders
 * are gone.
 */
#include "batch_run/start_batch.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <variant>
#include <vector>

#include "batch_list/batch_list.hpp"
#include "convert/convert_file.hpp"
#include "convert/partial_files.hpp"
#include "convert/taken_names.hpp"
#include "platform/thread.hpp"

namespace vantrell {

// Fields not copied here keep their defaults; start_batch fills in taken_names and
// abandoned_partials itself.
ConvertOptions convert_options_from_settings(const Settings& settings) {
    ConvertOptions options;
    options.format = settings.format;
    options.quality = settings.quality;
    options.resize = settings.resize;
    options.max_edge = settings.max_edge;
    options.out_dir = settings.out_dir;
    return options;
}

// Call it while no batch runs: `pending` and the receiver are replaced, not added to.
unsigned start_batch(BatchState& state, ConvertOptions options, RepaintCallback repaint,
                     BatchRunner runner) {
    std::vector<ConvertJob> jobs = take_waiting(state);
    if (jobs.empty()) return 0;
    const std::size_t count = jobs.size();
    // The paths are copied now because the jobs move into the queue below; AbandonedPartials
    // receives them later.
    std::vector<std::filesystem::path> inputs;
    inputs.reserve(count);
    for (const auto& job : jobs)
        inputs.push_back(job.path);
    auto queue = std::make_shared<JobQueue>(std::move(jobs));
    state.pending = count;
    state.batch_size = count;
    auto [sender, receiver] = make_event_channel();
    state.events.emplace(std::move(receiver));

    if (!runner.convert) {
        runner.convert = [](const ConvertJob& job, const ConvertOptions& given) {
            return convert_file(job, given);
        };
    }
    if (!runner.start_thread) runner.start_thread = platform::start_detached_thread;
    if (!runner.gate) runner.gate = process_work_gate();

    unsigned workers =
        runner.processor_count ? worker_count(count, *runner.processor_count) : worker_count(count);
    // A cap of 0 counts as 1, so the cap alone cannot leave a batch without workers; 8 workers
    // with a cap of 3 become 3.
    if (runner.max_workers) workers = std::min(workers, std::max(*runner.max_workers, 1u));
    // Held by shared pointer, so the copies of the options that the workers carry refer to one
    // common record.
    options.taken_names = std::make_shared<TakenNames>();
    options.abandoned_partials =
        std::make_shared<AbandonedPartials>(std::chrono::system_clock::now(), std::move(inputs));
    // Each thread gets its own copy, sender included. The local copies end with this function,
    // after which the workers' senders alone keep the channel connected.
    const Worker worker{sender, std::move(options), queue, repaint, runner.convert, runner.gate};
    unsigned started = 0;
    for (unsigned i = 0; i < workers; ++i) {
        if (runner.start_thread(worker_stack_bytes,
                                [worker]() mutable { run_worker(std::move(worker)); }))
            ++started;
    }

    // The workers that did start share the queue among themselves; with none, nobody ever
    // would, so every file is answered here instead of leaving the batch waiting forever.
    if (started == 0) {
        // These answers go through the channel like a worker's, so `pending` still stands at the
        // full count until drain_events applies them.
        while (auto job = queue->take()) {
            sender.send(ConvertEvent{job->index, std::unexpected(NotStarted{})});
        }
        if (repaint) repaint();
    }
    return started;
}

void drain_events(BatchState& state, const std::function<void(const ConvertEvent&)>& on_event) {
    if (!state.events) return;
    for (;;) {
        auto received = state.events->try_receive();
        if (auto* event = std::get_if<ConvertEvent>(&received)) {
            // Called before record_result, so the callback sees the event whole and the item still
            // in its earlier status.
            if (on_event) on_event(*event);
            record_result(state, std::move(*event));
            continue;
        }
        // Being disconnected with nothing pending is the normal end and needs no repair.
        if (std::holds_alternative<EventReceiver::Disconnected>(received) && state.pending > 0) {
            // Every worker has ended without answering for some files: no answer can come.
            abandon_batch(state);
        }
        break;
    }
    // Left until after the loop, which still reads from the receiver after the result that brings
    // `pending` to 0.
    if (state.pending == 0) state.events.reset();
}

}  // namespace vantrell
