#pragma once

#include <chrono>
#include <optional>

namespace vantrell {

// The time between two refreshes of a display that refreshes `refresh_rate` times a second; a
// display that gives no rate (0, as virtual ones do) counts as 60.
std::chrono::steady_clock::duration refresh_interval(int refresh_rate);

// Keeps the frames drawn while a batch runs one refresh apart: results may come far faster than
// a display shows them, and without swaps that wait for the display (software OpenGL, no vsync)
// every result would cost frames of its own.
class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(Clock::duration interval) : interval_(interval) {}

    void set_interval(Clock::duration interval) { interval_ = interval; }
    // How long from `now` the next frame must wait; zero when it may start now. Frames outside a
    // batch never wait.
    Clock::duration wait_before_frame(Clock::time_point now, bool running) const;
    void frame_started(Clock::time_point now) { last_start_ = now; }

  private:
    Clock::duration interval_;
    std::optional<Clock::time_point> last_start_;
};

}  // namespace vantrell
