/*
 * Brings the framework up, holds its shared objects and takes it down again. Start-up has two
 * stages: init calls initCore for the library, managers and core module, then creates the settings
 * databases empty; init2 later loads their files, plugins and scripts. Between start and stop the
 * object keeps lists of databases, scenes, tools, translators and behaviours, and passes plugin
 * and command requests to managers that exist just from initCore to termCore. term undoes the work
 * in dependency order: databases, scenes, plugins, modules, settings, device, then the core.
 */
#include "kvx2/src/HostApplication.h"

#include <algorithm>

#include "kvx2/src/Application.h"
#include "kvx2/src/Command.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/Plugin.h"
#include "kvx2/src/ScriptCallback.h"
#include "kvx2/src/ScriptManager.h"
#include "kvx2/src/FileTranslator.h"
#include "kvx2/src/Behaviours.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Merge.h"
#include "kvx2/src/NativeFileTranslators.h"
#include "kvx2/src/Scene.h"
#include "kvx2/src/Tool.h"
#include "kvx2/src/nodes/SelectionNode.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <filesystem>
#include "platform/kvx2foundation/Files.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/nodes/LegacyNode.h"
#include "kvx2/src/nodes/UnknownNode.h"
#include "platform/kvdatabase2/Library.h"
#include "platform/kvdatabase2/Store.h"
#include "platform/kvdatabase2/Xml.h"

namespace kvx {

// Set by the constructor and cleared by the destructor; it is null when no application exists.
HostApplication* g_application = nullptr;

namespace {

// The flag types are handed out by the database library at run time, so they cannot be constants.
// initCore fills them and termCore resets them to default values.
DynamicFlags g_dynamicFlags;

} // namespace

HostApplication::HostApplication() : m_registry(std::make_unique<db2::NodeRegistry>())
{
    g_application = this;
}

// Both calls are needed: term does the full shutdown, and termCore returns at once when term has
// already run it. A host that called term itself can therefore still destroy the object.
HostApplication::~HostApplication()
{
    term();
    termCore();
    // A later application may have taken over the pointer, and destroying this one must not clear
    // it.
    if (g_application == this)
        g_application = nullptr;
}

const DynamicFlags& HostApplication::getDynamicFlags()
{
    return g_dynamicFlags;
}

// Sets up what works without settings, folders or a device, so a host can call it alone. The
// library comes first, then the managers, then the core module whose node types are registered
// with them in place. It returns false when the core module cannot be created.
bool HostApplication::initCore(KVutils::BasicLogger* logger, const wchar_t* version)
{
    // init also calls this method, so a host that has already called it gets here twice. The
    // second call's logger and version are ignored.
    if (m_coreInitialised)
        return true;
    db2::initLibrary(logger, version);
    db2::LoadStrategyXML::initLibrary();
    CallbackManager::init();
    CommandManager::init();
    // Filled in before any node type registers below, so that registration code reading
    // getDynamicFlags sees real values instead of the defaults.
    g_dynamicFlags.nonEditableNode = db2::registerElementFlagType();
    g_dynamicFlags.dontAffectSelection = db2::registerElementMetaDataFlagType();
    g_dynamicFlags.nonEditableAttribute = db2::registerElementFlagType();
    g_dynamicFlags.shapeNode = db2::registerNodeTemplateFlagType();
    g_dynamicFlags.sceneNode = db2::registerNodeTemplateFlagType();
    g_dynamicFlags.transformNode = db2::registerNodeTemplateFlagType();
    g_dynamicFlags.affectsRender = db2::registerElementMetaDataFlagType();
    m_coreInitialised = true;
    // The constructor made the first registry, but termCore drops it. Making it again here lets
    // the core start anew after a shutdown.
    if (!m_registry)
        m_registry = std::make_unique<db2::NodeRegistry>();
    m_pluginManager = new PluginManager;
    m_commandManager = new CommandManager;
    m_callbackManager = new CallbackManager;
    m_scriptManager = new ScriptManager;

    // createModule also puts the module in m_modules, which owns it; m_coreModule is just a second
    // pointer to it.
    m_coreModule = createModule(L"kvx", 1);
    if (m_coreModule == nullptr)
        return false;
    Module& core = *m_coreModule;
    NativeFileTranslatorXML::Register(core);
    // Every base before the types derived from it, in this fixed order.
    Node::Register(core);
    registerSceneNodeType(core, 2028);
    UnknownNode::Register(core);
    LegacyNode::Register(core);
    // The ids stand in registration order, not numeric order, so sorting them would change which
    // type is registered first.
    for (unsigned id : {2010u, 2006u, 2002u, 2013u, 2004u, 2009u})
        registerSceneNodeType(core, id);
    GlobalLocalSettingsNode::Register(core);
    GlobalRoamingSettingsNode::Register(core);
    for (unsigned id : {2001u, 2005u, 2003u})
        registerSceneNodeType(core, id);
    PluginSettingsRootNode::Register(core);
    PluginSettingsNode::Register(core);
    ColourSettingsNode::Register(core);
    CameraSettingsNode::Register(core);
    SelectionNode::Register(core);
    SelectionEntryNode::Register(core);
    for (unsigned id : {2020u, 2021u, 2022u, 2023u, 2024u})
        registerSceneNodeType(core, id);
    MergeInformationNode::Register(core);
    for (unsigned id : {2026u, 2027u})
        registerSceneNodeType(core, id);
    // One behaviour that lists no types (so it is never asked), and scene nodes only under scene nodes.
    auto& instance = static_cast<ModuleInstance&>(core);
    instance.registerReparentBehaviour(new ReparentBehaviour);
    instance.registerReparentBehaviour(new OneToOneReparentBehaviour(2001, 2001));
    return true;
}

// Creates the settings databases and, if asked, the device, but reads no settings file; that waits
// for init2. Returning false means the device failed, with its reason in deviceError. The settings
// databases exist by then and stay in m_settings until term deletes them.
bool HostApplication::init(const wchar_t*, const wchar_t* version, const wchar_t* rootFolder,
                           const wchar_t* resourcesFolder, const wchar_t* scriptsFolder,
                           const wchar_t* localUserDataFolder, const wchar_t* roamingUserDataFolder,
                           const wchar_t* commonUserDataFolder, bool developmentBuild, KVutils::BasicLogger* logger,
                           UIServices* uiServices, bool createDevice, bool runStartupScripts, String& deviceError)
{
    m_uiServices = uiServices;
    m_developmentBuild = developmentBuild;
    m_runStartupScripts = runStartupScripts;
    m_rootFolder = rootFolder;
    m_resourcesFolder = resourcesFolder;
    m_scriptsFolder = scriptsFolder;
    m_localFolder = localUserDataFolder;
    m_roamingFolder = roamingUserDataFolder;
    m_commonFolder = commonUserDataFolder;
    m_logger = logger;
    // The root and resources folders are joined to the rest by plain concatenation, so they must
    // end with a separator. For example, a root of "app/" gives
    // "app/common/KVX2/resources/shaders/widgets/", while "app" would give
    // "appcommon/KVX2/resources/shaders/widgets/".
    m_widgetShaders = developmentBuild ? m_rootFolder + L"common/KVX2/resources/shaders/widgets/"
                                       : m_resourcesFolder + L"shaders/widgets/";
    initCore(logger, version);

    const String localFile = makePath(m_localFolder, L"LocalUserSettings.xml");
    const String roamingFile = makePath(m_roamingFolder, L"RoamingUserSettings.xml");
    m_localDefaults = makePath(m_resourcesFolder, L"defaults/settings", L"DefaultLocalUserSettings.xml");
    m_roamingDefaults = makePath(m_resourcesFolder, L"defaults/settings", L"DefaultRoamingUserSettings.xml");
    // A release build gives a first-time user a copy of the default files before anything is
    // loaded. A development build skips this, so with no user file present its settings start from
    // the empty databases below.
    if (!developmentBuild) {
        copyDefaultSettingsIfExist(m_localDefaults, localFile);
        copyDefaultSettingsIfExist(m_roamingDefaults, roamingFile);
    }
    // newFile here gives the empty database its file name, which loadSettingsFile reads back
    // through getFilename to know what to open.
    m_localSettings = InternalUtilities::createSettingsDatabase(L"Local User Settings");
    m_localSettings->newFile(localFile, false);
    m_settings.push_back(m_localSettings);
    m_roamingSettings = InternalUtilities::createSettingsDatabase(L"Roaming User Settings");
    m_roamingSettings->newFile(roamingFile, false);
    m_settings.push_back(m_roamingSettings);

    // Registered before init2 loads the files and refreshes the startup nodes. Three of the calls
    // pass the address of a member for their node, so these members must live as long as the
    // settings; the plugin root passes none.
    m_localSettings->registerStartupNode(GlobalLocalSettingsNode::kClassTypeId, L"|GlobalSettings", 0, &m_localGlobal, false);
    m_roamingSettings->registerStartupNode(PluginSettingsRootNode::kClassTypeId, L"|PluginSettingsRoot", 0, nullptr, false);
    m_roamingSettings->registerStartupNode(ColourSettingsNode::kClassTypeId, L"|ColourSettings", 0, &m_colourSettings, false);
    m_roamingSettings->registerStartupNode(GlobalRoamingSettingsNode::kClassTypeId, L"|GlobalSettings", 0, &m_roamingGlobal, false);
    if (createDevice) {
        m_device = gl::Device::create();
        // A device that fails to initialise is deleted and its pointer nulled, so the context
        // getters below return null instead of using a half-made device.
        if (!m_device->init(deviceError)) {
            delete m_device;
            m_device = nullptr;
            return false;
        }
    }
    return true;
}

// Returns null when init was told to create no device, so callers must be ready for an application
// without graphics.
void* HostApplication::getGLContext() const
{
    return m_device != nullptr ? m_device->getGLContext() : nullptr;
}

const gl::GLEWContext* HostApplication::getGLEWContext() const
{
    return m_device != nullptr ? m_device->getGLEWContext() : nullptr;
}

// Fills in a missing user file and leaves an existing one alone, whatever its content.
// loadSettingsFile relies on this: it has to move a damaged file away before the defaults can be
// copied to its name.
void HostApplication::copyDefaultSettingsIfExist(const String& defaults, const String& user)
{
    if (fileExists(user))
        return;
    Application::logInformation(L"%s does not exist. Attempting to copy defaults from %s.", user.c_str(), defaults.c_str());
    if (!fileExists(defaults)) {
        Application::logInformation(L"Default settings not found.");
        return;
    }
    Application::logInformation(L"Copying %s to %s", defaults.c_str(), user.c_str());
    if (!copyFile(defaults, user, false))
        Application::logError(L"Copy failed");
}

namespace {

// Where a damaged settings file is kept: beside it, named after it and the time.
String corruptCopyName(const String& file)
{
    return file + KVutils::utf8ToWide(KVutils::damagedCopySuffix());
}

} // namespace

// Opens one settings file and decides what happens to it. A clean or migrated load is kept as it
// is. Values of the wrong type cause a copy to be set aside and the file to be saved anew. A
// failed load causes the file to be moved aside and, in a release build, replaced by the defaults.
void HostApplication::loadSettingsFile(Settings& settings, const String& defaults)
{
    const String file = settings.getFilename();
    // With no file there is nothing to repair, and the database stays as init left it.
    if (file.empty() || !fileExists(file))
        return;
    const Status result = settings.openFile(file);
    // Three results count as loaded. Unhandled legacy data is among them because the rest of the
    // content is in use, even though it is logged as an error further down.
    const bool loaded = result == Status::kSuccess || result == Status::kSuccessfulMigration ||
                        result == Status::kLoadSucceededButHadUnhandledLegacyData;
    if (loaded && InternalUtilities::getDataInterfaceDispatcher(&settings)->lastLoadBadValueCount() > 0) {
        // Values of the wrong type kept their defaults, everything else loaded: the file as it
        // was is kept aside, and the settings as loaded take its place.
        const String aside = corruptCopyName(file);
        std::error_code error;
        // Copied, not renamed, because the load worked and the original stays in place under its
        // own name.
        std::filesystem::copy_file(KVutils::wideToUtf8(file), KVutils::wideToUtf8(aside), error);
        if (error)
            Application::logError(L"The settings file %s could not be kept as %s", file.c_str(), aside.c_str());
        else
            Application::logWarning(L"Settings database %s held values of the wrong type; it was kept as %s",
                                    file.c_str(), aside.c_str());
        // With unhandled legacy data the file on disk is not rewritten. Saving would write the
        // database as it now stands, without what the load could not handle.
        if (result != Status::kLoadSucceededButHadUnhandledLegacyData && settings.saveFile(0) != Status::kSuccess)
            Application::logError(L"Failed to save settings database %s", file.c_str());
    }
    if (result == Status::kSuccess || result == Status::kSuccessfulMigration)
        return;
    // The settings are used as loaded and the file keeps its name; no defaults replace it.
    if (result == Status::kLoadSucceededButHadUnhandledLegacyData) {
        Application::logError(L"Settings database loaded with some unhandled legacy data %s", file.c_str());
        return;
    }
    Application::logError(L"Failed to load settings database %s", file.c_str());
    // The bad file is kept aside, and this run's settings still save under its name.
    const String aside = corruptCopyName(file);
    std::error_code ignored;
    // The move frees the name, which lets the copy below act. If the move fails, the old file is
    // still there, the copy is skipped, the second openFile meets the same file, and another
    // failure ends in newFile with an empty database.
    std::filesystem::rename(KVutils::wideToUtf8(file), KVutils::wideToUtf8(aside), ignored);
    Application::logError(L"The settings file was moved to %s", aside.c_str());
    // A development build copies no defaults and goes on with whatever the database holds after
    // the failed load.
    if (!m_developmentBuild) {
        copyDefaultSettingsIfExist(defaults, file);
        // Defaults that load with legacy data or after a migration are still the defaults.
        if (fileExists(file)) {
            const Status defaultsResult = settings.openFile(file);
            if (defaultsResult != Status::kSuccess && defaultsResult != Status::kSuccessfulMigration &&
                defaultsResult != Status::kLoadSucceededButHadUnhandledLegacyData)
                settings.newFile(file, false);
        }
    }
    // Reached on every failed load, with or without defaults, so a later save goes to the user's
    // file.
    settings.setFilename(file);
}

// The second stage, to be called after init. Settings are loaded first so that plugins and scripts
// find the user's values. A plugin manager that fails to initialise is logged, and loading the
// plugins is still attempted.
void HostApplication::init2()
{
    if (m_localSettings != nullptr)
        loadSettingsFile(*m_localSettings, m_localDefaults);
    if (m_roamingSettings != nullptr)
        loadSettingsFile(*m_roamingSettings, m_roamingDefaults);
    // A change block is opened on each database before its startup nodes are refreshed and closed
    // at the end, so the edits made by plugins and scripts in between fall inside one block named
    // "Init".
    DatabaseIterator databases(7);
    while (databases.next()) {
        databases.getDatabase()->beginChangeBlock(nullptr, L"src/HostApplication", 378);
        databases.getDatabase()->refreshStartupNodes();
    }
    if (m_pluginManager != nullptr) {
        if (!m_pluginManager->init())
            Application::logError(L"Failed to init PluginManager");
        m_pluginManager->loadAllPlugins();
    }
    if (m_runStartupScripts)
        runStartupScripts();
    // The iterator has run to its end and must be reset before it can go round again. The second
    // refresh takes in startup nodes registered since the first, while plugins loaded and scripts
    // ran.
    databases.reset(7);
    while (databases.next()) {
        databases.getDatabase()->refreshStartupNodes();
        databases.getDatabase()->endChangeBlock(0xFFFFFFFFu, L"src/HostApplication", 450, L"Init");
    }
    // Comes after plugins and scripts, so commands they registered are known by the time presets
    // are set up.
    if (m_commandManager != nullptr && !m_commandManager->initialisePresets())
        Application::logError(L"Failed to initialise command presets.");
}

// Runs the files of each folder in list order: general scripts, then the attribute editor's, then
// commands. Subfolders are listed by name, so a new one has to be added here for both kinds of
// build.
void HostApplication::runStartupScripts()
{
    if (m_scriptManager == nullptr)
        return;
    StringArray folders;
    // A development build reads the shared sources under the root and then the scripts folder; a
    // release build reads installed copies under the root. Both folder members need their trailing
    // separator, as in init.
    if (m_developmentBuild) {
        folders = {m_rootFolder + L"common/KVX2/scripts", m_rootFolder + L"common/KVX2/scripts/AttributeEditor",
                   m_rootFolder + L"common/KVX2/scripts/commands", m_scriptsFolder + L"KVX2",
                   m_scriptsFolder + L"KVX2/AttributeEditor", m_scriptsFolder + L"KVX2/commands"};
    } else {
        folders = {m_rootFolder + L"scripts/KVX2", m_rootFolder + L"scripts/KVX2/AttributeEditor",
                   m_rootFolder + L"scripts/KVX2/commands"};
    }
    for (const String& folder : folders)
        for (FileIterator file(folder, L".*"); file.valid(); file.next()) {
            String errors;
            m_scriptManager->runScriptFile(file.path(), errors); // a failing script does not stop start-up
        }
}

// The new database joins m_settings, so term deletes it unless destroySettingsDatabase does so
// earlier. The file is not read here; the caller has to open it.
Settings* HostApplication::createSettingsDatabase(const String& name, const String& fileName)
{
    Settings* settings = InternalUtilities::createSettingsDatabase(name);
    settings->newFile(fileName, false);
    m_settings.push_back(settings);
    return settings;
}

// Also accepts the two built-in settings databases. A null pointer is ignored, but a database
// missing from the list is still cleared and deleted, so a pointer must not be passed twice.
void HostApplication::destroySettingsDatabase(Settings* settings)
{
    if (settings == nullptr)
        return;
    for (auto it = m_settings.begin(); it != m_settings.end(); ++it)
        if (*it == settings) {
            m_settings.erase(it);
            break;
        }
    // The cached pointers must go with the object, because init2 tests them against null before
    // loading through them.
    if (settings == m_localSettings)
        m_localSettings = nullptr;
    if (settings == m_roamingSettings)
        m_roamingSettings = nullptr;
    // Auto-save is off before db_clear for the same reason as in term: the emptied state must not
    // reach the user's file.
    settings->enableAutoSave(false);
    InternalUtilities::getDataInterfaceDispatcher(settings)->db_clear();
    delete settings;
}

// Leaves index untouched when the database is not found, so check the result first. An index holds
// until the list changes: with three databases, destroying number 0 turns number 2 into number 1.
bool HostApplication::findDatabaseIndex(const Database* database, unsigned& index) const
{
    for (std::size_t i = 0; i < m_databases.size(); ++i)
        if (m_databases[i] == database) {
            index = unsigned(i);
            return true;
        }
    return false;
}

// Just forgets the viewport; it is not deleted here, and an unknown pointer is ignored.
void HostApplication::removeViewport(Viewport* viewport)
{
    auto it = std::find(m_viewports.begin(), m_viewports.end(), viewport);
    if (it != m_viewports.end())
        m_viewports.erase(it);
}

// Callback and data sit at the same index of two separate lists. Any change has to be made to
// both, or callbacks would be called with another one's data.
void HostApplication::addViewportRefreshCallback(void (*callback)(void*), void* data)
{
    m_refreshCallbacks.push_back(callback);
    m_refreshData.push_back(data);
}

// Both function and data must match, since one function may be registered for several objects. One
// call removes one entry, so a pair added twice needs two removals.
void HostApplication::removeViewportRefreshCallback(void (*callback)(void*), void* data)
{
    for (std::size_t i = 0; i < m_refreshCallbacks.size(); ++i)
        if (m_refreshCallbacks[i] == callback && m_refreshData[i] == data) {
            m_refreshCallbacks.erase(m_refreshCallbacks.begin() + std::ptrdiff_t(i));
            m_refreshData.erase(m_refreshData.begin() + std::ptrdiff_t(i));
            return;
        }
}

void HostApplication::refreshViewports() const
{
    // The size is read again on each round, so a callback added by a running callback is called in
    // the same pass.
    for (std::size_t i = 0; i < m_refreshCallbacks.size(); ++i)
        if (m_refreshCallbacks[i] != nullptr)
            m_refreshCallbacks[i](m_refreshData[i]);
}

// Switches logging off by parking the current logger and on by putting it back. Calling off twice
// is harmless: the second call finds no logger and leaves the parked one alone, so a single on
// restores it.
void HostApplication::enableLogging(bool on)
{
    if (on) {
        // A logger set while logging was off takes precedence. The parked one is then dropped
        // without being put back.
        if (db2::getLogger() == nullptr && m_quietLogger != nullptr)
            db2::setLogger(m_quietLogger);
        m_quietLogger = nullptr;
    } else if (db2::getLogger() != nullptr) {
        m_quietLogger = db2::getLogger();
        db2::setLogger(nullptr);
    }
}

// The list holds borrowed pointers. Whoever registers a tool keeps the ToolInfo alive until it is
// unregistered, because the lookups below read through it.
void HostApplication::onToolRegistered(ToolInfo* info)
{
    if (info != nullptr)
        m_tools.push_back(info);
}

void HostApplication::onToolUnregistered(ToolInfo* info)
{
    auto it = std::find(m_tools.begin(), m_tools.end(), info);
    if (it != m_tools.end())
        m_tools.erase(it);
}

void HostApplication::getToolNames(StringArray& names) const
{
    names.clear();
    for (const ToolInfo* info : m_tools)
        names.push_back(info->name);
}

// The match is exact, including case. When two tools share a name, the one registered first is
// returned.
ToolInfo* HostApplication::getToolInfo(const wchar_t* name) const
{
    if (name == nullptr)
        return nullptr;
    for (ToolInfo* info : m_tools)
        if (info->name == name)
            return info;
    return nullptr;
}

// Returns null for an unknown name or a tool with no create function. The new tool is not recorded
// here, so it is the caller's to manage.
Tool* HostApplication::createTool(const wchar_t* name) const
{
    const ToolInfo* info = getToolInfo(name);
    Tool* tool = info != nullptr && info->create != nullptr ? info->create() : nullptr;
    // A tool context recognises its current tool by the name it was made by.
    if (tool != nullptr)
        tool->setName(info->name.c_str());
    return tool;
}

// The database is added to m_databases and belongs to the application. End it with
// destroyDatabase, since deleting it directly would leave a dangling pointer for term to use.
Database* HostApplication::createDatabase(const String& name, const String& fileName, unsigned flags)
{
    Database* database = InternalUtilities::createDatabase(name, flags);
    database->newFile(fileName, false);
    m_databases.push_back(database);
    return database;
}

void HostApplication::destroyDatabase(Database* database)
{
    if (database == nullptr)
        return;
    // Taken off the list before it is cleared, so code that runs during the clearing no longer
    // finds it through findDatabaseIndex. The loop in term also depends on this removal to come to
    // an end.
    for (auto it = m_databases.begin(); it != m_databases.end(); ++it)
        if (*it == database) {
            m_databases.erase(it);
            break;
        }
    database->enableAutoSave(false);
    InternalUtilities::getDataInterfaceDispatcher(database)->db_clear();
    delete database;
}

Scene* HostApplication::createScene(const String& name, const String& fileName, unsigned flags)
{
    Scene* scene = InternalUtilities::createScene(name, flags);
    scene->newFile(fileName, false);
    m_scenes.push_back(scene);
    return scene;
}

// Follows the steps of destroyDatabase, except that the scene is handed back to InternalUtilities,
// which also created it.
void HostApplication::destroyScene(Scene* scene)
{
    if (scene == nullptr)
        return;
    for (auto it = m_scenes.begin(); it != m_scenes.end(); ++it)
        if (*it == scene) {
            m_scenes.erase(it);
            break;
        }
    scene->enableAutoSave(false);
    InternalUtilities::getDataInterfaceDispatcher(scene)->db_clear();
    InternalUtilities::destroyDatabase(scene);
}

// An empty name gives null even if a scene has no name. Among scenes with the same name the oldest
// in the list is returned.
Scene* HostApplication::getScene(const String& name) const
{
    if (name.empty())
        return nullptr;
    for (Scene* scene : m_scenes)
        if (scene->getName() == name)
            return scene;
    return nullptr;
}

// Works like findDatabaseIndex, with the same limits: index is set on success alone and goes stale
// when a scene is destroyed.
bool HostApplication::findSceneIndex(const Scene* scene, unsigned& index) const
{
    for (std::size_t i = 0; i < m_scenes.size(); ++i)
        if (m_scenes[i] == scene) {
            index = unsigned(i);
            return true;
        }
    return false;
}

// Can be called again, as the destructor does: by the end the owning lists are empty and the
// pointers null, so a second pass has nothing left to delete.
void HostApplication::term()
{
    // Auto-save goes off first, so clearing can never write an empty settings file.
    for (Settings* settings : m_settings)
        settings->enableAutoSave(false);
    for (Database* database : m_databases)
        database->enableAutoSave(false);
    for (Scene* scene : m_scenes)
        scene->enableAutoSave(false);
    // Clearing is a pass of its own, done before the first database is deleted. A failed clear is
    // logged and the shutdown goes on.
    DatabaseIterator databases(7);
    while (databases.next())
        if (!InternalUtilities::getDataInterfaceDispatcher(databases.getDatabase())->db_clear())
            Application::logError(L"db_clear() failed");
    // Ends because destroyDatabase erases the entry it is given. Taking the last one each time
    // destroys the newest first.
    while (!m_databases.empty())
        destroyDatabase(m_databases.back());
    while (!m_scenes.empty())
        destroyScene(m_scenes.back());
    // Plugins go after the databases and scenes, so no node in those outlives the plugin code that
    // may have defined its type.
    if (m_pluginManager != nullptr)
        m_pluginManager->unloadAllPlugins();
    // Modules are ended here but deleted in termCore, while the settings databases still exist. A
    // module's term can therefore still reach them.
    for (Module* module : m_modules)
        static_cast<ModuleInstance*>(module)->term();
    while (!m_settings.empty()) {
        delete m_settings.back();
        m_settings.pop_back();
    }
    // These point at the settings databases just deleted, or at nodes inside them, and would
    // otherwise dangle.
    m_localSettings = m_roamingSettings = nullptr;
    m_localGlobal = m_roamingGlobal = m_colourSettings = nullptr;
    delete m_device;
    m_device = nullptr;
    termCore();
}

// Undoes initCore and can be called alone by a host that used no more than that. The flag set
// there makes a repeated call return at once.
void HostApplication::termCore()
{
    if (!m_coreInitialised)
        return;
    // term() has ended the modules already; only deleting is left.
    for (Module* module : m_modules)
        delete module;
    // Must follow the deletions, or a later initCore would add its core module to a list of dead
    // pointers.
    m_modules.clear();
    m_coreModule = nullptr;
    delete m_pluginManager;
    m_pluginManager = nullptr;
    delete m_commandManager;
    m_commandManager = nullptr;
    delete m_callbackManager;
    m_callbackManager = nullptr;
    m_registry.reset();
    delete m_scriptManager;
    m_scriptManager = nullptr;
    // The flag types belong to the library about to be shut down. The next initCore registers new
    // ones.
    g_dynamicFlags = DynamicFlags();
    // The static parts of the managers end after the instances are deleted, and the library ends
    // last, since initCore started it first.
    CallbackManager::term();
    CommandManager::term();
    db2::LoadStrategyXML::termLibrary();
    db2::termLibrary();
    m_coreInitialised = false;
}

// Like the other calls passed to a manager, this one returns kFail before initCore and after
// termCore, when there is no manager. The caller cannot tell that from a plugin that failed to
// load.
Status HostApplication::loadPlugin(const String& path)
{
    return m_pluginManager != nullptr ? m_pluginManager->loadPlugin(path) : Status(Status::kFail);
}

Status HostApplication::unloadPlugin(const String& path)
{
    return m_pluginManager != nullptr ? m_pluginManager->unloadPlugin(path) : Status(Status::kFail);
}

bool HostApplication::isPluginLoaded(const String& path) const
{
    return m_pluginManager != nullptr && m_pluginManager->isPluginLoaded(path);
}

Status HostApplication::addPluginDirectory(const String& folder)
{
    return m_pluginManager != nullptr ? m_pluginManager->addPluginDirectory(folder) : Status(Status::kFail);
}

Status HostApplication::removePluginDirectory(const String& folder)
{
    return m_pluginManager != nullptr ? m_pluginManager->removePluginDirectory(folder) : Status(Status::kFail);
}

Status HostApplication::runCommand(const String& nameSpace, const String& name, Database* database,
                                   const SelectionList* selection, const String& text)
{
    return m_commandManager != nullptr ? m_commandManager->runCommand(nameSpace, name, database, selection, text)
                                       : Status(Status::kFail);
}

// Without a command manager the answer is false, in line with runCommand, which would fail.
bool HostApplication::canRunCommand(const String& nameSpace, const String& name, Database* database,
                                    const SelectionList* selection, const String& text)
{
    return m_commandManager != nullptr && m_commandManager->canRunCommand(nameSpace, name, database, selection, text);
}

Status HostApplication::registerCommand(Command* (*create)(void* userData), void* userData)
{
    return m_commandManager != nullptr ? m_commandManager->registerCommand(create, userData) : Status(Status::kFail);
}

Status HostApplication::unregisterCommand(const String& nameSpace, const String& name)
{
    return m_commandManager != nullptr ? m_commandManager->unregisterCommand(nameSpace, name) : Status(Status::kFail);
}

// Has no result to report a missing manager; the iterator is then left as the caller passed it.
void HostApplication::findCommands(const NodeTemplate* start, CommandIterator& iterator) const
{
    if (m_commandManager != nullptr)
        m_commandManager->findCommands(start, iterator);
}

Commands HostApplication::findAssociatedCommands(const Nodes& nodes) const
{
    return m_commandManager != nullptr ? m_commandManager->findAssociatedCommands(nodes) : Commands();
}

Status HostApplication::registerScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                                const UIntArray& argTypes, ScriptCallback* callback,
                                                unsigned settingsNodeTypeId, const wchar_t* settingsNodePath)
{
    return m_commandManager != nullptr
               ? m_commandManager->registerScriptedCommand(nameSpace, name, docString, argTypes, callback,
                                                           settingsNodeTypeId, settingsNodePath)
               : Status(Status::kFail);
}

Status HostApplication::overrideScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                                const UIntArray& argTypes, ScriptCallback* callback,
                                                unsigned settingsNodeTypeId, const wchar_t* settingsNodePath)
{
    return m_commandManager != nullptr
               ? m_commandManager->overrideScriptedCommand(nameSpace, name, docString, argTypes, callback,
                                                           settingsNodeTypeId, settingsNodePath)
               : Status(Status::kFail);
}

const ScriptArgs* HostApplication::ScriptedCommandsSignature()
{
    return CommandManager::ScriptedCommandsSignature;
}

// Registration order matters, because getFileTranslator returns the first match. The pointer is
// borrowed and must be unregistered before the translator is deleted.
void HostApplication::onFileTranslatorRegistered(FileTranslator* translator)
{
    if (translator != nullptr)
        m_translators.push_back(translator);
}

// Takes the behaviour off the list without deleting it; an unknown pointer is ignored. The two
// methods that follow work the same way on their own lists.
void HostApplication::onReparentBehaviourUnregistered(ReparentBehaviour* behaviour)
{
    for (auto it = m_reparentBehaviours.begin(); it != m_reparentBehaviours.end(); ++it)
        if (*it == behaviour) {
            m_reparentBehaviours.erase(it);
            return;
        }
}

void HostApplication::onDragDropBehaviourUnregistered(DragDropBehaviour* behaviour)
{
    for (auto it = m_dragDropBehaviours.begin(); it != m_dragDropBehaviours.end(); ++it)
        if (*it == behaviour) {
            m_dragDropBehaviours.erase(it);
            return;
        }
}

void HostApplication::onFileTranslatorUnregistered(FileTranslator* translator)
{
    for (auto it = m_translators.begin(); it != m_translators.end(); ++it)
        if (*it == translator) {
            m_translators.erase(it);
            return;
        }
}

// One shared capability bit is enough. Asking for kLoad | kSave (3) accepts a translator that can
// just load (1), as 3 & 1 is 1, so ask for a single bit when it is essential. Asking for 0 finds
// nothing. The extension is compared without regard to case and must come without its dot.
FileTranslator* HostApplication::getFileTranslator(const String& extension, unsigned capabilities) const
{
    for (FileTranslator* translator : m_translators)
        if (stringCompareIgnoreCase(translator->extension(), extension) == 0 &&
            (translator->getCapabilities() & capabilities) != 0)
            return translator;
    return nullptr;
}

// A module joins m_modules after its init has succeeded, so a failed one is deleted here and the
// shutdown does not see it. The application owns the result; end it with destroyModule or leave it
// to term.
Module* HostApplication::createModule(const String& moduleId, unsigned dataVersion)
{
    auto* module = new ModuleInstance;
    module->setModuleInfo(moduleId, dataVersion);
    if (!module->init()) {
        delete module;
        return nullptr;
    }
    m_modules.push_back(module);
    return module;
}

// A pointer that is not in the list, null included, is left alone and reported as not found.
Status HostApplication::destroyModule(Module* module)
{
    for (auto it = m_modules.begin(); it != m_modules.end(); ++it)
        if (*it == module) {
            // Off the list before it ends, so term and termCore cannot end or delete it a second
            // time.
            m_modules.erase(it);
            static_cast<ModuleInstance*>(module)->term();
            if (module == m_coreModule)
                m_coreModule = nullptr;
            delete module;
            return Status::kSuccess;
        }
    return Status::kFail_moduleNotFound;
}

} // namespace kvx
