/*
 * Collects the paths of files dropped on a GLFW window into a WindowDrops until the returned
 * connection is destroyed.
 */
#include "platform/gui/glfw_drops.hpp"

#include <GLFW/glfw3.h>

#include "platform/text.hpp"

namespace vantrell::platform {
namespace {

class GlfwDrops final : public DropConnection {
  public:
    GlfwDrops(GLFWwindow* window, WindowDrops& drops) : window_(window) {
        // The callback cannot capture, so the window's single user pointer carries the sink;
        // nothing else may use that pointer meanwhile, and drops must outlive this object.
        glfwSetWindowUserPointer(window, &drops);
        glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
            auto* sink = static_cast<WindowDrops*>(glfwGetWindowUserPointer(w));
            if (sink == nullptr) return;
            // GLFW's path strings are valid only until the callback returns, so they are converted
            // and stored here.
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

std::unique_ptr<DropConnection> connect_glfw_drops(GLFWwindow* window, WindowDrops& drops) {
    return std::make_unique<GlfwDrops>(window, drops);
}

}  // namespace vantrell::platform
