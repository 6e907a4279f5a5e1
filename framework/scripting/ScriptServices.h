#pragma once

// What the scripting services need of the framework around them: the framework logger's
// logging face, the auto-complete manager and the application's exit code. The host fills
// this record at start-up, beside the framework's global record of managers, before it
// constructs the script manager; until it does, nothing is logged and no exit code is set.

#include "framework/app/ORVCoreExport.h"

#include <functional>
#include <string>

namespace ORV {

class AutoCompleteManager;

/// The logging face the scripting services write through (levels as the framework logger's).
class ORVCORE_API ScriptLogger
{
public:
    enum Level { Info = 0, Warning = 1, Error = 2, Debug = 3, StdOut = 4 };

    virtual ~ScriptLogger();
    /// One message at the level (null-terminated wide text).
    virtual void log(Level level, const wchar_t* text) = 0;
    void log(Level level, const std::wstring& text) { log(level, text.c_str()); }
    /// Formats (the project's formatter, at most 1023 characters) and logs.
    void logf(Level level, const wchar_t* format, ...);
};

struct ScriptServices {
    /// The framework logger, null while there is none.
    ScriptLogger* logger = nullptr;
    /// The framework's auto-complete manager, null while there is none.
    AutoCompleteManager* autoComplete = nullptr;
    /// Stores the application's exit code when the running application is the framework's.
    std::function<void(int)> setExitErrorLevel;
};

/// The process's one record.
ORVCORE_API ScriptServices& scriptServices();

} // namespace ORV
