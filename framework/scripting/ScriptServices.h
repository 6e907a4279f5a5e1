#pragma once

// What the scripting services need of the framework beyond its global record: the
// application's exit code. The host fills this record at start-up, before it constructs the
// script manager; until it does, no exit code is set. Messages go to the global record's
// logger, the one every other part of the framework uses.

#include "framework/app/ORVCoreExport.h"

#include "platform/kvutils/BasicLogger.h"

#include <functional>

namespace ORV {

struct ScriptServices {
    /// Stores the application's exit code when the running application is the framework's.
    std::function<void(int)> setExitErrorLevel;
};

/// The process's one record.
ORVCORE_API ScriptServices& scriptServices();

/// The logger every message of the scripting services goes to: `gORV.logger` (null while
/// there is none).
ORVCORE_API KVutils::BasicLogger* frameworkLogger();

} // namespace ORV
