/*
 * Draws a frame in a fixed order: scale, fonts and theme, then the ImGui frame around App::update,
 * and last its draw data over a cleared framebuffer. render_frame stops at the back buffer, and
 * draw_frame adds the swap.
 */
#include "startup/window_frame.hpp"

#include <utility>

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "fonts_theme/fonts.hpp"
#include "fonts_theme/theme.hpp"

namespace vantrell {

void render_frame(GLFWwindow* window, AppShell& shell, FrameInput input) {
    App& app = shell.app;
    app.take_content_scale(input.content_scale);
    if (app.font_request) {
        // Dear ImGui's atlas cannot change inside a frame: rebuild it now and upload it again.
        app.fonts = install_fonts(*ImGui::GetIO().Fonts, *app.font_request);
        // Cleared once served; otherwise the atlas would be rebuilt and uploaded again on every
        // frame.
        app.font_request.reset();
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    use_theme(shell.styles, input.theme, app.scale);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::PushFont(app.fonts.body);
    app.update(input);
    ImGui::PopFont();
    ImGui::Render();

    // The viewport is measured in pixels, which can differ from the window's size in screen
    // coordinates.
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(clear.x, clear.y, clear.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void draw_frame(GLFWwindow* window, AppShell& shell, FrameInput input) {
    render_frame(window, shell, std::move(input));
    glfwSwapBuffers(window);
}

}  // namespace vantrell
