#include "platform/thread.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace vantrell::platform {
namespace {

TEST(DetachedThread, RunsTheBodyOnceOnAStackOfTheAskedSize) {
    constexpr std::size_t stack_bytes = std::size_t{2} << 20;
    std::promise<std::size_t> reserved;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = token;
    ASSERT_TRUE(start_detached_thread(stack_bytes, [&reserved, held = std::move(token)] {
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        GetCurrentThreadStackLimits(&low, &high);
        reserved.set_value(static_cast<std::size_t>(high - low));
    }));
    auto size = reserved.get_future();
    ASSERT_EQ(size.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The whole reservation, not the executable's default.
    EXPECT_EQ(size.get(), stack_bytes);
    // The thread owns its body and lets go of it when it ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline)
        Sleep(1);
    EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace vantrell::platform
