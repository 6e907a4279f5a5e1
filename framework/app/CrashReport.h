#pragma once

// The fatal-signal handler. A crash writes "<display name> crashed." to the log file as a
// Debug line, copies the log file to the crash log (named after the display name with the
// local date and time), prints a backtrace and the crash message on standard error and ends
// the process by the signal. No dump file is written. Everything it does is
// async-signal-safe: names and buffers are prepared beforehand.

#include "framework/app/ORVCoreExport.h"

#include <wx/string.h>

#include <string>

namespace ORV {

/// Handles SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate stack. folder is
/// where the crash log goes (with a trailing "/"), fileBaseName the file-safe display name.
/// False when a handler could not be installed.
ORVCORE_API bool installFatalSignalHandler(const wxString& folder, const wxString& fileBaseName,
    const wxString& displayName);

/// The crash message printed on standard error.
ORVCORE_API const char* crashMessage();

/// The log file a crash copies; the logger sets it whenever it opens one.
void setCrashReportLogFile(const std::string& path);

} // namespace ORV
