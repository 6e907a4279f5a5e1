/*
 * Runs commands, node callbacks, scripting languages, presets, startup scripts and migrators
 * against a real HostApplication. A host passes through init, registration, init2 and term.
 * StartedHost stops after init, so that a test can register what init2 has to pick up. The
 * managers are reached through the host or through static functions of Application, and the small
 * classes below take the place of real commands, callbacks and languages and record what was asked
 * of them. Some records are static because the manager creates and deletes the commands itself.
 */
#include "kvx2/src/Application.h"
#include "kvx2/src/Command.h"
#include "kvx2/src/DataBaseImpl.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Migrator.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/Plugin.h"
#include "kvx2/src/ScriptCallback.h"
#include "kvx2/src/ScriptManager.h"
#include "kvx2/src/SelectionList.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "tests/kvx2/src/HostFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace kvx;
using namespace kvxtest;

namespace {

constexpr unsigned kWorkFlags = Database::kChangeTracking | Database::kDataInterfaceLogger | Database::kUndo;
constexpr unsigned kPlainType = GlobalLocalSettingsNode::kClassTypeId; // a concrete type without attributes

// Never reset, so tests remember the value first and compare the difference.
int g_commandsDeleted = 0;

// A command that makes one node; it can be told to fail or to refuse.
class TouchCommand : public Command
{
public:
    TouchCommand(const wchar_t* nameSpace, const wchar_t* name) : m_nameSpace(nameSpace), m_name(name) {}
    ~TouchCommand() override { ++g_commandsDeleted; }
    const wchar_t* getName() const override { return m_name; }
    const wchar_t* getNamespace() const override { return m_nameSpace; }
    bool canRun(Database*, const SelectionList*, const String&) const override { return !refuse; }
    Status run(Database* database, const SelectionList*) override
    {
        // The depth is noted during the run, since the block opened around it is closed again by
        // the time runCommand returns.
        depthSeen = database->getChangeBlockDepth();
        // The node is made even when the command is going to fail, so that the rollback has
        // something to undo.
        database->createNode(kPlainType, fail ? L"Failed" : L"Touched", nullptr);
        return fail ? Status::kFail : Status::kSuccess;
    }
    // Static because the factory creates the instance out of the test's reach. A test that sets
    // one of these must put it back, or later tests inherit it.
    static bool fail, refuse;
    static unsigned depthSeen;

private:
    // Only the pointers are kept, so the strings must outlive the command; the tests pass
    // literals.
    const wchar_t* m_nameSpace;
    const wchar_t* m_name;
};
bool TouchCommand::fail = false;
bool TouchCommand::refuse = false;
unsigned TouchCommand::depthSeen = 0;

// Factory handed to the manager. The untyped argument carries the namespace, so one function can
// serve several registrations.
Command* touchIn(void* nameSpace) { return new TouchCommand(static_cast<const wchar_t*>(nameSpace), L"touch"); }

// A script function that records each call it takes; onCall may act on the call's nodes.
class RecordingCallback : public ScriptCallback
{
public:
    explicit RecordingCallback(ScriptArgs signature) : m_signature(std::move(signature)) {}
    void addDatabaseArg(ScriptCallContext*, Database& d) override { calls.push_back(L"database:" + d.getName()); }
    void addStringArg(ScriptCallContext*, String& t) override { calls.push_back(L"text:" + t); }
    // The address is kept as well as the name, so that onCall can work with the argument while the
    // call is running.
    void addNodeArg(ScriptCallContext*, Node& n) override { node = &n; calls.push_back(L"node:" + n.getName()); }
    void addNodesArg(ScriptCallContext*, Nodes& n) override { nodes = &n; calls.push_back(L"nodes"); }
    void addSelectionListArg(ScriptCallContext*, SelectionList&) override { calls.push_back(L"selection"); }
    void addStringArrayArg(ScriptCallContext*, StringArray&) override { calls.push_back(L"texts"); }
    void addStringArraysArg(ScriptCallContext*, StringArrays&) override { calls.push_back(L"text lists"); }
    void beginCall(ScriptCallContext*) override { calls.push_back(L"begin"); }
    void call(ScriptCallContext*) override
    {
        // Recorded before onCall runs, so the order in calls stays begin, arguments, call whatever
        // onCall does.
        calls.push_back(L"call");
        if (onCall)
            onCall(*this);
    }
    const ScriptArgs& getSignature() const override { return m_signature; }

    std::vector<std::wstring> calls;
    Node* node = nullptr;
    Nodes* nodes = nullptr;
    // Optional: an empty function is skipped, and the callback then only records.
    std::function<void(RecordingCallback&)> onCall;

private:
    ScriptArgs m_signature;
};

// The argument names differ on purpose from those the host uses; the types and their order have to
// agree, not the names.
ScriptArgs commandSignature()
{
    return ScriptArgs(ScriptArgs::kDatabase, L"db").arg(ScriptArgs::kSelectionList, L"sel");
}

// Executes nothing. Script texts and file paths go into the same list, so a test can check which
// language was chosen and in what order things ran.
class FakeLanguage : public ScriptingLanguage
{
public:
    using ScriptingLanguage::ScriptingLanguage;
    Status runScript(const String& script, String&) override
    {
        ran.push_back(script);
        return Status::kSuccess;
    }
    Status runScriptFile(const String& path, String&) override
    {
        ran.push_back(path);
        return Status::kSuccess;
    }
    ScriptCallback* createCallback(const ScriptArgs& args, const wchar_t*, String&) override
    {
        return new RecordingCallback(args);
    }
    std::vector<std::wstring> ran;
};

// Keeps its presets below "|PresetCommand" of the roaming settings.
class PresetCommand : public Command
{
public:
    unsigned getSettingsNodeTypeId() const override { return kPlainType; }
    // The failing variant has its own path and name, so both variants can be registered in one
    // host without sharing a settings node.
    const wchar_t* getSettingsNodePath() const override { return failPresets ? L"|BrokenPresets" : L"|PresetCommand"; }
    unsigned getSettingsDatabaseId() const override { return 1; }
    const wchar_t* getName() const override { return failPresets ? L"broken" : L"preset"; }
    const wchar_t* getNamespace() const override { return L"test"; }
    unsigned getPresetSettingsNodeTypeId() const override { return kPlainType; }
    Status initPresets() override
    {
        if (failPresets)
            return Status::kFail;
        // Creates the preset only when it is missing, so running this again on settings that
        // already hold it adds no duplicate.
        if (findPreset(L"Default") == nullptr)
            createNewPreset(L"Default");
        return Status::kSuccess;
    }
    Status run(Database*, const SelectionList*) override
    {
        // The current preset is set just for the duration of the run, so it has to be copied here
        // to be checked afterwards.
        presetSeen = getCurrentPreset();
        return Status::kSuccess;
    }
    bool failPresets = false;
    static std::wstring presetSeen;
};
std::wstring PresetCommand::presetSeen;

// A host that has been through init but not init2, which leaves the test room to register things
// in between. The folders and the logger are passed in and must outlive it.
struct StartedHost
{
    explicit StartedHost(const HostFolders& folders, HostLogger& logger, bool runScripts = false)
    {
        String error;
        host.init(L"qScope3", L"3.0.61.0", folders.folder("root").c_str(), folders.folder("resources").c_str(),
                  folders.folder("root/scripts").c_str(), folders.folder("local").c_str(),
                  folders.folder("roaming").c_str(), folders.folder("common").c_str(), false, &logger, nullptr, false,
                  runScripts, error);
    }
    // Runs term even when an assertion leaves the test early, so static state does not leak into
    // the next test.
    ~StartedHost() { host.term(); }
    HostApplication host;
};

} // namespace

TEST(Commands, ManagersLiveFromInitUntilTerm)
{
    HostFolders folders;
    HostLogger logger;
    {
        HostApplication host;
        // Before init there is no manager, and the static signature is null as well, which also
        // shows that an earlier host cleaned up after itself.
        EXPECT_EQ(host.getCommandManager(), nullptr);
        EXPECT_EQ(CommandManager::ScriptedCommandsSignature, nullptr);
        String error;
        host.init(L"qScope3", L"3", folders.folder("root").c_str(), folders.folder("resources").c_str(),
                  folders.folder("root").c_str(), folders.folder("local").c_str(), folders.folder("roaming").c_str(),
                  folders.folder("common").c_str(), true, &logger, nullptr, false, false, error);
        EXPECT_NE(host.getPluginManager(), nullptr);
        EXPECT_NE(Application::getCallbackManager(), nullptr);
        EXPECT_NE(Application::getScriptManager(), nullptr);
        ASSERT_NE(Application::ScriptedCommandsSignature(), nullptr);
        // Each argument is written as type, space, name and comma, so the text ends in a comma;
        // the messages about wrong signatures use the same form.
        EXPECT_EQ(Application::ScriptedCommandsSignature()->toString(),
                  L"kvx::Database database,kvx::SelectionList selectionList,");
        EXPECT_EQ(CallbackManager::AssociatedNodesCallbackSignature->toString(),
                  L"kvx::Node node,kvx::Nodes associatedNodes,kvx::StringArray desiredOrder,");
        EXPECT_EQ(CallbackManager::AttributeGroupsCallbackSignature->toString(),
                  L"kvx::Nodes selectedNodes,kvx::StringArrays validAttributes,kvx::StringArray rebuildAttributes,");
        host.init2();
        EXPECT_EQ(host.getPluginManager()->numPlugins(), 0u) << "no folders, no plug-ins";
        EXPECT_FALSE(logger.has(L"Failed to init PluginManager")) << "the framework library's time was found";
        host.term();
        EXPECT_EQ(CommandManager::ScriptedCommandsSignature, nullptr) << "term frees the signatures";
        EXPECT_EQ(CallbackManager::AssociatedNodesCallbackSignature, nullptr);
    }
    EXPECT_EQ(ScriptArgs().toString(), L"");
    // The names a and b do not match db and sel, yet the signatures do, because types and their
    // order count. With one argument missing they no longer match.
    EXPECT_TRUE(ScriptArgs::signaturesMatch(commandSignature(), *&(ScriptArgs(0, L"a").arg(4, L"b"))));
    EXPECT_FALSE(ScriptArgs::signaturesMatch(commandSignature(), ScriptArgs(0, L"database")));
}

TEST(Commands, RegisterFindUnregisterAndOverride)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    HostApplication& host = *running.host;
    CommandManager& commands = *host.getCommandManager();

    // The cast only satisfies the untyped parameter; the factory turns it back and never writes to
    // the string.
    EXPECT_TRUE(commands.registerCommand(touchIn, const_cast<wchar_t*>(L"a")));
    EXPECT_TRUE(commands.registerCommand(touchIn, const_cast<wchar_t*>(L"b"))) << "same name, other namespace";
    Command* a = commands.findCommand(L"a", L"touch");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, commands.findCommand(L"b", L"touch"));
    EXPECT_EQ(std::wstring(a->getNamespace()), L"a");

    // Read after the two successful registrations, so the differences below count refused commands
    // alone.
    const int deleted = g_commandsDeleted;
    // The manager has to create the command to learn its name, so it notices the clash only once
    // the object exists and must then delete it.
    EXPECT_EQ(commands.registerCommand(touchIn, const_cast<wchar_t*>(L"a")), Status::kFail);
    EXPECT_EQ(g_commandsDeleted, deleted + 1) << "a refused command is deleted";
    EXPECT_EQ(commands.findCommand(L"a", L"touch"), a);
    EXPECT_EQ(commands.overrideCommand(touchIn, const_cast<wchar_t*>(L"a")), Status::kFail)
        << "a command that does not allow it is not overridden";
    EXPECT_EQ(g_commandsDeleted, deleted + 2);
    // Without a factory there is nothing to create, and the call fails without being able to touch
    // the registered commands.
    EXPECT_EQ(commands.registerCommand(nullptr, nullptr), Status::kFail);

    // Namespace and name must both match: the first attempt has a wrong name, the second a wrong
    // namespace.
    EXPECT_EQ(commands.unregisterCommand(L"a", L"missing"), Status::kFail);
    EXPECT_EQ(commands.unregisterCommand(L"c", L"touch"), Status::kFail);
    EXPECT_TRUE(commands.unregisterCommand(L"a", L"touch"));
    EXPECT_EQ(commands.findCommand(L"a", L"touch"), nullptr);
    EXPECT_NE(commands.findCommand(L"b", L"touch"), nullptr);

    // The missing command is noticed before a database is needed, so null is enough for it here.
    EXPECT_EQ(Application::runCommand(L"a", L"touch", nullptr, nullptr), Status::kFail);
    EXPECT_TRUE(logger.has(L"Could not run command with namespace 'a' and name 'touch'. Command could not be found."));
    EXPECT_FALSE(Application::canRunCommand(L"a", L"touch", nullptr, nullptr));

    // A module remembers the commands it registered and takes them back at its term.
    ModuleInstance* module = static_cast<ModuleInstance*>(host.createModule(L"extra", 1));
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->registerCommand(L"m", L"touch", touchIn, const_cast<wchar_t*>(L"m")));
    // A failed attempt must not disturb the module's own list, hence the count of 1 that follows.
    EXPECT_EQ(module->unregisterCommand(L"m", L"other"), Status::kFail);
    EXPECT_EQ(module->getNumRegisteredObjects(), 1u);
    // The test does not unregister m::touch itself; if destroying the module left it behind, the
    // lookup below would still find it.
    EXPECT_TRUE(host.destroyModule(module));
    EXPECT_EQ(commands.findCommand(L"m", L"touch"), nullptr);
}

TEST(Commands, RunInsideItsOwnChangeBlockAndRollBackOnFailure)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    HostApplication& host = *running.host;
    Database* work = host.createDatabase(L"Work", L"", kWorkFlags);
    work->impl()->logger->enable(1u << 16); // commits, with their description
    ASSERT_TRUE(host.registerCommand(touchIn, const_cast<wchar_t*>(L"test")));

    TouchCommand::fail = false;
    // The test opens no block itself, so the depth of 1 seen inside the command proves that
    // runCommand opened one.
    EXPECT_TRUE(Application::runCommand(L"test", L"touch", work, nullptr));
    EXPECT_EQ(TouchCommand::depthSeen, 1u);
    EXPECT_NE(work->getNodeFromPath(L"|Touched"), nullptr);
    EXPECT_TRUE(logger.has(L"db_commit(Run 'touch' command)"));
    // The whole run ends up as a step that can be undone, because it was committed as one block.
    EXPECT_TRUE(work->canUndo());

    TouchCommand::fail = true;
    // run has already created its node when it returns the failure, so the node's absence below is
    // the work of the rollback. Touched comes from an earlier, committed run and must survive it.
    EXPECT_EQ(Application::runCommand(L"test", L"touch", work, nullptr), Status::kFail);
    EXPECT_EQ(work->getNodeFromPath(L"|Failed"), nullptr) << "the failed run was rolled back";
    EXPECT_NE(work->getNodeFromPath(L"|Touched"), nullptr);
    // The block must be closed on the failing path too, or the next change would be nested inside
    // it.
    EXPECT_EQ(work->getChangeBlockDepth(), 0u);
    EXPECT_TRUE(logger.has(L"'touch' command failed. Rolling back changes."));

    TouchCommand::fail = false;
    // A refusal is different from a failure: canRun is asked first and run is not reached, so the
    // log has another message.
    TouchCommand::refuse = true;
    EXPECT_FALSE(Application::canRunCommand(L"test", L"touch", work, nullptr));
    EXPECT_EQ(Application::runCommand(L"test", L"touch", work, nullptr), Status::kFail);
    EXPECT_TRUE(logger.has(L"Attempt to execute command 'touch' failed. Command cannot run."));
    TouchCommand::refuse = false;
}

TEST(Commands, ScriptedCommandsCallTheirCallback)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    HostApplication& host = *running.host;
    Database* work = host.createDatabase(L"Work", L"", kWorkFlags);

    // The test keeps ownership of the callback, as the command merely refers to it. That allows
    // the callback to be destroyed later while the command stays registered.
    auto first = std::make_unique<RecordingCallback>(commandSignature());
    EXPECT_TRUE(Application::registerScriptedCommand(L"script", L"hello", L"Says hello", first.get(), {2007}));
    Command* hello = host.getCommandManager()->findCommand(L"script", L"hello");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->getSettingsNodeTypeId(), kNoTypeId);
    EXPECT_EQ(std::wstring(hello->getDocString()), L"Says hello");
    EXPECT_TRUE(Application::runCommand(L"script", L"hello", work, nullptr));
    // begin comes first, then the arguments in the order of the signature, then the call. The null
    // selection still arrives as a selection argument.
    EXPECT_EQ(first->calls, (std::vector<std::wstring>{L"begin", L"database:Work", L"selection", L"call"}));

    // Offered for its node type and the types derived from it.
    CommandIterator walk;
    Application::findCommands(kPlainType, walk);
    // The iterator starts before the first command, so next must return true before getCommand is
    // used.
    ASSERT_TRUE(walk.next());
    EXPECT_EQ(walk.getCommand(), hello);
    EXPECT_FALSE(walk.next());
    CommandIterator untouched;
    Application::findCommands(4242u, untouched);
    EXPECT_FALSE(untouched.reset(nullptr)) << "an unknown type leaves the iterator unprepared";

    // A callback that takes a node cannot serve as a command. The log names both signatures, so
    // the script's author can see the difference.
    RecordingCallback wrong(ScriptArgs(ScriptArgs::kNode, L"node"));
    EXPECT_EQ(Application::registerScriptedCommand(L"script", L"bad", L"", &wrong, {}), Status::kFail);
    EXPECT_TRUE(logger.has(L"Unable to register scripted command 'script'::'bad'. Signature for implementation "
                           L"'kvx::Node node,' when it should be 'kvx::Database database,kvx::SelectionList selectionList,'"));
    EXPECT_TRUE(logger.has(L"Failed to create scripted command 'bad' in namespace 'script'"));

    auto second = std::make_unique<RecordingCallback>(commandSignature());
    EXPECT_TRUE(Application::overrideScriptedCommand(L"script", L"hello", L"Says hello again", second.get(), {}));
    EXPECT_TRUE(Application::runCommand(L"script", L"hello", work, nullptr));
    // The four entries date from the first run; a call to the old callback would have made them
    // eight.
    EXPECT_EQ(first->calls.size(), 4u) << "the overridden callback is not called again";
    EXPECT_EQ(second->calls.size(), 4u);
    CommandIterator after;
    Application::findCommands(kPlainType, after);
    EXPECT_FALSE(after.next()) << "the new command lists no node types";

    // The command is still registered here, but its callback is gone. Running it must end in a
    // failure and a closed block, not in a call to a dead object.
    second.reset();
    EXPECT_EQ(Application::runCommand(L"script", L"hello", work, nullptr), Status::kFail)
        << "a destroyed callback fails the command";
    EXPECT_EQ(work->getChangeBlockDepth(), 0u);
}

TEST(Commands, CallbacksOfNodeTypesReachOneLevelDeep)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    Database* work = running.host->createDatabase(L"Work", L"", kWorkFlags);
    CallbackManager& callbacks = *Application::getCallbackManager();

    // Links each node to the one after it, so that N0 leads to N1, N1 to N2 and N2 to N3.
    std::map<Node*, Node*> next;
    Node* chain[4] = {};
    {
        // The nodes are created in a block that closes before any callback runs.
        ChangeBlock block(work, __FILE__, __LINE__, L"make");
        for (int i = 0; i < 4; ++i)
            chain[i] = work->createNode(kPlainType, (L"N" + std::to_wstring(i)).c_str(), nullptr);
    }
    for (int i = 0; i < 3; ++i)
        next[chain[i]] = chain[i + 1];
    RecordingCallback associated(*CallbackManager::AssociatedNodesCallbackSignature);
    // The map is captured by reference and filled before the first call. Testing with count first
    // keeps operator[] from inserting a null node for N3, which has no successor.
    associated.onCall = [&next](RecordingCallback& self) {
        if (next.count(self.node) != 0)
            self.nodes->push_back(next[self.node]);
    };
    EXPECT_TRUE(callbacks.registerAssociatedNodesCallback(kPlainType, &associated));
    // A node type holds one callback of this kind, so a second registration is refused even for
    // the same object.
    EXPECT_EQ(callbacks.registerAssociatedNodesCallback(kPlainType, &associated), Status::kFail);
    // An unknown type name gets its own status, which tells a misspelt name from a type that is
    // already taken.
    EXPECT_EQ(callbacks.registerAssociatedNodesCallback(L"NoSuchType", &associated), Status::kFail_invalidArgument);
    RecordingCallback groups(*CallbackManager::AttributeGroupsCallbackSignature);
    EXPECT_EQ(callbacks.registerAttributeGroupsCallback(kPlainType, &associated), Status::kFail) << "wrong signature";
    // Registering by name reaches the same entry as the numeric id, as the run with kPlainType
    // below shows.
    EXPECT_TRUE(callbacks.registerAttributeGroupsCallback(L"GlobalLocalSettingsNode", &groups));

    Nodes nodes;
    StringArray order;
    // N0 contributes N1, and N1 is then asked and contributes N2. N2 itself is not asked, so N3
    // stays out and a long or circular chain cannot run on.
    EXPECT_TRUE(callbacks.runAssociatedNodesCallback(chain[0], nodes, order));
    ASSERT_EQ(nodes.size(), 2u) << "the node's own and those of its associates, nothing deeper";
    EXPECT_EQ(nodes[0], chain[1]);
    EXPECT_EQ(nodes[1], chain[2]);

    Node* other = running.host->getGlobalRoamingSettingsNode();
    Nodes none;
    EXPECT_TRUE(callbacks.runAssociatedNodesCallback(other, none, order));
    EXPECT_TRUE(none.empty()) << "a type without a callback adds nothing";

    Nodes selected;
    StringArrays valid;
    StringArray rebuild;
    EXPECT_TRUE(callbacks.runAttributeGroupsCallback(kPlainType, selected, valid, rebuild));
    EXPECT_EQ(groups.calls, (std::vector<std::wstring>{L"begin", L"nodes", L"text lists", L"texts", L"call"}));
    // Here a type without a callback is a failure, whereas the associated nodes above treat the
    // same situation as success with nothing added.
    EXPECT_EQ(callbacks.runAttributeGroupsCallback(2008, selected, valid, rebuild), Status::kFail);
    EXPECT_TRUE(callbacks.unRegisterAttributeGroupsCallback(kPlainType));
    EXPECT_EQ(callbacks.unRegisterAttributeGroupsCallback(kPlainType), Status::kFail);

    {
        RecordingCallback shortLived(*CallbackManager::AssociatedNodesCallbackSignature);
        // The earlier callback has to go first, because the type's place is still taken by it.
        EXPECT_TRUE(callbacks.unRegisterAssociatedNodesCallback(kPlainType));
        EXPECT_TRUE(callbacks.registerAssociatedNodesCallback(kPlainType, &shortLived));
    }
    // shortLived was destroyed at the closing brace without being unregistered, so the manager
    // still has an entry for it and must notice that nothing is behind it.
    EXPECT_EQ(callbacks.runAssociatedNodesCallback(chain[0], nodes, order), Status::kFail)
        << "a destroyed callback is noticed";
}

TEST(Commands, ScriptingLanguagesByExtension)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    ScriptManager& scripts = *Application::getScriptManager();
    // Two languages share the extension lua on purpose, to show which one answers. They are
    // destroyed before the host, so the test must unregister them itself.
    FakeLanguage first(L"First", L"lua"), second(L"Second", L"lua"), other(L"Other", L"nut");

    Module& core = *running.host->getCoreModule();
    // Registering through a module or directly with the manager leads to the same list, hence the
    // common count of 3 below.
    EXPECT_TRUE(core.registerScriptingLanguage(&first));
    EXPECT_TRUE(core.registerScriptingLanguage(&second)) << "a second language of one extension registers";
    EXPECT_TRUE(scripts.registerScriptingLanguage(&other));
    EXPECT_EQ(core.registerScriptingLanguage(&first), Status::kFail);
    EXPECT_TRUE(logger.has(L"Scripting language 'First' registered twice"));
    EXPECT_EQ(core.registerScriptingLanguage(nullptr), Status::kFail);
    EXPECT_EQ(scripts.scriptingLanguageCount(), 3u);

    String output;
    EXPECT_TRUE(scripts.runScript(L"lua", L"print(1)", output));
    // No language is named here: the ending of the path selects it, so nut leads to other.
    EXPECT_TRUE(scripts.runScriptFile(L"/scripts/start.nut", output));
    EXPECT_EQ(first.ran, (std::vector<std::wstring>{L"print(1)"})) << "the first language keeps the extension";
    EXPECT_EQ(other.ran, (std::vector<std::wstring>{L"/scripts/start.nut"}));
    // The index follows the order of registration and reaches second even though first holds the
    // extension. The cast picks the overload that takes an index.
    EXPECT_TRUE(scripts.runScript(std::size_t(1), L"by index", output));
    EXPECT_EQ(second.ran, (std::vector<std::wstring>{L"by index"}));

    // The second language of an extension stays reachable when the first leaves, and back.
    EXPECT_TRUE(scripts.unregisterScriptingLanguage(&first));
    EXPECT_TRUE(scripts.runScript(L"lua", L"after", output));
    EXPECT_EQ(second.ran.back(), L"after");
    // Coming back and leaving once more must not take lua away from second, which would happen if
    // removal simply cleared the extension.
    EXPECT_TRUE(scripts.registerScriptingLanguage(&first));
    EXPECT_TRUE(scripts.unregisterScriptingLanguage(&first));
    EXPECT_TRUE(scripts.runScript(L"lua", L"still", output));
    EXPECT_EQ(second.ran.back(), L"still");
    EXPECT_EQ(scripts.unregisterScriptingLanguage(&first), Status::kFail);
    EXPECT_TRUE(logger.has(L"Failed to unregister scripting language 'First'"));

    // A call that has to be refused together with the message it must log.
    struct Refusal
    {
        std::function<bool()> attempt;
        const wchar_t* message;
    };
    // The attempts reduce different return types to one bool, where false means refused: an
    // unknown extension for text and for a file, a callback without a body and one in an unknown
    // language.
    const Refusal refusals[] = {
        {[&] { return bool(scripts.runScript(L"py", L"x", output)); },
         L"ScriptManager::runScript() failed to find scripting language 'py'"},
        {[&] { return bool(scripts.runScriptFile(L"/scripts/start.py", output)); },
         L"ScriptManager::runScriptFile() failed for '/scripts/start.py'"},
        {[&] { return scripts.createCallback(L"lua", commandSignature(), nullptr, output) != nullptr; },
         L"Failed to create script callback. No function body."},
        {[&] { return scripts.createCallback(L"py", commandSignature(), L"body", output) != nullptr; },
         L"Failed to create script callback. Unrecognised scripting language 'py'"},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_FALSE(refusal.attempt());
        // The message is narrowed character by character for the failure text, which works because
        // these messages are plain ASCII.
        EXPECT_TRUE(logger.has(refusal.message)) << std::string(refusal.message, refusal.message + std::wcslen(refusal.message));
    }
    // The caller owns the new callback, so it goes straight into a unique_ptr.
    std::unique_ptr<ScriptCallback> made(scripts.createCallback(L"lua", commandSignature(), L"body", output));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(ScriptArgs::signaturesMatch(made->getSignature(), commandSignature()));

    // first has already been removed above, and these two are the languages still registered when
    // the local objects end.
    EXPECT_TRUE(scripts.unregisterScriptingLanguage(&second));
    EXPECT_TRUE(scripts.unregisterScriptingLanguage(&other));
}

TEST(Commands, PresetsAreInitialisedAtTheSecondStart)
{
    HostFolders folders;
    HostLogger logger;
    PresetCommand* preset = nullptr;
    {
        // init2 must not have run yet, because it is the step that initialises the presets of the
        // commands registered by then.
        StartedHost started(folders, logger);
        HostApplication& host = started.host;
        // The host keeps the command, so the factory also writes its address through the argument;
        // that is how the test gets at the instance.
        ASSERT_TRUE(host.registerCommand([](void* out) -> Command* {
            auto* made = new PresetCommand;
            *static_cast<PresetCommand**>(out) = made;
            return made;
        }, &preset));
        // This one fails in initPresets. It must be reported without spoiling the presets of the
        // other command.
        ASSERT_TRUE(host.registerCommand([](void*) -> Command* {
            auto* made = new PresetCommand;
            made->failPresets = true;
            return made;
        }, nullptr));
        host.init2();

        // Neither the node nor the preset below it was made by the test; both come from init2.
        Node* settingsNode = host.getRoamingUserSettings()->getNodeFromPath(L"|PresetCommand");
        ASSERT_NE(settingsNode, nullptr);
        EXPECT_NE(settingsNode->findChild(L"Default", true), nullptr);
        StringArray names;
        preset->getPresets(names);
        EXPECT_EQ(names, (StringArray{L"Default"}));
        EXPECT_TRUE(logger.has(L"Failed to initiate presets for command 'broken'"));
        EXPECT_TRUE(logger.has(L"Failed to initialise command presets."));

        Database* work = host.createDatabase(L"Work", L"", kWorkFlags);
        EXPECT_TRUE(host.runCommand(L"test", L"preset", work, nullptr, L""));
        EXPECT_EQ(PresetCommand::presetSeen, L"Default") << "an empty preset name runs the first preset";
        // No preset called Chosen was created, so the name is passed on to the command as given.
        EXPECT_TRUE(host.runCommand(L"test", L"preset", work, nullptr, L"Chosen"));
        EXPECT_EQ(PresetCommand::presetSeen, L"Chosen");
        // The name is cleared after the run, so one run's choice does not carry over to the next.
        EXPECT_TRUE(preset->getCurrentPreset().empty());
    }
}

TEST(Commands, AssociatedCommandsOfNodesSortedOnce)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    Database* work = running.host->createDatabase(L"Work", L"", kWorkFlags);
    // One callback backs all four commands, since this test looks them up and never runs them.
    RecordingCallback body(commandSignature());
    const struct
    {
        const wchar_t *nameSpace, *name;
        // The node types a command is offered for. Namespaces and names are listed out of order so
        // that sorting shows, and w belongs to type 2008, which must not turn up for the node
        // below.
        UIntArray types;
    } offered[] = {{L"b", L"z", {2000}}, {L"a", L"y", {kPlainType}}, {L"a", L"x", {kPlainType, 2000}}, {L"c", L"w", {2008}}};
    for (const auto& o : offered)
        ASSERT_TRUE(Application::registerScriptedCommand(o.nameSpace, o.name, L"", &body, o.types));
    Node* node = nullptr;
    {
        ChangeBlock block(work, __FILE__, __LINE__, L"make");
        node = work->createNode(kPlainType, L"N", nullptr);
    }
    Nodes selected;
    // A null entry and a repeated node must neither crash the search nor add commands twice. The
    // cast gives the list elements one common type.
    for (Node* entry : {node, static_cast<Node*>(nullptr), node})
        selected.push_back(entry);
    const Commands found = Application::findAssociatedCommands(selected);
    std::vector<std::wstring> names;
    for (Command* command : found)
        names.push_back(std::wstring(command->getNamespace()) + L"::" + command->getName());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a::x", L"a::y", L"b::z"})) << "own and base types, each once, sorted";
    EXPECT_TRUE(Application::findAssociatedCommands(Nodes()).empty());

    CommandIterator walk;
    Application::findCommands(kPlainType, walk);
    std::vector<std::wstring> walked;
    while (walk.next())
        walked.push_back(walk.getCommand()->getName());
    // The node's own type lists y and x in order of registration, then the base type 2000 lists z
    // and x. The iterator does not merge, so x appears twice here but once in the sorted result
    // above.
    EXPECT_EQ(walked, (std::vector<std::wstring>{L"y", L"x", L"z", L"x"})) << "most derived type first";
}

TEST(Commands, StartupScriptsRunOnlyWhenAsked)
{
    HostFolders folders;
    // b is written before a, so the expected order cannot simply be the order of creation.
    for (const char* file : {"root/scripts/KVX2/b.fake", "root/scripts/KVX2/a.fake", "root/scripts/KVX2/commands/c.fake"}) {
        std::filesystem::create_directories(folders.path(file).parent_path());
        writeText(folders.path(file), "script");
    }
    // The same files serve both rounds, and only the flag given to init differs, so any difference
    // in what ran comes from the flag.
    for (bool asked : {false, true}) {
        HostLogger logger;
        FakeLanguage language(L"Fake", L"fake");
        // Declared after the logger and the language, so the host is shut down while both still
        // exist.
        StartedHost started(folders, logger, asked);
        // The scripts run during init2, and by then a language for the extension fake has to be
        // known.
        ASSERT_TRUE(started.host.getCoreModule()->registerScriptingLanguage(&language));
        started.host.init2();
        // Stays empty when scripts were not asked for. Otherwise the files of the folder come
        // first, sorted, followed by those of its commands subfolder.
        std::vector<std::wstring> expected;
        if (asked)
            for (const char* file : {"root/scripts/KVX2/a.fake", "root/scripts/KVX2/b.fake", "root/scripts/KVX2/commands/c.fake"})
                expected.push_back(KVutils::utf8ToWide(folders.path(file).string()));
        EXPECT_EQ(language.ran, expected) << asked;
        started.host.getCoreModule()->unregisterScriptingLanguage(&language);
    }
}

namespace {

// Counts up for the whole program run, so the test works with the difference.
int g_migratorsDeleted = 0;

// Changes type names in a visible way and notes which of its functions were reached. Overriding
// one migrateLegacyConnection would hide the base's overloads of that name, so they are brought
// back with a using declaration.
class RenamingMigrator : public Migrator
{
public:
    ~RenamingMigrator() override { ++g_migratorsDeleted; }
    using Migrator::migrateLegacyConnection;
    String migrateNodeTypeName(const String& typeName) override { return L"New" + typeName; }
    // The comma operator counts the call and then returns true, so a call that got through would
    // show in the count as well as in the result.
    bool migrateLegacyConnection(Attribute&, LegacyAttribute&) override { return ++connections, true; }
    bool onNodeLoaded(Node* node) override { return loaded = node, true; }
    int connections = 0;
    Node* loaded = nullptr;
};

} // namespace

TEST(Migrators, RegisteredThroughModulesAndReachedThroughTheirAdapter)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    ModuleInstance* module = static_cast<ModuleInstance*>(running.host->createModule(L"migrating", 4));
    ASSERT_NE(module, nullptr);

    EXPECT_EQ(module->registerMigrator(nullptr, 1), Status::kFail);
    EXPECT_TRUE(logger.has(L"Failed to register migrator - migrator was null."));
    EXPECT_EQ(module->unregisterMigrator(nullptr), Status::kFail);
    EXPECT_TRUE(logger.has(L"Failed to unregister migrator - migrator was null."));

    auto* renaming = new RenamingMigrator;
    // The 3 is stored beside the migrator and comes back below as the first half of the pair.
    ASSERT_TRUE(module->registerMigrator(renaming, 3));
    EXPECT_EQ(module->registerMigrator(renaming, 3), Status::kFail) << "a migrator registers once";
    EXPECT_TRUE(logger.has(L"Failed to register migrator."));
    // The database library knows nothing of the framework's Migrator and holds an adapter in its
    // place, which is what this list contains.
    const auto& held = module->getDatabaseModule()->migrators();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].first, 3u);
    db2::Migrator* adapter = held[0].second;
    // The link has to work in both directions: from the library's adapter to the migrator, and
    // from the migrator to the adapter when it is unregistered.
    EXPECT_EQ(InternalUtilities::getMigrator(adapter), renaming);
    EXPECT_EQ(InternalUtilities::getMigrator(renaming), adapter);
    EXPECT_EQ(adapter->migrateNodeTypeName(L"Joint"), L"NewJoint");
    EXPECT_EQ(adapter->migrateNodeModuleId(L"old", L"Joint"), L"old") << "defaults change nothing";

    Node* global = running.host->getGlobalRoamingSettingsNode();
    db2::Node* stored = InternalUtilities::getNode(static_cast<const Node*>(global));
    EXPECT_TRUE(adapter->onNodeLoaded(stored));
    EXPECT_EQ(renaming->loaded, global) << "the library's node arrives as the framework's node";
    // Both are current attributes, so there is no legacy side. The adapter answers false by
    // itself, and the override, which would return true, is not called.
    db2::Element* a = InternalUtilities::getAttribute(global->getAttribute(6));
    db2::Element* b = InternalUtilities::getAttribute(global->getAttribute(7));
    EXPECT_FALSE(adapter->migrateLegacyConnection(a, b));
    EXPECT_EQ(renaming->connections, 0) << "two current attributes are not the migrator's business";

    // Never registered and owned by the test. It is destroyed at the end of the test, after the
    // deletion count has been checked.
    RenamingMigrator stranger;
    EXPECT_EQ(module->unregisterMigrator(&stranger), Status::kFail);
    EXPECT_TRUE(logger.has(L"Failed to unregister migrator."));
    EXPECT_EQ(module->getNumRegisteredObjects(), 1u);

    // renaming is still registered, since just the stranger was refused, so exactly one deletion
    // is expected. The pointer must not be used once the module is destroyed.
    const int deleted = g_migratorsDeleted;
    EXPECT_TRUE(running.host->destroyModule(module));
    EXPECT_EQ(g_migratorsDeleted, deleted + 1) << "the module deletes the migrators it still holds";
}
