/*
 * Gives fixed answers for dialogs, theme, fonts and letter case, and does real work only for file
 * drops, where a GLFW callback appends each dropped path to the caller's WindowDrops.
 */
#include <GLFW/glfw3.h>

#include "platform/gui/dialogs.hpp"
#include "platform/gui/font_files.hpp"
#include "platform/gui/system_theme.hpp"
#include "platform/gui/text_case.hpp"
#include "platform/gui/window_drops.hpp"
#include "platform/text.hpp"

namespace vantrell::platform {
std::optional<std::vector<std::filesystem::path>> pick_files(std::span<const FileFilter>) {
    return std::nullopt;
}
std::optional<std::filesystem::path> pick_folder() {
    return std::nullopt;
}
Theme system_theme() {
    return Theme::Light;
}
std::vector<FontCandidate> font_candidates(FontRole) {
    return {};
}
std::string uppercase(std::string_view utf8) {
    return std::string(utf8);
}

namespace {
class GlfwDrops final : public DropConnection {
  public:
    GlfwDrops(GLFWwindow* window, WindowDrops& drops) : window_(window) {
        // GLFW takes a plain function pointer, so the callback cannot capture `drops` and finds it
        // through the window's user pointer. Nothing else may change that pointer while connected,
        // and `drops` must outlive this object.
        glfwSetWindowUserPointer(window, &drops);
        glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
            auto* sink = static_cast<WindowDrops*>(glfwGetWindowUserPointer(w));
            for (int i = 0; i < count; ++i)
                sink->dropped.push_back(path_from_utf8(paths[i]));
        });
    }
    // The window must still exist here.
    ~GlfwDrops() override { glfwSetDropCallback(window_, nullptr); }

  private:
    GLFWwindow* window_;
};
}  // namespace

std::unique_ptr<DropConnection> connect_drops(GLFWwindow* window, WindowDrops& drops) {
    return std::make_unique<GlfwDrops>(window, drops);
}
}  // namespace vantrell::platform
