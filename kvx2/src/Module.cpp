/*
 * Keeps lists of what a module or plug-in adds to the application, so that it can be taken back
 * when the module goes. A register call checks its input, informs the host application or the
 * database library, and records an entry; the matching unregister call undoes this. The database
 * record has to exist first, because migrators are refused without it and node templates are built
 * with it. term empties the lists other than the node types, which the destructor removes before
 * it drops the record. A ModuleNodeInfo is both the list entry of a node type and the factory for
 * its nodes.
 */
#include "kvx2/src/Module.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Behaviours.h"
#include "kvx2/src/FileTranslator.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/NodeTemplate.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Migrator.h"
#include "kvx2/src/ScriptManager.h"

#include <map>

namespace kvx {

Module::~Module() = default;

kvx::APIBase* ModuleNodeInfo::create(db2::Node* node)
{
    // A type without a create function, or one whose function returns null, yields no object, and
    // the null goes back to the database.
    Node* object = createFunction != nullptr ? createFunction() : nullptr;
    if (object == nullptr)
        return nullptr;
    // The create function takes no arguments, so the new object is tied to its stored node and
    // that node's database here.
    InternalUtilities::setNodeInternals(object, node, InternalUtilities::getDatabase(node));
    return object;
}

void ModuleNodeInfo::destroy(kvx::APIBase* object)
{
    // The cast relies on create, which hands out nothing but Node objects.
    InternalUtilities::deleteNode(static_cast<Node*>(object));
}

ModuleInstance::~ModuleInstance()
{
    // Works from the back: a base has to be registered before the types built on it, so derived
    // types go first.
    while (!m_nodeTypes.empty()) {
        ModuleNodeInfo* last = m_nodeTypes.back();
        // unregisterNode can fail in two states: refused, with the entry still listed, or already
        // freed after the registry call failed. Comparing the last pointer tells them apart, so a
        // freed entry is not freed again.
        if (!unregisterNode(last->typeId) && !m_nodeTypes.empty() && m_nodeTypes.back() == last) {
            // Refused (a base still in use): drop it anyway, the module is going away.
            m_nodeTypes.pop_back();
            if (db2::NodeRegistry* registry = InternalUtilities::getNodeRegistry())
                registry->unregisterTemplate(last->typeId);
            freeNodeType(last);
        }
    }
    // The templates were built with this record, so it goes after them. It is null, and skipped,
    // if setDatabaseModule has cleared it.
    if (m_databaseModule != nullptr) {
        db2::unregisterModule(m_databaseModule);
        delete m_databaseModule;
    }
}

void ModuleInstance::setModuleInfo(const String& moduleId, unsigned dataVersion)
{
    // Only the first call makes a record. A later call ignores the id it is given, and changes the
    // data version only while the record is an orphan.
    if (m_databaseModule == nullptr) {
        m_databaseModule = new db2::Module(moduleId, dataVersion);
        db2::registerModule(m_databaseModule);
    } else if (m_databaseModule->isOrphan()) {
        m_databaseModule->setDataVersion(dataVersion);
    }
}

// Creates nothing: setModuleInfo or setDatabaseModule has to come first, and a missing record is
// reported as a missing id.
Status ModuleInstance::init()
{
    if (m_databaseModule == nullptr || m_databaseModule->id().empty()) {
        Application::logError(L"Failed to initialise module. A module id must be specified.");
        return Status::kFail;
    }
    if (m_databaseModule->dataVersion() == 0) {
        Application::logError(L"Failed to initialise module. Data version must be non-zero.");
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status ModuleInstance::term()
{
    // The id comes from the list itself and each call removes one entry with that id, so these
    // loops shrink their list at every turn and end.
    while (!m_translators.empty())
        unregisterFileTranslator(m_translators.back()->getId());
    while (!m_tools.empty())
        unregisterTool(m_tools.back()->id);
    while (!m_commandKeys.empty()) {
        CommandKey* key = m_commandKeys.back();
        // The key leaves the list before the host is called, so the loop moves on whatever the
        // host answers. It is deleted only once its strings have been used.
        m_commandKeys.pop_back();
        if (g_application != nullptr)
            g_application->unregisterCommand(key->nameSpace, key->name);
        delete key;
    }
    while (!m_migrators.empty()) {
        Migrator* last = m_migrators.back();
        if (!unregisterMigrator(last) && !m_migrators.empty() && m_migrators.back() == last) {
            // The library no longer holds it (it logged why): drop it so the loop ends.
            m_migrators.pop_back();
            delete last;
        }
    }
    while (!m_reparentBehaviours.empty())
        unregisterReparentBehaviour(m_reparentBehaviours.back());
    while (!m_dragDropBehaviours.empty())
        unregisterDragDropBehaviour(m_dragDropBehaviours.back());
    return Status::kSuccess;
}

Status ModuleInstance::registerReparentBehaviour(ReparentBehaviour* behaviour)
{
    m_reparentBehaviours.push_back(behaviour);
    if (g_application != nullptr)
        g_application->onReparentBehaviourRegistered(behaviour);
    return Status::kSuccess;
}

Status ModuleInstance::unregisterReparentBehaviour(ReparentBehaviour* behaviour)
{
    for (auto it = m_reparentBehaviours.begin(); it != m_reparentBehaviours.end(); ++it)
        if (*it == behaviour) {
            m_reparentBehaviours.erase(it);
            break;
        }
    // The host is told after the behaviour has left the list but before it is deleted, so the
    // pointer still works inside the callback. The deletion does not depend on the search, so the
    // caller must not use the pointer afterwards.
    if (g_application != nullptr)
        g_application->onReparentBehaviourUnregistered(behaviour);
    delete behaviour;
    return Status::kSuccess;
}

Status ModuleInstance::registerDragDropBehaviour(DragDropBehaviour* behaviour)
{
    m_dragDropBehaviours.push_back(behaviour);
    if (g_application != nullptr)
        g_application->onDragDropBehaviourRegistered(behaviour);
    return Status::kSuccess;
}

Status ModuleInstance::unregisterDragDropBehaviour(DragDropBehaviour* behaviour)
{
    for (auto it = m_dragDropBehaviours.begin(); it != m_dragDropBehaviours.end(); ++it)
        if (*it == behaviour) {
            m_dragDropBehaviours.erase(it);
            break;
        }
    // Same order as for reparent behaviours: off the list, host told, then deleted.
    if (g_application != nullptr)
        g_application->onDragDropBehaviourUnregistered(behaviour);
    delete behaviour;
    return Status::kSuccess;
}

Status ModuleInstance::registerFileTranslator(FileTranslator* (*create)())
{
    FileTranslator* translator = create != nullptr ? create() : nullptr;
    if (translator == nullptr)
        return Status::kFail;
    // Translators may share an extension if their capability bits do not overlap. Capabilities 1
    // and 2 give 0, so both can stay; 3 and 2 give 2, so the newcomer is deleted and the existing
    // one kept.
    for (FileTranslator* existing : m_translators)
        if (existing->extension() == translator->extension() &&
            (existing->getCapabilities() & translator->getCapabilities()) != 0) {
            Application::logError(L"Unable to register file translator '%s' into module/plugin '%s'. File translator conflicts with existing file translator '%s'.",
                                  translator->name().c_str(), getModuleId().c_str(), existing->name().c_str());
            delete translator;
            return Status::kFail;
        }
    m_translators.push_back(translator);
    if (g_application != nullptr)
        g_application->onFileTranslatorRegistered(translator);
    // A settings failure is only logged: the translator is already listed and announced, and the
    // call still succeeds.
    if (!translator->registerSettings())
        Application::logError(L"Failed to register settings for file translator '%d'", int(translator->getId()));
    return Status::kSuccess;
}

Status ModuleInstance::registerTool(const wchar_t* name, unsigned toolId, CreateToolFunction create)
{
    const String toolName = name != nullptr ? name : L"";
    // Name and id must each be unique, and a match on either refuses the tool without logging. A
    // null name counts as the empty name, so at most one such tool fits in a module.
    for (const ToolInfo* info : m_tools)
        if (info->name == toolName || info->id == toolId)
            return Status::kFail;
    // Each entry has its own allocation because the host receives this pointer, which must stay
    // good when the list grows.
    auto* info = new ToolInfo{create, toolId, toolName};
    m_tools.push_back(info);
    if (g_application != nullptr)
        g_application->onToolRegistered(info);
    // A passing instance registers the settings every tool of this kind shares.
    if (Tool* temporary = create != nullptr ? create() : nullptr) {
        if (!temporary->registerSettings())
            Application::logError(L"Failed to register settings for tool '%d'", int(temporary->getToolId()));
        delete temporary;
    }
    return Status::kSuccess;
}

Status ModuleInstance::unregisterTool(unsigned toolId)
{
    for (auto it = m_tools.begin(); it != m_tools.end(); ++it) {
        ToolInfo* info = *it;
        if (info->id != toolId)
            continue;
        // The settings belong to the kind of tool, not to one live tool, so an instance is made
        // just to remove them, mirroring registerTool.
        if (Tool* temporary = info->create != nullptr ? info->create() : nullptr) {
            if (!temporary->unregisterSettings())
                Application::logError(L"Failed to unregister settings for tool '%d'", int(temporary->getToolId()));
            delete temporary;
        }
        if (g_application != nullptr)
            g_application->onToolUnregistered(info);
        m_tools.erase(it);
        delete info;
        return Status::kSuccess;
    }
    return Status::kFail;
}

Status ModuleInstance::unregisterFileTranslator(unsigned translatorId)
{
    for (auto it = m_translators.begin(); it != m_translators.end(); ++it)
        if ((*it)->getId() == translatorId) {
            // The pointer is kept apart from the iterator, which erase invalidates before the host
            // is told and the translator deleted.
            FileTranslator* translator = *it;
            if (!translator->unregisterSettings())
                Application::logError(L"Failed to unregister settings for file translator '%d'", int(translator->getId()));
            m_translators.erase(it);
            if (g_application != nullptr)
                g_application->onFileTranslatorUnregistered(translator);
            delete translator;
            return Status::kSuccess;
        }
    return Status::kFail;
}

FileTranslator* ModuleInstance::findTranslator(unsigned translatorId) const
{
    for (FileTranslator* translator : m_translators)
        if (translator->getId() == translatorId)
            return translator;
    return nullptr;
}

Status ModuleInstance::registerCommand(const wchar_t* nameSpace, const wchar_t* name, Command* (*create)(void* userData),
                                       void* userData)
{
    if (g_application == nullptr)
        return Status::kFail;
    const Status status = g_application->registerCommand(create, userData);
    if (!status)
        return status;
    // A key is stored only after the host has accepted, so term does not try to take back a
    // refused command. The host call above receives no names; they are remembered here for
    // unregistering.
    m_commandKeys.push_back(new CommandKey{nameSpace != nullptr ? nameSpace : L"", name != nullptr ? name : L""});
    return Status::kSuccess;
}

Status ModuleInstance::unregisterCommand(const wchar_t* nameSpace, const wchar_t* name)
{
    const String space = nameSpace != nullptr ? nameSpace : L"";
    const String text = name != nullptr ? name : L"";
    for (std::size_t i = 0; i < m_commandKeys.size(); ++i)
        if (m_commandKeys[i]->nameSpace == space && m_commandKeys[i]->name == text) {
            delete m_commandKeys[i];
            // The last key fills the gap, so order is not kept: removing A from A, B, C leaves C,
            // B. If the match is itself the last key, its slot is written to itself and then
            // popped.
            m_commandKeys[i] = m_commandKeys.back();
            m_commandKeys.pop_back();
            // The key is already gone here, so if the host refuses, no entry remains for term to
            // try again.
            return g_application != nullptr ? g_application->unregisterCommand(space, text) : Status(Status::kFail);
        }
    return Status::kFail;
}

Status ModuleInstance::registerMigrator(Migrator* migrator, unsigned version)
{
    if (migrator == nullptr) {
        Application::logError(L"Failed to register migrator - migrator was null.");
        return Status::kFail;
    }
    // The library answers 0 for success. On failure the migrator is not deleted and stays the
    // caller's; ownership passes at the push_back below.
    if (m_databaseModule == nullptr || m_databaseModule->registerMigrator(InternalUtilities::getMigrator(migrator), version) != 0) {
        Application::logError(L"Failed to register migrator.");
        return Status::kFail;
    }
    m_migrators.push_back(migrator);
    return Status::kSuccess;
}

Status ModuleInstance::unregisterMigrator(Migrator* migrator)
{
    if (migrator == nullptr) {
        Application::logError(L"Failed to unregister migrator - migrator was null.");
        return Status::kFail;
    }
    // The library has to release the adapter first, because deleting the migrator deletes its
    // adapter too. If it refuses, the migrator stays listed and alive.
    if (m_databaseModule == nullptr || m_databaseModule->unregisterMigrator(InternalUtilities::getMigrator(migrator)) != 0) {
        Application::logError(L"Failed to unregister migrator.");
        return Status::kFail;
    }
    for (auto it = m_migrators.begin(); it != m_migrators.end(); ++it)
        if (*it == migrator) {
            m_migrators.erase(it);
            break;
        }
    delete migrator;
    return Status::kSuccess;
}

Status ModuleInstance::registerScriptingLanguage(ScriptingLanguage* language)
{
    // A language needs a running host with a script manager. As it enters no list here, term does
    // not take it back and its registrant has to unregister it.
    if (language == nullptr || g_application == nullptr || g_application->getScriptManager() == nullptr)
        return Status::kFail;
    return g_application->getScriptManager()->registerScriptingLanguage(language);
}

Status ModuleInstance::unregisterScriptingLanguage(ScriptingLanguage* language)
{
    if (language == nullptr || g_application == nullptr || g_application->getScriptManager() == nullptr)
        return Status::kFail;
    return g_application->getScriptManager()->unregisterScriptingLanguage(language);
}

std::size_t ModuleInstance::getNumRegisteredObjects() const
{
    return m_nodeTypes.size() + m_commandKeys.size() + m_translators.size() + m_tools.size() + m_migrators.size() +
           m_reparentBehaviours.size() + m_dragDropBehaviours.size();
}

bool ModuleInstance::areNodesInUse(bool ignoreSettings) const
{
    std::map<const db2::NodeTemplate*, long> counts;
    // Counts are kept per template so that nodes found in the walk below can be matched to their
    // type.
    for (const ModuleNodeInfo* info : m_nodeTypes)
        counts[info->databaseTemplate] = info->databaseTemplate->liveNodeCount();
    if (ignoreSettings) {
        DatabaseIterator databases(1);
        while (databases.next()) {
            Database* database = databases.getDatabase();
            Node* root = database->getRoot();
            if (root == nullptr)
                continue;
            // Each node found takes one from its template's count. With 5 live nodes of a type and
            // 3 found here, 2 remain and the module is in use; with all 5 found, that type no
            // longer counts.
            NodeIterator walk(root);
            walk.includeRoot(true);
            while (walk.next()) {
                const db2::Node* stored = InternalUtilities::getNode(static_cast<const Node*>(walk.node()));
                // The map has no null key, so a node without a stored counterpart matches nothing
                // and is skipped.
                auto found = counts.find(stored != nullptr ? stored->nodeTemplate() : nullptr);
                if (found != counts.end())
                    --found->second;
            }
        }
    }
    for (const auto& entry : counts)
        if (entry.second > 0)
            return true;
    return false;
}

String ModuleInstance::getModuleId() const
{
    return m_databaseModule != nullptr ? m_databaseModule->id() : String();
}

unsigned ModuleInstance::getDataVersion() const
{
    return m_databaseModule != nullptr ? m_databaseModule->dataVersion() : 0;
}

// The framework template goes before the database template it was built on, and info goes last
// because both pointers are read from it. The entry must not be in m_nodeTypes any more.
void ModuleInstance::freeNodeType(ModuleNodeInfo* info)
{
    InternalUtilities::deleteNodeTemplate(info->frameworkTemplate);
    delete info->databaseTemplate;
    delete info;
}

Status ModuleInstance::registerNode(const wchar_t* typeName, unsigned typeId, unsigned baseTypeId,
                                    RegisterAttributesFunction registerAttributes,
                                    RegisterComputeSetsFunction registerComputeSets, CreateNodeFunction create,
                                    const wchar_t* docString, bool isAbstract)
{
    const String name = typeName != nullptr ? typeName : L"";
    const String moduleId = getModuleId();
    db2::NodeRegistry* registry = InternalUtilities::getNodeRegistry();
    // An abstract type may come without a create function, but the attribute function is required
    // for abstract types too.
    if (registerAttributes == nullptr || (create == nullptr && !isAbstract) || registry == nullptr) {
        Application::logError(L"Unable to register node type '%s' (typeId=%u) in module/plugin '%s'. create and register attrs functions must be provided.",
                              name.c_str(), typeId, moduleId.c_str());
        return Status::kFail;
    }
    // The checks down to the base lookup run before anything is allocated, so a refusal has
    // nothing to undo.
    if (registry->lookup(typeId) != nullptr) {
        Application::logError(L"Unable to register node type '%s' (typeId=%u) in module/plugin '%s'. TypeId already in use!",
                              name.c_str(), typeId, moduleId.c_str());
        return Status::kFail;
    }
    if (registry->lookup(name) != nullptr) {
        Application::logError(L"Unable to register node type '%s' (typeId=%u) in module/plugin '%s'. Type name already in use!",
                              name.c_str(), typeId, moduleId.c_str());
        return Status::kFail;
    }
    db2::NodeTemplate* base = registry->lookup(baseTypeId);
    // Type id 2000 alone may lack a base; other types must name one that is already registered.
    if (base == nullptr && typeId != 2000) {
        Application::logError(L"Unable to register node type '%s' (typeId=%u) from module/plugin '%s'. Base class Id '%u' is invalid!",
                              name.c_str(), typeId, moduleId.c_str(), baseTypeId);
        return Status::kFail;
    }

    auto* info = new ModuleNodeInfo;
    // An abstract type gets no factory, so the database never creates a node of it.
    info->databaseTemplate = new db2::NodeTemplate(name, typeId, m_databaseModule, create != nullptr ? info : nullptr,
                                                   docString != nullptr ? docString : L"");
    const NodeTemplate* baseView = base != nullptr ? static_cast<const NodeTemplate*>(base->userData()) : nullptr;
    info->frameworkTemplate = InternalUtilities::newNodeTemplate(info->databaseTemplate, baseView, isAbstract);
    // Types derived from this one later find its framework template through this pointer, as
    // baseView did above for the base.
    info->databaseTemplate->setUserData(info->frameworkTemplate);
    info->createFunction = create;
    info->typeId = typeId;
    info->baseTypeId = baseTypeId;
    // The base is merged in before the callbacks run, so they work on a template that already has
    // the base's part.
    if (base != nullptr)
        info->databaseTemplate->mergeTemplate(base);

    if (!registerAttributes(*info->frameworkTemplate)) {
        Application::logError(L"Unable to register node type '%s' (typeId=%u) in module/plugin '%s'. Attribute registration failed!",
                              name.c_str(), typeId, moduleId.c_str());
        freeNodeType(info);
        return Status::kFail;
    }
    if (registerComputeSets != nullptr && !registerComputeSets(*info->frameworkTemplate)) {
        Application::logError(L"Unable to register node type '%s' (typeId=%u) in module/plugin '%s'. Compute set registration failed!",
                              name.c_str(), typeId, moduleId.c_str());
        freeNodeType(info);
        return Status::kFail;
    }
    // Registering comes last, so a template whose callbacks failed does not reach the registry.
    // The result 0 means success.
    if (registry->registerTemplate(info->databaseTemplate) != 0) {
        Application::logError(L"Unable to register node type '%s' (typeId=%u) in module/plugin '%s'. Failed to register node template!",
                              name.c_str(), typeId, moduleId.c_str());
        freeNodeType(info); // nothing else holds the templates now
        return Status::kFail;
    }
    m_nodeTypes.push_back(info);
    return Status::kSuccess;
}

Status ModuleInstance::unregisterNode(unsigned typeId)
{
    const String moduleId = getModuleId();
    std::size_t index = m_nodeTypes.size();
    // Counts down and relies on unsigned wrap-around. With 2 entries it tries 1, then 0; the next
    // test fails but still decrements 0 to size_t(-1), which marks "not found" below. An empty
    // list gives that value at once.
    while (index-- > 0)
        if (m_nodeTypes[index]->typeId == typeId)
            break;
    if (index == std::size_t(-1)) {
        Application::logError(L"Unable to unregister node type '%u' from plug-in '%s'. Unknown node typeId!", typeId,
                              moduleId.c_str());
        return Status::kFail;
    }
    // Only this module's own types are searched for dependants. The second test keeps a type that
    // names itself as base from blocking its own removal.
    for (ModuleNodeInfo* other : m_nodeTypes)
        if (other->baseTypeId == typeId && other->typeId != typeId) {
            Application::logError(L"Unable to unregister node type '%u' from module/plugin '%s'. '%s' is still using the node as a base class!",
                                  typeId, moduleId.c_str(), other->databaseTemplate->typeName().c_str());
            return Status::kFail;
        }
    ModuleNodeInfo* info = m_nodeTypes[index];
    m_nodeTypes.erase(m_nodeTypes.begin() + std::ptrdiff_t(index));
    db2::NodeRegistry* registry = InternalUtilities::getNodeRegistry();
    // The registry is asked to drop the template before it is freed. The entry is freed whatever
    // the answer, so kFail from here on means the type has left this module's list, unlike the
    // refusals above.
    const bool unregistered = registry != nullptr && registry->unregisterTemplate(typeId) == 0;
    freeNodeType(info);
    if (!unregistered) {
        Application::logError(L"Unable to unregister node type '%u' from module/plugin '%s'. Failed to unregister NodeTemplate!",
                              typeId, moduleId.c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

} // namespace kvx
