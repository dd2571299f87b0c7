// A frame of the window while its list scrolls, with 20 files listed and with 300,000: the
// window's whole frame (layout and drawing, no GPU), the mouse wheel turning one notch down and
// up on alternate frames. bench/list_frame.md has the figures.
#include <benchmark/benchmark.h>

#include <string>

#include <imgui.h>

#include "headless_window.hpp"

namespace vantrell {
namespace {

BatchItem file(std::size_t i) {
    const std::string name = "/photos/2024/holiday/IMG_" + std::to_string(100000 + i);
    if (i % 2 == 0) return {name + ".jpg", Waiting{}};
    return {name + ".heic", Done{name + ".jpg"}};
}

// The list filled and scrolled over its middle, a few notches down.
struct ScrolledWindow : bench::HeadlessWindow {
    explicit ScrolledWindow(std::size_t files) : HeadlessWindow(620) {
        app.batch.items.reserve(files);
        for (std::size_t i = 0; i < files; ++i)
            app.batch.items.push_back(file(i));
        ImGui::GetIO().MousePos = {360, 250};
        for (int i = 0; i < 5; ++i) {
            ImGui::GetIO().MouseWheel = -1.0f;
            frame();
        }
    }
};

void scrolling_frame(benchmark::State& state) {
    ScrolledWindow window(static_cast<std::size_t>(state.range(0)));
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
