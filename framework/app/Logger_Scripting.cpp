/*
 * Connects the logger and Lua in both directions: messages raise an event for their level, and
 * scripts get functions that log, suppress logging and read the last error. registerWithScripting
 * creates the events that raiseLevelEvent later calls from doLog.
 */
#include "framework/app/Logger.h"

#include "framework/app/AppFunctionRegistry.h"

namespace ORV {

namespace {

// One flag for the whole process: a message logged by a LOG_* handler raises no event,
// so an error inside the event machinery cannot raise LOG_ERR again.
bool raisingLevelEvent = false;

const wchar_t* levelEventName(int level)
{
    switch (level) {
    case KVutils::BasicLogger::Info: return L"LOG_INFO";
    case KVutils::BasicLogger::Warning: return L"LOG_WARN";
    case KVutils::BasicLogger::Error: return L"LOG_ERR";
    case KVutils::BasicLogger::Debug: return L"LOG_DEBUG";
    case KVutils::BasicLogger::StdOut: return L"LOG_STDOUT";
    default: return nullptr;
    }
}

} // namespace

void Logger::raiseLevelEvent(int level, const std::wstring& text)
{
    const wchar_t* event = levelEventName(level);
    // A message logged inside a handler can still reach the file, which doLog writes before
    // calling here; only its event is dropped.
    if (event == nullptr || raisingLevelEvent || gORV.scriptManager == nullptr)
        return;
    raisingLevelEvent = true;
    gORV.scriptManager->callEventTableC(event, text.c_str());
    raisingLevelEvent = false;
}

void Logger::registerWithScripting()
{
    // The member's type is left open because the signatures differ: text in, a bool in, or a
    // string out.
    const auto add = [this](const wchar_t* name, auto member, const wchar_t* help) {
        registerAppFunction(name, help, [&](LuaPlus::LuaObject& app) { app.RegisterDirect(name, *this, member); });
    };
    add(L"log", &Logger::logc, L"Send parameter to the logger as Info.");
    add(L"info", &Logger::logc, L"Send parameter to the logger as Info.");
    add(L"warning", &Logger::warningc, L"Send parameter to the logger as Warning.");
    add(L"error", &Logger::errorc, L"Send parameter to the logger as Error.");
    // Without a script manager the functions are still registered, but no events are created.
    if (ScriptManager* scripts = gORV.scriptManager) {
        for (const wchar_t* event : {L"LOG_INFO", L"LOG_WARN", L"LOG_ERR", L"LOG_DEBUG", L"LOG_STDOUT"})
            scripts->createEvent(event);
    }
    add(L"suppressLogging", &Logger::suppressLogging_l, L"Disable/enable all logging.");
    add(L"getLastError", &Logger::luaGetLastError, L"Returns the last logged error.");
}

} // namespace ORV
