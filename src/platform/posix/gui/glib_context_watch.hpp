#pragma once

#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrell::platform::at_spi {

// ---------------------------------------------------------------------------------------------
// The GLib main context the bridge talks through, served on the window's thread. A helper thread
// waits on the context's descriptors and wakes the window when one is ready; each frame then
// dispatches what is ready without blocking and hands the thread the next set. The thread waits
// for that set before it polls again, so it cannot spin.

class ContextWatch {
  public:
    ContextWatch() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        thread_ = std::thread([this] { run(); });
    }
    ~ContextWatch() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        interrupt();
        armed_signal_.notify_one();
        thread_.join();
        close(wake_);
    }

    // On the window's thread.
    void serve() {
        GMainContext* context = g_main_context_default();
        // Bounded: a source that keeps firing must not hold the frame.
        for (int i = 0; i < 64 && g_main_context_iteration(context, FALSE); ++i) {
        }
        if (!g_main_context_acquire(context)) return;
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        gint timeout = -1;
        gint count = 0;
        std::vector<GPollFD> fds(8);
        while ((count = g_main_context_query(context, priority, &timeout, fds.data(),
                                             static_cast<gint>(fds.size()))) >
               static_cast<gint>(fds.size()))
            fds.resize(static_cast<std::size_t>(count));
        fds.resize(static_cast<std::size_t>(count));
        g_main_context_release(context);
        {
            const std::lock_guard lock(mutex_);
            fds_ = std::move(fds);
            timeout_ = timeout;
            armed_ = true;
        }
        interrupt();
        armed_signal_.notify_one();
    }

  private:
    void interrupt() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
    }

    void run() {
        std::vector<pollfd> polled;
        for (;;) {
            int timeout = -1;
            {
                std::unique_lock lock(mutex_);
                armed_signal_.wait(lock, [&] { return armed_ || stopping_; });
                if (stopping_) return;
                // Drained under the lock: a set handed over after this copy interrupts the poll.
                std::uint64_t drained = 0;
                [[maybe_unused]] const auto read_back = read(wake_, &drained, sizeof drained);
                polled.clear();
                for (const GPollFD& fd : fds_)
                    polled.push_back({fd.fd, static_cast<short>(fd.events), 0});
                timeout = timeout_;
            }
            polled.push_back({wake_, POLLIN, 0});
            const int ready = poll(polled.data(), polled.size(), timeout);
            const bool interrupted = ready > 0 && (polled.back().revents & POLLIN) != 0;
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
            // A new set replaced the one polled: poll that one instead.
            if (interrupted) continue;
            armed_ = false;
            glfwPostEmptyEvent();
        }
    }

    int wake_;
    std::mutex mutex_;
    std::condition_variable armed_signal_;
    std::vector<GPollFD> fds_;
    int timeout_ = -1;
    bool armed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vantrell::platform::at_spi
