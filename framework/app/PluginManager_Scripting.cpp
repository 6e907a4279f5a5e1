// The plug-in manager's app functions in the shared Lua state.

#include "framework/app/AppFunctionRegistry.h"
#include "framework/app/PluginManager.h"

namespace ORV {

// Each callback, when run, binds its Lua name on the given app object straight to a method of this
// manager. The callbacks and the bindings hold this manager by pointer or reference, so it must
// outlive both.
void PluginManager::registerLuaFunctions()
{
    registerAppFunction(L"loadPlugin_int", L"Load a plugin. Pass path as string parameter.",
                        [this](LuaPlus::LuaObject& app) {
                            app.RegisterDirect(L"loadPlugin_int", *this, &PluginManager::loadAndRegisterPluginL);
                        });
    registerAppFunction(L"unloadPlugin_int", L"Unload a plugin (asynchronous). Pass integer ID.",
                        [this](LuaPlus::LuaObject& app) {
                            app.RegisterDirect(L"unloadPlugin_int", *this, &PluginManager::unloadAndUnregisterPluginL);
                        });
    registerAppFunction(L"getPluginInfo", L"Retrieve a table of plugin info.", [this](LuaPlus::LuaObject& app) {
        app.RegisterDirect(L"getPluginInfo", *this, &PluginManager::getPluginInfoTable);
    });
    registerAppFunction(
        L"getPluginResourceDir",
        L"Returns the path to the specified plugin's resource directory, or nil if the plugin is not loaded.",
        [this](LuaPlus::LuaObject& app) {
            app.RegisterDirect(L"getPluginResourceDir", *this, &PluginManager::getPluginResourceDir_l);
        });
}

// Returns an array table with one entry per loaded plug-in, in the order of m_loaded. Without a
// shared Lua state there is nothing to build a table in, so a default LuaObject goes back.
LuaPlus::LuaObject PluginManager::getPluginInfoTable()
{
    LuaPlus::LuaState* state = sharedLuaState();
    if (state == nullptr)
        return {};
    LuaPlus::LuaObject list;
    list.AssignNewTable(state);
    // Lua arrays count from 1, so the first plug-in sits at 1. This position is not the plug-in's
    // ID, which scripts read from the id field.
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
        // Created even for a plug-in without dependencies, so scripts find an empty table there
        // and not nil.
        LuaPlus::LuaObject dependencies = entry.CreateTable(L"dependencies");
        lua_Integer position = 1;
        for (std::uint32_t id : loaded->getPluginDependencies())
            dependencies.SetInteger(position++, id);
    }
    return list;
}

LuaPlus::LuaObject PluginManager::getPluginResourceDir_l(unsigned id)
{
    LuaPlus::LuaState* state = sharedLuaState();
    if (state == nullptr)
        return {};
    wxString folder;
    LuaPlus::LuaObject result;
    // A false result becomes Lua nil, which is how a script tells a plug-in that is not loaded
    // from one with a folder.
    if (getPluginResourceDir(id, folder))
        result.AssignString(state, folder.wc_str());
    else
        result.AssignNil(state);
    return result;
}

} // namespace ORV
