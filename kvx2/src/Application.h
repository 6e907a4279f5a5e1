#pragma once

// The stateless facade over the host object: logging and look-ups for the whole library.

#include "kvx2/src/Collections.h"
#include "kvx2/src/Status.h"
#include "platform/kvx2foundation/Types.h"

namespace kvx {

class CallbackManager;
class CommandIterator;
class Node;
class NodeTemplate;
class ScriptArgs;
class ScriptCallback;
class ScriptManager;
class SelectionList;
class Module;
class Scene;
class Settings;
class Tool;
class UIServices;
class Viewport;

class KVX2_API Application
{
public:
    /// printf-style messages (Windows meanings, see the project formatter), at most 2047
    /// characters, logged through the attribute database's logger; dropped without one.
    static void logInformation(const wchar_t* format, ...);
    static void logWarning(const wchar_t* format, ...);
    static void logError(const wchar_t* format, ...);
    static void logDebug(const wchar_t* format, ...);

    /// kSuccess and the template, or kFail leaving `out` untouched.
    static Status lookupNodeTemplate(unsigned typeId, const NodeTemplate*& out);
    static Status lookupNodeTemplate(const String& typeName, const NodeTemplate*& out);
    /// The type id of a registered type name; 0xFFFFFFFF when none.
    static unsigned lookupTypeId(const String& typeName);
    /// The type name of a registered id; "" when none.
    static String lookupTypename(unsigned typeId);
    static bool isNodeTypeRegistered(unsigned typeId);
    static bool isNodeTypeRegistered(const String& typeName);

    static Settings* getLocalUserSettings();
    static Settings* getRoamingUserSettings();
    /// Null before the host's init2.
    static Node* getGlobalLocalSettingsNode();
    static Node* getGlobalRoamingSettingsNode();
    static Node* getColourSettingsNode();

    static CallbackManager* getCallbackManager();
    static ScriptManager* getScriptManager();
    static UIServices* getUIServices();

    static String getRootDirectory();
    static String getResourcesPath();
    static String getWidgetShadersPath();
    /// With false every later message is dropped until logging is on again.
    static void enableLogging(bool on);

    /// Null for a null or unregistered name; the caller owns the tool.
    static Tool* createTool(const wchar_t* name);

    static Database* createDatabase(const String& name, const String& fileName, unsigned flags);
    static Settings* createSettingsDatabase(const String& name, const String& fileName);
    static void destroyDatabase(Database* database);
    static void destroySettingsDatabase(Settings* settings);
    static Database* getDatabase(std::size_t index);
    static bool findDatabaseIndex(const Database* database, unsigned& index);
    static std::size_t numDatabases();
    static Scene* createScene(const String& name, const String& fileName, unsigned flags);
    static void destroyScene(Scene* scene);
    static Scene* getScene(std::size_t index);
    static Scene* getSceneByName(const String& name);
    static bool findSceneIndex(const Scene* scene, unsigned& index);
    static std::size_t numScenes();
    static Viewport* getViewport(std::size_t index);

    static Module* createModule(const String& moduleId, unsigned dataVersion);
    static Status destroyModule(Module* module);

    /// Commands run with an empty further text unless one is given.
    static Status runCommand(const String& nameSpace, const String& name, Database* database,
                             const SelectionList* selection);
    static Status runCommand(const String& nameSpace, const String& name, Database* database,
                             const SelectionList* selection, const String& text);
    static bool canRunCommand(const String& nameSpace, const String& name, Database* database,
                              const SelectionList* selection);
    static bool canRunCommand(const String& nameSpace, const String& name, Database* database,
                              const SelectionList* selection, const String& text);
    /// On a scene, with the selection it holds at the time of the call.
    static Status runCommand(const String& nameSpace, const String& name, Scene* scene);
    static Status runCommand(const String& nameSpace, const String& name, Scene* scene, const String& text);
    static bool canRunCommand(const String& nameSpace, const String& name, Scene* scene);
    static bool canRunCommand(const String& nameSpace, const String& name, Scene* scene, const String& text);
    static void findCommands(const NodeTemplate* start, CommandIterator& iterator);
    /// Leaves the iterator as it was when no template has the id.
    static void findCommands(unsigned typeId, CommandIterator& iterator);
    static Commands findAssociatedCommands(const Nodes& nodes);
    /// The callback comes before the argument types here; without settings the settings type is 67535.
    static Status registerScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                          ScriptCallback* callback, const UIntArray& argTypes);
    static Status registerScriptedCommandWithSettings(const wchar_t* nameSpace, const wchar_t* name,
                                                      const wchar_t* docString, ScriptCallback* callback,
                                                      const UIntArray& argTypes, unsigned settingsNodeTypeId,
                                                      const wchar_t* settingsNodePath);
    static Status overrideScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                          ScriptCallback* callback, const UIntArray& argTypes);
    static Status overrideScriptedCommandWithSettings(const wchar_t* nameSpace, const wchar_t* name,
                                                      const wchar_t* docString, ScriptCallback* callback,
                                                      const UIntArray& argTypes, unsigned settingsNodeTypeId,
                                                      const wchar_t* settingsNodePath);
    static const ScriptArgs* ScriptedCommandsSignature();

    static Status loadPlugin(const String& path);
    static Status unloadPlugin(const String& path);
    static bool isPluginLoaded(const String& path);
    static Status addPluginDirectory(const String& folder);
    static Status removePluginDirectory(const String& folder);
};

} // namespace kvx
