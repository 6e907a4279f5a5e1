// The Lua table `colours`.

#include "framework/scripting/ColourManager.h"

#include "framework/app/ORVglobals.h"
#include "framework/scripting/ScriptManager.h"

#include "platform/kvutils/StringConversion.h"

namespace ORV {

using LuaPlus::LuaObject;
using LuaPlus::LuaState;

// Publishes this object to scripts. It does nothing without a script manager, so that has to exist
// first.
void ColourManager::registerLua()
{
    ScriptManager* scripts = gORV.scriptManager;
    if (scripts == nullptr)
        return;
    scripts->createTable(L"colours");
    LuaObject table = scripts->getLuaState()->GetGlobal(L"colours");
    if (!table.IsTable())
        return;
    // The object functor registered next finds its manager through this entry, and unregisterLua
    // uses it to tell whose table this is.
    table.SetLightUserData(L"__object", this);
    table.RegisterObjectFunctor(L"saveToDefaults", &ColourManager::luaSaveToDefaults);
    // Bound directly to this object, so scripts call it with a dot and the group is argument 1.
    // With a colon the table itself would come first and the result would be nil.
    table.Register(L"getActiveDisplayItemColour", *this, &ColourManager::luaGetActiveDisplayItemColour);
}

void ColourManager::unregisterLua()
{
    // The table outlives the manager while the script manager lives: leave nothing in it
    // that points here.
    ScriptManager* scripts = gORV.scriptManager;
    if (scripts == nullptr)
        return;
    LuaObject table = scripts->getLuaState()->GetGlobal(L"colours");
    // Another manager may have registered since; its entries are then left alone.
    if (!table.IsTable() || table[L"__object"].GetLightUserData() != this)
        return;
    table.SetNil(L"__object");
    table.SetNil(L"saveToDefaults");
    table.SetNil(L"getActiveDisplayItemColour");
}

int ColourManager::luaSaveToDefaults(LuaState*)
{
    // The outcome is not passed to the script, which receives no value; a failure shows only in
    // the log.
    saveToDefaults();
    return 0;
}

int ColourManager::luaGetActiveDisplayItemColour(LuaState* state)
{
    lua_State* L = state->GetCState();
    // Checking the exact type refuses numbers too, which lua_isstring would accept as strings.
    if (lua_type(L, 1) != LUA_TSTRING || lua_type(L, 2) != LUA_TSTRING) {
        lua_pushnil(L);
        return 1;
    }
    std::size_t size = 0;
    const char* text = lua_tolstring(L, 1, &size);
    // The explicit length keeps any embedded zero characters.
    const wxString group(KVutils::utf8ToWide(std::string_view(text, size)));
    text = lua_tolstring(L, 2, &size);
    const wxString item(KVutils::utf8ToWide(std::string_view(text, size)));
    const wxColour colour = getActiveDisplayItemColour(group, item);
    // An unknown item gives an invalid colour, read as black.
    const bool known = colour.IsOk();
    LuaObject result;
    result.AssignNewTable(state);
    // Channels are scaled from 0..255 to 0..1: 255 gives 1.0 and 51 gives 0.2.
    result.SetNumber(L"r", known ? colour.Red() / 255.0 : 0.0);
    result.SetNumber(L"g", known ? colour.Green() / 255.0 : 0.0);
    result.SetNumber(L"b", known ? colour.Blue() / 255.0 : 0.0);
    result.Push(L);
    return 1;
}

} // namespace ORV
