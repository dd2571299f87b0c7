// Writes PNGs of the window's main states for a person to review: run by scripts/screenshot
// under its own X server. Every state is built by hand; no file is converted.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "convert/event_channel.hpp"
#include "fonts_theme/fonts.hpp"
#include "fonts_theme/theme.hpp"
#include "i18n/texts.hpp"
#include "startup/app_creation.hpp"
#include "startup/window_frame.hpp"
#include "startup/window_session.hpp"

namespace fs = std::filesystem;
using namespace vantrell;

namespace {

// Seven rows for the scenes to share. The set-ups below change rows by index, so the order
// matters: row 0 is waiting and row 1 converting.
std::vector<BatchItem> every_status() {
    return {
        {"/home/ana/Pictures/holiday/IMG_4021.HEIC", Waiting{}},
        {"/home/ana/Pictures/holiday/IMG_4022.jpg", Converting{}},
        {"/home/ana/Pictures/holiday/panorama.webp",
         Done{"/home/ana/Pictures/holiday/panorama.jpg"}},
        {"/home/ana/Pictures/holiday/IMG_4023.heic",
         Failed{ConvertFailure{NeedsExtension{CodecFamily::Heif}}}},
        {"/home/ana/Pictures/holiday/scan.tif",
         Failed{ConvertFailure{Message{"TIFF directory is missing required \"ImageLength\" field "
                                       "and the strip offsets point past the end of the file"}}}},
        {"/home/ana/Pictures/holiday/a photo with a rather long name from the camera roll "
         "export 2026-07-14 18.22.31.png",
         Waiting{}},
        {"/home/ana/Pictures/holiday/noextension", Failed{ConvertFailure{Panicked{}}}},
    };
}

// One picture to take. The scenes are written as positional lists, so a new field belongs at the
// end, with a default. The name becomes the PNG's file name and has to be unique, or a later scene
// overwrites an earlier picture.
struct Scene {
    std::string name;
    Language language = Language::En;
    Theme theme = Theme::Light;
    std::function<void(App&)> set_up;
    // The display's content scale: the window grows by it, as on a scaled monitor.
    float scale = 1.0f;
    // After the first frame, with its accessibility tree (when set_up wanted one).
    std::function<void(App&)> after_first_frame = {};
};

// Has to run between drawing a frame and swapping it: after a swap the back buffer's contents are
// undefined. The size is asked in framebuffer pixels, which can differ from the window's own
// units.
void write_png(GLFWwindow* window, const fs::path& file) {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    // The cast comes first so that the whole product is computed in size_t rather than int.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    // By default OpenGL pads each row to a multiple of four bytes. A width of 722 gives 2166
    // bytes, padded to 2168, which would overrun the buffer and slant the picture; the stride
    // passed below counts on unpadded rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL's rows run bottom to top.
    stbi_flip_vertically_on_write(1);
    stbi_write_png(file.c_str(), width, height, 3, pixels.data(), width * 3);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path out = argc > 1 ? fs::path(argv[1]) : fs::path("screenshots");
    fs::create_directories(out);
    const auto session = WindowSession::open();
    if (!session) {
        std::fprintf(stderr, "no window: is there an X server?\n");
        return 1;
    }

    // Keeps a running batch running: its workers' end of the channel stays open.
    std::vector<EventSender> held;
    // Captures held by reference, so held is declared before the scenes that store this lambda and
    // outlives them.
    const auto running = [&held](App& app) {
        app.batch.items = every_status();
        app.batch.items.set_status(0, Converting{});
        auto [sender, receiver] = make_event_channel();
        held.push_back(std::move(sender));
        app.batch.events.emplace(std::move(receiver));
        // Matches the rows still unfinished: 0 and 1 converting, 5 waiting.
        app.batch.pending = 3;
        app.batch.batch_size = 5;
        app.batch.last_output_dir = "/home/ana/Pictures/holiday";
    };
    const auto listed = [](App& app) {
        app.batch.items = every_status();
        // Without a running batch no row may be converting, so row 1 goes back to waiting.
        app.batch.items.set_status(1, Waiting{});
        app.batch.last_output_dir = "/home/ana/Pictures/holiday";
    };
    // Finds the choice by its role and its name in the accessibility tree, so it needs a frame
    // drawn with that tree wanted; before that there is no node to match. The request shows in a
    // later frame.
    const auto focus_on_png = [](App& app) {
        for (const access::Node& node : app.access.tree().nodes)
            if (node.role == access::Role::RadioButton && node.name == "PNG")
                app.access.request({access::Request::Kind::Focus, node.id});
    };
    const std::vector<Scene> scenes{
        {"empty", Language::En, Theme::Light, [](App&) {}},
        {"every-status", Language::En, Theme::Light, listed},
        {"running", Language::En, Theme::Light, running},
        {"extension-card", Language::En, Theme::Light,
         [](App& app) {
             // One failure for each of three codec families, beside a finished file that needs no
             // extension.
             app.batch.items = {
                 {"/photos/a.jxl", Failed{ConvertFailure{NeedsExtension{CodecFamily::Jxl}}}},
                 {"/photos/b.heic", Failed{ConvertFailure{NeedsExtension{CodecFamily::Heif}}}},
                 {"/photos/c.avif", Failed{ConvertFailure{NeedsExtension{CodecFamily::Avif}}}},
                 {"/photos/d.jpg", Done{"/photos/d.png"}},
             };
         }},
        {"every-script", Language::En, Theme::Light,
         [](App& app) {
             app.batch.items = {
                 {"/home/ana/Pictures/\u1EA2nh k\u1EF7 ni\u1EC7m.jpg", Waiting{}},
                 {"/home/ana/Pictures/\u0635\u0648\u0631\u0629 "
                  "\u0627\u0644\u0639\u0627\u0626\u0644\u0629.png",
                  Waiting{}},
                 {"/home/ana/Pictures/\u05EA\u05DE\u05D5\u05E0\u05D4.heic", Waiting{}},
                 {"/home/ana/Pictures/\u0E20\u0E32\u0E1E\u0E16\u0E48\u0E32\u0E22.webp",
                  Done{"/home/ana/Pictures/\u0E20\u0E32\u0E1E\u0E16\u0E48\u0E32\u0E22.jpg"}},
                 {"/home/ana/Pictures/\u091A\u093F\u0924\u094D\u0930.tif", Waiting{}},
                 {"/home/ana/Pictures/\u65C5\u884C \uC5EC\uD589 \u3057\u3083\u3057\u3093.jpg",
                  Waiting{}},
                 {"/home/ana/Pictures/party \U0001F389\U0001F600 \u2764.png", Waiting{}},
             };
             // Dear ImGui hides what follows "##" in a label, and "%" starts a format in its
             // printf-style calls. The picture shows whether the folder's name comes through as
             // written.
             app.settings.out_dir = "/home/ana/Trip ## 2 (100% done)";
         }},
        {"dark", Language::En, Theme::Dark, listed},
        {"dark-empty", Language::En, Theme::Dark, [](App&) {}},
        {"japanese", Language::Ja, Theme::Light, listed},
        {"russian", Language::Ru, Theme::Light, running},
        {"chinese-traditional", Language::ZhHant, Theme::Light, listed},
        {"korean-empty", Language::Ko, Theme::Light, [](App&) {}},
        {"every-status-150", Language::En, Theme::Light, listed, 1.5f},
        {"japanese-150", Language::Ja, Theme::Light, listed, 1.5f},
        {"long-folder", Language::En, Theme::Light,
         [listed](App& app) {
             listed(app);
             app.settings.out_dir =
                 "/home/ana/Pictures/Holidays/2026 Summer in the mountains with the whole "
                 "family/Exports for the printed album/Full size, colour corrected";
         }},
        // The keyboard's focus on a format choice, in both themes.
        {"keyboard-focus", Language::En, Theme::Light,
         [listed](App& app) {
             listed(app);
             // Without this the first frame leaves no tree, and focus_on_png would find nothing to
             // focus.
             app.access.set_wanted(true);
         },
         1.0f, focus_on_png},
        {"dark-keyboard-focus", Language::En, Theme::Dark,
         [listed](App& app) {
             listed(app);
             app.access.set_wanted(true);
         },
         1.0f, focus_on_png},
    };

    AppShell shell;
    shell.styles = install_theme();
    for (const Scene& scene : scenes) {
        App& app = shell.app;
        // A fresh App for each scene, so that no rows, settings or focus carry over from the last
        // one. The shell and its styles are shared by all scenes.
        app = App{};
        app.language = scene.language;
        app.text = &texts(scene.language);
        app.version_text = "0.2.0 (dev)";
        app.settings.format = OutputFormat::Jpg;
        app.scale = UiScale{scene.scale};
        // A fixed answer keeps the language of the machine that takes the pictures out of them.
        app.services.system_language = [] { return Language::En; };
        // Runs after the defaults above, so a scene can override them, as long-folder does with
        // the output folder.
        scene.set_up(app);
        // Asked after set_up, when the language and the file names that the fonts have to cover
        // are in place.
        app.font_request = app.fonts_needed();
        // 720 by 620 at scale 1; at 1.5 it is 1080 by 930.
        glfwSetWindowSize(session->window(), static_cast<int>(std::lround(720 * scene.scale)),
                          static_cast<int>(std::lround(620 * scene.scale)));
        // A few frames let the regions measure themselves; the last is read before it is shown.
        for (int frame = 0; frame < 12; ++frame) {
            FrameInput input;
            input.theme = scene.theme;
            input.content_scale = scene.scale;
            render_frame(session->window(), shell, std::move(input));
            // At frame 0 the request still has time to show: the loop cannot end before frame 2,
            // so at least two more frames are drawn.
            if (frame == 0 && scene.after_first_frame) scene.after_first_frame(app);
            // Leaves before the swap, so the settled frame is still in the back buffer for
            // write_png. A frame that asks for another layout is shown and followed by a new one,
            // up to the limit of twelve.
            if (frame >= 2 && !app.relayout) break;
            glfwSwapBuffers(session->window());
            // Lets GLFW take in the window system's events, the new size among them, before the
            // next frame.
            glfwPollEvents();
        }
        const fs::path file = out / (scene.name + ".png");
        write_png(session->window(), file);
        glfwSwapBuffers(session->window());
        std::printf("%s\n", file.c_str());
        // Drops the receiving end with its scene; the sender stays in held until main returns.
        app.batch.events.reset();
    }
    return 0;
}
