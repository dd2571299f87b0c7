#include "startup/main_window.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include <GLFW/glfw3.h>

#include "fonts_theme/theme.hpp"
#include "platform/environment.hpp"
#include "platform/gui/assistive_technology.hpp"
#include "platform/gui/dialogs.hpp"
#include "platform/gui/system_theme.hpp"
#include "platform/gui/window_drops.hpp"
#include "startup/app_creation.hpp"
#include "startup/font_preparation.hpp"
#include "startup/frame_pacer.hpp"
#include "startup/repaint_hub.hpp"
#include "startup/window_frame.hpp"
#include "startup/window_session.hpp"

namespace vantrell {
namespace {

// Frames drawn after an event: Dear ImGui settles hover, layout and popups one frame late.
constexpr int settle_frames = 2;
// The spinner's frame interval.
constexpr double animation_interval = 1.0 / 30.0;

// The refresh rate of the monitor under the window's centre, else of the primary one; 0 when the
// system gives none.
int refresh_rate(GLFWwindow* window) {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    const int centre_x = x + width / 2;
    const int centre_y = y + height / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* chosen = glfwGetPrimaryMonitor();
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode == nullptr) continue;
        int left = 0;
        int top = 0;
        glfwGetMonitorPos(monitors[i], &left, &top);
        if (centre_x >= left && centre_x < left + mode->width && centre_y >= top &&
            centre_y < top + mode->height) {
            chosen = monitors[i];
            break;
        }
    }
    const GLFWvidmode* mode = chosen != nullptr ? glfwGetVideoMode(chosen) : nullptr;
    return mode != nullptr ? mode->refreshRate : 0;
}

FrameInput take_input(GLFWwindow* window, const AppShell& shell, platform::WindowDrops& drops) {
    FrameInput input;
    input.theme = current_theme(shell.styles, platform::system_theme());
    input.content_scale = content_scale(window);
    input.files_hovering = drops.hovering;
    input.dropped = std::move(drops.dropped);
    drops.dropped.clear();
    return input;
}

// Timing lines on standard error for the benchmarks in bench/, each only when its variable is set:
// VANTRELL_REPORT_FIRST_FRAME: "first-frame T" once the first frame is on show;
// VANTRELL_REPORT_FRAMES: "frame T DRAW_MS RUNNING ANIMATING" after every frame (RUNNING: 1 while
// a batch runs; ANIMATING: 1 when the frame asked for the next one an animation interval later). T
// is the system clock in seconds since 1970, comparable with `date +%s.%N`.
class FrameReport {
  public:
    FrameReport()
        : first_frame_(platform::environment_variable("VANTRELL_REPORT_FIRST_FRAME").has_value()),
          every_frame_(platform::environment_variable("VANTRELL_REPORT_FRAMES").has_value()) {}

    void frame_drawn(double draw_ms, bool running, bool animating) {
        if (first_frame_) {
            // The frame counts once the server has it, not when the swap was queued.
            glFinish();
            std::fprintf(stderr, "first-frame %.6f\n", now());
            first_frame_ = false;
        }
        if (every_frame_)
            std::fprintf(stderr, "frame %.6f %.3f %d %d\n", now(), draw_ms, running, animating);
        if (first_frame_ || every_frame_) std::fflush(stderr);
    }
    bool wanted() const { return first_frame_ || every_frame_; }

  private:
    static double now() {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration<double>(since_epoch).count();
    }
    bool first_frame_;
    bool every_frame_;
};

}  // namespace

void run_main_window(std::vector<std::filesystem::path> arguments,
                     const update::Installation& installation) {
    const auto session = WindowSession::start();
    if (!session) return;
    // Workers may still finish a file while the window closes; the hub outlives their calls.
    const auto hub = std::make_shared<RepaintHub>();
    auto shell = create_app_without_fonts(arguments, installation,
                                          system_services([hub] { hub->request(); }),
                                          session->expected_content_scale());
    // The fonts and the desktop's bus connection on other threads while the window opens, most of
    // which is the OpenGL driver setting itself up on this one. A window that opens at another
    // scale than expected has its fonts rasterised again before the first frame
    // (App::take_content_scale).
    auto fonts = prepare_fonts(shell->app.fonts_needed());
    platform::prepare_system_theme();
    if (!session->open_window()) return;
    GLFWwindow* window = session->window();
    PreparedFonts prepared = fonts.get();
    session->bind_imgui(std::move(prepared.atlas));
    shell->app.fonts = prepared.fonts;

    platform::WindowDrops drops;
    const auto connection = platform::connect_drops(window, drops);
    const auto assistive = platform::connect_assistive_technology(window, shell->app.access);
    platform::set_dialog_owner(window);

    FrameReport report;
    FramePacer pacer(refresh_interval(0));
    bool was_running = false;
    int frames_left = settle_frames;
    while (!glfwWindowShouldClose(window)) {
        const bool minimised = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
        const auto start = std::chrono::steady_clock::now();
        const bool running = shell->app.batch.running();
        // The display's rate is asked once a batch starts; the window may have moved since.
        if (running && !was_running) pacer.set_interval(refresh_interval(refresh_rate(window)));
        was_running = running;
        // While a batch runs, a frame due before the next refresh waits for it; what arrives
        // meanwhile is taken by that frame.
        if (const auto wait = pacer.wait_before_frame(start, running);
            !minimised && wait > std::chrono::steady_clock::duration::zero()) {
            glfwWaitEventsTimeout(std::chrono::duration<double>(wait).count());
            continue;
        }
        if (!minimised) {
            pacer.frame_started(start);
            hub->frame_started();
            draw_frame(window, *shell, take_input(window, *shell, drops));
            if (assistive) assistive->frame_drawn();
            if (report.wanted()) {
                const std::chrono::duration<double, std::milli> draw_time =
                    std::chrono::steady_clock::now() - start;
                report.frame_drawn(draw_time.count(), shell->app.batch.running(),
                                   shell->app.animating);
            }
            if (shell->app.relayout) frames_left = std::max(frames_left, 1);
        }
        // Never spin: between short bursts of frames the thread sleeps in the event wait, woken
        // by input, a worker's repaint request or the spinner's next frame.
        if (frames_left > 0 && !minimised) {
            --frames_left;
            glfwPollEvents();
        } else if (shell->app.animating && !minimised) {
            // The spinner keeps its pace: the wait is what this frame's own drawing left of the
            // interval, so a slow frame (software OpenGL, every core converting) is not followed
            // by a whole interval more.
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            if (spent.count() < animation_interval)
                glfwWaitEventsTimeout(animation_interval - spent.count());
            else
                glfwPollEvents();
        } else {
            glfwWaitEvents();
            frames_left = settle_frames;
        }
    }
    platform::set_dialog_owner(nullptr);
    hub->close();
}

}  // namespace vantrell
