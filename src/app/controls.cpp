#include "app/controls.hpp"

namespace vantrell {
void draw_controls(App&, const Palette&) {}
}  // namespace vantrell
