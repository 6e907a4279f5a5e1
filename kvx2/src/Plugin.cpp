/*
 * Loads plug-in libraries, lets them register their types and tools, and takes both away again in
 * an order that leaves no pointer into a closed library. PluginManager checks a path, finds or
 * creates its settings node and has a PluginInstance open the library; the instance forwards what
 * the plug-in registers to its own ModuleInstance. The database record of a module outlives the
 * instance: it waits in the manager's orphan list until a plug-in with the same module id takes it
 * over. Around this, nodes in the settings databases are turned into unknown nodes before an
 * unload and back into known ones after a load that adopted a record. init() has to run before the
 * first load, because loading compares file times with the one it reads.
 */
#include "kvx2/src/Plugin.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "platform/kvutils/FileTrust.h"
#include "platform/kvutils/FunctionLookup.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvx2foundation/Files.h"

#include <dlfcn.h>

namespace kvx {

// Defined here rather than in the header so that the class has one out-of-line virtual function,
// which gives its vtable a single home.
PluginObserver::~PluginObserver() = default;

// ---------------------------------------------------------------------------------------
// PluginInstance

PluginInstance::PluginInstance(PluginManager& manager, PluginSettingsNode*)
    : m_manager(manager), m_module(new ModuleInstance)
{
}

// Null when there are no roaming settings, no plug-in root in them, or no entry for this path. The
// node handed to the constructor is not kept, so m_path is the only link to it.
PluginSettingsNode* PluginInstance::getSettingsNode() const
{
    PluginSettingsRootNode* root = m_manager.getSettingsRootNode();
    return root != nullptr ? static_cast<PluginSettingsNode*>(root->findPluginSettings(m_path)) : nullptr;
}

PluginInstance::~PluginInstance()
{
    // The record stays registered, marked orphan, so a later load finds it again.
    if (db2::Module* record = m_module->getDatabaseModule()) {
        // Mark, detach, then hand over: the record has to be off the module before the module is
        // deleted below, and from keepOrphan() on the manager is the one that deletes it.
        record->setOrphan(true);
        m_module->setDatabaseModule(nullptr);
        m_manager.keepOrphan(record);
    }
    delete m_module;
}

void PluginInstance::setModuleInfo(const String& moduleId, unsigned dataVersion)
{
    // Only a record left behind by an unloaded plug-in is taken over; a live module's
    // record stays its own.
    db2::Module* record = db2::lookupModule(moduleId);
    // The third test keeps a second call from swapping the record once the module has one. With no
    // match the module goes on without an adopted record, and m_adopted stays false.
    if (record != nullptr && record->isOrphan() && m_module->getDatabaseModule() == nullptr) {
        // The record is attached before the module gets its id and version below, and taken off
        // the orphan list so that the manager's destructor does not delete a record that is in use
        // again.
        m_module->setDatabaseModule(record);
        m_manager.adoptOrphan(record);
        // Remembered for load(), which converts the waiting unknown nodes once the module's types
        // are in place. It is too early for that here, since this runs while the plug-in is still
        // registering.
        m_adopted = true;
    }
    m_module->setModuleInfo(moduleId, dataVersion);
}

Status PluginInstance::registerNode(const wchar_t* typeName, unsigned typeId, unsigned baseTypeId,
                                    RegisterAttributesFunction registerAttributes,
                                    RegisterComputeSetsFunction registerComputeSets, CreateNodeFunction create,
                                    const wchar_t* docString, bool isAbstract)
{
    return m_module->registerNode(typeName, typeId, baseTypeId, registerAttributes, registerComputeSets, create,
                                  docString, isAbstract);
}

// This and the other register and unregister functions pass straight to the plug-in's own module,
// so that term() can later take back what the plug-in left registered.
Status PluginInstance::unregisterNode(unsigned typeId) { return m_module->unregisterNode(typeId); }
Status PluginInstance::registerFileTranslator(FileTranslator* (*create)()) { return m_module->registerFileTranslator(create); }
Status PluginInstance::unregisterFileTranslator(unsigned id) { return m_module->unregisterFileTranslator(id); }
Status PluginInstance::registerTool(const wchar_t* name, unsigned toolId, CreateToolFunction create)
{
    return m_module->registerTool(name, toolId, create);
}
Status PluginInstance::unregisterTool(unsigned toolId) { return m_module->unregisterTool(toolId); }

Status PluginInstance::registerCommand(const wchar_t* nameSpace, const wchar_t* name, Command* (*create)(void*),
                                       void* userData)
{
    return m_module->registerCommand(nameSpace, name, create, userData);
}

Status PluginInstance::unregisterCommand(const wchar_t* nameSpace, const wchar_t* name)
{
    return m_module->unregisterCommand(nameSpace, name);
}

Status PluginInstance::registerMigrator(Migrator* m, unsigned version) { return m_module->registerMigrator(m, version); }
Status PluginInstance::unregisterMigrator(Migrator* m) { return m_module->unregisterMigrator(m); }
Status PluginInstance::registerScriptingLanguage(ScriptingLanguage* l) { return m_module->registerScriptingLanguage(l); }
Status PluginInstance::unregisterScriptingLanguage(ScriptingLanguage* l) { return m_module->unregisterScriptingLanguage(l); }
Status PluginInstance::registerReparentBehaviour(ReparentBehaviour* b) { return m_module->registerReparentBehaviour(b); }
Status PluginInstance::unregisterReparentBehaviour(ReparentBehaviour* b) { return m_module->unregisterReparentBehaviour(b); }
Status PluginInstance::registerDragDropBehaviour(DragDropBehaviour* b) { return m_module->registerDragDropBehaviour(b); }
Status PluginInstance::unregisterDragDropBehaviour(DragDropBehaviour* b) { return m_module->unregisterDragDropBehaviour(b); }

bool PluginInstance::requiresPlugin(const String& path)
{
    // Noted before the outcome is known: the list also holds plug-ins that were loaded already or
    // failed to load, and a path asked for twice is in it twice.
    m_required.push_back(path);
    return m_manager.isPluginLoaded(path) || bool(m_manager.loadPlugin(path));
}

void PluginInstance::setVersion(unsigned major, unsigned minor, unsigned release, unsigned revision)
{
    m_major = major;
    m_minor = minor;
    m_release = release;
    m_revision = revision;
}

bool PluginInstance::canUnload() const
{
    // Nodes in the settings databases do not hold the plug-in: they are kept as unknown nodes.
    return m_unloadable && !m_module->areNodesInUse(true);
}

// Takes back the module's registrations but leaves the library open. They refer to code in the
// library, so this has to come before the library is closed.
Status PluginInstance::term()
{
    return m_module->term();
}

// Walks the node tree of each database that has a block open and compares the module behind every
// node's template with this plug-in's record, stopping at the first match. Without a record there
// is nothing to match, and the answer is false.
bool PluginInstance::hasNodesInOpenChangeBlock() const
{
    const db2::Module* record = m_module->getDatabaseModule();
    if (record == nullptr)
        return false;
    DatabaseIterator databases(1);
    while (databases.next()) {
        Database* database = databases.getDatabase();
        // With no block open there are no pending changes to name a node, so the costly walk is
        // skipped; a database without a root has nothing to walk.
        if (database->getChangeBlockDepth() == 0 || database->getRoot() == nullptr)
            continue;
        NodeIterator walk(database->getRoot());
        while (walk.next())
            if (InternalUtilities::getNode(static_cast<const Node*>(walk.node()))->nodeTemplate()->module() == record)
                return true;
    }
    return false;
}

// A failure in one database is remembered and the rest are still converted. unloadPlugin() gives
// up on kFail, so the library then stays loaded, although some databases may already hold unknown
// nodes.
Status PluginInstance::convertSettingsToUnknownNodes()
{
    const db2::Module* record = m_module->getDatabaseModule();
    if (record == nullptr)
        return Status::kSuccess;
    Status result;
    DatabaseIterator databases(1);
    while (databases.next()) {
        Database* database = databases.getDatabase();
        {
            // Declared before the block, so it is destroyed after it: undo is still off when the
            // block closes. The braces also end this block before the depth is read below, which
            // would otherwise count it.
            UndoDisabler noUndo(database);
            ChangeBlock block(database, __FILE__, __LINE__, L"Convert known nodes to unknown nodes");
            if (!InternalUtilities::getDataInterfaceDispatcher(database)->convertKnownNodesInModuleToUnknownNodes(
                    record, database->getDefaultImportRoot()))
                result = Status::kFail;
        }
        // The replaced nodes still point at the types the plug-in is about to take away. A
        // database with an open block holds none of them (such an unload is refused), and
        // its pending changes may still name other destroyed nodes.
        if (database->getChangeBlockDepth() == 0)
            InternalUtilities::getCoreManager(database)->releaseDestroyed();
    }
    return result;
}

// The counterpart for loading. A database that fails is logged and the loop goes on, so load()
// still succeeds and the nodes concerned may stay unknown.
void PluginInstance::convertUnknownNodesToKnown()
{
    const db2::Module* record = m_module->getDatabaseModule();
    if (record == nullptr)
        return;
    DatabaseIterator databases(7);
    while (databases.next()) {
        Database* database = databases.getDatabase();
        {
            UndoDisabler noUndo(database);
            ChangeBlock block(database, __FILE__, __LINE__, L"Convert unknown nodes to known nodes");
            if (!InternalUtilities::getDataInterfaceDispatcher(database)->convertUnknownNodesInModuleToKnownNodes(
                    record, database->getDefaultImportRoot()))
                Application::logError(L"Failed to convert unknown nodes to known nodes for plugin '%s'", m_path.c_str());
        }
        // The conversion was not recorded for undo, so older undo steps would no longer match the
        // nodes that now stand in the database.
        database->clearUndoHistory();
    }
}

// Opens the library, finds both entry points, runs loadPlugin and then initialises the module.
// Each failure undoes the steps before it, so a failed load leaves m_library null and a later
// unload() has nothing to do.
Status PluginInstance::load(const String& path)
{
    m_path = path;
    // Loading runs the library's code: one that another user could have changed is refused,
    // and so is a cut file, whose mapping would kill the program inside the loader.
    std::string loadPath;
    std::string refused;
    const KVutils::LibraryCheck checked = KVutils::checkLibrary(KVutils::wideToUtf8(path), loadPath, refused);
    if (checked == KVutils::LibraryCheck::kRefused) {
        Application::logWarning(L"Refusing plugin '%s': %s", path.c_str(), KVutils::utf8ToWide(refused).c_str());
        return Status::kFail;
    }
    // The file that was checked, not whatever a link on the way may point to by now.
    if (checked == KVutils::LibraryCheck::kTrusted)
        m_library = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Reached with a null handle when dlopen() failed, and also when the check gave neither
    // kRefused nor kTrusted, because dlopen() is then skipped. RTLD_NOW makes an unresolved symbol
    // fail here instead of at its first call.
    if (m_library == nullptr) {
        Application::logError(L"LoadLibrary() failed for plugin '%s'", path.c_str());
        return Status::kFail;
    }
    // The entry points are addresses inside the library, so they are cleared together with the
    // handle. Before loadPlugin has run nothing is registered, and this alone is enough to back
    // out.
    auto release = [this] {
        dlclose(m_library);
        m_library = nullptr;
        m_load = m_unload = nullptr;
    };
    if (!KVutils::findFunction(m_library, "loadPlugin", m_load)) {
        Application::logError(L"Failed to find 'loadPlugin' entry point for plugin '%s'", path.c_str());
        release();
        return Status::kFail;
    }
    if (!KVutils::findFunction(m_library, "unloadPlugin", m_unload)) {
        Application::logError(L"Failed to find 'unloadPlugin' entry point for plugin '%s'", path.c_str());
        release();
        return Status::kFail;
    }
    if (!m_load(*this)) {
        Application::logError(L"'loadPlugin' failed for plugin '%s'", path.c_str());
        m_module->term(); // whatever it registered before failing refers into the library
        release();
        return Status::kFail;
    }
    // Comes after loadPlugin, when the module knows what the plug-in registered. If it fails,
    // term() must run before release() for the same reason as above.
    if (!m_module->init()) {
        Application::logError(L"Failed to initialise module for plugin '%s'", path.c_str());
        m_module->term();
        release();
        return Status::kFail;
    }
    // Only an adopted record can have unknown nodes waiting for it. They are converted after
    // init(), when the types exist, and the orphan mark goes last, so an earlier failure leaves it
    // set.
    if (m_adopted)
        if (db2::Module* record = m_module->getDatabaseModule()) {
            convertUnknownNodesToKnown();
            record->setOrphan(false);
        }
    return Status::kSuccess;
}

Status PluginInstance::unload()
{
    // Nothing was opened or it is closed already, so a second call does no harm.
    if (m_library == nullptr)
        return Status::kSuccess;
    // A plug-in that returns false keeps its library open and its registrations in place; nothing
    // below this point has run.
    if (m_unload != nullptr && !m_unload(*this)) {
        Application::logError(L"'unloadPlugin' failed for plugin '%s'", m_path.c_str());
        return Status::kFail;
    }
    if (m_module->getNumRegisteredObjects() != 0) {
        Application::logWarning(L"Plugin '%s' has unregistered objects. These should be unregistered in unloadPlugin().",
                                m_path.c_str());
        // Their code lives in the library: take back what can be taken back before it goes.
        m_module->term();
    }
    // The last step that touches the library: unloadPlugin has run and the registrations are gone,
    // so the handle and both entry points can be dropped together.
    dlclose(m_library);
    m_library = nullptr;
    m_load = m_unload = nullptr;
    return Status::kSuccess;
}

// ---------------------------------------------------------------------------------------
// PluginManager

PluginManager::PluginManager()
{
    m_observers.setWarnings(false);
}

PluginManager::~PluginManager()
{
    // Deleting an instance moves its record to m_orphans, so the loop over the orphans below has
    // to come second to catch those records too.
    for (PluginInstance* plugin : m_plugins) {
        plugin->unload();
        delete plugin;
    }
    for (db2::Module* record : m_orphans) {
        db2::unregisterModule(record);
        delete record;
    }
}

// Takes the record off the list without deleting it, since it now belongs to a loaded module
// again. A record that is not listed is ignored.
void PluginManager::adoptOrphan(db2::Module* record)
{
    for (auto it = m_orphans.begin(); it != m_orphans.end(); ++it)
        if (*it == record) {
            m_orphans.erase(it);
            return;
        }
}

// The type is compared before the cast, so a node of another type at that path counts as no root
// at all.
PluginSettingsRootNode* PluginManager::getSettingsRootNode() const
{
    Settings* roaming = Application::getRoamingUserSettings();
    Node* root = roaming != nullptr ? roaming->getNodeFromPath(L"|PluginSettingsRoot") : nullptr;
    return root != nullptr && root->is(PluginSettingsRootNode::kClassTypeId) ? static_cast<PluginSettingsRootNode*>(root)
                                                                             : nullptr;
}

Status PluginManager::init()
{
    const String library = getKVX2LibraryPath();
    if (library.empty() || !getFileModificationTime(library, m_libraryTime)) {
        Application::logError(L"Could not determine KVX2 library modification time");
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status PluginManager::addPluginDirectory(const String& folder)
{
    // Folders are compared as plain text: "/a/b" and "/a/b/" count as two, and the files inside
    // would be visited twice by loadAllPlugins().
    for (const String& known : m_folders)
        if (known == folder)
            return Status::kFail;
    m_folders.push_back(folder);
    return Status::kSuccess;
}

Status PluginManager::removePluginDirectory(const String& folder)
{
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it)
        if (*it == folder) {
            m_folders.erase(it);
            return Status::kSuccess;
        }
    return Status::kFail;
}

const wchar_t* PluginManager::getPluginDirectory(std::size_t index) const
{
    // The pointer is into the stored string, so it holds only until the folder list next changes.
    return index < m_folders.size() ? m_folders[index].c_str() : nullptr;
}

PluginInstance* PluginManager::findPlugin(const String& path) const
{
    // Letter case is ignored here, unlike in the folder list, so two spellings that differ only in
    // case count as the same plug-in.
    for (PluginInstance* plugin : m_plugins)
        if (stringCompareIgnoreCase(plugin->pluginPath(), path) == 0)
            return plugin;
    return nullptr;
}

bool PluginManager::isPluginLoaded(const String& path) const
{
    return findPlugin(path) != nullptr;
}

// Judges by modification time, and an equal time counts as out of date. A time that cannot be read
// gives false as well, so loadPlugin() then logs its own warning after this error.
bool PluginManager::wasPluginBuiltAfterCoreLibrary(const String& path) const
{
    std::int64_t time = 0;
    if (!getFileModificationTime(path, time)) {
        Application::logError(L"Could not determine the file modification time of plugin '%s'. Not loading plugin.",
                              path.c_str());
        return false;
    }
    return compareFileTimes(time, m_libraryTime) > 0;
}

Status PluginManager::loadPlugin(const String& path)
{
    if (!fileExists(path)) {
        Application::logError(L"Could not load plugin '%s'. File does not exist.", path.c_str());
        return Status::kFail;
    }
    if (isPluginLoaded(path)) {
        Application::logError(L"Plugin '%s' already loaded", path.c_str());
        return Status::kFail;
    }
    if (!wasPluginBuiltAfterCoreLibrary(path)) {
        Application::logWarning(
            L"Not loading out of date plugin '%s'. Plugins modification time must be later than the KVX2 library.",
            path.c_str());
        return Status::kFail;
    }
    const String fileName = pathGetFilename(path);
    PluginSettingsRootNode* const settingsRoot = getSettingsRootNode();
    // Groups the creation of the settings node and the setting of its path. It stays open until
    // the function returns, so it also spans the plug-in's own loading code.
    ChangeBlock block(settingsRoot != nullptr ? settingsRoot->getDatabase() : nullptr, __FILE__, __LINE__, L"Load '%s' plugin",
                      fileName.c_str());
    PluginSettingsNode* settings = nullptr;
    if (settingsRoot != nullptr) {
        // Looked up by full path, while the new node is only named after the file, so two
        // libraries of the same name in different folders get separate settings. The node stays
        // even when the load below fails.
        Node* found = settingsRoot->findPluginSettings(path);
        if (found == nullptr) {
            found = settingsRoot->getDatabase()->createNode(PluginSettingsNode::kClassTypeId, fileName.c_str(), settingsRoot);
            if (found != nullptr)
                static_cast<PluginSettingsNode*>(found)->setPath(path);
        }
        settings = static_cast<PluginSettingsNode*>(found);
    }
    auto* plugin = new PluginInstance(*this, settings);
    if (!plugin->load(path)) {
        Application::logError(L"Plugin '%s' failed to load", path.c_str());
        plugin->term();
        delete plugin;
        return Status::kFail;
    }
    Application::logInformation(L"Loaded plugin '%s'", path.c_str());
    // Listed before the observers are told, so isPluginLoaded() already answers true inside
    // pluginLoaded().
    m_plugins.push_back(plugin);
    m_observers.notify([plugin](PluginObserver* observer) { observer->pluginLoaded(*plugin); });
    return Status::kSuccess;
}

Status PluginManager::unloadPlugin(const String& path)
{
    PluginInstance* plugin = findPlugin(path);
    if (plugin == nullptr) {
        Application::logError(L"Could not unload plugin '%s'. Plugin is not loaded.", path.c_str());
        return Status::kFail;
    }
    if (!plugin->canUnload()) {
        Application::logInformation(L"Could not unload plugin '%s'. Plugin cannot be unloaded.", path.c_str());
        return Status::kFail_pluginCannotBeUnloaded;
    }
    // The open block's pending changes would still name nodes of the types about to go.
    if (plugin->hasNodesInOpenChangeBlock()) {
        Application::logError(L"Could not unload plugin '%s' while a change block is open on a settings database that holds its nodes.",
                              path.c_str());
        return Status::kFail_pluginCannotBeUnloaded;
    }
    // Comes before unload(), while the types are still registered and their code is still in
    // memory. The two refusals above come first, because this is the first step that alters
    // anything.
    if (!plugin->convertSettingsToUnknownNodes()) {
        Application::logError(L"Failed to convert settings nodes in plugin '%s' to unknown nodes.", path.c_str());
        return Status::kFail;
    }
    const Status result = plugin->unload();
    if (!result)
        Application::logError(L"An error occurred when unloading plugin '%s'", path.c_str());
    // Off the list before the observers hear of it, so isPluginLoaded() answers false inside
    // pluginUnloaded(). The instance is still alive for them, but after a successful unload its
    // library is closed and its code must not be called.
    for (auto it = m_plugins.begin(); it != m_plugins.end(); ++it)
        if (*it == plugin) {
            m_plugins.erase(it);
            break;
        }
    m_observers.notify([plugin](PluginObserver* observer) { observer->pluginUnloaded(*plugin); });
    // Copied because the instance is deleted next. The caller may have passed pluginPath() itself,
    // in which case the path argument dies with the instance and cannot be logged either.
    const String text = plugin->pluginPath();
    delete plugin;
    Application::logInformation(L"Unloaded plugin '%s'", text.c_str());
    return result;
}

Status PluginManager::loadAllPlugins()
{
    // A copy, so that a change to the folder list during a load does not upset the loop.
    const StringArray folders = m_folders;
    for (const String& folder : folders)
        for (FileIterator file(folder, L".so"); file.valid(); file.next()) {
            // Fetched again for each file, since loading the previous one may have changed the
            // settings. A library without settings is loaded, and one that fails does not stop the
            // rest.
            PluginSettingsRootNode* const root = getSettingsRootNode();
            Node* settings = root != nullptr ? root->findPluginSettings(file.path()) : nullptr;
            if (settings == nullptr || static_cast<PluginSettingsNode*>(settings)->getLoadOnStartup())
                loadPlugin(file.path());
        }
    return Status::kSuccess;
}

Status PluginManager::unloadAllPlugins()
{
    // Skips the checks and the node conversion of unloadPlugin(). The records still go to the
    // orphan list, where the manager's destructor deletes them.
    for (PluginInstance* plugin : m_plugins) {
        plugin->unload();
        delete plugin;
    }
    // Without this the destructor would unload and delete the same instances again.
    m_plugins.clear();
    return Status::kSuccess;
}

} // namespace kvx
