#pragma once

// Plug-ins: shared libraries exporting "loadPlugin" and "unloadPlugin" (both take the
// Plugin and return true on success) that contribute through a module of their own.

#include "kvx2/src/Module.h"
#include "platform/kvdatabase2/ObserverManager.h"

#include <cstdint>

namespace kvx {

class PluginSettingsNode;
class PluginSettingsRootNode;

class KVX2_API Plugin : public Module
{
public:
    /// Loads the other plug-in first when it is not loaded yet.
    virtual bool requiresPlugin(const String& path) = 0;
    virtual void setAuthorString(const String& text) = 0;
    virtual void setBriefDescription(const String& text) = 0;
    virtual void setNotes(const String& text) = 0;
    virtual void setVersion(unsigned major, unsigned minor, unsigned release, unsigned revision) = 0;
    virtual void setUnloadable(bool unloadable) = 0;
};

using PluginEntryPoint = bool (*)(Plugin& plugin);

class PluginManager;

/// One loaded plug-in library and its module.
class KVX2_API PluginInstance : public Plugin
{
public:
    PluginInstance(PluginManager& manager, PluginSettingsNode* settings);
    ~PluginInstance() override;
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    void setModuleInfo(const String& moduleId, unsigned dataVersion) override;
    Status registerNode(const wchar_t* typeName, unsigned typeId, unsigned baseTypeId,
                        RegisterAttributesFunction registerAttributes, RegisterComputeSetsFunction registerComputeSets,
                        CreateNodeFunction create, const wchar_t* docString, bool isAbstract) override;
    Status unregisterNode(unsigned typeId) override;
    Status registerFileTranslator(FileTranslator* (*create)()) override;
    Status registerTool(const wchar_t* name, unsigned toolId, CreateToolFunction create) override;
    Status unregisterTool(unsigned toolId) override;
    Status unregisterFileTranslator(unsigned translatorId) override;
    Status registerCommand(const wchar_t* nameSpace, const wchar_t* name, Command* (*create)(void* userData),
                           void* userData) override;
    Status unregisterCommand(const wchar_t* nameSpace, const wchar_t* name) override;
    Status registerMigrator(Migrator* migrator, unsigned version) override;
    Status unregisterMigrator(Migrator* migrator) override;
    Status registerScriptingLanguage(ScriptingLanguage* language) override;
    Status unregisterScriptingLanguage(ScriptingLanguage* language) override;
    Status registerReparentBehaviour(ReparentBehaviour* behaviour) override;
    Status unregisterReparentBehaviour(ReparentBehaviour* behaviour) override;
    Status registerDragDropBehaviour(DragDropBehaviour* behaviour) override;
    Status unregisterDragDropBehaviour(DragDropBehaviour* behaviour) override;

    bool requiresPlugin(const String& path) override;
    void setAuthorString(const String& text) override { m_author = text; }
    void setBriefDescription(const String& text) override { m_brief = text; }
    void setNotes(const String& text) override { m_notes = text; }
    void setVersion(unsigned major, unsigned minor, unsigned release, unsigned revision) override;
    void setUnloadable(bool unloadable) override { m_unloadable = unloadable; }

    Status load(const String& path);
    Status unload();
    Status term();
    bool canUnload() const;
    Status convertSettingsToUnknownNodes();
    /// A settings database with an open change block holds a node of the plug-in's types.
    bool hasNodesInOpenChangeBlock() const;
    void convertUnknownNodesToKnown();

    const String& pluginPath() const { return m_path; }
    const String& author() const { return m_author; }
    const String& brief() const { return m_brief; }
    const String& notes() const { return m_notes; }
    unsigned majorVersion() const { return m_major; }
    unsigned minorVersion() const { return m_minor; }
    unsigned release() const { return m_release; }
    unsigned revision() const { return m_revision; }
    String getModuleId() const { return m_module->getModuleId(); }
    unsigned getDataVersion() const { return m_module->getDataVersion(); }
    /// Looked up by the plug-in's path each time: reopening the settings replaces their nodes.
    PluginSettingsNode* getSettingsNode() const;
    const StringArray& requiredPlugins() const { return m_required; }
    ModuleInstance& module() const { return *m_module; }

private:
    PluginManager& m_manager;
    ModuleInstance* m_module;
    bool m_adopted = false;
    String m_path, m_author, m_brief, m_notes;
    unsigned m_major = 0, m_minor = 0, m_release = 0, m_revision = 0;
    bool m_unloadable = true;
    void* m_library = nullptr;
    PluginEntryPoint m_load = nullptr;
    PluginEntryPoint m_unload = nullptr;
    StringArray m_required;
};

class KVX2_API PluginObserver
{
public:
    virtual ~PluginObserver();
    virtual void pluginLoaded(PluginInstance& plugin) = 0;
    virtual void pluginUnloaded(PluginInstance& plugin) = 0;
};

class KVX2_API PluginManager
{
public:
    PluginManager();
    ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    /// kFail (logged) when the framework library's time cannot be read.
    Status init();
    Status addPluginDirectory(const String& folder);
    Status removePluginDirectory(const String& folder);
    std::size_t numPluginDirectories() const { return m_folders.size(); }
    const wchar_t* getPluginDirectory(std::size_t index) const;
    bool isPluginLoaded(const String& path) const;
    Status loadPlugin(const String& path);
    /// kFail_pluginCannotBeUnloaded when the plug-in refuses or its nodes are in use.
    Status unloadPlugin(const String& path);
    /// The libraries of every folder, except those whose settings say not at start-up.
    Status loadAllPlugins();
    /// At exit: every plug-in in load order, telling no observer.
    Status unloadAllPlugins();
    void addObserver(PluginObserver* observer) { m_observers.add(observer); }
    void removeObserver(PluginObserver* observer) { m_observers.remove(observer); }

    std::size_t numPlugins() const { return m_plugins.size(); }
    PluginInstance* getPlugin(std::size_t index) const { return index < m_plugins.size() ? m_plugins[index] : nullptr; }
    /// Looked up each time: opening the settings file again replaces the node.
    PluginSettingsRootNode* getSettingsRootNode() const;

    /// Records of unloaded plug-ins wait here for a later load of the same module id.
    void keepOrphan(db2::Module* record) { m_orphans.push_back(record); }
    void adoptOrphan(db2::Module* record);

private:
    PluginInstance* findPlugin(const String& path) const;
    bool wasPluginBuiltAfterCoreLibrary(const String& path) const;

    pod_vector<PluginInstance*> m_plugins;
    StringArray m_folders;
    std::int64_t m_libraryTime = 0;
    db2::ObserverManager<PluginObserver> m_observers;
    pod_vector<db2::Module*> m_orphans;
};

} // namespace kvx
