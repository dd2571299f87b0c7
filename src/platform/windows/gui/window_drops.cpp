#include "platform/gui/window_drops.hpp"

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "platform/gui/glfw_drops.hpp"
#include "platform/windows/gui/ole_drop_target.hpp"

namespace vantrell::platform {

std::unique_ptr<DropConnection> connect_drops(GLFWwindow* window, WindowDrops& drops) {
    // Once a window has an OLE target, WM_DROPFILES no longer arrives: one route or the other.
    if (auto registration = windows::OleDropRegistration::attach(glfwGetWin32Window(window), drops,
                                                                 [] { glfwPostEmptyEvent(); }))
        return registration;
    return connect_glfw_drops(window, drops);
}

}  // namespace vantrell::platform
