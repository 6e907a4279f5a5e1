/*
 * Gives scripting tests a fresh script manager, a logger that records, and a way to run a snippet
 * and read its result. SetUp puts the fixture's logger and auto-complete manager into the global
 * record before it creates and initialises the script manager, and TearDown destroys the managers
 * before it clears those pointers. Messages logged in between collect in the logger, where a test
 * finds them by level and text. Snippets run in the manager's own Lua state, so a global set by
 * one is there for the next.
 */
#include "tests/framework/scripting/ScriptingTestSupport.h"

#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"

#include <cstdarg>

#include <fstream>
#include <sstream>

namespace scriptingtest {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void RecordingLogger::log(int level, const char* text)
{
    if (text)
        messages.emplace_back(level, KVutils::utf8ToWide(text));
}

void RecordingLogger::log(int level, const wchar_t* text)
{
    if (text)
        messages.emplace_back(level, text);
}

void RecordingLogger::logf(int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    messages.emplace_back(level, KVutils::formatStringV(format, args));
    va_end(args);
}

bool RecordingLogger::contains(int level, const std::wstring& part) const
{
    for (const auto& [messageLevel, text] : messages) {
        if (messageLevel == level && text.find(part) != std::wstring::npos)
            return true;
    }
    return false;
}

std::vector<std::wstring> RecordingLogger::at(int level) const
{
    std::vector<std::wstring> texts;
    for (const auto& [messageLevel, text] : messages) {
        if (messageLevel == level)
            texts.push_back(text);
    }
    return texts;
}

void ScriptingTest::SetUp()
{
    ORV::gORV.logger = &logger;
    autoComplete = std::make_unique<ORV::AutoCompleteManager>();
    ORV::gORV.autoCompleteManager = autoComplete.get();
    ORV::scriptServices().setExitErrorLevel = [this](int level) { exitLevel = level; };
    manager = std::make_unique<ORV::ScriptManager>();
    manager->Init();
}

void ScriptingTest::TearDown()
{
    manager.reset();
    autoComplete.reset();
    ORV::gORV.autoCompleteManager = nullptr;
    ORV::gORV.logger = nullptr;
    // Drops the exit-level callback, which captured this fixture and would dangle after the test.
    ORV::scriptServices() = ORV::ScriptServices();
}

std::wstring ScriptingTest::eval(const std::wstring& code)
{
    LuaPlus::LuaState* state = manager->getLuaState();
    lua_State* L = state->GetCState();
    const std::string text = KVutils::wideToUtf8(code);
    std::wstring result;
    // Mode "t" accepts source text only. A failed load or call leaves its message on top of the
    // stack, where a result would be, so index -1 serves both branches.
    if (luaL_loadbufferx(L, text.data(), text.size(), "eval", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
        result = L"error: " + LuaPlus::LuaObject(state, -1).ToString();
    else
        result = LuaPlus::LuaObject(state, -1).ToString();
    // Empties the whole stack, not just the result, so this must not run while a caller still has
    // values on it.
    lua_settop(L, 0);
    return result;
}

} // namespace scriptingtest
