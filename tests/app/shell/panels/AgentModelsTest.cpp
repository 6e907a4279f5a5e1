// The agent panels' rules without their windows: card assignment, tracking and pick rules,
// the value tree's filter and sets, console lookup lines, drive-data bars, the dropdown's
// entries and the two message forms.

#include "app/capture/qStore.h"
#include "app/shell/AgentCardRules.h"
#include "app/shell/AgentDropdownModel.h"
#include "app/shell/ConsoleLookup.h"
#include "app/shell/DriveDataBar.h"
#include "app/shell/MessageSerializer.h"
#include "app/shell/ValueTreeBuilder.h"
#include "platform/scenix/Path.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace {

TEST(AgentCardRulesTest, CardsFollowTheOccupiedSlotsInOrder)
{
    bool occupied[agentcards::kCardCount] = {};
    occupied[3] = occupied[7] = true;
    // The position in the result is the card and the number there is its slot: card 0 shows slot 3
    // and card 1 shows slot 7. Empty slots leave no gap between cards.
    EXPECT_EQ(agentcards::assignCards(occupied), (std::vector<int>{3, 7}));
}

// trackStep returns the index of the card to track next, or -1 when no card is shown. In the fifth
// case the step from card 0 passes hidden card 1 and lands on 2; in the third, with nothing
// tracked, a backward step starts from the end, passes hidden card 3 and also gives 2.
TEST(AgentCardRulesTest, TrackingStepsThroughShownCardsAndWraps)
{
    struct Case
    {
        std::vector<bool> shown, tracked;
        bool forward;
        int expected;
    };
    const Case cases[] = {
        {{true, true, true, false}, {false, true, false, false}, true, 2},   // second tracked: the third
        {{true, true, true, false}, {false, false, true, false}, true, 0},   // the last wraps to the first
        {{true, true, true, false}, {false, false, false, false}, false, 2}, // nothing tracked: the last
        {{true, true, true, false}, {true, false, false, false}, false, 2},  // backwards from the first wraps
        {{true, false, true, false}, {true, false, false, false}, true, 2},  // hidden cards are skipped
        {{false, false, false, false}, {false, false, false, false}, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(agentcards::trackStep(c.shown, c.tracked, c.forward), c.expected);
}

TEST(AgentCardRulesTest, APickOutlinesOneAgentUnlessShiftAddsOrRemovesIt)
{
    const std::vector<bool> shown{true, true, true};
    // pickOutlines returns changes rather than a new state, so they are applied here to a copy.
    // The caller's vector keeps its value unless the result is assigned back, which lets several
    // picks below start from the same state.
    auto apply = [&](std::vector<bool> outlined, int found, bool shift) {
        for (const agentcards::OutlineChange& change : agentcards::pickOutlines(shown, outlined, found, shift))
            outlined[std::size_t(change.card)] = change.outlined;
        return outlined;
    };
    std::vector<bool> outlined = apply({false, false, false}, 0, false); // A
    EXPECT_EQ(outlined, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(apply(outlined, 1, false), (std::vector<bool>{false, true, false})); // then B alone
    // Starts from A alone, because the previous result was compared but not stored.
    outlined = apply(outlined, 1, true);                                          // then B with Shift
    EXPECT_EQ(outlined, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(apply(outlined, 1, true), (std::vector<bool>{true, false, false})); // B again removes B only
    // A and B are both still outlined here. A plain pick of the outlined A clears it and B too,
    // instead of leaving A alone.
    EXPECT_EQ(apply(outlined, 0, false), (std::vector<bool>{false, false, false})); // a plain click clears its own
}

TEST(AgentCardRulesTest, ThePickNamesTheGroupTwoAboveThePickedNode)
{
    const nvsg::GroupSharedPtr scene = nvsg::Group::create();
    const nvsg::GroupSharedPtr parts = nvsg::Group::create();
    const nvsg::TransformSharedPtr part = nvsg::Transform::create();
    const nvsg::GeoNodeSharedPtr shape = nvsg::GeoNode::create();
    // Counting back from the last node: shape is picked, part is one above and parts two above.
    // With four nodes that is index 1.
    EXPECT_EQ(agentcards::pickedGroup(nvsg::Path::create({scene, parts, part, shape}).get()), parts.get());
    // Two nodes have nothing two above the picked one.
    EXPECT_EQ(agentcards::pickedGroup(nvsg::Path::create({part, shape}).get()), nullptr);
    // Here the node two above exists but is a geometry node, not a group, so the result is null as
    // well.
    EXPECT_EQ(agentcards::pickedGroup(nvsg::Path::create({shape, part, shape}).get()), nullptr);
    EXPECT_EQ(agentcards::pickedGroup(nullptr), nullptr);
}

// A hand-made agent tree: three categories, values named so that "Vel" matches some.
class ValueTreeTest : public testing::Test
{
protected:
    // Roots and values live in the registry, so it is created before makeAgent is called.
    void SetUp() override { qStore::createRegistry(); }
    void TearDown() override
    {
        // The fixture's members outlive TearDown, so the roots are released by hand while the
        // registry still exists.
        roots.clear();
        qStore::destroyRegistry();
    }

    // Builds the same tree under a different root name, so equal paths in two agents can be
    // matched by hash. The vector owns the roots through unique_ptr: the returned pointer stays
    // valid when a later call makes the vector grow, and ends at TearDown.
    qStore::Root* makeAgent(const wchar_t* name)
    {
        roots.push_back(std::make_unique<qStore::Root>(name));
        qStore::Root* root = roots.back().get();
        const float v[4] = {1, 2, 3, 0};
        qStore::Value* character = qStore::createBranch(root, nullptr, L"Character");
        character->createVector(v, L"Velocity");
        character->createVector(v, L"Position");
        qStore::Value* body = character->createBranch(L"Body");
        body->createFloat(0.5f, L"AngVel");
        body->createFloat(70.0f, L"Mass");
        qStore::Value* limbs = qStore::createBranch(root, nullptr, L"Limbs");
        limbs->createBranch(L"LeftArm")->createFloat(0.1f, L"Vel");
        // A category without children, to show that a category's row does not depend on having
        // something below it.
        qStore::createBranch(root, nullptr, L"Tasks");
        return root;
    }

    // Writes one line per row, indented by two spaces per depth, with a mark for each flag that is
    // set. An expanded drive-data branch at depth 1 reads "  Body + (drive)". The switched-off
    // mark is limited to depth 0, where the categories are.
    static std::wstring dump(const std::vector<ValueTreeRow>& rows)
    {
        std::wstring out;
        for (const ValueTreeRow& row : rows) {
            out += std::wstring(std::size_t(row.depth) * 2, L' ') + row.value->name;
            if (row.depth == 0 && !row.checked)
                out += L" [off]";
            if (row.expanded)
                out += L" +";
            if (row.tracked)
                out += L" *";
            if (row.driveData)
                out += L" (drive)";
            out += L"\n";
        }
        return out;
    }

    std::vector<std::unique_ptr<qStore::Root>> roots;
    // Kept between builds and shared by the agents of a test, which is how a choice made on one
    // agent shows up on another.
    ValueTreeState state;
    // Holds the rows of the latest build; every call to buildValueTree in these tests passes it in
    // again.
    std::vector<ValueTreeRow> rows;
};

TEST_F(ValueTreeTest, AFilterKeepsEveryCategoryAndTheBranchesToItsMatches)
{
    const qStore::Root* root = makeAgent(L"Agent-02");
    buildValueTree(*root, L"Vel", state, rows);
    // Velocity, AngVel and Vel match. Body and LeftArm do not, but stay as the way to a match,
    // while Position and Mass go. Tasks stays with nothing below it because it is a category.
    EXPECT_EQ(dump(rows), L"Character\n  Velocity\n  Body\n    AngVel\nLimbs\n  LeftArm\n    Vel\nTasks\n");
    // Matching is case-sensitive.
    buildValueTree(*root, L"vel", state, rows);
    EXPECT_EQ(dump(rows), L"Character\nLimbs\nTasks\n");
}

TEST_F(ValueTreeTest, ASwitchedOffCategoryKeepsItsRowWithoutChildrenForEveryAgent)
{
    qStore::Root* agent2 = makeAgent(L"Agent-02");
    // The state is keyed by the hash of a value's path, not by the value itself, so switching off
    // Limbs through Agent-02 also covers Agent-04, built below.
    state.setChecked(qStore::findRoot(L"Agent-02")->lookup(L"Limbs")->pathHash, false);
    buildValueTree(*agent2, L"", state, rows);
    EXPECT_EQ(dump(rows), L"Character\n  Velocity\n  Position\n  Body\n    AngVel\n    Mass\nLimbs [off]\nTasks\n");
    buildValueTree(*makeAgent(L"Agent-04"), L"", state, rows);
    // Limbs followed directly by Tasks proves that the children are gone, without comparing the
    // whole dump.
    EXPECT_NE(dump(rows).find(L"\nLimbs [off]\nTasks\n"), std::wstring::npos);
    state.setChecked(agent2->lookup(L"Limbs")->pathHash, true);
    buildValueTree(*agent2, L"", state, rows);
    EXPECT_NE(dump(rows).find(L"Limbs\n  LeftArm\n    Vel\n"), std::wstring::npos);
}

TEST_F(ValueTreeTest, TrackingAndExpansionFollowThePathFromAgentToAgent)
{
    qStore::Root* agent2 = makeAgent(L"Agent-02");
    qStore::Root* agent4 = makeAgent(L"Agent-04");
    // Tracking and expansion are set with hashes from Agent-02 and the drive-data mark with one
    // from Agent-04, yet all three appear in the tree built for Agent-04.
    state.trackedHash = agent2->lookup(L"Character/Body/AngVel")->pathHash;
    state.setExpanded(agent2->lookup(L"Character/Body")->pathHash, true);
    state.driveData.insert(agent4->lookup(L"Character/Body")->pathHash, 1);
    // The result is the index of the tracked row within rows, or -1 if that row is not there.
    const int tracked = buildValueTree(*agent4, L"", state, rows);
    ASSERT_GE(tracked, 0);
    EXPECT_EQ(rows[std::size_t(tracked)].value, agent4->lookup(L"Character/Body/AngVel"));
    EXPECT_NE(dump(rows).find(L"  Body + (drive)\n    AngVel *\n"), std::wstring::npos);
    // A tracked value the filter removes is not scrolled to.
    EXPECT_EQ(buildValueTree(*agent4, L"Mass", state, rows), -1);
}

TEST(ValueTreeLabelsTest, TheWatchEntryCountsItsItems)
{
    EXPECT_EQ(addToWatchLabel(1), L"Add to Watch (1 item)");
    EXPECT_EQ(addToWatchLabel(3), L"Add to Watch (3 items)");
}

// The active-agent form replaces a root such as Agent-01 with the variable activeAgent, but leaves
// Session quoted because it is no agent. Quotes, backslashes and control characters are escaped so
// that a name stays inside its Lua string: unescaped, the root in the last case would close the
// string and the rest would run as code.
TEST(ConsoleLookupTest, LinesQuoteAndEscapeRootsAndPaths)
{
    struct Case
    {
        ValueRef ref;
        bool activeAgent;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {{L"Agent-01", L"Character/Velocity", 0}, false, L"local TBD = qStore.Lookup(\"Agent-01\", \"Character/Velocity\");\n"},
        {{L"Agent-01", L"Character/Velocity", 0}, true, L"local TBD = qStore.Lookup(activeAgent, \"Character/Velocity\");\n"},
        {{L"Session", L"Frame", 0}, true, L"local TBD = qStore.Lookup(\"Session\", \"Frame\");\n"},
        {{L"Agent-01", L"a\"b\\c", 0}, false, L"local TBD = qStore.Lookup(\"Agent-01\", \"a\\\"b\\\\c\");\n"},
        {{L"x\");os.exit(", L"p\nq\x01", 0}, false,
         L"local TBD = qStore.Lookup(\"x\\\");os.exit(\", \"p\\nq\\x01\");\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(consoleLookupLine(c.ref, c.activeAgent), c.expected);
    // No values give an empty text, not a line without a lookup.
    EXPECT_EQ(consoleLookupText({}), L"");
}

// Positions scale as (value - minimum) / (maximum - minimum) * width, and the bar spans from zero
// to the value. For 0.5 between -1 and 1 at width 100, zero is at 50 and the value at 75, so left
// is 50 and width 25. Values beyond a limit are cut to it: -1.5 ends at 0.
TEST(DriveDataBarTest, BarsSitBetweenTheLimitsAndMarkValuesAtOrBeyondThem)
{
    struct Case
    {
        float value, minimum, maximum;
        int zero, left, width;
        drivedata::Outline outline;
    };
    using drivedata::Outline;
    // The last case has zero off centre: 0.5 / 2 * 100 = 25. The value falls at 12.5, rounded to
    // 13, and the width is taken from the rounded ends, 25 - 13 = 12. The outline is White on a
    // limit or 0.5 past it, and Red at 10 or more past it in these cases.
    const Case cases[] = {
        {0.5f, -1, 1, 50, 50, 25, Outline::None},
        {-1.5f, -1, 1, 50, 0, 50, Outline::White},
        {-12.0f, -1, 1, 50, 0, 50, Outline::Red},
        {1.0f, -1, 1, 50, 50, 50, Outline::White}, // on a limit counts as beyond
        {11.0f, -1, 1, 50, 50, 50, Outline::Red},
        {-0.25f, -0.5f, 1.5f, 25, 13, 12, Outline::None},
    };
    for (const Case& c : cases) {
        const drivedata::Bar bar = drivedata::barGeometry(c.value, c.minimum, c.maximum, 100);
        EXPECT_TRUE(bar.drawn);
        EXPECT_EQ(bar.zero, c.zero) << c.value;
        EXPECT_EQ(bar.left, c.left) << c.value;
        EXPECT_EQ(bar.width, c.width) << c.value;
        EXPECT_EQ(bar.outline, c.outline) << c.value;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Equal limits would divide by zero, and a NaN or an infinite limit has no position to convert
    // to a pixel, so the bar is reported as not drawn.
    EXPECT_FALSE(drivedata::barGeometry(0.5f, 1, 1, 100).drawn);
    EXPECT_FALSE(drivedata::barGeometry(nan, -1, 1, 100).drawn);
    EXPECT_FALSE(drivedata::barGeometry(0.5f, -inf, 1, 100).drawn);
    // Both widths fit 8 + 110 per bar beside the label: 118 for one bar and 338 for three.
    EXPECT_EQ(drivedata::itemWidth(70, 1), 70 + 118);
    EXPECT_EQ(drivedata::itemWidth(70, 3), 70 + 338);
    EXPECT_EQ(drivedata::itemHeight(), 111);
}

// Entry 0 is the choice of no agent, so agents start at entry 1 and the selection is an entry
// index, not an agent number: agent 5 is entry 2. Icon 29 marks the chosen agent, 27 the others,
// and 28 belongs to the first entry.
TEST(AgentDropdownModelTest, EntriesMarkTheChosenAgentAndAnAbsentOneIsShownByOverride)
{
    const std::vector<agentdropdown::Agent> agents{{2, L"Hv_Biped", 4}, {5, L"Hv_Quad", 7}};
    agentdropdown::Contents listed = agentdropdown::contents(agents, 5);
    ASSERT_EQ(listed.entries.size(), 3u);
    EXPECT_EQ(listed.entries[0].text, L"[ None ]");
    EXPECT_EQ(listed.entries[0].icon, 28);
    EXPECT_EQ(listed.entries[1].text, L"Agent-02 (Hv_Biped [4])");
    EXPECT_EQ(listed.entries[1].icon, 27);
    EXPECT_EQ(listed.entries[2].text, L"Agent-05 (Hv_Quad [7])");
    EXPECT_EQ(listed.entries[2].icon, 29);
    EXPECT_EQ(listed.selection, 2);
    EXPECT_TRUE(listed.overrideText.empty());

    listed = agentdropdown::contents({agents[0]}, 5);
    // A selection of -1 means that the chosen agent is not in the list. The override text is built
    // from its number alone, since there is no name to show.
    EXPECT_EQ(listed.selection, -1);
    EXPECT_EQ(listed.overrideText, L"Agent-05");

    listed = agentdropdown::contents(agents, 5);
    // Choices are agent numbers, and -1 stands for no agent. Entry 1 below maps back to agent 2.
    EXPECT_EQ(agentdropdown::choiceForEntry(listed.entries, 0), -1);
    // Updates the icons in place without rebuilding the entries: agent 5 goes from 29 back to 27.
    agentdropdown::markChosen(listed.entries, -1);
    EXPECT_EQ(listed.entries[1].icon, 27);
    EXPECT_EQ(listed.entries[2].icon, 27);
    EXPECT_EQ(agentdropdown::choiceForEntry(listed.entries, 1), 2);

    listed = agentdropdown::contents({}, -1);
    EXPECT_EQ(listed.entries.size(), 1u);
    // Choosing no agent selects entry 0, unlike an absent agent, which selects nothing.
    EXPECT_EQ(listed.selection, 0);
}

class MessageExportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        qStore::createRegistry();
        root = std::make_unique<qStore::Root>(L"Agent-03");
        messages = qStore::createBranch(root.get(), nullptr, L"DirectInvoke");
        // Message names consist of a number, a colon and the name, here "03: walk". The
        // serializers write the part after the colon. The parameters cover one value of each kind,
        // in the order the golden texts expect.
        qStore::Value* walk = messages->createBranch(L"%02i: %s", 3, L"walk");
        walk->createFloat(1.5f, L"speed");
        walk->createInt(3, L"count");
        walk->createString(L"run \"fast\"", L"gait");
        const float target[4] = {1, 2, 3, 0};
        walk->createVector(target, L"target");
        walk->createBool(1, L"enabled");
        messages->createBranch(L"%02i: %s", 4, L"stop");
    }
    void TearDown() override
    {
        // The root goes before the registry it is registered in. messages points into that root
        // and is invalid from here on.
        root.reset();
        qStore::destroyRegistry();
    }

    std::unique_ptr<qStore::Root> root;
    qStore::Value* messages = nullptr;
    std::wstring text;
};

TEST_F(MessageExportTest, TextFormGolden)
{
    ASSERT_EQ(serializeMessages(messages, MessageFormat::Text, text), MessageExportStatus::Written);
    // In this form an integer is followed by a percent sign, quotes inside a string stay as they
    // are, and a vector shows three of its four floats. A message without parameters still gets
    // its opening and closing lines.
    EXPECT_EQ(text, L"behaviour walk\n"
                    L"   speed 1.5 \n"
                    L"   count 3% \n"
                    L"   gait run \"fast\" \n"
                    L"   target [1, 2, 3] \n"
                    L"   enabled true \n"
                    L"behaviourEnd\n"
                    L"behaviour stop\n"
                    L"behaviourEnd\n");
}

TEST_F(MessageExportTest, JsonFormGoldenEscapesAndWritesNullForNonFiniteNumbers)
{
    // Gives the otherwise empty stop message a parameter with two edge cases: a name ending in a
    // backslash, which has to be doubled, and a number that JSON cannot express, written as null.
    messages->children[1]->createFloat(std::numeric_limits<float>::infinity(), L"at\\");
    ASSERT_EQ(serializeMessages(messages, MessageFormat::JSON, text), MessageExportStatus::Written);
    EXPECT_EQ(text, L"[\n"
                    L"  {\n"
                    L"    \"behaviour\" : \"walk\", \n"
                    L"    \"params\" : \n"
                    L"      {\n"
                    L"        \"speed\" : 1.5,\n"
                    L"        \"count\" : 3,\n"
                    L"        \"gait\" : \"run \\\"fast\\\"\",\n"
                    L"        \"target\" : Vector3(1, 2, 3),\n"
                    L"        \"enabled\" : true\n"
                    L"      }\n"
                    L"  },\n"
                    L"  {\n"
                    L"    \"behaviour\" : \"stop\", \n"
                    L"    \"params\" : \n"
                    L"      {\n"
                    L"        \"at\\\\\" : null\n"
                    L"      }\n"
                    L"  }\n"
                    L"]\n");
}

TEST_F(MessageExportTest, AMalformedNameStopsAfterWhatCameBefore)
{
    // Added after walk and stop, so both are already written when the name without a colon ends
    // the run.
    messages->createBranch(L"nocolon");
    EXPECT_EQ(serializeMessages(messages, MessageFormat::Text, text), MessageExportStatus::MalformedName);
    // "behaviourEnd" and its line end make 13 characters: the text stops after the complete stop
    // message, with no half-written third one.
    EXPECT_EQ(text.substr(text.size() - 13), L"behaviourEnd\n");
    std::wstring none;
    // The stop message itself is passed as the parent. It has no children, so there is nothing to
    // write, which is a status of its own and not an empty success.
    EXPECT_EQ(serializeMessages(root->lookup(L"DirectInvoke/04: stop"), MessageFormat::Text, none),
              MessageExportStatus::NoMessages);
}

// A known extension wins over the filter, as .txt does with filter 0. Otherwise filter 0 means
// JSON and 1 means text, and the matching extension is appended. The comparison is case-sensitive,
// so m.JSON becomes m.JSON.json, and a dot in a folder name, as in /t.d/m, is not taken for an
// extension.
TEST_F(MessageExportTest, TheExtensionChoosesTheFormAndOthersGetTheFiltersExtension)
{
    struct Case
    {
        const wchar_t* path;
        int filter;
        MessageFormat format;
        const wchar_t* finalPath;
    };
    const Case cases[] = {
        {L"/t/m.json", 1, MessageFormat::JSON, L"/t/m.json"},
        {L"/t/m.txt", 0, MessageFormat::Text, L"/t/m.txt"},
        {L"/t/m.JSON", 0, MessageFormat::JSON, L"/t/m.JSON.json"},
        {L"/t/m", 1, MessageFormat::Text, L"/t/m.txt"},
        {L"/t.d/m", 0, MessageFormat::JSON, L"/t.d/m.json"},
    };
    for (const Case& c : cases) {
        // formatForPath changes its argument to the final path, so it gets a copy to work on.
        std::wstring path = c.path;
        EXPECT_EQ(formatForPath(path, c.filter), c.format) << c.path;
        EXPECT_EQ(path, c.finalPath);
    }
}

TEST_F(MessageExportTest, TheFileIsUtf8WithCrlfLineEnds)
{
    testsupport::TempDir dir;
    // Text outside ASCII shows the encoding: the letter U+00E9 becomes the two bytes C3 A9 in the
    // file.
    messages->children[0]->createString(L"\u00e9t\u00e9", L"season");
    const std::wstring path = (dir.path() / "m.txt").wstring();
    ASSERT_EQ(writeMessagesFile(messages, MessageFormat::Text, path), MessageExportStatus::Written);
    // Opened as binary so that the carriage returns reach the check unchanged on any platform.
    std::ifstream in(dir.path() / "m.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "behaviour walk" is 14 characters, and the line end brings it to 16. No byte order mark
    // comes before it.
    EXPECT_EQ(bytes.substr(0, 16), "behaviour walk\r\n");
    EXPECT_NE(bytes.find("   season \xc3\xa9t\xc3\xa9 \r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("\n\n"), std::string::npos);
    // Folders on the way are not created; a path that cannot be opened is reported through the
    // status.
    EXPECT_EQ(writeMessagesFile(messages, MessageFormat::Text, (dir.path() / "no/such/m.txt").wstring()),
              MessageExportStatus::NotWritten);
}

} // namespace
