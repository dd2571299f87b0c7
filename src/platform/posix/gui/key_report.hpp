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
class KeyReport {
  public:
    using Listeners = std::function<bool(AtkKeyEventStruct& event)>;
    KeyReport(GLFWwindow* window, Listeners listeners);
    ~KeyReport();
    KeyReport(const KeyReport&) = delete;
    KeyReport& operator=(const KeyReport&) = delete;
};

}  // namespace vantrell::platform
