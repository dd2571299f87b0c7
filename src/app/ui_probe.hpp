#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace vantrell {

// A record of what a frame drew, for tests and screenshots: every widget and text the program
// submits reports itself here when a probe is installed. Without one it costs a null check.
struct ProbedItem {
    std::string kind;   // "button", "checkbox", "radio", "slider", "drag", "combo", "selectable",
                        // "text", "tooltip"
    std::string label;  // the visible text (for "tooltip": the tooltip's text)
    ImVec2 min, max;    // screen rectangle
    bool enabled = true;
    bool selected = false;
    ImU32 colour = 0;  // text colour, where the program chose one

    ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
};

struct UiProbe {
    std::vector<ProbedItem> items;  // this frame's, in drawing order
};

void install_probe(UiProbe* probe);  // nullptr removes it
UiProbe* current_probe();

// Records the last submitted ImGui item under `kind` and `label`.
void probe_last_item(std::string_view kind, std::string_view label, bool selected = false,
                     ImU32 colour = 0);
// Records a shape drawn by hand (a badge, a spinner, a frame) under `kind`.
void probe_shape(std::string_view kind, std::string_view label, ImVec2 min, ImVec2 max,
                 ImU32 colour);
// Records a text drawn by hand at `min`..`max`.
void probe_text(std::string_view label, ImVec2 min, ImVec2 max, ImU32 colour);
// Records that the tooltip `label` is shown this frame.
void probe_tooltip(std::string_view label);

}  // namespace vantrell
