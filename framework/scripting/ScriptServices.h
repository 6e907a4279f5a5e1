#pragma once

// What the scripting services need of the framework beyond its global record: the framework
// logger's logging face and the application's exit code. The host fills this record at
// start-up, before it constructs the script manager; until it does, nothing is logged and
// no exit code is set.

#include "framework/app/ORVCoreExport.h"

#include "platform/kvutils/BasicLogger.h"

#include <functional>

namespace ORV {

struct ScriptServices {
    /// The framework logger's face, null while there is none.
    KVutils::BasicLogger* logger = nullptr;
    /// Stores the application's exit code when the running application is the framework's.
    std::function<void(int)> setExitErrorLevel;
};

/// The process's one record.
ORVCORE_API ScriptServices& scriptServices();

/// The logger every message of the scripting services goes to (null while there is none).
ORVCORE_API KVutils::BasicLogger* frameworkLogger();

} // namespace ORV
