#pragma once

#include <memory>

#include "platform/gui/window_drops.hpp"

namespace vantrell::platform {

// GLFW's own drop route: drops only, never hovering (GLFW 3.3 reports nothing while files are
// dragged over the window). Linux's route, and Windows' when OLE refuses the window.
std::unique_ptr<DropConnection> connect_glfw_drops(GLFWwindow* window, WindowDrops& drops);

}  // namespace vantrell::platform
