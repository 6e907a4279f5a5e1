#include "platform/scenix/Library.h"

#include <atomic>

namespace nvsg {

namespace {
std::atomic<bool> g_running{false};
}

bool nvsgInitialize(int threadingModel, int api, int)
{
    if (threadingModel != NVSG_SINGLE_THREADED || api != NVSG_3DAPI_GL)
        return false;
    bool expected = false;
    return g_running.compare_exchange_strong(expected, true);
}

void nvsgTerminate()
{
    g_running = false;
}

bool nvsgIsInitialized()
{
    return g_running;
}

const char* nvsgGetVersionString()
{
    return "qScope3 scene graph 1.0 (OpenGL 2.1)";
}

const char* nvsgGetCopyrightString()
{
    return "Copyright (c) Corvane. All rights reserved.";
}

} // namespace nvsg

namespace nvrt {

namespace {
std::atomic<bool> g_started{false};
}

int RTInit()
{
    // The kit starts, finds no device and says so; RTShutdown still has something to end.
    g_started = true;
    return RT_NO_DEVICE;
}

void RTShutdown()
{
    g_started = false;
}

bool RTIsInitialized()
{
    return g_started;
}

} // namespace nvrt
