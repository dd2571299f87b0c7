#include "startup/main_window.hpp"

#include <algorithm>
#include <memory>

#include <GLFW/glfw3.h>

#include "fonts_theme/theme.hpp"
#include "platform/gui/system_theme.hpp"
#include "platform/gui/window_drops.hpp"
#include "startup/app_creation.hpp"
#include "startup/repaint_hub.hpp"
#include "startup/window_frame.hpp"
#include "startup/window_session.hpp"

namespace vantrell {
namespace {

// Frames drawn after an event: Dear ImGui settles hover, layout and popups one frame late.
constexpr int settle_frames = 2;
// The spinner's frame interval.
constexpr double animation_interval = 1.0 / 30.0;

FrameInput take_input(GLFWwindow* window, const AppShell& shell, platform::WindowDrops& drops) {
    FrameInput input;
    input.theme = current_theme(shell.styles, platform::system_theme());
    input.content_scale = content_scale(window);
    input.files_hovering = drops.hovering;
    input.dropped = std::move(drops.dropped);
    drops.dropped.clear();
    return input;
}

}  // namespace

void run_main_window(std::vector<std::filesystem::path> arguments) {
    const auto session = WindowSession::open();
    if (!session) return;
    GLFWwindow* window = session->window();

    // Workers may still finish a file while the window closes; the hub outlives their calls.
    const auto hub = std::make_shared<RepaintHub>();
    auto shell =
        create_app(arguments, system_services([hub] { hub->request(); }), content_scale(window));
    platform::WindowDrops drops;
    const auto connection = platform::connect_drops(window, drops);

    int frames_left = settle_frames;
    while (!glfwWindowShouldClose(window)) {
        const bool minimised = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
        if (!minimised) {
            draw_frame(window, *shell, take_input(window, *shell, drops));
            if (shell->app.relayout) frames_left = std::max(frames_left, 1);
        }
        // Never spin: between short bursts of frames the thread sleeps in the event wait, woken
        // by input, a worker's repaint request or the spinner's next frame.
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
    hub->close();
}

}  // namespace vantrell
