/*
 * Turns the convenience forms of logging into calls of the wide-text log, so a logger need
 * implement only that one.
 */
#include "platform/kvutils/BasicLogger.h"

#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"

#include <cstdarg>

namespace KVutils {

// Defined here so the interface's type information lives in one library.
BasicLogger::~BasicLogger() = default;

void BasicLogger::log(int level, const char* text)
{
    if (text != nullptr)
        log(level, utf8ToWide(text).c_str());
}

void BasicLogger::log(int level, const std::wstring& text)
{
    log(level, text.c_str());
}

void BasicLogger::logf(int level, const wchar_t* format, ...)
{
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    formatV(buffer, 1024, format, args);
    va_end(args);
    log(level, buffer);
}

} // namespace KVutils
