#pragma once

#include <imgui.h>

namespace vantrell {

// The interface is designed in logical pixels, the window at 100 %. The display's content scale
// (Windows' per-monitor DPI, X11's Xft.dpi) turns them into the physical pixels Dear ImGui lays
// out in: every size the program sets or draws goes through here.
struct UiScale {
    float factor = 1.0f;

    constexpr float operator()(float logical) const { return logical * factor; }
    ImVec2 operator()(ImVec2 logical) const { return {logical.x * factor, logical.y * factor}; }
    bool operator==(const UiScale&) const = default;
};

}  // namespace vantrell
