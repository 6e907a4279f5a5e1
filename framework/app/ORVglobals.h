#pragma once

// The one record through which the framework and the host reach the running managers.

#include "framework/app/ORVCoreExport.h"

namespace kvui {
class GUIServices;
class AppMainLoop;
} // namespace kvui

namespace ORV {

class Logger;
class ScriptManager;
class PluginManager;
class WindowManager;
class EnvData;
class ColourManager;
class AutoCompleteManager;

/// Non-owning manager pointers. The host fills them during start-up before any other
/// thread exists and deletes the managers at exit, so other threads read them without a lock.
/// A manager clears its own pointer as it is deleted.
struct ORVglobals
{
    Logger* logger = nullptr;
    ScriptManager* scriptManager = nullptr;
    PluginManager* pluginManager = nullptr;
    WindowManager* windowManager = nullptr;
    EnvData* envData = nullptr;
    ColourManager* colourManager = nullptr;
    AutoCompleteManager* autoCompleteManager = nullptr;
    kvui::GUIServices* guiServices = nullptr;
    kvui::AppMainLoop* mainLoop = nullptr;
};

ORVCORE_API extern ORVglobals gORV;

/// Called first by each manager's destructor: once it goes, the record no longer points at
/// it, so code running later in the exit order finds no manager rather than a deleted one.
template <class Manager>
void forgetManager(Manager*& slot, const Manager* self)
{
    if (slot == self)
        slot = nullptr;
}

} // namespace ORV
