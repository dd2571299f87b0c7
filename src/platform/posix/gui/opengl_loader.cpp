#include "platform/gui/opengl_loader.hpp"

namespace vantrell::platform {

// libGL exports every core function; the backend binds to them at link time.
bool load_opengl_functions() {
    return true;
}

}  // namespace vantrell::platform
