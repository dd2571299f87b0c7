#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/system_info.hpp"

namespace vantrell::platform {
namespace {

// Held to one processor (as by taskset), a thread counts one, however many the machine has.
TEST(ProcessorCount, IsWhatTheAffinityAllows) {
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    EXPECT_EQ(processor_count(), static_cast<unsigned>(CPU_COUNT(&own)));
    int first = 0;
    while (!CPU_ISSET(first, &own))
        ++first;
    std::promise<unsigned> counted;
    std::thread held([&counted, first] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        counted.set_value(sched_setaffinity(0, sizeof one, &one) == 0 ? processor_count() : 0);
    });
    held.join();
    EXPECT_EQ(counted.get_future().get(), 1u);
}

}  // namespace
}  // namespace vantrell::platform
