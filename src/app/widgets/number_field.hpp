#pragma once

#include <cstdint>

namespace vantrell::ui {

// A number that is dragged, stepped or typed (Dear ImGui's drag field, kept within `min`..`max`).
// What is typed is taken once it is complete: on Enter, on leaving the field, or as soon as it is
// a number in range that no further digit can extend; until then the value stays as it was, so
// that a number on its way ("7" of "75") is neither clamped nor announced. Escape gives the typing
// up. Returns whether the value changed.
bool number_field(const char* label, std::uint8_t& value, std::uint8_t min, std::uint8_t max,
                  float speed, const char* format);
bool number_field(const char* label, std::uint32_t& value, std::uint32_t min, std::uint32_t max,
                  float speed, const char* format);

}  // namespace vantrell::ui
