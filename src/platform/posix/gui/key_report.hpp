#pragma once

#include <atk/atk.h>

#include <functional>

struct GLFWwindow;

namespace vantrell::platform {

// The window's key presses and releases, each told to `listeners` before the window sees it, as
// GTK tells its own windows' keys to the accessibility bridge: a screen reader listens to the
// keys through the toolkit, and takes those that are its commands. A key the listeners take
// (`listeners` returns true) never reaches the window, nor does the character it types. One per
// window; the window's own key callbacks are restored when it goes.
//
// Telling the listeners waits for the reader's answer, and a key's release may meanwhile join
// its press in the same batch of events, before any frame has seen the key down: the toolkit
// reads keys as held or not at each frame and would miss it. Each change of a key reaches the
// window in a frame of its own: the later ones wait, in order, for the frames after
// (`frame_drawn`).
class KeyReport {
  public:
    using Listeners = std::function<bool(AtkKeyEventStruct& event)>;
    KeyReport(GLFWwindow* window, Listeners listeners);
    ~KeyReport();
    // After each frame: what waited for it reaches the window.
    void frame_drawn();
    KeyReport(const KeyReport&) = delete;
    KeyReport& operator=(const KeyReport&) = delete;
};

}  // namespace vantrell::platform
