#pragma once

#include <utility>
#include <vector>

#include "platform/gui/access_tree.hpp"

namespace vantrell::access {

// Where the window and the system's accessibility adapter meet, on the window's thread. The
// adapter switches the tree on once a client has asked for it (nothing is built before), reads
// the last frame's tree, queues what the client asks for, and after each frame raises the events
// it left. The window applies the requests at the start of its next frame.
class Exchange {
  public:
    // Adapter side.
    void set_wanted(bool wanted) {
        wanted_ = wanted;
        if (!wanted) {
            tree_.nodes.clear();
            events_.clear();
            requests_.clear();
        }
    }
    bool wanted() const { return wanted_; }
    // The tree of the frame drawn last; empty until a frame has been drawn with the tree wanted.
    const Tree& tree() const { return tree_; }
    void request(Request request) { requests_.push_back(request); }
    // The events of the frames drawn since the last call, in order.
    std::vector<Event> take_events() { return std::exchange(events_, {}); }

    // Window side.
    std::vector<Request> take_requests() { return std::exchange(requests_, {}); }
    // The frame's tree replaces the previous one, which comes back for reuse of its storage.
    void publish(Tree& tree) { std::swap(tree_, tree); }
    void raise(Event event) { events_.push_back(std::move(event)); }

  private:
    bool wanted_ = false;
    Tree tree_;
    std::vector<Request> requests_;
    std::vector<Event> events_;
};

}  // namespace vantrell::access
