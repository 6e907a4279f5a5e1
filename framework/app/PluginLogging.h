#pragma once

// The plug-in code logs through the framework logger when there is one.

#include "framework/scripting/ScriptServices.h"

namespace ORV::pluginlog {

template <class... Args>
void logf(int level, const wchar_t* format, Args... args)
{
    if (KVutils::BasicLogger* logger = frameworkLogger())
        logger->logf(level, format, args...);
}

inline void log(int level, const std::wstring& text)
{
    if (KVutils::BasicLogger* logger = frameworkLogger())
        logger->log(level, text);
}

} // namespace ORV::pluginlog
