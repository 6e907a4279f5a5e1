#include "framework/scripting/ScriptServices.h"

#include "platform/kvutils/Format.h"

#include <cstdarg>

namespace ORV {

ScriptLogger::~ScriptLogger() = default;

void ScriptLogger::logf(Level level, const wchar_t* format, ...)
{
    wchar_t text[1024];
    va_list args;
    va_start(args, format);
    KVutils::formatV(text, 1024, format, args);
    va_end(args);
    log(level, text);
}

ScriptServices& scriptServices()
{
    static ScriptServices services;
    return services;
}

} // namespace ORV
