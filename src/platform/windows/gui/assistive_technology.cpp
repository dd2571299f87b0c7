/*
 * Hands the window's native handle and the exchange to the UI Automation adapter, with a callback
 * that ends a wait in glfwWaitEvents by posting an empty event.
 */
#include "platform/gui/assistive_technology.hpp"

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "platform/windows/gui/uia_provider.hpp"

namespace vantrell::platform {

std::unique_ptr<AssistiveTechnology> connect_assistive_technology(GLFWwindow* window,
                                                                  access::Exchange& exchange) {
    return windows::UiaAdapter::attach(glfwGetWin32Window(window), exchange,
                                       [] { glfwPostEmptyEvent(); });
}

}  // namespace vantrell::platform
