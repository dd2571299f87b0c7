#pragma once

#include <memory>

#include "platform/gui/access_exchange.hpp"

struct GLFWwindow;

namespace vantrell::platform {

// The system's accessibility interface for the window (UI Automation on Windows, AT-SPI
// elsewhere), fed from `exchange`. Until a client asks, it leaves the exchange's tree switched
// off. A client's request must wake the event loop (glfwPostEmptyEvent) so that a frame takes it.
class AssistiveTechnology {
  public:
    virtual ~AssistiveTechnology() = default;
    // After every frame: raise the events the frame left in the exchange.
    virtual void frame_drawn() = 0;
};

// None while the system's interface is not available to the program.
std::unique_ptr<AssistiveTechnology> connect_assistive_technology(GLFWwindow* window,
                                                                  access::Exchange& exchange);

}  // namespace vantrell::platform
