#include "kvx2/src/Application.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/SettingsProvider.h"

#include <algorithm>
#include "kvx2/src/nodes/SettingsNodes.h"
#include "tests/kvx2/src/HostFixture.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvxtest;

namespace {

const char* kDefaults =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kvx format=\"1\" type=\"kvx\" generator=\"test\">\n"
    "  <node name=\"GlobalSettings\" type=\"GlobalRoamingSettingsNode\" module=\"kvx\">\n"
    "    <a n=\"AngleUnits\" v=\"0\" c=\"Radians\" />\n"
    "  </node>\n"
    "</kvx>\n";

std::wstring wide(const std::filesystem::path& p)
{
    return KVutils::utf8ToWide(p.string());
}

} // namespace

TEST(Host, FreshStartCopiesDefaultsAndBuildsSettingsNodes)
{
    HostFolders folders;
    writeText(folders.roamingDefaults(), kDefaults);
    HostLogger logger;
    auto host = std::make_unique<HostApplication>();
    String error;
    ASSERT_TRUE(host->init(L"qScope3", L"3.0.61.0", folders.folder("root").c_str(), folders.folder("resources").c_str(),
                           folders.folder("root/scripts").c_str(), folders.folder("local").c_str(),
                           folders.folder("roaming").c_str(), folders.folder("common").c_str(), false, &logger, nullptr,
                           false, false, error));
    const std::wstring user = wide(folders.roamingFile());
    const std::wstring defaults = wide(folders.roamingDefaults());
    EXPECT_TRUE(logger.has(user + L" does not exist. Attempting to copy defaults from " + defaults + L"."));
    EXPECT_TRUE(logger.has(L"Copying " + defaults + L" to " + user));
    EXPECT_TRUE(logger.has(L"Default settings not found.")) << "no local defaults";
    EXPECT_EQ(host->getGlobalRoamingSettingsNode(), nullptr) << "nothing before the second initialisation";
    EXPECT_EQ(host->getSettingsDatabases()[1], host->getRoamingUserSettings());
    EXPECT_EQ(host->getWidgetShadersPath(), folders.folder("resources") + L"shaders/widgets/");

    host->init2();
    auto* roaming = static_cast<GlobalRoamingSettingsNode*>(host->getGlobalRoamingSettingsNode());
    ASSERT_NE(roaming, nullptr);
    EXPECT_EQ(roaming->getAngleUnits(), Angle::kRadians) << "from the copied defaults";
    EXPECT_EQ(roaming->getDistanceUnits(), 2);
    EXPECT_EQ(roaming->getTimeUnits(), Time::k24FPS);
    EXPECT_EQ(roaming->getUpVector(), Vector3::kOneY);
    auto* colours = static_cast<ColourSettingsNode*>(host->getColourSettingsNode());
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->getBackgroundColour(), Colour(0.35f, 0.35f, 0.35f, 1.0f));
    EXPECT_NE(host->getGlobalLocalSettingsNode(), nullptr);
    EXPECT_NE(host->getRoamingUserSettings()->getNodeFromPath(L"|PluginSettingsRoot"), nullptr);
    EXPECT_NE(host->getRoamingUserSettings()->getNodeFromPath(L"|Selection"), nullptr);
    host->term();
}

TEST(Host, SettingsRulesOfTheRoamingNode)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger, true);
    auto* roaming = static_cast<GlobalRoamingSettingsNode*>(running.host->getGlobalRoamingSettingsNode());
    ASSERT_NE(roaming, nullptr);
    EXPECT_FALSE(logger.hasStart(L"Copying")) << "a development build copies no defaults";
    ChangeBlock block(running.host->getRoamingUserSettings(), __FILE__, __LINE__, L"rules");
    EXPECT_TRUE(roaming->getAttribute(GlobalRoamingSettingsNode::kCameraNearClipPlane).setFloat(2000.0f));
    EXPECT_EQ(roaming->getAttribute(GlobalRoamingSettingsNode::kCameraNearClipPlane).asFloat(), 1000.0f);
    EXPECT_TRUE(roaming->getAttribute(GlobalRoamingSettingsNode::kCameraFarClipPlane).setFloat(0.05f));
    EXPECT_EQ(roaming->getAttribute(GlobalRoamingSettingsNode::kCameraFarClipPlane).asFloat(), 1000.0f);
    EXPECT_TRUE(roaming->setDistanceUnits(GlobalRoamingSettingsNode::kCustomDistanceUnit));
    EXPECT_TRUE(roaming->setCustomDistanceUnitToMeters(2.0f));
    EXPECT_TRUE(roaming->setGridSpacing(3.0f));
    EXPECT_EQ(roaming->getAttribute(GlobalRoamingSettingsNode::kGridSpacing).asFloat(), 6.0f);
    EXPECT_EQ(roaming->getGridSpacing(), 3.0f);
}

TEST(Host, CorruptSettingsFileIsKeptAsideAndReplaced)
{
    HostFolders folders;
    writeText(folders.roamingDefaults(), kDefaults);
    writeText(folders.roamingFile(), "<kvx format=\"1\" type=\"kvx\"><node name=");
    HostLogger logger;
    {
        RunningHost running(folders, logger);
        EXPECT_TRUE(logger.has(L"Failed to load settings database " + wide(folders.roamingFile())));
        Settings* roaming = running.host->getRoamingUserSettings();
        EXPECT_EQ(roaming->getFilename(), wide(folders.roamingFile())) << "this run's changes still save";
        auto* global = static_cast<GlobalRoamingSettingsNode*>(running.host->getGlobalRoamingSettingsNode());
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->getAngleUnits(), Angle::kRadians) << "the defaults were copied again";
        ChangeBlock block(roaming, __FILE__, __LINE__, L"change");
        global->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(42.0f);
    }
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(folders.path("roaming")))
        kept = kept || entry.path().filename().string().rfind("RoamingUserSettings.xml.corrupt-", 0) == 0;
    EXPECT_TRUE(kept);
    EXPECT_NE(readText(folders.roamingFile()).find("n=\"ManipSize\" v=\"42\""), std::string::npos);
}

TEST(Host, ExitLeavesTheSettingsFileUnchanged)
{
    HostFolders folders;
    HostLogger logger;
    {
        RunningHost first(folders, logger);
        ChangeBlock block(first.host->getRoamingUserSettings(), __FILE__, __LINE__, L"write");
        first.host->getGlobalRoamingSettingsNode()->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(7.5f);
    }
    const std::string before = readText(folders.roamingFile());
    ASSERT_NE(before.find("ManipSize"), std::string::npos);
    {
        RunningHost second(folders, logger);
        ChangeBlock block(second.host->getRoamingUserSettings(), __FILE__, __LINE__, L"read only");
    }
    EXPECT_EQ(readText(folders.roamingFile()), before);
}

TEST(Host, UnknownNodesRoundTripUnchanged)
{
    HostFolders folders;
    HostLogger logger;
    {
        RunningHost first(folders, logger);
        ChangeBlock block(first.host->getRoamingUserSettings(), __FILE__, __LINE__, L"first save");
        first.host->getGlobalRoamingSettingsNode()->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(1.0f);
    }
    const std::string unknown = "  <node name=\"Thing\" type=\"PluginThingNode\" module=\"plug\">\n"
                                "    <a n=\"Colour\" v=\"1 0 0 1\" />\n"
                                "    <node name=\"Child\" type=\"PluginChildNode\" module=\"plug\" />\n"
                                "  </node>\n";
    std::string text = readText(folders.roamingFile());
    const std::size_t end = text.rfind("</kvx>");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, unknown);
    writeText(folders.roamingFile(), text);
    {
        RunningHost second(folders, logger);
        Settings* roaming = second.host->getRoamingUserSettings();
        Node* thing = roaming->getNodeFromPath(L"|Thing");
        ASSERT_NE(thing, nullptr);
        EXPECT_EQ(thing->getTypeId(), 2016u);
        ChangeBlock block(roaming, __FILE__, __LINE__, L"change");
        second.host->getGlobalRoamingSettingsNode()->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(3.0f);
    }
    const std::string saved = readText(folders.roamingFile());
    EXPECT_NE(saved.find(unknown), std::string::npos) << saved;
    EXPECT_NE(saved.find("ManipSize"), std::string::npos);
}

namespace {

class RoamingProvider : public kvx::SettingsProvider
{
public:
    unsigned getSettingsNodeTypeId() const override { return type; }
    const wchar_t* getSettingsNodePath() const override { return path; }
    unsigned getSettingsDatabaseId() const override { return databaseId; }
    kvx::Node* node() const { return internalGetSettingsNode(); }
    unsigned type = kvx::PluginSettingsNode::kClassTypeId;
    const wchar_t* path = L"|ToolSettings";
    unsigned databaseId = 1;
};

} // namespace

TEST(Host, SettingsProvidersDatabasesAndUnits)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);

    kvx::SettingsProvider none;
    EXPECT_FALSE(none.providesSettings());
    EXPECT_TRUE(none.registerSettings());
    RoamingProvider provider;
    ASSERT_TRUE(provider.registerSettings());
    ASSERT_NE(provider.node(), nullptr) << "made at once";
    EXPECT_EQ(provider.registerSettings(), Status::kFail) << "the path is taken";
    const StringArray names = running.host->getRoamingUserSettings()->listSettings();
    EXPECT_NE(std::find(names.begin(), names.end(), L"ToolSettings"), names.end());
    EXPECT_TRUE(provider.unregisterSettings());
    RoamingProvider nowhere;
    nowhere.databaseId = 5;
    EXPECT_EQ(nowhere.registerSettings(), Status::kFail);
    EXPECT_TRUE(logger.has(L"No settings database found. Could not register settings."));
    RoamingProvider pathless;
    pathless.path = L"";
    EXPECT_TRUE(pathless.registerSettings());

    kvx::Database* scratch = running.host->createDatabase(L"Scratch", L"", 0x2);
    std::vector<std::wstring> seen;
    for (DatabaseIterator it(1); it.next();)
        seen.push_back(it.getDatabase()->getName());
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"Local User Settings", L"Roaming User Settings"}));
    std::size_t all = 0;
    for (DatabaseIterator it(3); it.next();) {
        if (it.getDatabase() == scratch)
            running.host->destroyDatabase(scratch); // the walk works on its own snapshot
        ++all;
    }
    EXPECT_EQ(all, 3u);
    EXPECT_TRUE(running.host->getDatabases().empty());

    // Units: degrees are the default angle unit, metres and 24 frames a second the others.
    EXPECT_NEAR(InternalUtilities::convertFromInternalUnits(3.14159265f, 1), 180.0f, 1e-4f);
    EXPECT_NEAR(InternalUtilities::convertToInternalUnits(90.0, 1), 1.5707963, 1e-6);
    EXPECT_EQ(InternalUtilities::convertFromInternalUnits(2.5f, 2), 2.5f);
    EXPECT_EQ(InternalUtilities::convertFromInternalUnits(48.0f, 4), 48.0f);
    EXPECT_EQ(InternalUtilities::convertFromInternalUnits(7.0f, 3), 7.0f);
}
