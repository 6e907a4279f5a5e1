#pragma once

// What the session model and its decoder need of subsystems that live elsewhere: the
// console's script VM host, the viewport's camera zoom and the Lua eye-offset table. Each
// is one installable function with a headless default, so the capture side runs and is
// tested alone; the console, the viewport and the Lua bindings install theirs at start-up.

#include "platform/scenix/Math.h"

#include <cstdint>
#include <functional>

class DebugLineList;
class qScopeSCUDVMData;

namespace qScopeSeams {

/// Creates the console's VM host drawing into lines (null: no console).
using ConsoleVMFactory = std::function<qScopeSCUDVMData*(DebugLineList* lines)>;
/// Deletes a host the factory made.
using ConsoleVMDeleter = std::function<void(qScopeSCUDVMData* vm)>;
void installConsoleVM(ConsoleVMFactory factory, ConsoleVMDeleter deleter);
/// A new VM host, or null headless.
qScopeSCUDVMData* createConsoleVM(DebugLineList* lines);
void destroyConsoleVM(qScopeSCUDVMData* vm);

/// Zooms the default camera of the last viewport panel to a world-space sphere. Empty when
/// the application has no viewport panel.
using ViewportZoom = std::function<void(const nvmath::Sphere3f& sphere)>;
void installViewportZoom(ViewportZoom zoom);
/// False (nothing done) when there is no viewport panel.
bool zoomViewportToSphere(const nvmath::Sphere3f& sphere);

/// What the script table "KvHvEyeOffsetsTable" says about one body id.
enum class EyeOffsetLookup {
    /// The global is nil or not a table.
    NoTable,
    /// The entry is missing or is not a table whose entries 1, 2 and 3 are numbers.
    InvalidEntry,
    Found,
};
using EyeOffsetSource = std::function<EyeOffsetLookup(std::uint32_t bodyId, float offset[3])>;
void installEyeOffsetSource(EyeOffsetSource source);
/// Headless: NoTable (the Lua state holds no such table).
EyeOffsetLookup lookupEyeOffset(std::uint32_t bodyId, float offset[3]);

/// Whether each seam has left its headless default (the running program checks its owners).
bool consoleVMInstalled();
bool viewportZoomInstalled();
bool eyeOffsetSourceInstalled();

} // namespace qScopeSeams
