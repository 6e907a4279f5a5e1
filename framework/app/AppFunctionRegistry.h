#pragma once

// How the framework's parts offer their app functions to scripts.

#include "framework/app/ORVglobals.h"
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/ScriptManager.h"

#include "platform/luaplus/LuaObject.h"

namespace ORV {

/// registerInto(app) runs when the script manager exists and its global app is a table;
/// the help text (APPHELP) and the default dictionary's entry ("()" -> "nil") are set in
/// any case.
template <class Register>
void registerAppFunction(const wchar_t* name, const wchar_t* help, Register&& registerInto)
{
    if (ScriptManager* scripts = gORV.scriptManager) {
        LuaPlus::LuaObject app = scripts->getLuaState()->GetGlobal(L"app");
        if (app.IsTable())
            registerInto(app);
        scripts->setAppFuncDescription(name, help);
    }
    if (AutoCompleteManager* dictionaries = gORV.autoCompleteManager)
        dictionaries->registerAppFunctionToDefaultDictionary(name, L"()", L"nil", help);
}

/// The shared Lua state, null before the script manager exists.
inline LuaPlus::LuaState* sharedLuaState()
{
    return gORV.scriptManager != nullptr ? gORV.scriptManager->getLuaState() : nullptr;
}

} // namespace ORV
