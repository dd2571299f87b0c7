#include "startup/main_window.hpp"

#include <memory>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "fonts_theme/fonts.hpp"
#include "fonts_theme/theme.hpp"
#include "platform/gui/system_theme.hpp"
#include "platform/gui/window_drops.hpp"
#include "startup/app_creation.hpp"
#include "startup/repaint_hub.hpp"

namespace vantrell {
namespace {

constexpr int initial_width = 720;
constexpr int initial_height = 620;
constexpr int minimum_width = 560;
constexpr int minimum_height = 480;
// Frames drawn after an event: Dear ImGui settles hover, layout and popups one frame late.
constexpr int settle_frames = 2;
// The spinner's frame interval.
constexpr double animation_interval = 1.0 / 30.0;

struct GlfwSession {
    bool ok = glfwInit() == GLFW_TRUE;
    ~GlfwSession() {
        if (ok) glfwTerminate();
    }
};

struct ImGuiSession {
    ImGuiSession() {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;  // nothing about the window is stored
    }
    ~ImGuiSession() { ImGui::DestroyContext(); }
};

void draw_frame(GLFWwindow* window, AppShell& shell, platform::WindowDrops& drops) {
    App& app = shell.app;
    if (app.font_request) {
        // New fonts take effect between frames: rebuild the atlas, upload it again.
        app.fonts = install_fonts(*ImGui::GetIO().Fonts, *app.font_request);
        app.font_request.reset();
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }

    FrameInput input;
    input.theme = current_theme(shell.styles, platform::system_theme());
    input.files_hovering = drops.hovering;
    input.dropped = std::move(drops.dropped);
    drops.dropped.clear();
    use_theme(shell.styles, input.theme);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::PushFont(app.fonts.body);
    app.update(input);
    ImGui::PopFont();
    ImGui::Render();

    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(clear.x, clear.y, clear.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}

}  // namespace

void run_main_window(std::vector<std::filesystem::path> arguments) {
    GlfwSession glfw;
    if (!glfw.ok) return;

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    GLFWwindow* window =
        glfwCreateWindow(initial_width, initial_height, "Vantrell", nullptr, nullptr);
    if (window == nullptr) return;
    glfwSetWindowSizeLimits(window, minimum_width, minimum_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    auto hub = std::make_shared<RepaintHub>();
    {
        ImGuiSession imgui;
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL3_Init("#version 130");

        auto shell = create_app(arguments, system_services([hub] { hub->request(); }));
        platform::WindowDrops drops;
        const auto connection = platform::connect_drops(window, drops);

        int frames_left = settle_frames;
        while (!glfwWindowShouldClose(window)) {
            const bool minimised = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
            if (!minimised) {
                draw_frame(window, *shell, drops);
                if (shell->app.relayout) frames_left = std::max(frames_left, 1);
            }
            // Never spin: between bursts of frames the thread sleeps in the event wait, woken by
            // input, a worker's repaint request or the spinner's next frame.
            if (frames_left > 0 && !minimised) {
                --frames_left;
                glfwPollEvents();
            } else if (shell->app.animating && !minimised) {
                glfwWaitEventsTimeout(animation_interval);
            } else {
                glfwWaitEvents();
                frames_left = settle_frames;
            }
        }

        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
    }
    hub->close();
    glfwDestroyWindow(window);
}

}  // namespace vantrell
