#pragma once

#include <memory>

struct GLFWwindow;

namespace vantrell {

// The main window with its OpenGL context and Dear ImGui bound to it: 720 × 620, at least
// 560 × 480, both logical (times the display's content scale), titled "Vantrell". Destroying it
// shuts ImGui, the window and GLFW down in order.
class WindowSession {
  public:
    // None when there is no display or no OpenGL context can be had.
    static std::unique_ptr<WindowSession> open();
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    GLFWwindow* window() const { return window_; }

  private:
    WindowSession() = default;
    GLFWwindow* window_ = nullptr;
    bool imgui_ = false;
};

// The window's content scale: Windows' per-monitor DPI or X11's Xft.dpi over 96.
float content_scale(GLFWwindow* window);

}  // namespace vantrell
