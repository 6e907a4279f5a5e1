#pragma once

// The GL entry points the renderer calls, straight from the system's GL library (every
// entry point up to the newest core version is exported there, so nothing is looked up).

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
