/*
 * Loads the OpenGL entry points through GLEW, needing a current context.
 */
#include "platform/gui/opengl_loader.hpp"

#include <GL/glew.h>

namespace vantrell::platform {

bool load_opengl_functions() {
    return glewInit() == GLEW_OK;
}

}  // namespace vantrell::platform
