#include "startup/font_preparation.hpp"

#include <utility>

namespace vantrell {

std::future<PreparedFonts> prepare_fonts(FontRequest request) {
    // Either policy: a system out of threads leaves the work to get().
    return std::async(std::launch::async | std::launch::deferred, [request = std::move(request)] {
        PreparedFonts prepared{std::make_unique<ImFontAtlas>(), {}};
        prepared.fonts = install_fonts(*prepared.atlas, request);
        // The OpenGL backend uploads these pixels; converting them here takes that off the
        // first frame.
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        prepared.atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
        return prepared;
    });
}

}  // namespace vantrell
