/*
 * While a batch runs, spaces frames from start to start, so time spent drawing counts towards the
 * wait.
 */
#include "startup/frame_pacer.hpp"

namespace vantrell {

std::chrono::steady_clock::duration refresh_interval(int refresh_rate) {
    constexpr int unknown_rate = 60;
    const int rate = refresh_rate > 0 ? refresh_rate : unknown_rate;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / rate));
}

FramePacer::Clock::duration FramePacer::wait_before_frame(Clock::time_point now,
                                                          bool running) const {
    if (!running || !last_start_) return Clock::duration::zero();
    // Started at 100 ms with a 16 ms interval, a frame asked for at 110 waits 6 ms, at 120 none.
    const Clock::time_point due = *last_start_ + interval_;
    return due > now ? due - now : Clock::duration::zero();
}

}  // namespace vantrell
