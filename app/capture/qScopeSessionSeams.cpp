/*
 * Keeps one process-wide std::function per outside subsystem; an install call replaces it and the
 * matching call forwards to it. Each forwarding call tests its slot first, because invoking an
 * empty std::function throws, and falls back to the headless result.
 */
#include "app/capture/qScopeSessionSeams.h"

#include <utility>

namespace qScopeSeams {

namespace {

ConsoleVMFactory g_consoleFactory;
ConsoleVMDeleter g_consoleDeleter;
ViewportZoom g_viewportZoom;
EyeOffsetSource g_eyeOffsets;

} // namespace

void installConsoleVM(ConsoleVMFactory factory, ConsoleVMDeleter deleter)
{
    // Hosts created before a reinstall go to the new deleter, so it must be able to delete them
    // too.
    g_consoleFactory = std::move(factory);
    g_consoleDeleter = std::move(deleter);
}

qScopeSCUDVMData* createConsoleVM(DebugLineList* lines)
{
    return g_consoleFactory ? g_consoleFactory(lines) : nullptr;
}

void destroyConsoleVM(qScopeSCUDVMData* vm)
{
    if (vm != nullptr && g_consoleDeleter)
        g_consoleDeleter(vm);
}

void installViewportZoom(ViewportZoom zoom)
{
    g_viewportZoom = std::move(zoom);
}

bool zoomViewportToSphere(const nvmath::Sphere3f& sphere)
{
    if (!g_viewportZoom)
        return false;
    g_viewportZoom(sphere);
    return true;
}

void installEyeOffsetSource(EyeOffsetSource source)
{
    g_eyeOffsets = std::move(source);
}

EyeOffsetLookup lookupEyeOffset(std::uint32_t bodyId, float offset[3])
{
    // With no source installed, offset stays unwritten, so check the result before reading it.
    return g_eyeOffsets ? g_eyeOffsets(bodyId, offset) : EyeOffsetLookup::NoTable;
}

bool consoleVMInstalled()
{
    return static_cast<bool>(g_consoleFactory);
}

bool viewportZoomInstalled()
{
    return static_cast<bool>(g_viewportZoom);
}

bool eyeOffsetSourceInstalled()
{
    return static_cast<bool>(g_eyeOffsets);
}

} // namespace qScopeSeams
