#include "kvx2/src/Application.h"
#include "kvx2/src/Command.h"
#include "kvx2/src/Plugin.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "platform/kvx2foundation/Files.h"
#include "tests/kvx2/src/HostFixture.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <fstream>
#include <string>

using namespace kvx;
using namespace kvxtest;

namespace {

constexpr unsigned kPluginNodeTypeId = 5100;

std::wstring wide(const std::filesystem::path& p)
{
    return KVutils::utf8ToWide(p.string());
}

struct RecordingObserver : PluginObserver
{
    void pluginLoaded(PluginInstance& p) override { events.push_back(L"loaded " + pathGetFilename(p.pluginPath())); }
    void pluginUnloaded(PluginInstance& p) override { events.push_back(L"unloaded " + pathGetFilename(p.pluginPath())); }
    std::vector<std::wstring> events;
};

// Folders with a fresh copy of the test plug-in (so it is newer than the framework library).
struct PluginFolders : HostFolders
{
    PluginFolders()
    {
        std::filesystem::create_directories(path("plugins"));
        std::filesystem::copy_file(KVX2_TEST_PLUGIN, plugin());
    }
    std::filesystem::path plugin() const { return path("plugins/libtestplugin.so"); }
};

void startHalf(HostApplication& host, const HostFolders& folders, HostLogger& logger)
{
    String error;
    host.init(L"qScope3", L"3.0.61.0", folders.folder("root").c_str(), folders.folder("resources").c_str(),
              folders.folder("root/scripts").c_str(), folders.folder("local").c_str(), folders.folder("roaming").c_str(),
              folders.folder("common").c_str(), false, &logger, nullptr, false, false, error);
}

} // namespace

TEST(Plugins, LoadedFromARegisteredFolderUnloadedAndReloaded)
{
    PluginFolders folders;
    HostLogger logger;
    const std::wstring path = wide(folders.plugin());
    RecordingObserver observer;
    {
        auto host = std::make_unique<HostApplication>();
        startHalf(*host, folders, logger);
        const std::wstring folder = folders.folder("plugins");
        EXPECT_TRUE(Application::addPluginDirectory(folder));
        EXPECT_EQ(Application::addPluginDirectory(folder), Status::kFail) << "a folder is listed once";
        host->getPluginManager()->addObserver(&observer);
        host->init2();
        host->getRoamingUserSettings()->enableAutoSave(true);

        ASSERT_TRUE(Application::isPluginLoaded(path));
        std::wstring shouted = path;
        for (wchar_t& c : shouted)
            c = wchar_t(std::towupper(wint_t(c)));
        EXPECT_TRUE(Application::isPluginLoaded(shouted)) << "paths compare without regard to case";
        EXPECT_TRUE(logger.has(L"Loaded plugin '" + path + L"'"));
        EXPECT_EQ(observer.events, (std::vector<std::wstring>{L"loaded libtestplugin.so"}));
        PluginManager& plugins = *host->getPluginManager();
        ASSERT_EQ(plugins.numPlugins(), 1u);
        const PluginInstance& loaded = *plugins.getPlugin(0);
        EXPECT_EQ(loaded.getModuleId(), L"testplugin");
        EXPECT_EQ(loaded.getDataVersion(), 2u);
        EXPECT_EQ(loaded.author(), L"tests");
        EXPECT_EQ(loaded.revision(), 4u);
        ASSERT_NE(loaded.getSettingsNode(), nullptr);
        EXPECT_EQ(loaded.getSettingsNode()->getPath(), path);
        EXPECT_EQ(plugins.getSettingsRootNode()->findPluginSettings(path), loaded.getSettingsNode());
        EXPECT_TRUE(Application::isNodeTypeRegistered(kPluginNodeTypeId));
        EXPECT_EQ(Application::loadPlugin(path), Status::kFail);
        EXPECT_TRUE(logger.has(L"Plugin '" + path + L"' already loaded"));

        // Its command works; a live node of its type keeps it loaded.
        Database* work = host->createDatabase(L"Work", L"", Database::kChangeTracking | Database::kUndo);
        ASSERT_TRUE(Application::runCommand(L"testplugin", L"mark", work, nullptr));
        Node* marked = work->getNodeFromPath(L"|Marked");
        ASSERT_NE(marked, nullptr);
        EXPECT_EQ(Application::unloadPlugin(path), Status::kFail_pluginCannotBeUnloaded);
        EXPECT_TRUE(logger.has(L"Could not unload plugin '" + path + L"'. Plugin cannot be unloaded."));
        host->destroyDatabase(work);

        EXPECT_TRUE(Application::unloadPlugin(path));
        EXPECT_TRUE(logger.has(L"Unloaded plugin '" + path + L"'"));
        EXPECT_FALSE(Application::isPluginLoaded(path));
        EXPECT_FALSE(Application::isNodeTypeRegistered(kPluginNodeTypeId));
        EXPECT_EQ(host->getCommandManager()->findCommand(L"testplugin", L"mark"), nullptr);
        EXPECT_EQ(Application::unloadPlugin(path), Status::kFail);
        EXPECT_TRUE(logger.has(L"Could not unload plugin '" + path + L"'. Plugin is not loaded."));

        // Loading again takes over the module record the first load left behind.
        db2::Module* record = db2::lookupModule(L"testplugin");
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->isOrphan());
        EXPECT_TRUE(Application::loadPlugin(path));
        EXPECT_EQ(db2::lookupModule(L"testplugin"), record);
        EXPECT_FALSE(record->isOrphan());
        EXPECT_EQ(plugins.numPlugins(), 1u);
        EXPECT_NE(host->getCommandManager()->findCommand(L"testplugin", L"mark"), nullptr);
        EXPECT_EQ(observer.events, (std::vector<std::wstring>{L"loaded libtestplugin.so", L"unloaded libtestplugin.so",
                                                              L"loaded libtestplugin.so"}));

        // Not at the next start.
        {
            ChangeBlock block(host->getRoamingUserSettings(), __FILE__, __LINE__, L"not at start-up");
            ASSERT_TRUE(plugins.getPlugin(0)->getSettingsNode()->setLoadOnStartup(false));
        }
        host->term();
        EXPECT_TRUE(logger.has(L"testplugin unloading: settings alive, commands alive"))
            << "plug-ins are unloaded while the settings and managers still exist";
        host.reset();
    }
    EXPECT_EQ(observer.events.size(), 3u) << "unloading at exit tells no observer";
    {
        HostApplication host;
        startHalf(host, folders, logger);
        EXPECT_TRUE(host.addPluginDirectory(folders.folder("plugins")));
        host.init2();
        EXPECT_FALSE(host.isPluginLoaded(path)) << "its settings say not at start-up";
        EXPECT_TRUE(host.loadPlugin(path)) << "it can still be loaded by hand";
        host.term();
    }
}

TEST(Plugins, RefusedLibraries)
{
    PluginFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);

    const std::filesystem::path stale = folders.path("plugins/libstale.so");
    std::filesystem::copy_file(folders.plugin(), stale);
    std::filesystem::last_write_time(stale, std::filesystem::last_write_time(KVutils::wideToUtf8(getKVX2LibraryPath())));
    const std::filesystem::path text = folders.path("plugins/libtext.so");
    writeText(text, "not a library");
    // Mapping a cut library would kill the program inside the loader.
    const std::filesystem::path cut = folders.path("plugins/libcut.so");
    {
        std::ifstream whole(folders.plugin(), std::ios::binary);
        std::string head(3000, '\0');
        whole.read(head.data(), std::streamsize(head.size()));
        std::ofstream(cut, std::ios::binary).write(head.data(), whole.gcount());
    }
    const std::filesystem::path open = folders.path("plugins/libopen.so");
    std::filesystem::copy_file(folders.plugin(), open);
    std::filesystem::permissions(open, std::filesystem::perms::others_write, std::filesystem::perm_options::add);

    struct Case
    {
        std::filesystem::path file;
        std::vector<std::wstring> messages;
    };
    const std::wstring missing = wide(folders.path("plugins/libmissing.so"));
    const Case cases[] = {
        {folders.path("plugins/libmissing.so"), {L"Could not load plugin '" + missing + L"'. File does not exist."}},
        {stale,
         {L"Not loading out of date plugin '" + wide(stale) +
          L"'. Plugins modification time must be later than the KVX2 library."}},
        {text, {L"Refusing plugin '" + wide(text) + L"': the file '" + wide(text) + L"' is not a library",
                L"Plugin '" + wide(text) + L"' failed to load"}},
        {cut, {L"Refusing plugin '" + wide(cut) + L"': the file '" + wide(cut) +
               L"' is cut short: a loadable segment lies beyond its end"}},
        {open,
         {L"Refusing plugin '" + wide(open) + L"': the file '" + wide(open) + L"' can be written by other users"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Application::loadPlugin(wide(c.file)), Status::kFail) << c.file;
        for (const std::wstring& message : c.messages)
            EXPECT_TRUE(logger.has(message)) << c.file;
        EXPECT_FALSE(Application::isPluginLoaded(wide(c.file)));
    }
    EXPECT_EQ(running.host->getPluginManager()->numPlugins(), 0u);
    EXPECT_TRUE(Application::removePluginDirectory(L"/nowhere/") == Status::kFail);
}

TEST(Plugins, ARequiredPluginLoadsFirst)
{
    PluginFolders folders;
    std::filesystem::copy_file(KVX2_DEPENDENT_PLUGIN, folders.path("plugins/libdependent.so"));
    HostLogger logger;
    const std::wstring base = wide(folders.plugin());
    const std::wstring dependent = wide(folders.path("plugins/libdependent.so"));
    {
        HostApplication host;
        startHalf(host, folders, logger);
        ASSERT_TRUE(host.addPluginDirectory(folders.folder("plugins")));
        host.init2(); // the folder lists the dependent one first
        PluginManager& plugins = *host.getPluginManager();
        ASSERT_EQ(plugins.numPlugins(), 2u);
        EXPECT_EQ(plugins.getPlugin(0)->pluginPath(), base) << "the required plug-in is listed first";
        EXPECT_EQ(plugins.getPlugin(1)->pluginPath(), dependent);
        EXPECT_EQ(plugins.getPlugin(1)->requiredPlugins(), (StringArray{base}));
        host.term();
    }
    std::vector<std::wstring> unloading;
    for (const auto& message : logger.messages)
        if (message.second.find(L" unloading: ") != std::wstring::npos)
            unloading.push_back(message.second.substr(0, message.second.find(L' ')));
    EXPECT_EQ(unloading, (std::vector<std::wstring>{L"testplugin", L"dependentplugin"})) << "unloaded in load order";
}

TEST(Plugins, UnloadKeepsTheirSettingsNodesAsUnknownNodesUntilTheyReturn)
{
    PluginFolders folders;
    HostLogger logger;
    const std::wstring path = wide(folders.plugin());
    RunningHost running(folders, logger);
    ASSERT_TRUE(Application::loadPlugin(path));
    Settings* roaming = running.host->getRoamingUserSettings();
    {
        ChangeBlock block(roaming, __FILE__, __LINE__, L"plug-in settings");
        Node* node = roaming->createNode(kPluginNodeTypeId, L"PluginState", nullptr);
        ASSERT_NE(node, nullptr);
        node->getAttribute(node->addFloatAttribute(L"Level", FloatOptions().defaultValue(1.0f))).setFloat(0.25f);
        ASSERT_NE(roaming->createNode(Node::kClassTypeId, L"Inside", node), nullptr);
        ASSERT_NE(roaming->createNode(Node::kClassTypeId, L"After", nullptr), nullptr);
    }
    const std::string known = readText(folders.roamingFile());
    ASSERT_NE(known.find("TestPluginNode"), std::string::npos);

    ASSERT_TRUE(Application::unloadPlugin(path)) << "nodes in a settings database do not hold the plug-in";
    Node* unknown = roaming->getNodeFromPath(L"|PluginState");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->getTypeId(), 2016u);
    EXPECT_EQ(unknown->getNextSibling(), roaming->getNodeFromPath(L"|After")) << "in its old place";
    ASSERT_TRUE(roaming->saveFile(0));
    EXPECT_EQ(readText(folders.roamingFile()), known) << "saved as it was";
    ASSERT_TRUE(roaming->openFile(wide(folders.roamingFile())));
    ASSERT_TRUE(roaming->saveFile(0));
    EXPECT_EQ(readText(folders.roamingFile()), known) << "and loaded and saved again without it";

    ASSERT_TRUE(Application::loadPlugin(path));
    Node* back = roaming->getNodeFromPath(L"|PluginState");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getTypeId(), kPluginNodeTypeId);
    EXPECT_EQ(back->findAttribute(L"Level").asFloat(), 0.25f);
    EXPECT_NE(roaming->getNodeFromPath(L"|PluginState|Inside"), nullptr);
    EXPECT_FALSE(roaming->canUndo()) << "the conversion is no step to undo";

    // A node of its type in another database still holds it.
    Database* work = running.host->createDatabase(L"Work", L"", Database::kChangeTracking);
    {
        ChangeBlock block(work, __FILE__, __LINE__, L"use");
        ASSERT_NE(work->createNode(kPluginNodeTypeId, L"InUse", nullptr), nullptr);
    }
    EXPECT_EQ(Application::unloadPlugin(path), Status::kFail_pluginCannotBeUnloaded);
    EXPECT_EQ(roaming->getNodeFromPath(L"|PluginState")->getTypeId(), kPluginNodeTypeId) << "nothing changed";
    running.host->destroyDatabase(work);
}

TEST(Plugins, UnloadWaitsWhileAnOpenChangeBlockHoldsItsNodes)
{
    PluginFolders folders;
    HostLogger logger;
    const std::wstring path = wide(folders.plugin());
    RunningHost running(folders, logger);
    ASSERT_TRUE(Application::loadPlugin(path));
    Settings* roaming = running.host->getRoamingUserSettings();
    {
        ChangeBlock block(roaming, __FILE__, __LINE__, L"plug-in settings");
        ASSERT_NE(roaming->createNode(kPluginNodeTypeId, L"PluginState", nullptr), nullptr);
    }
    // Reopening the settings replaces their nodes; the plug-in still finds its own.
    ASSERT_TRUE(roaming->openFile(wide(folders.roamingFile())));
    PluginSettingsNode* settings = running.host->getPluginManager()->getPlugin(0)->getSettingsNode();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getPath(), path);
    {
        // The open block's pending changes would name nodes whose type the unload takes away.
        ChangeBlock block(roaming, __FILE__, __LINE__, L"still open");
        ASSERT_TRUE(roaming->createNode(Node::kClassTypeId, L"Meanwhile", nullptr) != nullptr);
        EXPECT_EQ(Application::unloadPlugin(path), Status::kFail_pluginCannotBeUnloaded);
        EXPECT_TRUE(logger.hasStart(L"Could not unload plugin"));
        EXPECT_EQ(roaming->getNodeFromPath(L"|PluginState")->getTypeId(), kPluginNodeTypeId) << "nothing changed";
        EXPECT_TRUE(Application::isPluginLoaded(path));
    }
    ASSERT_TRUE(Application::unloadPlugin(path)) << "once the block is closed";
    EXPECT_EQ(roaming->getNodeFromPath(L"|PluginState")->getTypeId(), 2016u);
    {
        ChangeBlock block(roaming, __FILE__, __LINE__, L"later");
        roaming->createNode(Node::kClassTypeId, L"Later", nullptr);
    }
    EXPECT_NE(roaming->getNodeFromPath(L"|Later"), nullptr);
}
