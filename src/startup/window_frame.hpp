#pragma once

#include <GLFW/glfw3.h>

#include "app/app.hpp"
#include "startup/app_creation.hpp"

namespace vantrell {

// Draws one frame of `shell` into the window's back buffer. A new content scale is taken and
// the fonts a language or scale change asked for are installed first, between frames.
void render_frame(GLFWwindow* window, AppShell& shell, FrameInput input);

// Renders a frame and shows it.
void draw_frame(GLFWwindow* window, AppShell& shell, FrameInput input);

}  // namespace vantrell
