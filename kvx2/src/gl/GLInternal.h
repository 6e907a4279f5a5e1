#pragma once

// Private to the device layer: GL headers, the debug-build error check and the counter of
// GL objects made and deleted.

#include <GL/glew.h>
#include <GL/glu.h>

#include "kvx2/src/gl/GlewContext.h"

#ifndef NDEBUG
#define KVX_GL_CHECK() ::kvx::gl::KVX_CHECK_GL_ERROR__(__FILE__, __LINE__)
#else
#define KVX_GL_CHECK() ((void)0)
#endif

namespace kvx::gl::detail {

void countGLObjects(long delta);
/// Links a GL program; on failure logs "GLSL Linker Error: " with its info log.
bool linkProgram(unsigned program);

} // namespace kvx::gl::detail
