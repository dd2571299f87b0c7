#pragma once

#include <imgui.h>

#include "app/app.hpp"
#include "fonts_theme/fonts.hpp"
#include "fonts_theme/theme.hpp"
#include "i18n/texts.hpp"

namespace vantrell::bench {

// The window's content without a window, as the headless tests drive it: an English App of
// `display_height` at the first width, its fonts built, its list left for the benchmark to fill.
class HeadlessWindow {
  public:
    explicit HeadlessWindow(float display_height) {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {720, display_height};
        io.DeltaTime = 1.0f / 60.0f;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        for (int key = 0; key < ImGuiKey_COUNT; ++key)
            io.KeyMap[key] = key + 1;
        styles_ = install_theme();
        app.language = Language::En;
        app.text = &texts(Language::En);
        app.version_text = "0.2.0 (dev)";
        app.services.system_language = [] { return Language::En; };
        app.fonts = install_fonts(*io.Fonts, FontRequest{Language::En, Language::En, app.scale});
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessWindow() { ImGui::DestroyContext(context_); }
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    // One whole frame, layout and drawing, without the GPU.
    void frame() {
        use_theme(styles_, Theme::Light, app.scale);
        ImGui::NewFrame();
        ImGui::PushFont(app.fonts.body);
        app.update(input_);
        ImGui::PopFont();
        ImGui::Render();
    }

    App app;

  private:
    ImGuiContext* context_ = nullptr;
    ThemeStyles styles_;
    FrameInput input_;
};

}  // namespace vantrell::bench
