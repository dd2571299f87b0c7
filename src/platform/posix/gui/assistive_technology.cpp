#include "platform/gui/assistive_technology.hpp"

namespace vantrell::platform {

// No adapter yet: the window's tree stays switched off.
std::unique_ptr<AssistiveTechnology> connect_assistive_technology(GLFWwindow*, access::Exchange&) {
    return nullptr;
}

}  // namespace vantrell::platform
