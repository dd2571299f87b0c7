#include "platform/gui/window_drops.hpp"

#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "platform/text.hpp"
#include "platform/windows/gui/ole_drop_target.hpp"

namespace vantrell::platform {
namespace {

// GLFW's own route (WM_DROPFILES): drops only, never hovering. Used when OLE refuses the window.
class GlfwDrops final : public DropConnection {
  public:
    GlfwDrops(GLFWwindow* window, WindowDrops& drops) : window_(window) {
        glfwSetWindowUserPointer(window, &drops);
        glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
            auto* sink = static_cast<WindowDrops*>(glfwGetWindowUserPointer(w));
            for (int i = 0; i < count; ++i)
                sink->dropped.push_back(path_from_utf8(paths[i]));
        });
    }
    ~GlfwDrops() override {
        glfwSetDropCallback(window_, nullptr);
        glfwSetWindowUserPointer(window_, nullptr);
    }
    GlfwDrops(const GlfwDrops&) = delete;
    GlfwDrops& operator=(const GlfwDrops&) = delete;

  private:
    GLFWwindow* window_;
};

}  // namespace

std::unique_ptr<DropConnection> connect_drops(GLFWwindow* window, WindowDrops& drops) {
    // Once a window has an OLE target, WM_DROPFILES no longer arrives: one route or the other.
    if (auto registration = windows::OleDropRegistration::attach(glfwGetWin32Window(window), drops,
                                                                 [] { glfwPostEmptyEvent(); }))
        return registration;
    return std::make_unique<GlfwDrops>(window, drops);
}

}  // namespace vantrell::platform
