/*
 * Passes each message to the global logger, looked up afresh on every call.
 */
#include "app/capture/CaptureLog.h"

#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvutils/StringConversion.h"

#include <cstdio>

void logToFramework(int level, const std::wstring& text)
{
    // The fallback converts to UTF-8, adds the newline and drops the level.
    if (ORV::gORV.logger != nullptr)
        ORV::gORV.logger->log(level, text);
    else
        std::fprintf(stderr, "%s\n", KVutils::wideToUtf8(text).c_str());
}
