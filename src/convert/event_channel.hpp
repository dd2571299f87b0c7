#pragma once

#include <memory>
#include <utility>
#include <variant>

#include "convert/records.hpp"

namespace vantrell {

struct ChannelState;

// The sending end of the unbounded channel from the workers to the window. Copies share the
// channel; the channel counts as disconnected for the receiver once every sender is gone.
class EventSender {
  public:
    EventSender(const EventSender& other);
    EventSender& operator=(const EventSender& other);
    EventSender(EventSender&& other) noexcept;
    EventSender& operator=(EventSender&& other) noexcept;
    ~EventSender();

    // Never blocks. False when the receiver is gone.
    bool send(ConvertEvent event);

  private:
    friend std::pair<EventSender, class EventReceiver> make_event_channel();
    explicit EventSender(std::shared_ptr<ChannelState> state);
    std::shared_ptr<ChannelState> state_;
};

// The receiving end, owned by the window's batch state. Dropping it makes every send fail.
class EventReceiver {
  public:
    struct Empty {};         // nothing waiting, senders remain
    struct Disconnected {};  // nothing waiting and every sender gone
    using Received = std::variant<ConvertEvent, Empty, Disconnected>;

    EventReceiver(EventReceiver&& other) noexcept;
    EventReceiver& operator=(EventReceiver&& other) noexcept;
    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;
    ~EventReceiver();

    Received try_receive();

  private:
    friend std::pair<EventSender, EventReceiver> make_event_channel();
    explicit EventReceiver(std::shared_ptr<ChannelState> state);
    std::shared_ptr<ChannelState> state_;
};

std::pair<EventSender, EventReceiver> make_event_channel();

}  // namespace vantrell
