#pragma once

#include <future>
#include <memory>

#include <imgui.h>

#include "fonts_theme/fonts.hpp"

namespace vantrell {

// The first atlas, rasterised apart from any Dear ImGui context.
struct PreparedFonts {
    std::unique_ptr<ImFontAtlas> atlas;
    FontSet fonts;
};

// Builds the fonts for `request` into an atlas of their own on a worker thread (on the calling
// thread at get() when none can be started), texture pixels included: the system's font
// configuration, the font files and the rasteriser need neither the window nor ImGui's context,
// so the work overlaps the window's opening. Until get() has returned the caller neither creates
// nor switches an ImGui context (the worker's allocations count into the current one), and
// nothing else uses the system's font configuration.
std::future<PreparedFonts> prepare_fonts(FontRequest request);

}  // namespace vantrell
