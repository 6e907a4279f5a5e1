/*
 * Runs commands inside undoable change blocks and keeps the registry they are found in. The
 * registry has two views of the same objects: a table from namespace to name to command, which
 * owns them, and an index from node type id to commands, which only borrows them, so both must
 * change together. Scripted commands wrap a script callback and then take the same registration
 * path as other commands. CommandManager::init must run before they are registered, because their
 * signature is checked against the one it builds.
 */
#include "kvx2/src/Command.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/NodeTemplate.h"
#include "kvx2/src/ScriptCallback.h"
#include "kvx2/src/SelectionList.h"
#include "kvtl/hashmap_dense_dynamic.h"
#include "platform/kvx2foundation/Anchor.h"

#include <cstring>
#include <map>
#include <utility>

namespace kvx {

// ---------------------------------------------------------------------------------------
// Command

Command::~Command() = default;
const wchar_t* Command::getName() const { return L""; }
// Empty text rather than null matters here: registerCommand measures the namespace with wcslen.
const wchar_t* Command::getNamespace() const { return L""; }
const wchar_t* Command::getDocString() const { return L""; }
// With null, addToTypes makes no entries, so the command can be found by name but is not offered
// for a node type.
const unsigned* Command::getAssociatedTypes() const { return nullptr; }
// A command has to opt in to being replaced; overrideCommand refuses otherwise.
bool Command::canOverride() const { return false; }
bool Command::canRun(Database*, const SelectionList*, const String&) const { return true; }
Status Command::initPresets() { return Status::kSuccess; }
// kNoTypeId makes the preset methods below treat the command as having no presets.
unsigned Command::getPresetSettingsNodeTypeId() const { return kNoTypeId; }

// Returns null alike for a command without presets, a missing settings node and an unknown name.
Node* Command::findPreset(const String& name) const
{
    if (getSettingsDatabase() == nullptr || getPresetSettingsNodeTypeId() == kNoTypeId)
        return nullptr;
    Node* settingsNode = internalGetSettingsNode();
    return settingsNode != nullptr ? settingsNode->findChild(name, true) : nullptr;
}

// Clears the list before the checks, so a caller that reuses an array gets an empty one when there
// are no presets. execute walks the settings node in the same way, so the first name here is the
// one it picks by default.
void Command::getPresets(StringArray& names) const
{
    names.clear();
    const unsigned presetType = getPresetSettingsNodeTypeId();
    if (getSettingsDatabase() == nullptr || presetType == kNoTypeId)
        return;
    const Node* settingsNode = internalGetSettingsNode();
    if (settingsNode == nullptr)
        return;
    names.reserve(5);
    ConstNodeIterator walk(settingsNode, presetType);
    while (walk.next())
        names.push_back(walk.node()->getName());
}

// Refuses a name that findChild already finds under the settings node, so null can mean either a
// duplicate or that the command has no place to store presets.
Node* Command::createNewPreset(const String& name)
{
    const unsigned presetType = getPresetSettingsNodeTypeId();
    Settings* settings = getSettingsDatabase();
    if (presetType == kNoTypeId || settings == nullptr)
        return nullptr;
    Node* settingsNode = internalGetSettingsNode();
    if (settingsNode == nullptr || settingsNode->findChild(name, true) != nullptr)
        return nullptr;
    return settings->createNode(presetType, name.c_str(), settingsNode);
}

Status Command::ensurePresetsInitiated()
{
    Settings* settings = getSettingsDatabase();
    if (settings == nullptr)
        return Status::kFail;
    // Having no preset type, or no settings node, is not an error: there is simply nothing to set
    // up.
    if (getPresetSettingsNodeTypeId() == kNoTypeId || internalGetSettingsNode() == nullptr)
        return Status::kSuccess;
    // Groups whatever initPresets changes in the settings database into one change block.
    ChangeBlock block(settings, __FILE__, __LINE__, L"Initiatate Presets");
    // Only kFail counts as failure; another status from initPresets is reported as kSuccess.
    return initPresets() == Status::kFail ? Status::kFail : Status::kSuccess;
}

// The other overloads end up here. The order is fixed: ask canRun, open the block, choose the
// preset, call run, then clear the preset and roll back if run failed.
Status Command::execute(Database* database, const SelectionList* selection, const String& presetName)
{
    if (!canRun(database, selection, presetName)) {
        Application::logWarning(L"Attempt to execute command '%s' failed. Command cannot run.", getName());
        return Status::kFail;
    }
    // Opened only after canRun has agreed, so a refused command creates no change block.
    ChangeBlock block(database, __FILE__, __LINE__, L"Run '%s' command", getName());
    m_currentPreset = presetName;
    // Without a preset name the first preset under the settings node is used. If there is none,
    // the current preset stays empty and run has to cope with that.
    if (presetName.empty() && getSettingsDatabase() != nullptr && getPresetSettingsNodeTypeId() != kNoTypeId) {
        if (const Node* settingsNode = internalGetSettingsNode()) {
            ConstNodeIterator walk(settingsNode, getPresetSettingsNodeTypeId());
            if (walk.next())
                m_currentPreset = walk.node()->getName();
        }
    }
    const Status result = run(database, selection);
    // Cleared before the result is examined, so the success and failure paths both leave no preset
    // behind.
    m_currentPreset.clear();
    if (!result) {
        // Must happen while the block is still in scope; it undoes what run changed before it
        // failed.
        block.rollback();
        Application::logError(L"'%s' command failed. Rolling back changes.", getName());
        return result;
    }
    return Status::kSuccess;
}

// The empty name makes the full overload fall back to the first preset.
Status Command::execute(Database* database, const SelectionList* selection)
{
    return execute(database, selection, String());
}

// Takes the selection from the database. With a null database the command still receives a valid
// but empty selection, not a null pointer.
Status Command::execute(Database* database, const String& presetName)
{
    SelectionList selection;
    if (database != nullptr)
        database->getSelectionList(selection);
    return execute(database, &selection, presetName);
}

Status Command::execute(Database* database)
{
    return execute(database, String());
}

// ---------------------------------------------------------------------------------------
// Scripted commands

namespace {

// Everything a scripted command answers from. The strings must live as long as the command, since
// its getters return pointers into them. The callback is borrowed, and handle, set from the
// callback's anchor, tells whether it may still be used.
struct ScriptedCommandInfo
{
    String nameSpace, name, docString, settingsNodePath;
    unsigned settingsNodeTypeId = kNoTypeId;
    UIntArray associatedTypes;
    ScriptCallback* callback = nullptr;
    Handle handle;
};

class ScriptedCommand : public Command
{
public:
    explicit ScriptedCommand(ScriptedCommandInfo* info) : m_info(info) {}
    ~ScriptedCommand() override { delete m_info; }
    // Copying is ruled out because two commands would delete the same info.
    ScriptedCommand(const ScriptedCommand&) = delete;
    ScriptedCommand& operator=(const ScriptedCommand&) = delete;

    unsigned getSettingsNodeTypeId() const override { return m_info->settingsNodeTypeId; }
    const wchar_t* getSettingsNodePath() const override { return m_info->settingsNodePath.c_str(); }
    unsigned getSettingsDatabaseId() const override { return 1; }
    const wchar_t* getName() const override { return m_info->name.c_str(); }
    const wchar_t* getNamespace() const override { return m_info->nameSpace.c_str(); }
    const wchar_t* getDocString() const override { return m_info->docString.c_str(); }
    const unsigned* getAssociatedTypes() const override { return m_info->associatedTypes.data(); }
    bool canOverride() const override { return true; }

    Status run(Database* database, const SelectionList* selection) override
    {
        // The handle is tested before the callback is touched. A null database is refused because
        // the argument is passed by reference.
        if (!m_info->handle.isValid() || database == nullptr)
            return Status::kFail;
        // Stands in for a null selection, so the callback gets a list argument in either case.
        SelectionList empty;
        SelectionList& list = selection != nullptr ? const_cast<SelectionList&>(*selection) : empty;
        ScriptCallContext context;
        m_info->callback->beginCall(&context);
        m_info->callback->addDatabaseArg(&context, *database);
        m_info->callback->addSelectionListArg(&context, list);
        m_info->callback->call(&context);
        // Reports that the call was made, so execute keeps the changes.
        return Status::kSuccess;
    }

private:
    ScriptedCommandInfo* m_info;
};

// Has the shape of CommandCreateFunction, so scripted commands can use registerCommand and
// overrideCommand unchanged. The new command takes over the info, and deleting the command frees
// it.
Command* createScripted(void* userData)
{
    return new ScriptedCommand(static_cast<ScriptedCommandInfo*>(userData));
}

// The commands of one namespace, by name. The table is allocated separately and is deleted along
// with its key.
struct NameTable
{
    wchar_t* key; // a copy of the namespace text, so the key outlives any one command
    kvtl::text_hashmap<Command*> names{128};
};

using TypeList = pod_vector<Command*>;

} // namespace

// ---------------------------------------------------------------------------------------
// CommandManager

class CommandManager::Impl
{
public:
    ~Impl()
    {
        // Commands are deleted through this table alone; the type lists hold the same pointers, so
        // below only the lists themselves are freed.
        commands.for_each([](const wchar_t*, NameTable*& table) {
            table->names.for_each([](const wchar_t*, Command*& command) { delete command; });
            delete[] table->key;
            delete table;
        });
        types.for_each([](unsigned, TypeList*& list) { delete list; });
    }

    // A null namespace or name is simply not found. The inner lookup runs only once the namespace
    // has supplied a table.
    Command* find(const wchar_t* nameSpace, const wchar_t* name) const
    {
        NameTable* table = nullptr;
        Command* command = nullptr;
        if (nameSpace == nullptr || name == nullptr || !commands.find(nameSpace, &table) ||
            !table->names.find(name, &command))
            return nullptr;
        return command;
    }

    // Appends the command to the list of each of its type ids, making a list on first use. For ids
    // 12, 40, 0xFFFFFFFF it joins lists 12 and 40 and stops at the end mark.
    void addToTypes(Command* command)
    {
        const unsigned* ids = command->getAssociatedTypes();
        for (; ids != nullptr && *ids != 0xFFFFFFFFu; ++ids) {
            TypeList* list = nullptr;
            if (!types.find(*ids, &list)) {
                list = new TypeList;
                types.insert(*ids, list);
            }
            list->push_back(command);
        }
    }

    // Reads the ids from the command again, so the command must still be alive and must report the
    // same ids as when it was added.
    void removeFromTypes(Command* command)
    {
        const unsigned* ids = command->getAssociatedTypes();
        for (; ids != nullptr && *ids != 0xFFFFFFFFu; ++ids) {
            TypeList* list = nullptr;
            if (!types.find(*ids, &list))
                return;
            // Removes by moving the last element into the gap: taking A out of A, B, C leaves C,
            // B. The order within a type's list is therefore not kept.
            for (std::size_t i = 0; i < list->size(); ++i)
                if ((*list)[i] == command) {
                    (*list)[i] = list->back();
                    list->pop_back();
                    break;
                }
            // Drops the list with its last command, so that unused types leave no entry behind.
            if (list->empty()) {
                types.erase(*ids);
                delete list;
            }
        }
    }

    // Checks the arguments and builds the info, but registers nothing. out is set only on success,
    // and the caller then has to hand the info to a command that will own it.
    Status createScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                 const UIntArray& associatedTypes, ScriptCallback* callback, unsigned settingsTypeId,
                                 const wchar_t* settingsPath, ScriptedCommandInfo*& out)
    {
        if (nameSpace == nullptr || name == nullptr || docString == nullptr || settingsPath == nullptr ||
            callback == nullptr)
            return Status::kFail;
        // An empty path means no settings, whatever type id was passed; a null path was already
        // refused above.
        if (*settingsPath == L'\0')
            settingsTypeId = kNoTypeId;
        const ScriptArgs* expected = CommandManager::ScriptedCommandsSignature;
        // The expected signature is null outside init and term, so scripted registration fails
        // then, and the message shows an empty wanted signature.
        if (expected == nullptr || !ScriptArgs::signaturesMatch(callback->getSignature(), *expected)) {
            const String have = callback->getSignature().toString();
            const String want = expected != nullptr ? expected->toString() : String();
            Application::logError(
                L"Unable to register scripted command '%s'::'%s'. Signature for implementation '%s' when it should be '%s'",
                nameSpace, name, have.c_str(), want.c_str());
            return Status::kFail;
        }
        auto* info = new ScriptedCommandInfo;
        info->nameSpace = nameSpace;
        info->name = name;
        info->docString = docString;
        info->settingsNodePath = settingsPath;
        info->settingsNodeTypeId = settingsTypeId;
        info->associatedTypes = associatedTypes;
        // Callers pass plain ids and the end mark is added here: 12, 40 becomes 12, 40,
        // 0xFFFFFFFF. An empty list becomes the end mark alone, which gives no types.
        info->associatedTypes.push_back(0xFFFFFFFFu);
        info->callback = callback;
        // Ties the handle to the callback's anchor; run relies on it before each call.
        info->handle.set(callback->getAnchor());
        out = info;
        return Status::kSuccess;
    }

    // Namespace to name table. This is the owning view of the commands.
    kvtl::text_hashmap<NameTable*> commands{128};
    // Node type id to the commands offered for it, as borrowed pointers that must be removed
    // before a command is deleted.
    kvtl::hashmap_dense_dynamic<unsigned, TypeList*> types{128};
};

const ScriptArgs* CommandManager::ScriptedCommandsSignature = nullptr;

// Builds the signature once; a repeated call leaves it as it is. The stored pointer is the address
// of what arg returns, and term deletes it, so arg has to return the object it was called on.
void CommandManager::init()
{
    if (ScriptedCommandsSignature == nullptr)
        ScriptedCommandsSignature =
            &(new ScriptArgs(ScriptArgs::kDatabase, L"database"))->arg(ScriptArgs::kSelectionList, L"selectionList");
}

void CommandManager::term()
{
    delete ScriptedCommandsSignature;
    // Reset so that a later init builds the signature again.
    ScriptedCommandsSignature = nullptr;
}

CommandManager::CommandManager() : m_impl(new Impl) {}

CommandManager::~CommandManager()
{
    delete m_impl;
}

// A command that was created but cannot be kept is deleted on each failure path. The steps run
// from namespace table to settings to name to type index, so a failure has only earlier steps to
// undo.
Status CommandManager::registerCommand(CommandCreateFunction create, void* userData)
{
    Command* command = create != nullptr ? create(userData) : nullptr;
    if (command == nullptr)
        return Status::kFail;
    const wchar_t* nameSpace = command->getNamespace();
    const wchar_t* name = command->getName();
    NameTable* table = nullptr;
    if (!m_impl->commands.find(nameSpace, &table)) {
        table = new NameTable;
        const std::size_t length = std::wcslen(nameSpace);
        // One extra element holds the terminator: a namespace of 5 characters copies 6. The map is
        // keyed by this copy, not by the command's text.
        table->key = new wchar_t[length + 1];
        std::wmemcpy(table->key, nameSpace, length + 1);
        if (!m_impl->commands.insert(table->key, table)) {
            delete[] table->key;
            delete table;
            delete command;
            return Status::kFail;
        }
    }
    // Checked before registerSettings, so a refused duplicate does not touch the settings of the
    // command already there.
    if (table->names.contains(name)) {
        delete command;
        return Status::kFail;
    }
    const Status settings = command->registerSettings();
    if (!settings) {
        // name points into the command's own text, so it has to be logged before the delete.
        Application::logError(L"Failed to register settings for command '%s'", name);
        delete command;
        return settings;
    }
    if (!table->names.insert(name, command)) {
        command->unregisterSettings();
        delete command;
        return Status::kFail;
    }
    // Comes last because nothing after it can refuse the command, so the type index needs no
    // undoing.
    m_impl->addToTypes(command);
    return Status::kSuccess;
}

// Both views let go of the command before it is deleted: the name entry uses its text as key, and
// removeFromTypes still asks it for its ids.
Status CommandManager::unregisterCommand(const String& nameSpace, const String& name)
{
    NameTable* table = nullptr;
    Command* command = nullptr;
    if (!m_impl->commands.find(nameSpace.c_str(), &table) || !table->names.find(name.c_str(), &command))
        return Status::kFail;
    table->names.erase(name.c_str());
    m_impl->removeFromTypes(command);
    // A failure here is only logged; the command is removed all the same.
    if (!command->unregisterSettings())
        Application::logError(L"Failed to unregister settings for command '%s'", command->getName());
    delete command;
    // The last command takes its namespace with it. The map entry goes first, because its key is
    // the text freed next.
    if (table->names.empty()) {
        m_impl->commands.erase(nameSpace.c_str());
        delete[] table->key;
        delete table;
    }
    return Status::kSuccess;
}

// Replaces an existing command that allows it; it does not add a new one. The old command stays
// alive until the new one is in place, so a refusal leaves the old one registered.
Status CommandManager::overrideCommand(CommandCreateFunction create, void* userData)
{
    Command* command = create != nullptr ? create(userData) : nullptr;
    if (command == nullptr)
        return Status::kFail;
    // The new command names its own target: it replaces whatever has its namespace and name.
    Command* old = m_impl->find(command->getNamespace(), command->getName());
    if (old == nullptr || !old->canOverride()) {
        delete command;
        return Status::kFail;
    }
    const wchar_t* oldPath = old->getSettingsNodePath();
    const wchar_t* newPath = command->getSettingsNodePath();
    // Two null paths count as equal, and wcscmp is reached only when neither is null.
    const bool samePaths = (oldPath == nullptr && newPath == nullptr) ||
                           (oldPath != nullptr && newPath != nullptr && std::wcscmp(oldPath, newPath) == 0);
    // With the same type and path the new command takes over the existing settings registration.
    // Otherwise the old one is withdrawn first, and registered again if the new one fails.
    if (old->getSettingsNodeTypeId() != command->getSettingsNodeTypeId() || !samePaths) {
        old->unregisterSettings();
        if (!command->registerSettings()) {
            old->registerSettings();
            delete command;
            return Status::kFail;
        }
    }
    NameTable* table = nullptr;
    // The namespace is known to exist, since the old command was found under it.
    m_impl->commands.find(command->getNamespace(), &table);
    // The name key is the command's own text: take the old one out before it goes.
    table->names.erase(old->getName());
    table->names.insert(command->getName(), command);
    m_impl->removeFromTypes(old);
    m_impl->addToTypes(command);
    delete old;
    return Status::kSuccess;
}

// Once the info is built, its ownership passes through registerCommand to the command, so it is
// not freed here even when registration fails.
Status CommandManager::registerScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                               const UIntArray& associatedTypes, ScriptCallback* callback,
                                               unsigned settingsNodeTypeId, const wchar_t* settingsNodePath)
{
    ScriptedCommandInfo* info = nullptr;
    const Status built = m_impl->createScriptedCommand(nameSpace, name, docString, associatedTypes, callback,
                                                       settingsNodeTypeId, settingsNodePath, info);
    if (!built) {
        // A null name or namespace is one of the reasons for getting here, so null is replaced by
        // empty text before formatting.
        Application::logError(L"Failed to create scripted command '%s' in namespace '%s'", name != nullptr ? name : L"",
                              nameSpace != nullptr ? nameSpace : L"");
        return built;
    }
    return registerCommand(createScripted, info);
}

Status CommandManager::overrideScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                               const UIntArray& associatedTypes, ScriptCallback* callback,
                                               unsigned settingsNodeTypeId, const wchar_t* settingsNodePath)
{
    ScriptedCommandInfo* info = nullptr;
    const Status built = m_impl->createScriptedCommand(nameSpace, name, docString, associatedTypes, callback,
                                                       settingsNodeTypeId, settingsNodePath, info);
    if (!built) {
        Application::logError(L"Failed to create override command '%s' in namespace '%s'", name != nullptr ? name : L"",
                              nameSpace != nullptr ? nameSpace : L"");
        return built;
    }
    // Ownership of the info passes on as in registerScriptedCommand, but a command of this name
    // must already exist.
    return overrideCommand(createScripted, info);
}

Command* CommandManager::findCommand(const String& nameSpace, const String& name) const
{
    return m_impl->find(nameSpace.c_str(), name.c_str());
}

Status CommandManager::runCommand(const String& nameSpace, const String& name, Database* database,
                                  const SelectionList* selection, const String& presetName)
{
    Command* command = findCommand(nameSpace, name);
    if (command == nullptr) {
        Application::logError(L"Could not run command with namespace '%s' and name '%s'. Command could not be found.",
                              nameSpace.c_str(), name.c_str());
        return Status::kFail;
    }
    return command->execute(database, selection, presetName);
}

// Only asks the command: no change block is opened and no preset is chosen. An unknown command is
// logged and counts as not runnable.
bool CommandManager::canRunCommand(const String& nameSpace, const String& name, Database* database,
                                   const SelectionList* selection, const String& presetName)
{
    Command* command = findCommand(nameSpace, name);
    if (command == nullptr) {
        Application::logError(L"Could not run command with namespace '%s' and name '%s'. Command could not be found.",
                              nameSpace.c_str(), name.c_str());
        return false;
    }
    return command->canRun(database, selection, presetName);
}

// Places the iterator before the first command, so next must be called before getCommand. The
// iterator borrows this manager's data and must not outlive it.
void CommandManager::findCommands(const NodeTemplate* start, CommandIterator& iterator) const
{
    iterator = CommandIterator();
    iterator.m_manager = m_impl;
    iterator.m_nextTemplate = start;
}

Commands CommandManager::findAssociatedCommands(const Nodes& nodes) const
{
    // The map both sorts and removes duplicates: a command reached through several nodes or bases
    // has the same key, and emplace keeps the first entry.
    std::map<std::pair<std::u16string, std::u16string>, Command*> ordered;
    // Converts text to UTF-16 so that the order is the same whether wchar_t has 16 or 32 bits.
    auto units = [](const wchar_t* text) {
        std::u16string out;
        for (; text != nullptr && *text != 0; ++text) {
            const char32_t c = char32_t(*text);
            if (c >= 0x10000) {
                // Splits a character above 0xFFFF into a surrogate pair. For 0x1F600 the remainder
                // is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
                out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
                out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                out.push_back(char16_t(c));
            }
        }
        return out;
    };
    for (Node* node : nodes) {
        if (node == nullptr)
            continue;
        CommandIterator walk;
        findCommands(node->getNodeTemplate(), walk);
        while (walk.next()) {
            Command* command = walk.getCommand();
            ordered.emplace(std::make_pair(units(command->getNamespace()), units(command->getName())), command);
        }
    }
    Commands result;
    for (const auto& entry : ordered)
        result.push_back(entry.second);
    return result;
}

// Goes on after a failure so that the remaining commands still get their presets. The result is
// the last failing status, or kSuccess if none failed.
Status CommandManager::initialisePresets()
{
    Status result = Status::kSuccess;
    m_impl->commands.for_each([&result](const wchar_t*, NameTable*& table) {
        table->names.for_each([&result](const wchar_t*, Command*& command) {
            const Status status = command->ensurePresetsInitiated();
            if (!status) {
                Application::logError(L"Failed to initiate presets for command '%s'", command->getName());
                result = status;
            }
        });
    });
    return result;
}

// ---------------------------------------------------------------------------------------
// CommandIterator

bool CommandIterator::reset(const NodeTemplate* start)
{
    if (m_manager == nullptr)
        return false;
    // Saved because assigning a fresh iterator clears it, and without it the walk could not start
    // again.
    const void* manager = m_manager;
    *this = CommandIterator();
    m_manager = manager;
    m_nextTemplate = start;
    return true;
}

// Finishes the current type's list, then climbs through the base templates to the next type that
// has commands. With 3 commands the index goes 0, 1, 2, and the next call moves on since 2 + 1 is
// not below 3. A command listed for both a type and its base is returned twice.
bool CommandIterator::next()
{
    if (m_list != nullptr && m_index + 1 < m_count) {
        m_command = m_list[++m_index];
        return true;
    }
    m_command = nullptr;
    if (m_manager == nullptr)
        return false;
    const auto* impl = static_cast<const CommandManager::Impl*>(m_manager);
    for (const NodeTemplate* t = m_nextTemplate; t != nullptr; t = t->getBase()) {
        TypeList* list = nullptr;
        if (impl->types.find(t->typeId(), &list) && !list->empty()) {
            // Points straight into the manager's list, so commands must not be registered,
            // overridden or removed during a walk.
            m_list = list->buffer();
            m_count = list->size();
            m_index = 0;
            // The climb resumes above this type once its list is used up.
            m_nextTemplate = t->getBase();
            m_command = m_list[0];
            return true;
        }
    }
    // Leaves the iterator at its end, so further calls return false. The manager is kept, which
    // lets reset start a new walk.
    m_nextTemplate = nullptr;
    m_list = nullptr;
    m_count = 0;
    return false;
}

} // namespace kvx
