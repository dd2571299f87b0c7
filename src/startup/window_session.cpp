#include "startup/window_session.hpp"

#include <cmath>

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

}  // namespace

float content_scale(GLFWwindow* window) {
    float x = 1.0f;
    float y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    // Both axes scale alike on Windows and X11; a failed query leaves the window at 100 %.
    return x > 0.0f ? x : 1.0f;
}

std::unique_ptr<WindowSession> WindowSession::open() {
    if (glfwInit() != GLFW_TRUE) return nullptr;
    std::unique_ptr<WindowSession> session(new WindowSession);

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // The size is logical: the system scales the window by its monitor's content scale when it
    // opens and, on Windows, when it moves to a monitor with another scale.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    session->window_ =
        glfwCreateWindow(initial_width, initial_height, "Vantrell", nullptr, nullptr);
    if (session->window_ == nullptr) return nullptr;
    limit_size(session->window_);
    glfwSetWindowContentScaleCallback(session->window_,
                                      [](GLFWwindow* window, float, float) { limit_size(window); });
    glfwMakeContextCurrent(session->window_);
    glfwSwapInterval(1);
    if (!platform::load_opengl_functions()) return nullptr;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // nothing about the window is stored
    // The widgets' own keyboard use: moving the focus and pressing the focused control.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    session->imgui_ = true;
    ImGui_ImplGlfw_InitForOpenGL(session->window_, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    return session;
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
