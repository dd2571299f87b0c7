#include "convert/picture_memory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vantrell {
namespace {

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
constexpr std::uint64_t gib = std::uint64_t{1} << 30;

TEST(PictureMemory, TheBudgetIsWhatTheProcessMayUseLessAMargin) {
    const struct {
        std::uint64_t usable, budget;
    } cases[] = {
        {16 * gib, 14 * gib},            // an eighth
        {2 * gib, 2 * gib - 256 * mib},  // at least 256 MiB
        {600 * mib, 344 * mib},          //
        {400 * mib, 200 * mib},          // half of a very small limit
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picture_budget_for(c.usable), c.budget) << c.usable;
}

TEST(PictureMemory, WhatCouldNeverFitIsRefusedAtOnceWithoutWaiting) {
    PictureMemory memory(100);
    EXPECT_EQ(memory.reserve(101).error(), MemoryRefusal::NeverFits);
    // Counting what this thread holds already: its file would never fit either.
    auto held = memory.reserve(60);
    ASSERT_TRUE(held);
    EXPECT_EQ(memory.reserve(41).error(), MemoryRefusal::NeverFits);
    // Even while another thread holds the rest, the answer comes at once.
    std::thread other([&] {
        auto rest = memory.reserve(30);
        ASSERT_TRUE(rest);
        EXPECT_EQ(memory.reserve(71).error(), MemoryRefusal::NeverFits);
    });
    other.join();
    EXPECT_EQ(memory.in_use(), 60u);
    held->release();
    EXPECT_EQ(memory.in_use(), 0u);
}

// Threads holding nothing wait for what the others give back, and never together take more
// than the budget: eight of them, each wanting 40 of 100 and touching it while they hold it.
TEST(PictureMemory, ReservationsThatDoNotFitWaitForWhatOthersGiveBack) {
    PictureMemory memory(100);
    std::atomic<std::uint64_t> held{0};
    std::atomic<std::uint64_t> most{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                auto got = memory.reserve(40);
                ASSERT_TRUE(got);
                const std::uint64_t now = held += 40;
                std::uint64_t seen = most;
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                held -= 40;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_LE(most.load(), 80u);
    EXPECT_EQ(memory.in_use(), 0u);
}

// Two files each hold 40 of 100 and each needs 40 more: waiting for each other would hold both
// for ever, so the second to ask gives way, and once it has given its memory back the first
// goes on.
TEST(PictureMemory, HoldersThatWouldWaitForEachOtherDoNotDeadlock) {
    PictureMemory memory(100);
    std::mutex lock;
    std::condition_variable arrived;
    int holding = 0;
    const auto both_hold = [&] {
        std::unique_lock guard(lock);
        ++holding;
        arrived.notify_all();
        arrived.wait(guard, [&] { return holding == 2; });
    };
    std::atomic<int> granted{0};
    std::atomic<int> gave_way{0};
    const auto file = [&] {
        auto first = memory.reserve(40);
        ASSERT_TRUE(first);
        both_hold();
        const unsigned before = PictureMemory::gave_way_on_this_thread();
        auto more = memory.reserve(40);
        if (more) {
            ++granted;
            return;
        }
        EXPECT_EQ(more.error(), MemoryRefusal::Contended);
        EXPECT_EQ(PictureMemory::gave_way_on_this_thread(), before + 1);
        EXPECT_EQ(PictureMemory::need_when_last_gave_way(), 80u);
        ++gave_way;
        first->release();
        // Tried again once there is room for all it needed, it gets it.
        memory.wait_for_room(80);
        auto again = memory.reserve(80);
        EXPECT_TRUE(again);
    };
    std::thread a(file);
    std::thread b(file);
    a.join();
    b.join();
    EXPECT_EQ(granted.load(), 1);
    EXPECT_EQ(gave_way.load(), 1);
    EXPECT_EQ(memory.in_use(), 0u);
}

// The same two files, each tried again after giving way: both finish.
TEST(PictureMemory, AFileThatGaveWayIsTriedAgainAndFinishes) {
    PictureMemory memory(100);
    std::mutex lock;
    std::condition_variable arrived;
    int holding = 0;
    std::atomic<int> runs{0};
    const auto file = [&] {
        bool first_run = true;
        const bool done = retry_after_giving_way(memory, 8, [&] {
            ++runs;
            auto first = memory.reserve(40);
            if (!first) return false;
            if (std::exchange(first_run, false)) {
                std::unique_lock guard(lock);
                ++holding;
                arrived.notify_all();
                arrived.wait(guard, [&] { return holding == 2; });
            }
            return memory.reserve(40).has_value();
        });
        EXPECT_TRUE(done);
    };
    std::thread a(file);
    std::thread b(file);
    a.join();
    b.join();
    EXPECT_EQ(runs.load(), 3);
    EXPECT_EQ(memory.in_use(), 0u);
}

}  // namespace
}  // namespace vantrell
