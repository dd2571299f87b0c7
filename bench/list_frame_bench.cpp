// A frame of the window while its list scrolls, with 20 files listed and with 300,000: the
// window's whole frame (layout and drawing, no GPU), the mouse wheel turning one notch down and
// up on alternate frames. bench/list_frame.md has the figures.
#include <benchmark/benchmark.h>

#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "fonts_theme/fonts.hpp"
#include "fonts_theme/theme.hpp"
#include "i18n/texts.hpp"

namespace vantrell {
namespace {

BatchItem file(std::size_t i) {
    const std::string name = "/photos/2024/holiday/IMG_" + std::to_string(100000 + i);
    if (i % 2 == 0) return {name + ".jpg", Waiting{}};
    return {name + ".heic", Done{name + ".jpg"}};
}

// The window's content without a window, as the headless tests drive it.
class Window {
  public:
    explicit Window(std::size_t files) {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {720, 620};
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
        app.batch.items.reserve(files);
        for (std::size_t i = 0; i < files; ++i)
            app.batch.items.push_back(file(i));
        // Over the middle of the list, a few notches down.
        io.MousePos = {360, 250};
        for (int i = 0; i < 5; ++i) {
            io.MouseWheel = -1.0f;
            frame();
        }
    }
    ~Window() { ImGui::DestroyContext(context_); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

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

void scrolling_frame(benchmark::State& state) {
    Window window(static_cast<std::size_t>(state.range(0)));
    float wheel = 1.0f;
    for (auto _ : state) {
        ImGui::GetIO().MouseWheel = wheel;
        wheel = -wheel;
        window.frame();
    }
}

BENCHMARK(scrolling_frame)
    ->ArgNames({"listed"})
    ->Arg(20)
    ->Arg(300'000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantrell

BENCHMARK_MAIN();
