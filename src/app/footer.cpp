#include "app/footer.hpp"

namespace vantrell {
void draw_footer(App&, const Palette&) {}
}  // namespace vantrell
