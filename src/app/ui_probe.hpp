#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace vantrell {

// A record of what a frame drew, for tests and screenshots: every control and text the program
// describes (app/widgets/describe.hpp) is recorded here when a probe is installed, and the shapes
// and texts drawn for looks alone are added by name. Without one it costs a null check.
struct ProbedItem {
    // What describes itself: its role's kind ("button", "checkbox", "radio", "slider", "number",
    // "combo", "menu item", "row", "progress", "text", "link"; platform/gui/access_roles.hpp).
    // Else "tooltip", "text" or the shape's name ("badge", "spinner", "underline"…).
    std::string kind;
    // The name it is described by, its visible text where it has one (for "tooltip": the
    // tooltip's text), and its value ("90", "English").
    std::string label;
    std::string value;
    ImVec2 min, max;  // screen rectangle
    bool enabled = true;
    bool selected = false;  // checked, chosen, or the menu's current entry
    ImU32 colour = 0;       // text colour, where the program chose one

    ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
};

struct UiProbe {
    std::vector<ProbedItem> items;  // this frame's, in drawing order
};

void install_probe(UiProbe* probe);  // nullptr removes it
UiProbe* current_probe();

// Records a shape drawn by hand (a badge, a spinner, a frame) under `kind`.
void probe_shape(std::string_view kind, std::string_view label, ImVec2 min, ImVec2 max,
                 ImU32 colour);
// Records a text drawn by hand at `min`..`max`.
void probe_text(std::string_view label, ImVec2 min, ImVec2 max, ImU32 colour);
// Records that the tooltip `label` is shown this frame.
void probe_tooltip(std::string_view label);

}  // namespace vantrell
