#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "convert/event_channel.hpp"
#include "convert/records.hpp"

namespace vantrell {

// The window's thread-safe request for another frame.
using RepaintCallback = std::function<void()>;

// Turns one job into its outcome; convert_file in the program, stand-ins in tests.
using Converter = std::function<ConvertOutcome(const ConvertJob&, const ConvertOptions&)>;

// The jobs of one batch, filled before the first worker starts and only shrinking afterwards.
class JobQueue {
  public:
    explicit JobQueue(std::vector<ConvertJob> jobs);

    // The job at the front, or none when the queue is empty.
    std::optional<ConvertJob> take();

  private:
    std::mutex lock_;
    std::deque<ConvertJob> jobs_;
};

// Lets the program end without cutting a file short: once closed, no worker starts another
// file, and closing waits for the files already being converted.
class WorkGate {
  public:
    // Holds its owner inside the gate until it goes.
    class [[nodiscard]] Pass {
      public:
        Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Pass& operator=(Pass&&) = delete;
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() {
            if (gate_ != nullptr) gate_->leave();
        }

      private:
        friend class WorkGate;
        explicit Pass(WorkGate& gate) : gate_(&gate) {}
        WorkGate* gate_;
    };

    // None once the gate is closed.
    std::optional<Pass> enter();
    void close_and_wait();

  private:
    void leave();

    std::mutex lock_;
    std::condition_variable left_;
    std::size_t inside_ = 0;
    bool closed_ = false;
};

// The gate every batch of this process goes through.
std::shared_ptr<WorkGate> process_work_gate();

// Stops every batch of the process from taking further files and returns once no worker is
// converting one. Also runs by itself when the process exits normally during a batch.
void shutdown_batches();

constexpr unsigned max_workers = 8;
constexpr std::size_t worker_stack_bytes = std::size_t{2} << 20;

// Workers for a batch of `jobs` files on a system reporting `processors` logical processors:
// the processor count (2 when it reports none) capped at 8 and at the number of jobs.
unsigned worker_count(std::size_t jobs, unsigned processors);
// The same with the system's own processor count.
unsigned worker_count(std::size_t jobs);

// What one worker thread holds. The sender is declared first so that it is dropped last: once
// the receiver sees every sender gone, no worker will call its repaint handle again.
struct Worker {
    EventSender events;
    ConvertOptions options;
    std::shared_ptr<JobQueue> queue;
    RepaintCallback repaint;
    Converter convert;
    std::shared_ptr<WorkGate> gate;
};

// The body of a worker thread: one event and one repaint request per file until the queue is
// empty, the receiver is gone or the gate closes.
void run_worker(Worker worker);

}  // namespace vantrell
