/*
 * Checks the channel that carries ConvertEvent values from any number of sender copies to one
 * receiver. try_receive answers with an event, with Empty while a sender still lives, or with
 * Disconnected once the queue is drained and no sender is left. Since a structured binding cannot
 * be destroyed early, the tests end a sender by moving it into a local whose scope closes at once.
 * In the other direction, send returns false when the receiver is gone.
 */
#include "convert/event_channel.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace vantrell {
namespace {

ConvertEvent event_for(std::size_t index) {
    return ConvertEvent{index, std::filesystem::path("out") / std::to_string(index)};
}

bool is_empty(const EventReceiver::Received& received) {
    return std::holds_alternative<EventReceiver::Empty>(received);
}

bool is_disconnected(const EventReceiver::Received& received) {
    return std::holds_alternative<EventReceiver::Disconnected>(received);
}

TEST(EventChannel, DeliversInSendingOrderThenEmptyThenDisconnected) {
    auto [sender, receiver] = make_event_channel();
    EXPECT_TRUE(is_empty(receiver.try_receive()));
    ASSERT_TRUE(sender.send(event_for(2)));
    ASSERT_TRUE(sender.send(ConvertEvent{0, std::unexpected(Message{"line 1\nline 2"})}));
    {
        const EventSender copy = sender;
        // A count left too high here would turn the final Disconnected into Empty; one too low
        // would disconnect while sender still lives.
        sender = EventSender(copy);  // assigning a copy keeps the count right
    }
    {
        auto first = receiver.try_receive();
        ASSERT_TRUE(std::holds_alternative<ConvertEvent>(first));
        EXPECT_EQ(std::get<ConvertEvent>(first).index, 2u);
        auto second = receiver.try_receive();
        ASSERT_TRUE(std::holds_alternative<ConvertEvent>(second));
        EXPECT_EQ(std::get<ConvertEvent>(second).result.error(),
                  ConvertFailure(Message{"line 1\nline 2"}));
    }
    EXPECT_TRUE(is_empty(receiver.try_receive()));

    // Events sent before the last sender went away are still delivered.
    ASSERT_TRUE(sender.send(event_for(5)));
    { const EventSender dropped = std::move(sender); }
    EXPECT_TRUE(std::holds_alternative<ConvertEvent>(receiver.try_receive()));
    EXPECT_TRUE(is_disconnected(receiver.try_receive()));
}

TEST(EventChannel, StaysConnectedWhileAnyCopyOfTheSenderLives) {
    auto [sender, receiver] = make_event_channel();
    EventSender second = sender;
    EventSender third = std::move(second);
    EXPECT_FALSE(second.send(event_for(0)));  // moved from: no channel any more
    { const EventSender dropped = std::move(sender); }
    // The channel is empty, not disconnected, because third took over the share that second had.
    EXPECT_TRUE(is_empty(receiver.try_receive()));
    { const EventSender dropped = std::move(third); }
    EXPECT_TRUE(is_disconnected(receiver.try_receive()));
}

TEST(EventChannel, SendingFailsOnceTheReceiverIsGone) {
    auto [sender, receiver] = make_event_channel();
    std::optional<EventReceiver> held(std::move(receiver));
    EXPECT_TRUE(sender.send(event_for(0)));
    // Replacing the receiver closes the old channel, as a new batch start does.
    held = make_event_channel().second;
    EXPECT_FALSE(sender.send(event_for(1)));
    // The new channel's own sender was part of the temporary pair and died with it, so this
    // receiver is disconnected from the start.
    EXPECT_TRUE(is_disconnected(held->try_receive()));
}

TEST(EventChannel, ManySendersOnThreadsLoseNothing) {
    constexpr std::size_t threads = 8;
    constexpr std::size_t per_thread = 200;
    auto [sender, receiver] = make_event_channel();
    std::vector<std::thread> senders;
    for (std::size_t t = 0; t < threads; ++t) {
        // Each thread owns a copy that goes away when the thread is done, so Disconnected cannot
        // come before the last event is sent. The indexes do not overlap: thread 2 sends 400 to
        // 599.
        senders.emplace_back([own = sender, t]() mutable {
            for (std::size_t i = 0; i < per_thread; ++i)
                own.send(event_for(t * per_thread + i));
        });
    }
    { const EventSender dropped = std::move(sender); }
    std::set<std::size_t> received;
    // The test's own sender had to go before this loop, or it would see Empty for ever and never
    // break.
    for (;;) {
        auto next = receiver.try_receive();
        if (auto* event = std::get_if<ConvertEvent>(&next)) {
            // A false second means the index was already there, so an event delivered twice fails
            // here; a lost one shows in the final count of 8 * 200 = 1600.
            EXPECT_TRUE(received.insert(event->index).second) << event->index;
        } else if (is_disconnected(next)) {
            break;
        } else {
            std::this_thread::yield();
        }
    }
    for (auto& thread : senders)
        thread.join();
    EXPECT_EQ(received.size(), threads * per_thread);
}

}  // namespace
}  // namespace vantrell
