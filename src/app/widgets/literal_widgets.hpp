#pragma once

#include <string_view>

#include <imgui.h>

#include "fonts_theme/ui_scale.hpp"

namespace vantrell::ui {

// Dear ImGui's button, check box and radio button, with their text taken exactly as given. ImGui
// reads "##" in a label as the start of a hidden identifier and stops drawing there, so a folder
// named "Trip ## 2" would lose its end; these draw the whole text, and their identity is made of
// the whole text within the current ID scope.

// `identity`, when given, names the button in place of its text: a button whose text changes
// (Convert) stays the same control for the keyboard focus and the accessibility tree.
bool literal_button(std::string_view label, ImVec2 size = {0, 0}, std::string_view identity = {});

enum class ToggleKind { Check, Radio };

// A box (`Check`) or circle (`Radio`) of `box` pixels, centred in a line as tall as a frame, with
// `label` beside it on the frames' text baseline; the label is part of what can be clicked.
// Returns whether it was clicked. The mark shows when `on`; its stroke is the theme's foreground
// stroke, wider while the pointer is over it or presses it. `identity` as for literal_button.
bool literal_toggle(ToggleKind kind, std::string_view label, bool on, float box, UiScale scale,
                    std::string_view identity = {});

}  // namespace vantrell::ui
