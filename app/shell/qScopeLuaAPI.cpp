#include "app/shell/qScopeLuaAPI.h"

#include "app/shell/qScopeFrame.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/LuaArgumentProcessor.h"

#include <lua.hpp>

#include <cstdarg>
#include <string>

namespace {

std::string formatForLua(const wchar_t* format, va_list args)
{
    wchar_t buffer[4096];
    const std::size_t length = KVutils::formatV(buffer, 4096, format, args);
    return KVutils::wideToUtf8(std::wstring(buffer, length));
}

int luaSwitchLayout(lua_State* L)
{
    kvui::LuaArgumentProcessor arguments(false, true);
    arguments.addRequiredArgument(L"name");
    if (!arguments.process(L))
        return luaL_error(L, "Invalid parameters to switchLayout");
    wxString name;
    if (!arguments.getArgAsString(L"name", name))
        return luaL_argerror(L, 1, "Wrong type for layout name");
    const bool switched = gMainFrame != nullptr && gMainFrame->switchToLayout(name);
    lua_pushboolean(L, switched ? 1 : 0);
    return 1;
}

int luaGetWindowFirst(lua_State* L)
{
    kvui::LuaArgumentProcessor arguments(false, true);
    arguments.addRequiredArgument(L"path");
    if (!arguments.process(L))
        return luaL_error(L, "Invalid parameters to getWindow");
    wxString path;
    if (!arguments.getArgAsString(L"path", path))
        return luaL_argerror(L, 1, "Wrong type for path");
    return qScopeFrame::pushWindowAtPath(L, path);
}

} // namespace

void luaError(lua_State* L, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatForLua(format, args);
    va_end(args);
    lua_pushstring(L, text.c_str());
    lua_error(L);
    for (;;) {
    }
}

void luaArgError(lua_State* L, int argument, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatForLua(format, args);
    va_end(args);
    luaL_argerror(L, argument, text.c_str());
    for (;;) {
    }
}

qScopeLuaAPI::qScopeLuaAPI(LuaPlus::LuaState* state)
    : m_state(state)
{
    LuaPlus::LuaObject globals = state->GetGlobals();
    LuaPlus::LuaObject ui = globals.GetByName(L"ui");
    if (ui.IsNil())
        ui = globals.CreateTable(L"ui");
    if (ui.IsTable()) {
        ui.Register(L"switchLayout", &luaSwitchLayout);
        ui.Register(L"getWindow", &luaGetWindowFirst);
    }
    // A fresh table, whatever the global held; the script interface registers into it.
    m_qscope = globals.CreateTable(L"qscope");

    qScopeSeams::installEyeOffsetSource(
        [this](std::uint32_t bodyId, float offset[3]) { return lookupEyeOffset(bodyId, offset); });
}

qScopeLuaAPI::~qScopeLuaAPI()
{
    qScopeSeams::installEyeOffsetSource(nullptr);
}

LuaPlus::LuaObject qScopeLuaAPI::getEyeOffsetsTable() const
{
    return m_state->GetGlobals().GetByName(L"KvHvEyeOffsetsTable");
}

qScopeSeams::EyeOffsetLookup qScopeLuaAPI::lookupEyeOffset(std::uint32_t bodyId, float offset[3]) const
{
    const LuaPlus::LuaObject table = getEyeOffsetsTable();
    if (!table.IsTable())
        return qScopeSeams::EyeOffsetLookup::NoTable;
    const LuaPlus::LuaObject entry = table.GetByIndex(lua_Integer(bodyId));
    if (!entry.IsTable())
        return qScopeSeams::EyeOffsetLookup::InvalidEntry;
    for (int i = 0; i < 3; ++i) {
        const LuaPlus::LuaObject value = entry.GetByIndex(i + 1);
        if (!value.IsNumber())
            return qScopeSeams::EyeOffsetLookup::InvalidEntry;
        offset[i] = float(value.GetNumber());
    }
    return qScopeSeams::EyeOffsetLookup::Found;
}
