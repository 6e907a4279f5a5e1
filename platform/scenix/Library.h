#pragma once

// Starting and stopping the scene library and its ray-tracing kit. A host initialises the
// library once before it makes scene objects and terminates it after the last is gone.

#include "platform/scenix/ScenixExport.h"

namespace nvsg {

/// The only threading model and 3D API of this library: one thread, OpenGL.
inline constexpr int NVSG_SINGLE_THREADED = 0;
inline constexpr int NVSG_3DAPI_GL = 1;

/// Starts the library for threadingModel and api (options are the host's flags, unused
/// here). False (nothing started) for a model or API this library does not have, or when
/// it is already running.
SCENIX_API bool nvsgInitialize(int threadingModel, int api, int options);
/// Stops it; nothing happens when it is not running.
SCENIX_API void nvsgTerminate();
SCENIX_API bool nvsgIsInitialized();
/// The library's version and copyright texts (8-bit).
SCENIX_API const char* nvsgGetVersionString();
SCENIX_API const char* nvsgGetCopyrightString();

} // namespace nvsg

namespace nvrt {

/// Results of RTInit: 0 started; 1 to 5 name why no ray-tracing device can be used.
inline constexpr int RT_SUCCESS = 0;
inline constexpr int RT_NO_DEVICE = 1;

/// Starts the ray-tracing kit. There is no ray-tracing device here, so the answer is always
/// RT_NO_DEVICE and RTIsSupported stays false.
SCENIX_API int RTInit();
/// Stops what RTInit started; harmless when nothing was.
SCENIX_API void RTShutdown();
/// Whether RTInit ran and RTShutdown has not.
SCENIX_API bool RTIsInitialized();

} // namespace nvrt
