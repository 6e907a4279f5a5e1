#pragma once

// Finds plug-in libraries in the plug-in folders, checks them (time stamp against the
// framework library, host support, blocking from Lua, newer versions, required plug-ins),
// registers them with every plug-in after those it requires, and unloads them again,
// refusing while another loaded plug-in requires the one to go.

#include "framework/app/ApplicationSpec.h"
#include "framework/app/ORVCoreExport.h"
#include "framework/app/PluginHandle.h"
#include "framework/app/WindowManager.h"

#include "platform/luaplus/LuaObject.h"

#include <wx/string.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ORV {

/// A registry entry for helpers that manage plug-ins of their own, keyed by ID.
class ORVCORE_API SubPluginManager
{
public:
    explicit SubPluginManager(unsigned id) : m_id(id) {}
    virtual ~SubPluginManager();
    unsigned getID() const { return m_id; }

private:
    unsigned m_id;
};

class ORVCORE_API PluginManager : public IdleEventHandler
{
public:
    /// Registers the app functions and the PLUGIN_* events in the shared Lua state (the script
    /// manager and the auto-complete manager exist before) and the framework-library time
    /// check for the common and application plug-in folders (when the environment exists).
    explicit PluginManager(const Application::Spec& spec);
    /// Deletes every loaded plug-in without shutdown, scripts or events.
    virtual ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    /// The start-up load of every library found directly in the folders, in order; refused
    /// once any plug-in is loaded.
    void loadAndRegisterPlugins(const std::vector<std::wstring>& folders);
    void loadAndRegisterPlugins(const wchar_t* folder);
    /// Loads one more plug-in; its required plug-ins must be loaded already.
    bool loadAndRegisterPlugin(const std::wstring& path);
    bool loadAndRegisterPluginL(const wchar_t* path);

    bool unloadAndUnregisterPlugin(PluginHandle* handle);
    bool unloadAndUnregisterPlugin(std::uint64_t id);
    /// Deferred to the window manager's idle queue when there is one, else at once.
    void unloadAndUnregisterPluginWhenIdle(std::uint64_t id);
    void unloadAndUnregisterPluginL(unsigned id);
    /// The idle-queue work: the unload of the ID carried as data, and of every other ID
    /// queued since the last pass.
    void onIdle(void* data) override;
    /// Unloads everything, dependants first; nothing at all on a dependency cycle.
    void unregisterAndUnloadAllPlugins();

    bool isPluginLoaded(std::uint32_t id) const;
    bool getPluginModuleHandle(std::uint32_t id, wxDllType& handle) const;
    bool getPluginDynamicLibrary(std::uint32_t id, wxDynamicLibrary** library) const;
    bool getPluginResourceDir(std::uint32_t id, wxString& folder) const;
    /// Appends the description of every loaded plug-in, in registration order.
    void fillPluginInfoList(std::vector<const PluginInfo*>& list) const;

    // Lua forms.
    LuaPlus::LuaObject getPluginInfoTable();
    LuaPlus::LuaObject getPluginResourceDir_l(unsigned id);

    // Time check against required link libraries.
    void addRequiredLinkLibrary(const wxString& folder, const wxString& libraryName);
    bool isPluginTimeStampValid(const wxString& pluginPath) const;
    bool doesLinkLibraryPredatePlugin(const wxString& pluginPath, const wxString& libraryName) const;

    /// Loads, describes and checks one library; null (logged) when refused.
    std::unique_ptr<PluginHandle> loadPlugin(const std::wstring& path);
    /// initialise, "onregister.lua", PLUGIN_LOADED.
    void registerPlugin(PluginHandle& handle);

    /// Kahn's sort with the input order as tie-break: required plug-ins first, or dependants
    /// first. False (logged) on a cycle or a required ID no input handle carries.
    bool topologicalSort(const std::vector<PluginHandle*>& input, std::vector<PluginHandle*>& output,
                         bool dependentsFirst) const;
    static PluginHandle* findZeroInDegreeHandle(const std::vector<PluginHandle*>& list);
    static PluginHandle* findPluginByID(const std::vector<PluginHandle*>& list, std::uint32_t id);
    PluginHandle* findLoadedPluginByID(std::uint32_t id) const;

    bool registerSubPluginManager(SubPluginManager* manager);
    SubPluginManager* lookupSubPluginManager(unsigned id) const;
    bool unregisterSubPluginManager(unsigned id);
    bool unregisterSubPluginManager(SubPluginManager* manager);

    const Application::Spec& getApplicationSpec() const { return m_spec; }

private:
    void registerLuaFunctions();
    std::vector<std::unique_ptr<PluginHandle>>::iterator findLoaded(const PluginHandle* handle);
    void runPluginScript(const PluginHandle& handle, const wchar_t* script) const;
    void raisePluginEvent(const wchar_t* event, std::uint32_t id) const;
    bool isRequiredByLoadedPlugin(std::uint32_t id, const PluginHandle** dependant) const;
    /// Drops candidates whose required IDs are not all among the candidates, until none is.
    static void refuseUnsatisfiedCandidates(std::vector<std::unique_ptr<PluginHandle>>& candidates);
    /// The blocking reason from app.blockedplugins, empty when the plug-in is not blocked.
    std::wstring blockedReason(const PluginHandle& handle, const LuaPlus::LuaObject& blocked) const;
    LuaPlus::LuaObject blockedPluginsTable() const;

    Application::Spec m_spec;
    std::vector<std::unique_ptr<PluginHandle>> m_loaded;
    std::vector<std::pair<wxString, wxString>> m_requiredLinkLibraries;
    std::map<unsigned, SubPluginManager*> m_subPluginManagers;
    // The idle queue keeps one entry per handler, so IDs queued before a pass wait here.
    std::vector<std::uint64_t> m_pendingUnloads;
};

} // namespace ORV
