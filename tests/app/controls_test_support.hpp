#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/headless_ui.hpp"
#include "batch_run/start_batch.hpp"

namespace vantrell::test {

// A count of permits, as std::counting_semaphore, whose timed wait mingw-w64's libstdc++ 12
// never ends: a mutex and a condition variable work the same everywhere.
class Permits {
  public:
    void release(int count = 1) {
        {
            const std::scoped_lock guard(lock_);
            count_ += count;
        }
        changed_.notify_all();
    }
    void acquire() { try_acquire_for(std::chrono::hours(24)); }
    bool try_acquire_for(std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, timeout, [this] { return count_ > 0; })) return false;
        --count_;
        return true;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};

// A batch on one worker thread whose files finish only when the test says so, one at a time,
// so the window can be looked at between results.
class SteppedBatch {
  public:
    using Outcome = std::function<ConvertOutcome(const ConvertJob&)>;

    explicit SteppedBatch(Outcome outcome) : outcome_(std::move(outcome)) {}
    ~SteppedBatch() {
        // Let the remaining files through so the thread ends before the semaphores go.
        go_.release(1000);
        for (std::thread& thread : threads_)
            thread.join();
    }
    SteppedBatch(const SteppedBatch&) = delete;
    SteppedBatch& operator=(const SteppedBatch&) = delete;

    // Installs the runner and the repaint hook into the window's services.
    void install(App& app) {
        app.services.repaint = [this] { sent_.release(); };
        app.services.runner = BatchRunner{
            .max_workers = 1u,
            .processor_count = 1u,
            .convert =
                [this](const ConvertJob& job, const ConvertOptions&) {
                    go_.acquire();
                    return outcome_(job);
                },
            .start_thread =
                [this](std::size_t, std::function<void()> body) {
                    threads_.emplace_back(std::move(body));
                    return true;
                },
            .gate = std::make_shared<WorkGate>(),
        };
    }

    // Lets one file finish and waits until its result has been sent.
    bool finish_one() {
        go_.release();
        return sent_.try_acquire_for(std::chrono::seconds(10));
    }

  private:
    Outcome outcome_;
    Permits go_;
    Permits sent_;
    std::vector<std::thread> threads_;
};

// A runner whose worker runs inside start_batch: every result is waiting before the next frame.
inline BatchRunner inline_runner(std::function<ConvertOutcome(const ConvertJob&)> outcome) {
    return BatchRunner{
        .max_workers = 1u,
        .processor_count = 1u,
        .convert = [outcome = std::move(outcome)](const ConvertJob& job,
                                                  const ConvertOptions&) { return outcome(job); },
        .start_thread =
            [](std::size_t, std::function<void()> body) {
                body();
                return true;
            },
        .gate = std::make_shared<WorkGate>(),
    };
}

inline BatchItem item(const char* path, ItemStatus status = Waiting{}) {
    return BatchItem{path, std::move(status)};
}

}  // namespace vantrell::test
