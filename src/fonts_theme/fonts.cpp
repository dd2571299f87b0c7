#include "fonts_theme/fonts.hpp"

namespace vantrell {
FontSet install_fonts(ImFontAtlas& atlas, FontRequest) {
    atlas.Clear();
    ImFont* font = atlas.AddFontDefault();
    atlas.Build();
    return FontSet{font, font, font, font, font};
}
}  // namespace vantrell
