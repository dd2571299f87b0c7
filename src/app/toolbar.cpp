#include "app/toolbar.hpp"

namespace vantrell {
void draw_toolbar(App&, const Palette&) {}
}  // namespace vantrell
