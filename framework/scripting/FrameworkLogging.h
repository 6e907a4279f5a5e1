#pragma once

// Logging through the framework logger when there is one; without it messages are dropped.

#include "framework/scripting/ScriptServices.h"

#include <string>

namespace ORV::frameworklog {

/// A message formatted with the project formatter.
template <class... Args>
void logf(int level, const wchar_t* format, Args... args)
{
    if (KVutils::BasicLogger* logger = frameworkLogger())
        logger->logf(level, format, args...);
}

/// A message used as literal text.
inline void log(int level, const std::wstring& text)
{
    if (KVutils::BasicLogger* logger = frameworkLogger())
        logger->log(level, text);
}

} // namespace ORV::frameworklog
