#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "batch_list/batch_state.hpp"
#include "convert/batch/worker.hpp"
#include "convert/records.hpp"
#include "settings/settings.hpp"

namespace vantrell {

// The options snapshot a batch runs with: format, quality, resize, max_edge and out_dir of the
// settings, nothing else. (A free function: the engine's records know nothing of settings.)
ConvertOptions convert_options_from_settings(const Settings& settings);

// Starts a thread with the given stack; false when the system refuses it.
using ThreadStarter = std::function<bool(std::size_t stack_bytes, std::function<void()> body)>;

// How a batch's workers run. The defaults are the program's; tests replace pieces.
struct BatchRunner {
    std::optional<unsigned> max_workers;      // a further cap on worker_count, at least 1
    std::optional<unsigned> processor_count;  // none: what the system reports
    Converter convert;                        // empty: convert_file with the system decoder
    ThreadStarter start_thread;               // empty: the platform's detached thread
    std::shared_ptr<WorkGate> gate;           // empty: the process's gate
};

// Marks the waiting items as converting, queues them and starts the workers, which convert with
// `options` and a record of taken names of the batch's own. Returns the number
// of workers that started; 0 also when nothing was waiting (and then nothing changed). When no
// worker can be started at all, every queued file is answered at once with `NotStarted`,
// so the batch still ends.
unsigned start_batch(BatchState& state, ConvertOptions options, RepaintCallback repaint,
                     BatchRunner runner = {});

// The window's side: applies every waiting event with record_result (calling `on_event` first,
// when given) and ends the batch once no result is outstanding. If every worker is gone while
// results are still missing, none can come any more: the batch ends and the items still
// converting go back to waiting.
void drain_events(BatchState& state,
                  const std::function<void(const ConvertEvent&)>& on_event = nullptr);

}  // namespace vantrell
