/*
 * Checks the host as a whole: start-up from default, damaged and foreign settings files, the unit
 * and range rules of the settings nodes, and the registries of providers, observers, tools and
 * databases. The usual path is to write a settings file, build a RunningHost, change attributes
 * inside a ChangeBlock, and look at the node, the log or the saved file. Scopes carry meaning
 * here: a closing brace commits a ChangeBlock or stops a host, so a file may be read back only
 * after it. Small classes and callbacks defined here count or answer the calls the host makes.
 */
#include "kvx2/src/Application.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Observers.h"
#include "kvx2/src/SettingsProvider.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/Tool.h"

#include <algorithm>
#include <clocale>
#include "kvx2/src/nodes/SettingsNodes.h"
#include "tests/kvx2/src/HostFixture.h"

#include <gtest/gtest.h>

using namespace kvx;
using namespace kvxtest;

namespace {

// Radians is not the built-in choice, which is degrees, so finding it on the node proves that this
// file was read.
const char* kDefaults =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kvx format=\"1\" type=\"kvx\" generator=\"test\">\n"
    "  <node name=\"GlobalSettings\" type=\"GlobalRoamingSettingsNode\" module=\"kvx\">\n"
    "    <a n=\"AngleUnits\" v=\"0\" c=\"Radians\" />\n"
    "  </node>\n"
    "</kvx>\n";

// Uses the fixture's own conversion, so that names built here equal those the host derives from
// its folders.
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
    // The host is built by hand because the test looks at the state between init and init2, which
    // RunningHost runs in one go.
    auto host = std::make_unique<HostApplication>();
    String error;
    // The development flag is false, and that is what lets init copy the defaults; a host started
    // with true logs no copying.
    ASSERT_TRUE(host->init(L"qScope3", L"3.0.61.0", folders.folder("root").c_str(), folders.folder("resources").c_str(),
                           folders.folder("root/scripts").c_str(), folders.folder("local").c_str(),
                           folders.folder("roaming").c_str(), folders.folder("common").c_str(), false, &logger, nullptr,
                           false, false, error));
    const std::wstring user = wide(folders.roamingFile());
    const std::wstring defaults = wide(folders.roamingDefaults());
    EXPECT_TRUE(logger.has(user + L" does not exist. Attempting to copy defaults from " + defaults + L"."));
    EXPECT_TRUE(logger.has(L"Copying " + defaults + L" to " + user));
    // Only the roaming defaults were written. Missing local defaults are logged, and start-up goes
    // on without them.
    EXPECT_TRUE(logger.has(L"Default settings not found.")) << "no local defaults";
    EXPECT_EQ(host->getGlobalRoamingSettingsNode(), nullptr) << "nothing before the second initialisation";
    // The local settings come first in the list and the roaming ones second, so index 1 is the
    // roaming database.
    EXPECT_EQ(host->getSettingsDatabases()[1], host->getRoamingUserSettings());
    EXPECT_EQ(host->getWidgetShadersPath(), folders.folder("resources") + L"shaders/widgets/");

    host->init2();
    auto* roaming = static_cast<GlobalRoamingSettingsNode*>(host->getGlobalRoamingSettingsNode());
    ASSERT_NE(roaming, nullptr);
    EXPECT_EQ(roaming->getAngleUnits(), Angle::kRadians) << "from the copied defaults";
    // AngleUnits is the one value the copied file holds. The units, the up vector and the
    // background colour checked from here on come from the node types themselves.
    EXPECT_EQ(roaming->getDistanceUnits(), 2);
    EXPECT_EQ(roaming->getTimeUnits(), Time::k24FPS);
    EXPECT_EQ(roaming->getUpVector(), Vector3::kOneY);
    auto* colours = static_cast<ColourSettingsNode*>(host->getColourSettingsNode());
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->getBackgroundColour(), Colour(0.35f, 0.35f, 0.35f, 1.0f));
    EXPECT_NE(host->getGlobalLocalSettingsNode(), nullptr);
    EXPECT_NE(host->getRoamingUserSettings()->getNodeFromPath(L"|PluginSettingsRoot"), nullptr);
    EXPECT_NE(host->getRoamingUserSettings()->getNodeFromPath(L"|Selection"), nullptr);
    // Nothing else ends this host, as no RunningHost owns it.
    host->term();
}

TEST(Host, SettingsRulesOfTheRoamingNode)
{
    HostFolders folders;
    HostLogger logger;
    // Starts in development mode and without a settings file, so the nodes begin with their
    // built-in values.
    RunningHost running(folders, logger, true);
    auto* roaming = static_cast<GlobalRoamingSettingsNode*>(running.host->getGlobalRoamingSettingsNode());
    ASSERT_NE(roaming, nullptr);
    EXPECT_FALSE(logger.hasStart(L"Copying")) << "a development build copies no defaults";
    ChangeBlock block(running.host->getRoamingUserSettings(), __FILE__, __LINE__, L"rules");
    // A value out of range is adjusted, not refused, so the setter reports success while the
    // attribute holds something else: 2000 becomes 1000 here, and the far plane ends at 1000 when
    // 0.05 is asked for. The near plane is set first, and the far plane does not end up below it.
    EXPECT_TRUE(roaming->getAttribute(GlobalRoamingSettingsNode::kCameraNearClipPlane).setFloat(2000.0f));
    EXPECT_EQ(roaming->getAttribute(GlobalRoamingSettingsNode::kCameraNearClipPlane).asFloat(), 1000.0f);
    EXPECT_TRUE(roaming->getAttribute(GlobalRoamingSettingsNode::kCameraFarClipPlane).setFloat(0.05f));
    EXPECT_EQ(roaming->getAttribute(GlobalRoamingSettingsNode::kCameraFarClipPlane).asFloat(), 1000.0f);
    EXPECT_TRUE(roaming->setDistanceUnits(GlobalRoamingSettingsNode::kCustomDistanceUnit));
    // One custom unit is two metres from here on. The grid spacing of 3 is stored as 3 * 2 = 6
    // metres and read back as 6 / 2 = 3. The unit and its factor must be set before the spacing,
    // because the setter converts with the factor in force at that moment.
    EXPECT_TRUE(roaming->setCustomDistanceUnitToMeters(2.0f));
    EXPECT_TRUE(roaming->setGridSpacing(3.0f));
    EXPECT_EQ(roaming->getAttribute(GlobalRoamingSettingsNode::kGridSpacing).asFloat(), 6.0f);
    EXPECT_EQ(roaming->getGridSpacing(), 3.0f);
}

TEST(Host, CustomDistanceFactorKeepsAPositiveMinimum)
{
    using R = GlobalRoamingSettingsNode;
    // The factor is divided by when lengths are read, so zero or a negative number cannot be used
    // as it is; both are taken as 0.001. A factor of 2 passes through unchanged.
    const struct
    {
        float factor; // as stored in the file and as given to the setter
        float used;
    } cases[] = {{0.0f, 0.001f}, {-1.0f, 0.001f}, {2.0f, 2.0f}};
    for (const auto& test : cases) {
        // New folders and a new host for each factor, because the value has to arrive through the
        // file at start-up. The setter is tried separately at the end of the loop body.
        HostFolders folders;
        writeText(folders.roamingFile(),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<kvx format=\"1\" type=\"kvx\" generator=\"test\">\n"
                  "  <node name=\"GlobalSettings\" type=\"GlobalRoamingSettingsNode\" module=\"kvx\">\n"
                  "    <a n=\"DistanceUnits\" v=\"8\" c=\"Custom\" />\n"
                  "    <a n=\"CustomDistanceUnitToMeters\" v=\"" + std::to_string(test.factor) + "\" />\n"
                  "    <a n=\"GridSpacing\" v=\"3\" />\n"
                  "  </node>\n"
                  "</kvx>\n");
        HostLogger logger;
        RunningHost running(folders, logger, true);
        auto* roaming = static_cast<R*>(running.host->getGlobalRoamingSettingsNode());
        ASSERT_NE(roaming, nullptr);
        ASSERT_EQ(roaming->getDistanceUnits(), R::kCustomDistanceUnit) << test.factor;
        EXPECT_FLOAT_EQ(roaming->getCustomDistanceUnitToMeters(), test.used) << test.factor;
        // The file stores the spacing in metres. With the factor raised to 0.001, 3 metres read as
        // 3000 units; with the factor 2 they read as 1.5.
        EXPECT_FLOAT_EQ(roaming->getGridSpacing(), 3.0f / test.used) << test.factor;
        ChangeBlock block(running.host->getRoamingUserSettings(), __FILE__, __LINE__, L"custom factor");
        EXPECT_TRUE(roaming->setCameraFarClipPlane(500.0f)) << test.factor;
        // Converts the other way: 500 units are stored as 0.5 metres with the factor 0.001 and as
        // 1000 metres with the factor 2. The getter has to undo exactly this.
        EXPECT_FLOAT_EQ(roaming->getAttribute(R::kCameraFarClipPlane).asFloat(), 500.0f * test.used) << test.factor;
        EXPECT_FLOAT_EQ(roaming->getCameraFarClipPlane(), 500.0f) << test.factor;
        // Returns success for 0 and -1 too, so a caller learns of the clamping only by reading the
        // value back.
        EXPECT_TRUE(roaming->setCustomDistanceUnitToMeters(test.factor)) << test.factor;
        EXPECT_FLOAT_EQ(roaming->getCustomDistanceUnitToMeters(), test.used) << "the setter clamps " << test.factor;
    }
}

TEST(Host, NamedRoamingAccessorsReachTheirAttributes)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger, true);
    auto* roaming = static_cast<GlobalRoamingSettingsNode*>(running.host->getGlobalRoamingSettingsNode());
    ASSERT_NE(roaming, nullptr);
    using R = GlobalRoamingSettingsNode;
    // Each row ties a getter and a setter to an attribute name. Both are compared with the
    // attribute found by that name, because checking a getter only against its setter would miss a
    // pair that shares the wrong attribute.
    const struct
    {
        const wchar_t* name;
        bool (R::*get)() const;
        bool (R::*set)(bool);
    } switches[] = {
        {L"ShowAttributeEditorHelp", &R::getShowAttributeEditorHelp, &R::setShowAttributeEditorHelp},
        {L"GridEnabled", &R::getGridEnabled, &R::setGridEnabled},
        {L"ParentToSelected", &R::getParentToSelected, &R::setParentToSelected},
        {L"JointLimitCoupledOffsets", &R::getJointLimitCoupledOffsets, &R::setJointLimitCoupledOffsets},
        {L"NavigatorFollowSelection", &R::getNavigatorFollowSelection, &R::setNavigatorFollowSelection},
    };
    const struct
    {
        const wchar_t* name;
        float (R::*get)() const;
        bool (R::*set)(float);
    } sizes[] = {
        {L"ManipSize", &R::getManipSize, &R::setManipSize},
        {L"ManipHandleSize", &R::getManipHandleSize, &R::setManipHandleSize},
        {L"TwistLimitSize", &R::getTwistLimitSize, &R::setTwistLimitSize}, // a distance kept as it is
    };
    ChangeBlock block(running.host->getRoamingUserSettings(), __FILE__, __LINE__, L"accessors");
    EXPECT_EQ(roaming->getMassUnits(), R::kKilogram);
    // Set before the loops, so that an unwanted conversion would show in the sizes: 7.5 treated as
    // centimetres would be stored as 0.075.
    EXPECT_TRUE(roaming->setDistanceUnits(Distance::kCentimetres));
    EXPECT_EQ(roaming->getDistanceUnits(), Distance::kCentimetres);
    for (const auto& entry : switches) {
        // The new value is derived from the present one, so the write is a real change whatever
        // the default is.
        const bool was = (roaming->*entry.get)();
        EXPECT_EQ(was, roaming->findAttribute(entry.name).asBool()) << entry.name;
        EXPECT_TRUE((roaming->*entry.set)(!was)) << entry.name;
        EXPECT_EQ(roaming->findAttribute(entry.name).asBool(), !was) << entry.name;
    }
    for (const auto& entry : sizes) {
        // Checked on the attribute and through the getter: a setter and getter that both converted
        // would cancel out and look right if only the getter were asked.
        EXPECT_TRUE((roaming->*entry.set)(7.5f)) << entry.name;
        EXPECT_EQ(roaming->findAttribute(entry.name).asFloat(), 7.5f) << entry.name;
        EXPECT_EQ((roaming->*entry.get)(), 7.5f) << entry.name;
    }
    // The display scales are shown in the chosen unit and stored in metres.
    EXPECT_TRUE(roaming->setJointDisplayScale(150.0f));
    // 150 centimetres are 1.5 metres. The getter multiplies back to 150.
    EXPECT_FLOAT_EQ(roaming->findAttribute(L"JointDisplayScale").asFloat(), 1.5f);
    EXPECT_FLOAT_EQ(roaming->getJointDisplayScale(), 150.0f);
    EXPECT_TRUE(roaming->setDistanceUnits(R::kCustomDistanceUnit));
    // Now one unit is half a metre, so a scale of 4 is stored as 4 * 0.5 = 2 metres.
    EXPECT_TRUE(roaming->setCustomDistanceUnitToMeters(0.5f));
    EXPECT_TRUE(roaming->setLocatorDisplayScale(4.0f));
    EXPECT_FLOAT_EQ(roaming->findAttribute(L"LocatorDisplayScale").asFloat(), 2.0f);
    EXPECT_FLOAT_EQ(roaming->getLocatorDisplayScale(), 4.0f);
}

TEST(Host, EveryNamedColourAccessorReachesItsOwnAttribute)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger, true);
    auto* colours = static_cast<ColourSettingsNode*>(running.host->getColourSettingsNode());
    ASSERT_NE(colours, nullptr);
    using C = ColourSettingsNode;
    // One row per colour, with the accessors next to the attribute name they should reach. A
    // getter returns a reference, so the comparisons look at the stored colour.
    const struct
    {
        const wchar_t* name;
        const Colour& (C::*get)() const;
        bool (C::*set)(const Colour&);
    } accessors[] = {
        {L"BackgroundColour", &C::getBackgroundColour, &C::setBackgroundColour},
        {L"GridColour0", &C::getGridColour0, &C::setGridColour0},
        {L"GridColour1", &C::getGridColour1, &C::setGridColour1},
        {L"GridColour2", &C::getGridColour2, &C::setGridColour2},
        {L"DefaultColour", &C::getDefaultColour, &C::setDefaultColour},
        {L"JointColour", &C::getJointColour, &C::setJointColour},
        {L"LocatorColour", &C::getLocatorColour, &C::setLocatorColour},
        {L"PolygonColour", &C::getPolygonColour, &C::setPolygonColour},
        {L"RigPhysicsBodyColour", &C::getRigPhysicsBodyColour, &C::setRigPhysicsBodyColour},
        {L"GhostRigPhysicsBodyColour", &C::getGhostRigPhysicsBodyColour, &C::setGhostRigPhysicsBodyColour},
        {L"EnvironmentPhysicsBodyColour", &C::getEnvironmentPhysicsBodyColour, &C::setEnvironmentPhysicsBodyColour},
        {L"PhysicsJointColour", &C::getPhysicsJointColour, &C::setPhysicsJointColour},
        {L"GhostPhysicsJointColour", &C::getGhostPhysicsJointColour, &C::setGhostPhysicsJointColour},
        {L"SelectedObjectColour", &C::getSelectedObjectColour, &C::setSelectedObjectColour},
        {L"SelectedColour0", &C::getSelectedColour0, &C::setSelectedColour0},
        {L"SelectedColour1", &C::getSelectedColour1, &C::setSelectedColour1},
        {L"TemplateColour0", &C::getTemplateColour0, &C::setTemplateColour0},
        {L"TemplateColour1", &C::getTemplateColour1, &C::setTemplateColour1},
        {L"ReadOnlyColour", &C::getReadOnlyColour, &C::setReadOnlyColour},
        {L"DisabledColour", &C::getDisabledColour, &C::setDisabledColour},
        {L"ColourX", &C::getColourX, &C::setColourX},
        {L"ColourY", &C::getColourY, &C::setColourY},
        {L"ColourZ", &C::getColourZ, &C::setColourZ},
        {L"ColourW", &C::getColourW, &C::setColourW},
        {L"VertexColour", &C::getVertexColour, &C::setVertexColour},
        {L"SelectedVertexColour", &C::getSelectedVertexColour, &C::setSelectedVertexColour},
        {L"EdgeColour", &C::getEdgeColour, &C::setEdgeColour},
        {L"SelectedEdgeColour", &C::getSelectedEdgeColour, &C::setSelectedEdgeColour},
        {L"FaceColour", &C::getFaceColour, &C::setFaceColour},
        {L"SelectedFaceColour", &C::getSelectedFaceColour, &C::setSelectedFaceColour},
        {L"DescendantOfSelectedColour", &C::getDescendantOfSelectedColour, &C::setDescendantOfSelectedColour},
        {L"AffectedBySelectedColour", &C::getAffectedBySelectedColour, &C::setAffectedBySelectedColour},
        {L"AffectedBySelectedObjectColour", &C::getAffectedBySelectedObjectColour, &C::setAffectedBySelectedObjectColour},
        {L"KinematicLimitColour", &C::getKinematicLimitColour, &C::setKinematicLimitColour},
        {L"PhysicsLimitColour", &C::getPhysicsLimitColour, &C::setPhysicsLimitColour},
        {L"PhysicsSoftLimitColour", &C::getPhysicsSoftLimitColour, &C::setPhysicsSoftLimitColour},
        {L"OffsetFrameColour", &C::getOffsetFrameColour, &C::setOffsetFrameColour},
        {L"NonEditableOffsetFrameColour", &C::getNonEditableOffsetFrameColour, &C::setNonEditableOffsetFrameColour},
    };
    // Ties the table to the node type: a colour added there without a row here fails at once,
    // before the loops could silently skip it.
    ASSERT_EQ(std::size(accessors), std::size_t(C::kNumColours));
    // These two defaults are read first, because the loop below overwrites every colour.
    EXPECT_EQ(colours->getAffectedBySelectedColour(), Colour::kMagenta);
    EXPECT_EQ(colours->getNonEditableOffsetFrameColour(), Colour(0.75f, 0.65f, 0.65f, 1.0f));
    ChangeBlock block(running.host->getRoamingUserSettings(), __FILE__, __LINE__, L"colours");
    float shade = 0.0f;
    for (const auto& entry : accessors) {
        // A colour of its own for each, so that two accessors on one attribute would show.
        shade += 1.0f / 64.0f;
        // Steps of 1/64 are exact in a float, so the colours can be compared for equality. The 38
        // rows take the shade from 0.015625 up to 0.59375, which stays inside the range of 0 to 1.
        const Colour mine(shade, 0.25f, 1.0f - shade, 1.0f);
        EXPECT_TRUE((colours->*entry.set)(mine)) << entry.name;
        EXPECT_EQ(colours->findAttribute(entry.name).asColour(), mine) << entry.name;
    }
    // The getters wait until every setter has run. By then the attributes all hold different
    // colours, so a getter that reads a neighbouring attribute returns the wrong one.
    for (const auto& entry : accessors)
        EXPECT_EQ((colours->*entry.get)(), colours->findAttribute(entry.name).asColour()) << entry.name;
}

TEST(Host, CorruptSettingsFileIsKeptAsideAndReplaced)
{
    HostFolders folders;
    writeText(folders.roamingDefaults(), kDefaults);
    // Cut off in the middle of a tag, so it cannot be parsed. It has to be written before the host
    // is built, as the host loads it during start-up.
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
        // Declared after the host and thus destroyed before it: the change is committed and saved
        // while the host is still running.
        ChangeBlock block(roaming, __FILE__, __LINE__, L"change");
        global->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(42.0f);
    }
    bool kept = false;
    // The rest of the name after "corrupt-" is not fixed, so the folder is searched by prefix.
    // Searching backwards from position 0 can match only at the very start of the name.
    for (const auto& entry : std::filesystem::directory_iterator(folders.path("roaming")))
        kept = kept || entry.path().filename().string().rfind("RoamingUserSettings.xml.corrupt-", 0) == 0;
    EXPECT_TRUE(kept);
    // The saved file has the usual name again, although the broken one stood there at the start. A
    // whole number is written without a decimal point, hence "42".
    EXPECT_NE(readText(folders.roamingFile()).find("n=\"ManipSize\" v=\"42\""), std::string::npos);
}

// One value of the wrong type costs that value only: the rest of the file loads, the file as
// it was is kept aside, and the file written back holds the default in its place.
TEST(Host, AValueOfTheWrongTypeKeepsItsDefaultAndTheRestLoads)
{
    HostFolders folders;
    writeText(folders.roamingDefaults(), kDefaults);
    // Each attribute is a case of its own. ManipSize belongs to the node type and holds no number;
    // Ring is dynamic and brings its default along in "def"; AngleUnits, JointDisplayScale and
    // Target are fine and must survive; Odd has an unknown kind, so no attribute can be made for
    // it.
    const std::string damaged =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<kvx format=\"1\" type=\"kvx\" generator=\"test\">\n"
        "  <node name=\"GlobalSettings\" type=\"GlobalRoamingSettingsNode\" module=\"kvx\">\n"
        "    <a n=\"AngleUnits\" v=\"1\" c=\"Degrees\" />\n"
        "    <a n=\"ManipSize\" v=\"big\" />\n"
        "    <a n=\"JointDisplayScale\" v=\"1.5\" />\n"
        "    <a n=\"Ring\" k=\"int\" dyn=\"1\" def=\"10000\" v=\"many\" />\n"
        "    <a n=\"Target\" k=\"string\" dyn=\"1\" def=\"localhost\" v=\"10.0.0.2\" />\n"
        "    <a n=\"Odd\" k=\"nonsense\" dyn=\"1\" v=\"1\" />\n"
        "  </node>\n"
        "</kvx>\n";
    writeText(folders.roamingFile(), damaged);
    HostLogger logger;
    {
        RunningHost running(folders, logger);
        auto* global = static_cast<GlobalRoamingSettingsNode*>(running.host->getGlobalRoamingSettingsNode());
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->getAngleUnits(), Angle::kDegrees);
        EXPECT_FLOAT_EQ(global->findAttribute(L"JointDisplayScale").asFloat(), 1.5f);
        EXPECT_EQ(global->findAttribute(L"Target").asString(), L"10.0.0.2");
        // A dynamic attribute has no node type to supply a default, so the fallback is the 10000
        // from the file. ManipSize on the next line falls back to the 100 of its type.
        EXPECT_EQ(global->findAttribute(L"Ring").asInt(), 10000);
        EXPECT_EQ(global->getManipSize(), 100.0f);
        EXPECT_FALSE(global->findAttribute(L"Odd").isValid());
        EXPECT_TRUE(logger.has(L"Attribute 'ManipSize' of node '|GlobalSettings' holds the value 'big', which is not of "
                               L"its type; it keeps its default value."));
        // The two kinds of damage are kept apart: a file that cannot be parsed counts as a failed
        // load, a single bad value does not, although a copy of the file is set aside in both
        // cases.
        EXPECT_FALSE(logger.has(L"Failed to load settings database " + wide(folders.roamingFile())));
    }
    std::filesystem::path aside;
    for (const auto& entry : std::filesystem::directory_iterator(folders.path("roaming")))
        if (entry.path().filename().string().rfind("RoamingUserSettings.xml.corrupt-", 0) == 0)
            aside = entry.path();
    ASSERT_FALSE(aside.empty());
    // The copy must equal the original byte for byte, so it has to be made before anything is
    // written back under the usual name.
    EXPECT_EQ(readText(aside), damaged);
    const std::string saved = readText(folders.roamingFile());
    // The test itself changes nothing, so it is the host that writes the repaired file. The bad
    // text is gone while the good dynamic value is still there.
    EXPECT_EQ(saved.find("big"), std::string::npos) << saved;
    EXPECT_NE(saved.find("10.0.0.2"), std::string::npos) << saved;
}

TEST(Host, ExitLeavesTheSettingsFileUnchanged)
{
    HostFolders folders;
    HostLogger logger;
    {
        // The first run only serves to produce a settings file. Its change and its shutdown are
        // over at the end of this scope, so the text read next is final.
        RunningHost first(folders, logger);
        ChangeBlock block(first.host->getRoamingUserSettings(), __FILE__, __LINE__, L"write");
        first.host->getGlobalRoamingSettingsNode()->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(7.5f);
    }
    const std::string before = readText(folders.roamingFile());
    ASSERT_NE(before.find("ManipSize"), std::string::npos);
    {
        RunningHost second(folders, logger);
        // A block without a change has nothing to commit. Neither its end nor the shutdown that
        // follows may rewrite the file.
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
        // Makes the host write a complete, valid file, which the test then extends by hand.
        first.host->getGlobalRoamingSettingsNode()->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(1.0f);
    }
    // Nobody registers the module or the two types named here. The indentation and line ends
    // follow the form in which the host writes nodes, because the last check looks for this whole
    // text as one string.
    const std::string unknown = "  <node name=\"Thing\" type=\"PluginThingNode\" module=\"plug\">\n"
                                "    <a n=\"Colour\" v=\"1 0 0 1\" />\n"
                                "    <node name=\"Child\" type=\"PluginChildNode\" module=\"plug\" />\n"
                                "  </node>\n";
    std::string text = readText(folders.roamingFile());
    // The last closing tag ends the document, so text inserted in front of it becomes one more
    // root node after the existing ones.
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
        // Changing a different node makes the host save the whole database. The unknown node, its
        // attribute and its child then have to be written from what was kept while loading.
        second.host->getGlobalRoamingSettingsNode()->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(3.0f);
    }
    const std::string saved = readText(folders.roamingFile());
    EXPECT_NE(saved.find(unknown), std::string::npos) << saved;
    EXPECT_NE(saved.find("ManipSize"), std::string::npos);
}

namespace {

// The three answers are plain fields, so a test can alter one of them before it registers the
// provider. node() passes on the base class's own lookup, which shows whether the settings node
// exists.
class RoamingProvider : public kvx::SettingsProvider
{
public:
    unsigned getSettingsNodeTypeId() const override { return type; }
    const wchar_t* getSettingsNodePath() const override { return path; }
    unsigned getSettingsDatabaseId() const override { return databaseId; }
    kvx::Node* node() const { return internalGetSettingsNode(); }
    unsigned type = kvx::PluginSettingsNode::kClassTypeId;
    const wchar_t* path = L"|ToolSettings";
    // Id 1 leads to the roaming settings: the registered name is looked for in that database's
    // list.
    unsigned databaseId = 1;
};

} // namespace

TEST(Host, SettingsProvidersDatabasesAndUnits)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);

    // A provider that overrides nothing offers no settings, and registering it still succeeds
    // because there is nothing to do.
    kvx::SettingsProvider none;
    EXPECT_FALSE(none.providesSettings());
    EXPECT_TRUE(none.registerSettings());
    RoamingProvider provider;
    ASSERT_TRUE(provider.registerSettings());
    ASSERT_NE(provider.node(), nullptr) << "made at once";
    // The provider itself already holds this path, and even so a second registration is refused;
    // registering is not repeatable until unregisterSettings has run.
    EXPECT_EQ(provider.registerSettings(), Status::kFail) << "the path is taken";
    const StringArray names = running.host->getRoamingUserSettings()->listSettings();
    EXPECT_NE(std::find(names.begin(), names.end(), L"ToolSettings"), names.end());
    // Starts with an entry that belongs to no settings, so a version that only appended would
    // differ from the returned list.
    StringArray filled{L"stale"};
    running.host->getRoamingUserSettings()->listSettings(filled);
    EXPECT_EQ(filled, names) << "the given array is emptied first";
    EXPECT_TRUE(provider.unregisterSettings());
    RoamingProvider nowhere;
    nowhere.databaseId = 5;
    EXPECT_EQ(nowhere.registerSettings(), Status::kFail);
    EXPECT_TRUE(logger.has(L"No settings database found. Could not register settings."));
    RoamingProvider pathless;
    // An empty path is accepted without complaint, unlike the unknown database id above, which is
    // an error.
    pathless.path = L"";
    EXPECT_TRUE(pathless.registerSettings());

    kvx::Database* scratch = running.host->createDatabase(L"Scratch", L"", 0x2);
    std::vector<std::wstring> seen;
    // The argument selects what is visited. With 1 only the two settings databases come up, local
    // before roaming, although Scratch exists; with 3 Scratch is included.
    for (DatabaseIterator it(1); it.next();)
        seen.push_back(it.getDatabase()->getName());
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"Local User Settings", L"Roaming User Settings"}));
    std::size_t all = 0;
    for (DatabaseIterator it(3); it.next();) {
        // The pointer is not used again after this, so the database may go in the middle of the
        // walk.
        if (it.getDatabase() == scratch)
            running.host->destroyDatabase(scratch); // the walk works on its own snapshot
        ++all;
    }
    // Two settings databases and Scratch make three, even if Scratch was destroyed before the walk
    // ended.
    EXPECT_EQ(all, 3u);
    // The settings databases are still alive here but are not part of this list.
    EXPECT_TRUE(running.host->getDatabases().empty());

    // Units: degrees are the default angle unit, metres and 24 frames a second the others.
    EXPECT_NEAR(InternalUtilities::convertFromInternalUnits(3.14159265f, 1), 180.0f, 1e-4f);
    // Angles are kept in radians, so 90 degrees become half of pi, about 1.5707963. The three
    // conversions after this one return their input unchanged.
    EXPECT_NEAR(InternalUtilities::convertToInternalUnits(90.0, 1), 1.5707963, 1e-6);
    EXPECT_EQ(InternalUtilities::convertFromInternalUnits(2.5f, 2), 2.5f);
    EXPECT_EQ(InternalUtilities::convertFromInternalUnits(48.0f, 4), 48.0f);
    EXPECT_EQ(InternalUtilities::convertFromInternalUnits(7.0f, 3), 7.0f);
}

namespace {

// The data pointer is the counter itself, so the int passed at registration must live as long as
// the callback stays registered.
void countCall(void* counter)
{
    ++*static_cast<int*>(counter);
}

} // namespace

TEST(Host, FilesSaveSerialiseAndLoadBackUnderAnyLocale)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    Settings* roaming = running.host->getRoamingUserSettings();
    Node* global = running.host->getGlobalRoamingSettingsNode();
    {
        ChangeBlock block(roaming, __FILE__, __LINE__, L"values");
        // Adding an attribute returns its id, which is used at once to set a value that differs
        // from the default. The values are chosen to be hard on text: 0.1 has no exact binary
        // form, 1e-7 is very small, and the second path holds characters that XML must escape.
        global->getAttribute(global->addFloatAttribute(L"Ratio", FloatOptions().defaultValue(0.5f).min(0.0f))).setFloat(0.1f);
        global->getAttribute(global->addVector3Attribute(L"Where", Vector3Options())).setVector3(Vector3(1.5f, -2.25f, 1e-7f));
        global->getAttribute(global->addStringArrayAttribute(L"Paths", StringArrayOptions()))
            .setStringArray({L"/a b", L"<&>\""});
    }
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The pointer from setlocale may be overwritten by the next call, so the name is copied before
    // the locale is switched. A null result falls back to "C".
    const std::string previous = old != nullptr ? old : "C";
    // German writes a comma as decimal separator, so number formatting that follows the C locale
    // would turn 0.1 into "0,1". If this locale is not installed, the call changes nothing and the
    // round trip runs under the old one.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    std::string text;
    ASSERT_TRUE(roaming->serialise(text, 0));
    Database* copy = running.host->createDatabase(L"Copy", L"", 0x2);
    ASSERT_TRUE(copy->deserialise(text));
    // The locale belongs to the whole process, so it is put back before the remaining checks and
    // the tests that run later.
    std::setlocale(LC_ALL, previous.c_str());
    Node* loaded = copy->getNodeFromPath(L"|GlobalSettings");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->findAttribute(L"Ratio").asFloat(), 0.1f);
    // The outputs start as the opposite of what is expected, so a call that left them untouched
    // would not pass.
    bool hasMin = false, hasMax = true;
    float min = 1, max = 1;
    loaded->findAttribute(L"Ratio").getMinMaxData(hasMin, hasMax, min, max);
    EXPECT_TRUE(hasMin && !hasMax && min == 0.0f) << "a dynamic attribute keeps its limits";
    EXPECT_EQ(loaded->findAttribute(L"Where").asVector3(), Vector3(1.5f, -2.25f, 1e-7f));
    EXPECT_EQ(loaded->findAttribute(L"Paths").asStringArray(), (StringArray{L"/a b", L"<&>\""}));
    EXPECT_NE(copy->getNodeFromPath(L"|Selection"), nullptr);

    const std::wstring other = KVutils::utf8ToWide(folders.path("other.xml").string());
    int opens = 0;
    // Registered before the copy opens its first file. The count of 1 further down shows one call
    // for that open, and that saving a copy from the other database does not trigger it.
    copy->addOnFileOpenCallback(countCall, &opens);
    ASSERT_TRUE(roaming->saveFileCopy(other, Nodes(), 0));
    EXPECT_EQ(roaming->getFilename(), KVutils::utf8ToWide(folders.roamingFile().string())) << "a copy keeps the name";
    EXPECT_TRUE(Database::isKVXFile(other));
    EXPECT_TRUE(copy->openFile(other));
    EXPECT_EQ(opens, 1);
    // Opening a file gives the database its name, in contrast to saveFileCopy above, which left
    // the roaming name as it was.
    EXPECT_EQ(copy->getFilename(), other);
    writeText(folders.path("broken.xml"), "<kvx");
    EXPECT_FALSE(Database::isKVXFile(KVutils::utf8ToWide(folders.path("broken.xml").string())));
    // The copy held a full set of nodes from the last open. After the failure it has no name and
    // no open change block, but the startup nodes such as Selection are there again, so it can
    // still be used.
    EXPECT_EQ(copy->openFile(KVutils::utf8ToWide(folders.path("broken.xml").string())), Status::kFail_fileNotReadable);
    EXPECT_TRUE(copy->getFilename().empty()) << "a failed open leaves an empty database";
    EXPECT_EQ(copy->getChangeBlockDepth(), 0u);
    EXPECT_NE(copy->getNodeFromPath(L"|Selection"), nullptr);
    running.host->destroyDatabase(copy);
}

namespace {

// Reports and changed attributes are added up separately, so one report about two attributes can
// be told from two reports about one each.
class CountingSettingsObserver : public kvx::SettingsObserver
{
public:
    void onSettingsChanged(Settings*, const SettingsChangeSet& changes, bool) override
    {
        ++reports;
        changed += changes.ChangedAttributeCount();
    }
    void onSettingsCleared(Settings*) override { ++clears; }
    int reports = 0;
    std::size_t changed = 0;
    int clears = 0;
};

} // namespace

TEST(Host, SettingsObserversHearEachCommitOnce)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    Settings* roaming = running.host->getRoamingUserSettings();
    CountingSettingsObserver observer;
    EXPECT_TRUE(roaming->addSettingsObserver(&observer));
    // Adding the same observer again returns success but must not register it twice; otherwise the
    // single commit below would give two reports.
    EXPECT_TRUE(roaming->addSettingsObserver(&observer));
    {
        // The observer is told when the block ends, so the counters are read after this scope. One
        // attribute is written, which gives one report with one change.
        ChangeBlock block(roaming, __FILE__, __LINE__, L"write");
        running.host->getGlobalRoamingSettingsNode()->getAttribute(GlobalRoamingSettingsNode::kManipSize).setFloat(9.0f);
    }
    EXPECT_EQ(observer.reports, 1);
    EXPECT_EQ(observer.changed, 1u);
    // A single removal is enough, although it was added twice. It has to happen in the test,
    // because the observer is declared after the host and is destroyed before it.
    EXPECT_TRUE(roaming->removeSettingsObserver(&observer));
}

namespace {

class CountingTool : public kvx::Tool
{
public:
    // Repeats the id passed to registerTool, which lets the test recognise that createTool built
    // this type.
    unsigned getToolId() const override { return 7; }
};

// Hands a new object to the caller, who has to delete it; the test puts the result of createTool
// into a unique_ptr for that reason.
kvx::Tool* makeCountingTool()
{
    return new CountingTool;
}

// Adds one to the int behind the pointer, so giving each registration its own counter shows which
// of them were called.
void countRefresh(void* data)
{
    ++*static_cast<int*>(data);
}

} // namespace

TEST(Host, RegistriesOfToolsViewportCallbacksAndDatabases)
{
    HostFolders folders;
    HostLogger logger;
    RunningHost running(folders, logger);
    HostApplication& host = *running.host;

    // The static calls of Application act on the running host, so they can be mixed freely with
    // calls on the host object, as below.
    Module* module = Application::createModule(L"tools", 1);
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->registerTool(L"Select", 7, makeCountingTool));
    // Name and id must each be unique on their own. The two refused calls clash in one of them at
    // a time, and neither leaves a name in the list read afterwards.
    EXPECT_EQ(module->registerTool(L"Select", 8, makeCountingTool), Status::kFail) << "same name";
    EXPECT_EQ(module->registerTool(L"Other", 7, makeCountingTool), Status::kFail) << "same id";
    StringArray names;
    host.getToolNames(names);
    EXPECT_EQ(names, (StringArray{L"Select"}));
    std::unique_ptr<Tool> tool(Application::createTool(L"Select"));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->getToolId(), 7u);
    EXPECT_EQ(Application::createTool(L"select"), nullptr) << "names compare exactly";
    EXPECT_EQ(Application::createTool(nullptr), nullptr);
    EXPECT_TRUE(Application::destroyModule(module));
    host.getToolNames(names);
    EXPECT_TRUE(names.empty()) << "the module took its tool back";

    int first = 0, second = 0;
    host.addViewportRefreshCallback(countRefresh, &first);
    // The same function with the same data is kept a second time, unlike a settings observer, and
    // is therefore called twice per refresh.
    host.addViewportRefreshCallback(countRefresh, &first);
    host.addViewportRefreshCallback(countRefresh, &second);
    host.removeViewportRefreshCallback(countRefresh, &second);
    // Removal compares the function and the data together. The call before took out only the entry
    // for the second counter; this one matches no entry, so both entries for the first counter
    // stay.
    host.removeViewportRefreshCallback(countRefresh, nullptr);
    host.refreshViewports();
    EXPECT_EQ(first, 2) << "both registrations with the same data are called";
    EXPECT_EQ(second, 0);

    Settings* extra = Application::createSettingsDatabase(L"Extra", L"");
    ASSERT_NE(extra, nullptr);
    // The local and roaming settings take the places 0 and 1, so an added settings database gets
    // 2. An index past the end gives null.
    EXPECT_EQ(host.getSettingsDatabase(2), extra);
    EXPECT_EQ(host.getSettingsDatabase(3), nullptr);
    Database* work = Application::createDatabase(L"Work", L"", Database::kChangeTracking);
    // Starts at a number that no lookup here would return, so the 0 found next must have been
    // written by the call.
    unsigned index = 99;
    EXPECT_TRUE(Application::findDatabaseIndex(work, index));
    EXPECT_EQ(index, 0u);
    // Settings databases are not searched by this lookup. The index still holds 0 from the call
    // before, and a failed search must leave it that way.
    EXPECT_FALSE(Application::findDatabaseIndex(extra, index));
    EXPECT_EQ(index, 0u) << "untouched when not found";
    // A database made with createDatabase does not count as a scene, so the scene list stays empty
    // while Work exists.
    EXPECT_EQ(Application::getScene(0), nullptr);
    EXPECT_EQ(Application::numScenes(), 0u);
    // Removing the added database leaves the two the host made itself, so the count returns to 2.
    Application::destroySettingsDatabase(extra);
    EXPECT_EQ(host.numSettingsDatabases(), 2u);
    Application::destroyDatabase(work);
    EXPECT_EQ(Application::numDatabases(), 0u);

    Application::enableLogging(false);
    // A message logged while logging is off is dropped, not held back: it does not appear after
    // logging is turned on again.
    Application::logError(L"quiet please");
    Application::enableLogging(true);
    Application::logError(L"heard again");
    EXPECT_FALSE(logger.has(L"quiet please"));
    EXPECT_TRUE(logger.has(L"heard again"));
}
