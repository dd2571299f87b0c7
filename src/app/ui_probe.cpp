/*
 * Appends one record per call to the installed probe, in the order the calls come, and does
 * nothing when none is installed. Nothing here empties the list between frames.
 */
#include "app/ui_probe.hpp"

namespace vantrell {
namespace {
// Not owned: the probe must outlive its installation, which ends with another install_probe call.
UiProbe* installed = nullptr;
}

void install_probe(UiProbe* probe) {
    installed = probe;
}
UiProbe* current_probe() {
    return installed;
}

void probe_shape(std::string_view kind, std::string_view label, ImVec2 min, ImVec2 max,
                 ImU32 colour) {
    if (installed == nullptr) return;
    // The strings are copied, as the views may end before the records are read.
    installed->items.push_back(ProbedItem{.kind = std::string(kind),
                                          .label = std::string(label),
                                          .value = {},
                                          .min = min,
                                          .max = max,
                                          .enabled = true,
                                          .selected = false,
                                          .colour = colour});
}

void probe_text(std::string_view label, ImVec2 min, ImVec2 max, ImU32 colour) {
    probe_shape("text", label, min, max, colour);
}

// No rectangle is passed, so the record keeps its default one.
void probe_tooltip(std::string_view label) {
    if (installed == nullptr) return;
    ProbedItem item;
    item.kind = "tooltip";
    item.label = std::string(label);
    installed->items.push_back(std::move(item));
}

}  // namespace vantrell
