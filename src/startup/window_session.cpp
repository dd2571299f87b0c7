#include "startup/window_session.hpp"

#include <cmath>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "platform/gui/opengl_loader.hpp"

namespace vantrell {
namespace {

constexpr int initial_width = 720;
constexpr int initial_height = 620;
constexpr int minimum_width = 560;
constexpr int minimum_height = 480;

// The limits are logical too: a scale change (a move to another monitor) sets them again.
void limit_size(GLFWwindow* window) {
    const float scale = content_scale(window);
    glfwSetWindowSizeLimits(window, static_cast<int>(std::lround(minimum_width * scale)),
                            static_cast<int>(std::lround(minimum_height * scale)), GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
}

// Both axes scale alike on Windows and X11; a failed query leaves the window at 100 %.
float usable_scale(float x) {
    return x > 0.0f ? x : 1.0f;
}

}  // namespace

float content_scale(GLFWwindow* window) {
    float x = 1.0f;
    float y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    return usable_scale(x);
}

std::unique_ptr<WindowSession> WindowSession::open() {
    auto session = start();
    if (!session || !session->open_window()) return nullptr;
    session->bind_imgui(nullptr);
    return session;
}

std::unique_ptr<WindowSession> WindowSession::start() {
    if (glfwInit() != GLFW_TRUE) return nullptr;
    return std::unique_ptr<WindowSession>(new WindowSession);
}

float WindowSession::expected_content_scale() const {
    GLFWmonitor* const monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return 1.0f;
    float x = 1.0f;
    float y = 1.0f;
    glfwGetMonitorContentScale(monitor, &x, &y);
    return usable_scale(x);
}

bool WindowSession::open_window() {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // The size is logical: the system scales the window by its monitor's content scale when it
    // opens and, on Windows, when it moves to a monitor with another scale.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    window_ = glfwCreateWindow(initial_width, initial_height, "Vantrell", nullptr, nullptr);
    if (window_ == nullptr) return false;
    limit_size(window_);
    glfwSetWindowContentScaleCallback(window_,
                                      [](GLFWwindow* window, float, float) { limit_size(window); });
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
    return platform::load_opengl_functions();
}

void WindowSession::bind_imgui(std::unique_ptr<ImFontAtlas> atlas) {
    atlas_ = std::move(atlas);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext(atlas_.get());
    ImGui::GetIO().IniFilename = nullptr;  // nothing about the window is stored
    // The widgets' own keyboard use: moving the focus and pressing the focused control.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    imgui_ = true;
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL3_Init("#version 130");
}

WindowSession::~WindowSession() {
    if (imgui_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    if (window_ != nullptr) glfwDestroyWindow(window_);
    glfwTerminate();
}

}  // namespace vantrell
