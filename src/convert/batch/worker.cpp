#include "convert/batch/worker.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

#include "platform/system_info.hpp"
#include "platform/thread.hpp"

namespace vantrell {

JobQueue::JobQueue(std::vector<ConvertJob> jobs)
    : jobs_(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end())) {}

std::optional<ConvertJob> JobQueue::take() {
    const std::scoped_lock guard(lock_);
    if (jobs_.empty()) return std::nullopt;
    ConvertJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

std::optional<WorkGate::Pass> WorkGate::enter() {
    const std::scoped_lock guard(lock_);
    if (closed_) return std::nullopt;
    ++inside_;
    return Pass(*this);
}

void WorkGate::leave() {
    {
        const std::scoped_lock guard(lock_);
        --inside_;
    }
    left_.notify_all();
}

void WorkGate::close_and_wait() {
    std::unique_lock guard(lock_);
    closed_ = true;
    left_.wait(guard, [this] { return inside_ == 0; });
}

std::shared_ptr<WorkGate> process_work_gate() {
    static const std::shared_ptr<WorkGate> gate = std::make_shared<WorkGate>();
    // Registered once the gate is fully built, so it runs before the gate's static is destroyed.
    [[maybe_unused]] static const bool shut_at_exit = std::atexit(shutdown_batches) == 0;
    return gate;
}

void shutdown_batches() {
    process_work_gate()->close_and_wait();
}

unsigned worker_count(std::size_t jobs, unsigned processors) {
    const unsigned usable = processors == 0 ? 2 : std::min(processors, max_workers);
    return static_cast<unsigned>(std::min<std::size_t>(usable, jobs));
}

unsigned worker_count(std::size_t jobs) {
    return worker_count(jobs, platform::processor_count());
}

namespace {

ConvertOutcome convert_guarded(const Converter& convert, const ConvertJob& job,
                               const ConvertOptions& options) {
    // The one place that catches everything: a fault inside ends only this file.
    try {
        return convert(job, options);
    } catch (...) {
        return std::unexpected(Panicked{});
    }
}

}  // namespace

void run_worker(Worker worker) {
    // Workers fill every core; the window (or the terminal) must still get its turn at once.
    platform::lower_current_thread_priority();
    for (;;) {
        std::optional<ConvertJob> job;
        ConvertOutcome outcome;
        {
            // Inside the gate only while a file is taken and converted.
            const auto pass = worker.gate->enter();
            if (!pass) return;
            job = worker.queue->take();
            if (!job) return;
            outcome = convert_guarded(worker.convert, *job, worker.options);
        }
        // The receiver is gone: nobody wants the remaining jobs.
        if (!worker.events.send(ConvertEvent{job->index, std::move(outcome)})) return;
        if (worker.repaint) worker.repaint();
    }
}

}  // namespace vantrell
