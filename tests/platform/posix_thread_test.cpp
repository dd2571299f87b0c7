#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/thread.hpp"

namespace vantrell::platform {
namespace {

TEST(DetachedThread, RunsTheBodyOnceOnAStackOfTheAskedSize) {
    constexpr std::size_t stack_bytes = std::size_t{2} << 20;
    std::promise<std::size_t> stack;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = token;
    ASSERT_TRUE(start_detached_thread(stack_bytes, [&stack, held = std::move(token)] {
        pthread_attr_t attributes;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &size);
            pthread_attr_destroy(&attributes);
        }
        stack.set_value(size);
    }));
    auto size = stack.get_future();
    ASSERT_EQ(size.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // At least: the C library may hand out a larger stack it kept from an ended thread.
    EXPECT_GE(size.get(), stack_bytes);
    // The thread owns its body and lets go of it when it ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(watched.expired());
}

// Workers lower themselves so that the window's thread wins a shared core; the process and its
// other threads keep their priority.
TEST(DetachedThread, LoweringThePriorityTouchesOnlyTheCallingThread) {
    const int process_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    std::promise<int> lowered;
    ASSERT_TRUE(start_detached_thread(std::size_t{1} << 20, [&lowered] {
        lower_current_thread_priority();
        lowered.set_value(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
    }));
    auto nice = lowered.get_future();
    ASSERT_EQ(nice.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const int worker_nice = nice.get();
    if (process_nice < 19) {
        EXPECT_GT(worker_nice, process_nice);
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), process_nice);
}

}  // namespace
}  // namespace vantrell::platform
