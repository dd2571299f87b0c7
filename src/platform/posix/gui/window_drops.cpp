/*
 * Forwards the window and its drop list to connect_glfw_drops; the caller owns the result.
 */
#include "platform/gui/window_drops.hpp"

#include "platform/gui/glfw_drops.hpp"

namespace vantrell::platform {

std::unique_ptr<DropConnection> connect_drops(GLFWwindow* window, WindowDrops& drops) {
    return connect_glfw_drops(window, drops);
}

}  // namespace vantrell::platform
