// What the accessibility tree costs a frame: the window's whole frame (layout and drawing, no
// GPU) with a list of 1,000 files of every state, without a client and with the tree wanted,
// at two window heights.
// bench/access_tree.md has the figures.
#include <benchmark/benchmark.h>

#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "fonts_theme/fonts.hpp"
#include "fonts_theme/theme.hpp"
#include "i18n/texts.hpp"

namespace vantrell {
namespace {

constexpr std::size_t files = 1000;

BatchItem file(std::size_t i) {
    const std::string name = "/photos/2024/holiday/IMG_" + std::to_string(10000 + i);
    switch (i % 4) {
        case 0:
            return {name + ".jpg", Waiting{}};
        case 1:
            return {name + ".heic", Done{name + ".jpg"}};
        case 2:
            return {name + ".png", Failed{Message{"Not a PNG file"}}};
        default:
            return {name + ".avif", Failed{NeedsExtension{CodecFamily::Avif}}};
    }
}

// The window's content without a window, as the headless tests drive it.
class Window {
  public:
    Window(bool tree, float display_height) {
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
        for (std::size_t i = 0; i < files; ++i)
            app.batch.items.push_back(file(i));
        app.access.set_wanted(tree);
        for (int i = 0; i < 5; ++i)
            frame();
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
        // A client takes the events after every frame.
        benchmark::DoNotOptimize(app.access.take_events());
    }

    App app;

  private:
    ImGuiContext* context_ = nullptr;
    ThemeStyles styles_;
    FrameInput input_;
};

void frame(benchmark::State& state) {
    Window window(state.range(0) != 0, static_cast<float>(state.range(1)));
    for (auto _ : state)
        window.frame();
    state.counters["nodes"] = static_cast<double>(window.app.access.tree().nodes.size());
}

// The window at its first size, and as tall as a large screen holds (more rows in view).
BENCHMARK(frame)
    ->ArgNames({"tree", "height"})
    ->Args({0, 620})
    ->Args({1, 620})
    ->Args({0, 1400})
    ->Args({1, 1400})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantrell

BENCHMARK_MAIN();
