/*
 * Implements a mutex-guarded queue that carries conversion events from sending handles to one
 * receiving handle. Both ends hold the same shared state, and its lock covers the queue, the count
 * of live senders and the receiver flag. Constructing or copying a sender raises the count and
 * destroying one lowers it, which is how the receiver tells an idle channel from a finished one.
 * Destroying the receiver clears its flag, so later sends are turned away.
 */
#include "convert/event_channel.hpp"

#include <deque>
#include <mutex>

namespace vantrell {

struct ChannelState {
    std::mutex lock;
    std::deque<ConvertEvent> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

namespace {

void attach_sender(const std::shared_ptr<ChannelState>& state) {
    if (!state) return;
    const std::scoped_lock guard(state->lock);
    ++state->senders;
}

void detach_sender(const std::shared_ptr<ChannelState>& state) {
    if (!state) return;
    const std::scoped_lock guard(state->lock);
    --state->senders;
}

}  // namespace

EventSender::EventSender(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {
    attach_sender(state_);
}

EventSender::EventSender(const EventSender& other) : state_(other.state_) {
    attach_sender(state_);
}

EventSender& EventSender::operator=(const EventSender& other) {
    if (this != &other) {
        // When both handles share a channel, `other` still holds its own count, so the number dips
        // (2 to 1 to 2) without reaching 0.
        detach_sender(state_);
        state_ = other.state_;
        attach_sender(state_);
    }
    return *this;
}

// The count stays as it was: the moved-from pointer is null, so that handle's destructor detaches
// nothing.
EventSender::EventSender(EventSender&& other) noexcept : state_(std::move(other.state_)) {}

EventSender& EventSender::operator=(EventSender&& other) noexcept {
    if (this != &other) {
        detach_sender(state_);
        state_ = std::move(other.state_);
    }
    return *this;
}

EventSender::~EventSender() {
    detach_sender(state_);
}

bool EventSender::send(ConvertEvent event) {
    if (!state_) return false;
    const std::scoped_lock guard(state_->lock);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(event));
    return true;
}

EventReceiver::EventReceiver(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}

EventReceiver::EventReceiver(EventReceiver&& other) noexcept : state_(std::move(other.state_)) {}

EventReceiver& EventReceiver::operator=(EventReceiver&& other) noexcept {
    if (this != &other) {
        // Takes the old channel and closes it through its destructor at the end of this block.
        EventReceiver dropped(std::move(*this));
        state_ = std::move(other.state_);
    }
    return *this;
}

EventReceiver::~EventReceiver() {
    if (!state_) return;
    // Events nobody will read are freed now rather than with the last sender.
    std::deque<ConvertEvent> unread;
    // Declared after `unread`, so the lock is released before the discarded events are destroyed.
    const std::scoped_lock guard(state_->lock);
    state_->receiver_alive = false;
    unread.swap(state_->queue);
}

EventReceiver::Received EventReceiver::try_receive() {
    if (!state_) return Disconnected{};
    const std::scoped_lock guard(state_->lock);
    if (!state_->queue.empty()) {
        ConvertEvent event = std::move(state_->queue.front());
        state_->queue.pop_front();
        return event;
    }
    // Checked after the queue, so events left by the last sender are still delivered before the
    // disconnect is reported.
    if (state_->senders == 0) return Disconnected{};
    return Empty{};
}

std::pair<EventSender, EventReceiver> make_event_channel() {
    auto state = std::make_shared<ChannelState>();
    return {EventSender(state), EventReceiver(state)};
}

}  // namespace vantrell
