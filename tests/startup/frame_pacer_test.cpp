/*
 * Checks the wait computed before a frame against time points counted from a zero start, so no
 * test sleeps or reads a clock.
 */
#include "startup/frame_pacer.hpp"

#include <gtest/gtest.h>

namespace vantrell::test {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

TEST(RefreshInterval, IsOneRefreshOfTheDisplayOrOfSixtyHertz) {
    const auto hertz = [](double rate) {
        // The cast cuts the fraction off: 1/144 s is 6,944,444 whole nanoseconds on a nanosecond
        // clock.
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / rate));
    };
    EXPECT_EQ(refresh_interval(144), hertz(144));
    EXPECT_EQ(refresh_interval(60), hertz(60));
    // Virtual displays (Xvfb, remote sessions) give no rate.
    EXPECT_EQ(refresh_interval(0), hertz(60));
    EXPECT_EQ(refresh_interval(-1), hertz(60));
}

TEST(FramePacer, HoldsFramesOneIntervalApartOnlyWhileABatchRuns) {
    FramePacer pacer(16ms);
    const Clock::time_point t0{};
    EXPECT_EQ(pacer.wait_before_frame(t0, true), Clock::duration::zero()) << "the first frame";
    pacer.frame_started(t0);
    EXPECT_EQ(pacer.wait_before_frame(t0 + 1ms, true), 15ms);
    EXPECT_EQ(pacer.wait_before_frame(t0 + 1ms, false), Clock::duration::zero()) << "idle";
    EXPECT_EQ(pacer.wait_before_frame(t0 + 16ms, true), Clock::duration::zero());
    EXPECT_EQ(pacer.wait_before_frame(t0 + 40ms, true), Clock::duration::zero()) << "late";
    pacer.set_interval(7ms);
    // The frame recorded at t0 still counts after the change: 7 ms less the 2 ms gone by leaves 5
    // ms.
    EXPECT_EQ(pacer.wait_before_frame(t0 + 2ms, true), 5ms);
}

}  // namespace
}  // namespace vantrell::test
