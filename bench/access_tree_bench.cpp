// What the accessibility tree costs a frame: the window's whole frame (layout and drawing, no
// GPU) with a list of 1,000 files of every state, without a client and with the tree wanted,
// at two window heights.
// bench/access_tree.md has the figures.
#include <benchmark/benchmark.h>

#include <string>

#include "headless_window.hpp"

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

// The list filled, the tree wanted or not; a client takes the events after every frame.
struct ReadWindow : bench::HeadlessWindow {
    ReadWindow(bool tree, float display_height) : HeadlessWindow(display_height) {
        for (std::size_t i = 0; i < files; ++i)
            app.batch.items.push_back(file(i));
        app.access.set_wanted(tree);
        for (int i = 0; i < 5; ++i)
            read_frame();
    }

    void read_frame() {
        frame();
        benchmark::DoNotOptimize(app.access.take_events());
    }
};

void frame(benchmark::State& state) {
    ReadWindow window(state.range(0) != 0, static_cast<float>(state.range(1)));
    for (auto _ : state)
        window.read_frame();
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
