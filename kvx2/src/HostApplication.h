#pragma once

// The host object: one per process, owner of the node registry and the modules.

#include "kvx2/src/Collections.h"
#include "kvx2/src/Status.h"
#include "platform/kvutils/BasicLogger.h"

#include <memory>
#include <vector>

namespace db2 {
class NodeRegistry;
}

namespace kvx {

namespace gl {
class Device;
struct GLEWContext;
} // namespace gl

class CallbackManager;
class CommandIterator;
class CommandManager;
class ModuleInstance;
class Node;
class NodeTemplate;
class PluginManager;
class ScriptArgs;
class ScriptCallback;
class ScriptManager;
class SelectionList;
class Settings;
class Scene;
class Tool;
class UIServices;
class Viewport;
struct ToolInfo;

/// Flag types handed out by the attribute database at start-up.
struct DynamicFlags
{
    unsigned nonEditableNode = 0;      // element flag, tested on a node's flag word
    unsigned dontAffectSelection = 0;  // element metadata flag
    unsigned nonEditableAttribute = 0; // element flag
    unsigned shapeNode = 0;            // node-template flags
    unsigned sceneNode = 0;
    unsigned transformNode = 0;
    unsigned affectsRender = 0;        // element metadata flag
};

class KVX2_API HostApplication
{
public:
    /// Sets g_application to this object.
    HostApplication();
    virtual ~HostApplication();
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    /// Start-up: the library, the core module with every built-in node type and the native
    /// translator, and the two settings databases with their startup nodes (still empty).
    /// Folder texts end with a separator. With createDevice a GL device is made and
    /// initialised; false, with its reason in deviceError, when that fails.
    bool init(const wchar_t* productId, const wchar_t* version, const wchar_t* rootFolder, const wchar_t* resourcesFolder,
              const wchar_t* scriptsFolder, const wchar_t* localUserDataFolder, const wchar_t* roamingUserDataFolder,
              const wchar_t* commonUserDataFolder, bool developmentBuild, KVutils::BasicLogger* logger,
              UIServices* uiServices, bool createDevice, bool runStartupScripts, String& deviceError);
    /// Loads the settings files, builds the startup nodes of every database, loads the
    /// plug-ins, runs the start-up scripts when asked and initialises the command presets.
    void init2();
    /// Shut-down: auto-save off, databases cleared (never saved) and destroyed, plug-ins
    /// unloaded, modules ended, settings destroyed.
    void term();

    /// The library, flag types, managers and core module alone (init's first steps).
    bool initCore(KVutils::BasicLogger* logger, const wchar_t* version);
    void termCore();

    Settings* createSettingsDatabase(const String& name, const String& fileName);
    void destroySettingsDatabase(Settings* settings);
    Settings* getSettingsDatabase(std::size_t index) const { return index < m_settings.size() ? m_settings[index] : nullptr; }
    std::size_t numSettingsDatabases() const { return m_settings.size(); }
    Database* getDatabase(std::size_t index) const { return index < m_databases.size() ? m_databases[index] : nullptr; }
    std::size_t numDatabases() const { return m_databases.size(); }
    bool findDatabaseIndex(const Database* database, unsigned& index) const;
    /// A scene of the host (owned by it) given the file name.
    Scene* createScene(const String& name, const String& fileName, unsigned flags);
    /// Clears and deletes it, also when the host does not list it.
    void destroyScene(Scene* scene);
    std::size_t numScenes() const { return m_scenes.size(); }
    Scene* getScene(std::size_t index) const { return index < m_scenes.size() ? m_scenes[index] : nullptr; }
    /// The first scene of exactly that name; null for an empty name.
    Scene* getScene(const String& name) const;
    bool findSceneIndex(const Scene* scene, unsigned& index) const;
    const Scenes& getScenes() const { return m_scenes; }

    /// Viewports and the callbacks that refresh them; the host owns neither.
    void addViewport(Viewport* viewport) { m_viewports.push_back(viewport); }
    void removeViewport(Viewport* viewport);
    Viewport* getViewport(std::size_t index) const { return index < m_viewports.size() ? m_viewports[index] : nullptr; }
    void addViewportRefreshCallback(void (*callback)(void*), void* data);
    void removeViewportRefreshCallback(void (*callback)(void*), void* data);
    void refreshViewports() const;

    UIServices* getUIServices() const { return m_uiServices; }
    /// The GL device made by init when asked for; null otherwise.
    gl::Device* getDevice() const { return m_device; }
    void* getGLContext() const;
    const gl::GLEWContext* getGLEWContext() const;
    /// With false every later message is dropped until logging is on again.
    void enableLogging(bool on);

    /// A database of the host (owned by it) with the chain flags, given the file name.
    Database* createDatabase(const String& name, const String& fileName, unsigned flags);
    /// Clears and deletes it, also when the host does not list it.
    void destroyDatabase(Database* database);
    const Databases& getDatabases() const { return m_databases; }

    Settings* getLocalUserSettings() const { return m_localSettings; }
    Settings* getRoamingUserSettings() const { return m_roamingSettings; }
    const SettingsDatabases& getSettingsDatabases() const { return m_settings; }
    /// Null until init2 has built the settings nodes.
    Node* getGlobalLocalSettingsNode() const { return m_localGlobal != nullptr ? *m_localGlobal : nullptr; }
    Node* getGlobalRoamingSettingsNode() const { return m_roamingGlobal != nullptr ? *m_roamingGlobal : nullptr; }
    Node* getColourSettingsNode() const { return m_colourSettings != nullptr ? *m_colourSettings : nullptr; }
    const String& getRootDirectory() const { return m_rootFolder; }
    const String& getResourcesPath() const { return m_resourcesFolder; }
    const String& getLocalUserDataPath() const { return m_localFolder; }
    const String& getRoamingUserDataPath() const { return m_roamingFolder; }
    const String& getCommonUserDataPath() const { return m_commonFolder; }
    const String& getWidgetShadersPath() const { return m_widgetShaders; }
    /// For hosts started with initCore alone: the folder (ending with a separator) of the
    /// widget shader files.
    void setWidgetShadersPath(const String& folder) { m_widgetShaders = folder; }
    bool isDevBuild() const { return m_developmentBuild; }

    /// A new module, or null (logged) when its id or version is refused.
    Module* createModule(const String& moduleId, unsigned dataVersion);
    /// kFail_moduleNotFound for a module this host does not hold.
    Status destroyModule(Module* module);
    Module* getCoreModule() const { return m_coreModule; }
    const Modules& getModules() const { return m_modules; }

    db2::NodeRegistry* getNodeRegistry() const { return m_registry.get(); }
    PluginManager* getPluginManager() const { return m_pluginManager; }
    CommandManager* getCommandManager() const { return m_commandManager; }
    CallbackManager* getCallbackManager() const { return m_callbackManager; }
    ScriptManager* getScriptManager() const { return m_scriptManager; }

    // Plug-ins (forwarded to the plug-in manager).
    Status loadPlugin(const String& path);
    Status unloadPlugin(const String& path);
    bool isPluginLoaded(const String& path) const;
    Status addPluginDirectory(const String& folder);
    Status removePluginDirectory(const String& folder);

    // Commands (forwarded to the command manager).
    Status runCommand(const String& nameSpace, const String& name, Database* database, const SelectionList* selection,
                      const String& text);
    bool canRunCommand(const String& nameSpace, const String& name, Database* database, const SelectionList* selection,
                       const String& text);
    Status registerCommand(Command* (*create)(void* userData), void* userData);
    Status unregisterCommand(const String& nameSpace, const String& name);
    void findCommands(const NodeTemplate* start, CommandIterator& iterator) const;
    Commands findAssociatedCommands(const Nodes& nodes) const;
    Status registerScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                   const UIntArray& argTypes, ScriptCallback* callback, unsigned settingsNodeTypeId,
                                   const wchar_t* settingsNodePath);
    Status overrideScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                   const UIntArray& argTypes, ScriptCallback* callback, unsigned settingsNodeTypeId,
                                   const wchar_t* settingsNodePath);
    static const ScriptArgs* ScriptedCommandsSignature();

    /// Translators registered by modules; the host does not own them.
    void onFileTranslatorRegistered(FileTranslator* translator);
    void onFileTranslatorUnregistered(FileTranslator* translator);
    /// The first translator for the extension (any case) sharing a capability bit; null when none.
    FileTranslator* getFileTranslator(const String& extension, unsigned capabilities) const;
    const FileTranslators& getFileTranslators() const { return m_translators; }
    unsigned numFileTranslators() const { return unsigned(m_translators.size()); }
    FileTranslator* getFileTranslator(unsigned index) const { return index < m_translators.size() ? m_translators[index] : nullptr; }

    /// Tools registered by modules, in registration order.
    void onToolRegistered(ToolInfo* info);
    void onToolUnregistered(ToolInfo* info);
    void getToolNames(StringArray& names) const;
    ToolInfo* getToolInfo(const wchar_t* name) const;
    /// A new tool (the caller owns it), or null for an unknown name.
    Tool* createTool(const wchar_t* name) const;

    /// Behaviours registered by modules, in registration order; the host does not own them.
    void onReparentBehaviourRegistered(ReparentBehaviour* behaviour) { m_reparentBehaviours.push_back(behaviour); }
    void onReparentBehaviourUnregistered(ReparentBehaviour* behaviour);
    void onDragDropBehaviourRegistered(DragDropBehaviour* behaviour) { m_dragDropBehaviours.push_back(behaviour); }
    void onDragDropBehaviourUnregistered(DragDropBehaviour* behaviour);
    const ReparentBehaviours& getReparentBehaviours() const { return m_reparentBehaviours; }
    const DragDropBehaviours& getDragDropBehaviours() const { return m_dragDropBehaviours; }
    std::size_t numReparentBehaviours() const { return m_reparentBehaviours.size(); }
    std::size_t numDragDropBehaviours() const { return m_dragDropBehaviours.size(); }
    ReparentBehaviour* getReparentBehaviour(std::size_t i) const { return i < m_reparentBehaviours.size() ? m_reparentBehaviours[i] : nullptr; }
    DragDropBehaviour* getDragDropBehaviour(std::size_t i) const { return i < m_dragDropBehaviours.size() ? m_dragDropBehaviours[i] : nullptr; }
    static const DynamicFlags& getDynamicFlags();

private:
    void copyDefaultSettingsIfExist(const String& defaults, const String& user);
    void loadSettingsFile(Settings& settings, const String& defaults);
    void runStartupScripts();

    std::unique_ptr<db2::NodeRegistry> m_registry;
    SettingsDatabases m_settings;
    Databases m_databases;
    Scenes m_scenes;
    Settings* m_localSettings = nullptr;
    Settings* m_roamingSettings = nullptr;
    Node** m_localGlobal = nullptr;
    Node** m_roamingGlobal = nullptr;
    Node** m_colourSettings = nullptr;
    String m_rootFolder, m_resourcesFolder, m_scriptsFolder, m_localFolder, m_roamingFolder, m_commonFolder,
        m_widgetShaders;
    String m_localDefaults, m_roamingDefaults;
    bool m_developmentBuild = false;
    bool m_runStartupScripts = false;
    KVutils::BasicLogger* m_logger = nullptr;
    Modules m_modules;
    FileTranslators m_translators;
    ReparentBehaviours m_reparentBehaviours;
    DragDropBehaviours m_dragDropBehaviours;
    std::vector<ToolInfo*> m_tools;
    std::vector<Viewport*> m_viewports;
    std::vector<void (*)(void*)> m_refreshCallbacks;
    std::vector<void*> m_refreshData;
    UIServices* m_uiServices = nullptr;
    KVutils::BasicLogger* m_quietLogger = nullptr; // the logger while logging is off
    Module* m_coreModule = nullptr;
    PluginManager* m_pluginManager = nullptr;
    CommandManager* m_commandManager = nullptr;
    CallbackManager* m_callbackManager = nullptr;
    ScriptManager* m_scriptManager = nullptr;
    bool m_coreInitialised = false;
    gl::Device* m_device = nullptr;
};

/// The process's host object; null when none exists.
extern KVX2_API HostApplication* g_application;

} // namespace kvx
