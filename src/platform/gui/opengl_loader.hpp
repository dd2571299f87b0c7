#pragma once

namespace vantrell::platform {

// Binds the OpenGL functions the system's library does not export by itself (on Windows
// everything past OpenGL 1.1). Call once the window's context is current; false when they
// cannot be had, and the window cannot be drawn.
bool load_opengl_functions();

}  // namespace vantrell::platform
