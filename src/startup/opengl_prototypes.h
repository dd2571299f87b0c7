// Forced into Dear ImGui's OpenGL 3 backend: the system's OpenGL library exports every core
// function, so the backend binds to it directly instead of through its bundled loader (the one
// shipped with 1.86 writes one entry past its table).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
