#pragma once

#include <memory>

struct GLFWwindow;
struct ImFontAtlas;

namespace vantrell {

// The main window with its OpenGL context and Dear ImGui bound to it: 720 × 620, at least
// 560 × 480, both logical (times the display's content scale), titled "Vantrell". Destroying it
// shuts ImGui, the window and GLFW down in order. Opened in three steps, so that work which needs
// neither the window nor ImGui can run while the window opens.
class WindowSession {
  public:
    // All three steps, with ImGui's own atlas. None when there is no display or no OpenGL
    // context can be had.
    static std::unique_ptr<WindowSession> open();

    // GLFW alone; none when there is no display.
    static std::unique_ptr<WindowSession> start();
    // The content scale the window is expected to open at: the primary monitor's.
    float expected_content_scale() const;
    // The window and its OpenGL context; false when either cannot be had.
    bool open_window();
    // Dear ImGui bound to the window, drawing with `atlas` (null: an empty one of its own).
    void bind_imgui(std::unique_ptr<ImFontAtlas> atlas);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    GLFWwindow* window() const { return window_; }

  private:
    WindowSession() = default;
    GLFWwindow* window_ = nullptr;
    bool imgui_ = false;
    // Outlives the ImGui context, which does not own it.
    std::unique_ptr<ImFontAtlas> atlas_;
};

// The window's content scale: Windows' per-monitor DPI or X11's Xft.dpi over 96.
float content_scale(GLFWwindow* window);

}  // namespace vantrell
