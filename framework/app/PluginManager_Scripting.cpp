// The plug-in manager's app functions in the shared Lua state.

#include "framework/app/ORVglobals.h"
#include "framework/app/PluginManager.h"
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/ScriptManager.h"

namespace ORV {

namespace {

struct PluginFunction {
    const wchar_t* name;
    const wchar_t* help;
};

constexpr PluginFunction kPluginFunctions[] = {
    {L"loadPlugin_int", L"Load a plugin. Pass path as string parameter."},
    {L"unloadPlugin_int", L"Unload a plugin (asynchronous). Pass integer ID."},
    {L"getPluginInfo", L"Retrieve a table of plugin info."},
    {L"getPluginResourceDir",
     L"Returns the path to the specified plugin's resource directory, or nil if the plugin is not loaded."},
};

} // namespace

void PluginManager::registerLuaFunctions()
{
    ScriptManager* scripts = gORV.scriptManager;
    if (scripts == nullptr)
        return;
    LuaPlus::LuaObject app = scripts->getLuaState()->GetGlobal(L"app");
    if (!app.IsTable())
        return;
    app.RegisterDirect(L"loadPlugin_int", *this, &PluginManager::loadAndRegisterPluginL);
    app.RegisterDirect(L"unloadPlugin_int", *this, &PluginManager::unloadAndUnregisterPluginL);
    app.RegisterDirect(L"getPluginInfo", *this, &PluginManager::getPluginInfoTable);
    app.RegisterDirect(L"getPluginResourceDir", *this, &PluginManager::getPluginResourceDir_l);
    AutoCompleteManager* autoComplete = gORV.autoCompleteManager;
    for (const PluginFunction& function : kPluginFunctions) {
        scripts->setAppFuncDescription(function.name, function.help);
        if (autoComplete)
            autoComplete->registerAppFunctionToDefaultDictionary(function.name, L"()", L"nil", function.help);
    }
}

LuaPlus::LuaObject PluginManager::getPluginInfoTable()
{
    if (gORV.scriptManager == nullptr)
        return {};
    LuaPlus::LuaState* state = gORV.scriptManager->getLuaState();
    LuaPlus::LuaObject list;
    list.AssignNewTable(state);
    lua_Integer index = 1;
    for (const std::unique_ptr<PluginHandle>& loaded : m_loaded) {
        LuaPlus::LuaObject entry = list.CreateTable(index++);
        entry.SetInteger(L"id", loaded->getID());
        entry.SetString(L"name", loaded->getName());
        entry.SetInteger(L"version", loaded->getVersion());
        entry.SetString(L"versionstr", loaded->getVersionString());
        entry.SetString(L"description", loaded->getDescription());
        entry.SetString(L"filename", loaded->getPath().c_str());
        entry.SetString(L"copyright", loaded->getCopyright());
        entry.SetString(L"vendor", loaded->getVendor());
        LuaPlus::LuaObject dependencies = entry.CreateTable(L"dependencies");
        lua_Integer position = 1;
        for (std::uint32_t id : loaded->getPluginDependencies())
            dependencies.SetInteger(position++, id);
    }
    return list;
}

LuaPlus::LuaObject PluginManager::getPluginResourceDir_l(unsigned id)
{
    if (gORV.scriptManager == nullptr)
        return {};
    LuaPlus::LuaState* state = gORV.scriptManager->getLuaState();
    wxString folder;
    LuaPlus::LuaObject result;
    if (getPluginResourceDir(id, folder))
        result.AssignString(state, folder.wc_str());
    else
        result.AssignNil(state);
    return result;
}

} // namespace ORV
