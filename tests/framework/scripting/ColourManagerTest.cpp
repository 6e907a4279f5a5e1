/*
 * Checks the colour manager end to end, from the built-in table through edits, gamma and undo to
 * the XML files and the Lua table. The fixture points the global environment and logger at its own
 * objects, and the user folders at a temporary tree, before a manager is made. A manager starts
 * empty; init() rebuilds the standard content and then loads a colour file if there is one.
 * Changes go into its database, which records undo steps and leads to the observer calls that the
 * tests log.
 */
#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/ColourDBLoader.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/ScriptManager.h"
#include "framework/scripting/ScriptServices.h"
#include "tests/framework/app/EnvTestSupport.h"
#include "tests/framework/scripting/ScriptingTestSupport.h"
#include "tests/support/TempDir.h"

#include "platform/kvutils/StringConversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Colours print as their channels in failure messages.
void PrintTo(const wxColour& colour, std::ostream* out)
{
    // This function stands outside the unnamed namespace because gtest finds it by
    // argument-dependent lookup, in the namespace of wxColour. An invalid colour has no channels
    // worth printing.
    if (!colour.IsOk())
        *out << "(invalid)";
    else
        *out << "(" << int(colour.Red()) << ", " << int(colour.Green()) << ", " << int(colour.Blue()) << ")";
}

namespace {

using ORV::ColourManager;
using ORV::APPLICATION_GROUP;
using ORV::SCRIPT_EDITORS_GROUP;
namespace fs = std::filesystem;

fs::path pathOf(const wxString& text)
{
    // Goes through UTF-8, so that the path does not depend on the locale the tests run in.
    return fs::path(KVutils::wideToUtf8(text.ToStdWstring()));
}

void writeFile(const fs::path& path, const std::string& text)
{
    // Makes the missing folders first, as opening a stream does not. The temporary stream closes
    // at the end of its statement, so the text can be read back at once.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Records every notification, in order, as a short word.
struct RecordingObserver : ORV::ColourObserver
{
    // Keeps a reference to the log, so several observers can write to one list and show their
    // order among each other. The tag tells them apart, and the log must outlive them.
    explicit RecordingObserver(std::vector<std::string>& log, std::string tag = "") : events(log), name(std::move(tag)) {}
    void onColourSchemeChanged() override { events.push_back(name + "changed"); }
    void onPostColourSchemeChanged() override { events.push_back(name + "post"); }
    void onRebuildColourDefaults() override { events.push_back(name + "rebuild"); }
    void onColourDatabaseLoaded() override { events.push_back(name + "loaded"); }
    std::vector<std::string>& events;
    std::string name;
};

// An environment in a development tree of its own, user folders in the test's sandbox.
class ColourManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The folder variables are set before the environment is made, so that the user's real
        // settings are neither read nor written.
        setenv("XDG_CONFIG_HOME", (m_tree.path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_tree.path() / "data").c_str(), 1);
        const fs::path root = m_tree.path() / "tree";
        envtest::touch(root / ".pulse.properties");
        env = envtest::makeEnv(root / "bin" / "x64" / "qScope3");
        ORV::gORV.envData = env.get();
        ORV::gORV.logger = &logger;
    }

    void TearDown() override
    {
        // The manager goes first because it takes its table out of the Lua state, which belongs to
        // the script manager. The globals are reset after that, while the objects they pointed to
        // are no longer needed.
        colours.reset();
        scripts.reset();
        autoComplete.reset();
        ORV::gORV = ORV::ORVglobals();
        ORV::scriptServices() = ORV::ScriptServices();
    }

    // Has to be called before make(), so that the manager finds a script manager to put its Lua
    // table in. The tests that need no Lua do without it.
    void withScripts()
    {
        autoComplete = std::make_unique<ORV::AutoCompleteManager>();
        ORV::gORV.autoCompleteManager = autoComplete.get();
        scripts = std::make_unique<ORV::ScriptManager>();
        scripts->Init();
        ORV::gORV.scriptManager = scripts.get();
    }

    // Makes a manager without init(), which leaves time to add observers. Called again, it
    // constructs the new manager before the old one is destroyed, and references to the old one
    // are then invalid.
    ColourManager& make()
    {
        colours = std::make_unique<ColourManager>();
        ORV::gORV.colourManager = colours.get();
        return *colours;
    }

    ColourManager& makeAndInit()
    {
        make().init();
        return *colours;
    }

    // Runs a chunk and returns its first result as text, or "error: " and the message. Both a
    // failed load and a failed call leave the message on top of the stack, so one branch serves
    // both.
    std::wstring eval(const std::wstring& code)
    {
        lua_State* L = scripts->getLuaState()->GetCState();
        const std::string text = KVutils::wideToUtf8(code);
        std::wstring result;
        if (luaL_loadbufferx(L, text.data(), text.size(), "eval", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            result = L"error: " + LuaPlus::LuaObject(scripts->getLuaState(), -1).ToString();
        else
            result = LuaPlus::LuaObject(scripts->getLuaState(), -1).ToString();
        // Empties the stack, so that calls do not pile up results in the shared state.
        lua_settop(L, 0);
        return result;
    }

    // Declared first and so destroyed last: the folder outlasts the objects that use paths inside
    // it.
    testsupport::TempDir m_tree;
    std::unique_ptr<ORV::EnvData> env;
    scriptingtest::RecordingLogger logger;
    std::unique_ptr<ORV::AutoCompleteManager> autoComplete;
    std::unique_ptr<ORV::ScriptManager> scripts;
    std::unique_ptr<ColourManager> colours;
};

TEST_F(ColourManagerTest, RebuildGivesTheStandardSchemeAndTheDefaultItems)
{
    std::vector<std::string> events;
    RecordingObserver observer(events);
    // Uses make(), not makeAndInit(), so that the observer is already there for the calls that
    // init sends.
    ColourManager& manager = make();
    manager.getObservers().add(&observer);
    EXPECT_EQ(manager.getColourSchemeCount(), 0);

    manager.init();
    ASSERT_EQ(manager.getColourSchemeCount(), 1);
    EXPECT_EQ(manager.getActiveColourSchemeIndex(), 0);
    EXPECT_EQ(manager.getActiveColourSchemeName(), L"Standard");
    ASSERT_EQ(manager.getDisplayItemCount(), 55);
    int application = 0, editors = 0;
    for (int i = 0; i < manager.getDisplayItemCount(); ++i) {
        application += manager.getDisplayItemGroupName(i) == APPLICATION_GROUP;
        editors += manager.getDisplayItemGroupName(i) == SCRIPT_EDITORS_GROUP;
    }
    EXPECT_EQ(application, 23);
    EXPECT_EQ(editors, 32);
    EXPECT_EQ(manager.getDisplayItemName(24), L"Text");
    // Valid indices run from 0 to 54. One past the end gives an empty name, not an error.
    EXPECT_EQ(manager.getDisplayItemName(55), L"");
    EXPECT_FALSE(manager.canUndo());
    // No file exists: nothing is loaded and the built-in colours are applied once.
    EXPECT_EQ(events, (std::vector<std::string>{"rebuild", "changed", "post"}));

    EXPECT_EQ(manager.getActiveDisplayItemColour(SCRIPT_EDITORS_GROUP, ORV::SCRIPT_EDITOR_CALLTIPS_BACKGROUND),
              wxColour(255, 255, 225));
    EXPECT_EQ(manager.getActiveDisplayItemColour(APPLICATION_GROUP, ORV::EDITABLE_SELECTED_BACKGROUND),
              wxColour(49, 106, 197));
    // An unknown item gives an invalid colour, which callers can test with IsOk().
    EXPECT_FALSE(manager.getActiveDisplayItemColour(APPLICATION_GROUP, L"No Such Item").IsOk());
    // The name exists, but in the other group: a lookup needs both parts to match.
    EXPECT_FALSE(manager.getActiveDisplayItemColour(SCRIPT_EDITORS_GROUP, ORV::EDITABLE_TEXT).IsOk());

    // A second init rebuilds the same content.
    manager.setActiveDisplayItemColour(APPLICATION_GROUP, ORV::EDITABLE_TEXT, wxColour(9, 9, 9));
    // The edit above was not saved to a file, so the rebuild brings back the default black.
    manager.init();
    EXPECT_EQ(manager.getDisplayItemCount(), 55);
    EXPECT_EQ(manager.getActiveDisplayItemColour(APPLICATION_GROUP, ORV::EDITABLE_TEXT), wxColour(0, 0, 0));
    // The observer is a local and dies before the manager, which belongs to the fixture, so it has
    // to be removed here.
    manager.getObservers().remove(&observer);
}

TEST_F(ColourManagerTest, GammaConversions)
{
    ColourManager& manager = makeAndInit();
    const wxString item = ORV::EDITABLE_TEXT;
    // At the starting gamma of 1.0 each channel value must come back unchanged. The three channels
    // differ, as in (100, 155, 50) for c = 100, so that swapped channels would show.
    for (int c = 0; c < 256; ++c) {
        manager.setActiveDisplayItemColour(APPLICATION_GROUP, item, wxColour(c, 255 - c, c / 2));
        ASSERT_EQ(manager.getActiveDisplayItemColour(APPLICATION_GROUP, item), wxColour(c, 255 - c, c / 2)) << c;
    }

    // Gamma is kept within 0.7 to 2.0 (0 would divide by zero).
    const struct { float set; float stored; } clamps[] = {{0.0f, 0.7f}, {-3.0f, 0.7f}, {5.0f, 2.0f}, {1.5f, 1.5f}};
    for (const auto& clamp : clamps) {
        // Out-of-range values are moved to the nearest limit, not refused: -3 is stored as 0.7 and
        // 5 as 2.0.
        manager.setGammaCorrection(clamp.set);
        EXPECT_FLOAT_EQ(manager.getGammaCorrection(), clamp.stored) << clamp.set;
        EXPECT_FLOAT_EQ(manager.getGammaExponent(), clamp.stored) << clamp.set;
    }

    // A stored 0.25 reads 127 under 2.0; the stored value is not re-encoded when gamma moves.
    manager.setGammaCorrection(2.0f);
    ColourManagerData::DisplayItem& text = manager.getColourDatabase()->item(0);
    // Written straight into the database, past the manager's encoding. Decoding raises it to
    // 1/gamma: 0.25 to the power 1/2 is 0.5, times 255 is 127.5, cut to 127.
    text.colour(0).red() = 0.25;
    EXPECT_EQ(manager.getActiveDisplayItemColour(APPLICATION_GROUP, item).Red(), 127);
    // The same stored 0.25 now decodes darker, to about 35, since it is raised to 1/0.7.
    manager.setGammaCorrection(0.7f);
    EXPECT_DOUBLE_EQ(text.colour(0).red().get(), 0.25);
    EXPECT_LT(manager.getActiveDisplayItemColour(APPLICATION_GROUP, item).Red(), 127);

    // Under other gammas truncation may lose one, never more.
    manager.setGammaCorrection(1.8f);
    for (int c = 0; c < 256; ++c) {
        manager.setActiveDisplayItemColour(APPLICATION_GROUP, item, wxColour(c, c, c));
        // Encoding and decoding may end just below a whole number, and the cut then gives one
        // less, such as 99 for 100. It does not round up, so c + 1 would be an error.
        const int back = manager.getActiveDisplayItemColour(APPLICATION_GROUP, item).Red();
        ASSERT_TRUE(back == c || back == c - 1) << c << " read " << back;
    }

    // Stored values outside 0 to 1 (a hand-edited file) decode clamped.
    text.colour(0).red() = 7.0;
    text.colour(0).green() = -1.0;
    text.colour(0).blue() = std::nan(""); // the database stores its default, 1.0, instead
    // Red 7.0 is cut to 1 and reads 255, green -1.0 is raised to 0, and blue reads 255 from the
    // default of 1.0.
    EXPECT_EQ(manager.getActiveDisplayItemColour(APPLICATION_GROUP, item), wxColour(255, 0, 255));
}

// An item holds one colour per scheme, matched by index, plus a default colour. The test shortens
// these lists and uses scheme names and indices that do not exist, to show when the default takes
// over.
TEST_F(ColourManagerTest, SchemesFallBackToTheDefaultColour)
{
    ColourManager& manager = makeAndInit();
    const wxString group = APPLICATION_GROUP, item = ORV::EDITABLE_BACKGROUND;
    manager.setActiveDisplayItemColour(group, item, wxColour(10, 20, 30));
    manager.addColourScheme(L"Dark");
    manager.addColourScheme(L"Dark"); // a duplicate is refused
    ASSERT_EQ(manager.getColourSchemeCount(), 2);
    // The new scheme shows every item's default colour, not the Standard edit.
    EXPECT_EQ(manager.getDisplayItemColour(L"Dark", group, item), wxColour(255, 255, 255));
    EXPECT_EQ(manager.getDisplayItemColour(L"Standard", group, item), wxColour(10, 20, 30));

    // An item with fewer entries than schemes, and schemes that name nothing.
    ColourManagerData::DisplayItem& stored = manager.getColourDatabase()->item(1);
    // Entry 1 belongs to "Dark". With it gone, the item has a colour for "Standard" alone, as a
    // file with too few entries would give.
    stored.colours().removeAt(1);
    EXPECT_EQ(manager.getDisplayItemColour(L"Dark", group, item), wxColour(255, 255, 255));
    EXPECT_EQ(manager.getDisplayItemColour(L"Nowhere", group, item), wxColour(255, 255, 255));
    // Set in the database directly, because the manager's own setter refuses such an index.
    manager.getColourDatabase()->activeScheme() = 7;
    EXPECT_EQ(manager.getActiveColourSchemeName(), L"");
    EXPECT_EQ(manager.getActiveDisplayItemColour(group, item), wxColour(255, 255, 255));
    // The valid indices are 0 and 1. The refused call leaves even the stray 7 in place and does
    // not correct it.
    manager.setActiveColourScheme(2); // out of range: unchanged
    EXPECT_EQ(manager.getActiveColourSchemeIndex(), 7);
    manager.setActiveColourScheme(L"Dark");
    EXPECT_EQ(manager.getActiveColourSchemeIndex(), 1);

    // Setting a colour in a scheme past the item's entries pads with the default colour.
    stored.colours().clear();
    // "Dark" has index 1 and the list is empty, so entry 0 is first filled with the default white
    // and the new colour goes into entry 1. Without the filling it would land in the "Standard"
    // slot.
    manager.setDisplayItemColour(L"Dark", group, item, wxColour(1, 2, 3));
    ASSERT_EQ(stored.colours().size(), 2u);
    EXPECT_EQ(manager.decodeColour(stored.colour(0)), wxColour(255, 255, 255));
    EXPECT_EQ(manager.getDisplayItemColour(L"Dark", group, item), wxColour(1, 2, 3));

    // Copying passes every item through wxColour into the target scheme.
    manager.copyColourScheme(L"Dark", L"Standard");
    EXPECT_EQ(manager.getDisplayItemColour(L"Standard", group, item), wxColour(1, 2, 3));
    // The target does not exist. Nothing is checked afterwards; the call just has to return.
    manager.copyColourScheme(L"Dark", L"Nowhere");
}

TEST_F(ColourManagerTest, SetWithUnknownItemOrSchemeLogsTheIndices)
{
    ColourManager& manager = makeAndInit();
    // The logged item number is 0 for an unknown item, and the scheme index is -1 for an unknown
    // scheme, so the message shows which of the two was wrong.
    const struct { const wchar_t* scheme; const wchar_t* item; const wchar_t* text; } cases[] = {
        {L"Standard", L"No Such Item", L"invalid item (00000000) or scheme index (0)"},
        {L"Nowhere", L"Control Background", L"invalid item (00000002) or scheme index (-1)"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a line logged by the first cannot satisfy the second.
        logger.messages.clear();
        manager.setDisplayItemColour(c.scheme, APPLICATION_GROUP, c.item, wxColour(1, 1, 1));
        EXPECT_TRUE(logger.contains(KVutils::BasicLogger::Warning, std::wstring(L"Could not set new display colour - ") + c.text))
            << c.text;
    }
    // The second case named a real item, so this shows that a wrong scheme does not change the
    // active one.
    EXPECT_EQ(manager.getActiveDisplayItemColour(APPLICATION_GROUP, L"Control Background"), wxColour(255, 255, 255));
}

TEST_F(ColourManagerTest, SchemeEditsUndoAsNamedSteps)
{
    ColourManager& manager = makeAndInit();
    const wxString group = APPLICATION_GROUP, item = ORV::EDITABLE_TEXT;

    // Nested blocks make one step.
    manager.freeze();
    manager.addColourScheme(L"Dark");
    // The blocks are counted: the inner thaw ends nothing, and the step closes with the outer one.
    manager.freeze();
    manager.renameColourScheme(L"Dark", L"Night");
    manager.setDisplayItemColour(L"Night", group, item, wxColour(200, 0, 0));
    manager.thaw();
    manager.setActiveColourScheme(L"Night");
    manager.thaw();
    EXPECT_EQ(manager.getColourDatabase()->undoName(), L"Colour scheme edit");
    EXPECT_EQ(manager.getActiveColourSchemeName(), L"Night");
    EXPECT_EQ(manager.getActiveDisplayItemColour(group, item), wxColour(200, 0, 0));

    // One undo takes back the adding, the renaming, the colour and the activation. Nothing is left
    // to undo after it, as init() leaves no step behind.
    ASSERT_TRUE(manager.undo());
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(manager.getColourSchemeCount(), 1);
    EXPECT_EQ(manager.getActiveColourSchemeName(), L"Standard");
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(manager.getActiveColourSchemeName(), L"Night");
    EXPECT_EQ(manager.getActiveDisplayItemColour(group, item), wxColour(200, 0, 0));

    // One colour set outside a block is one step, not one per channel.
    manager.setActiveDisplayItemColour(group, item, wxColour(1, 2, 3));
    // Red, green and blue are separate values in the database. Had they been separate steps, this
    // undo would bring back just one of them.
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(manager.getActiveDisplayItemColour(group, item), wxColour(200, 0, 0));

    // Removing: the last scheme stays; other schemes' entries shift down; scheme 0 active.
    manager.addColourScheme(L"Third");
    manager.setDisplayItemColour(L"Third", group, item, wxColour(3, 3, 3));
    ASSERT_EQ(manager.getColourSchemeCount(), 3);
    // The valid indices are 0 to 2, so 3 is the first one past the end.
    for (int refused : {-1, 3, 100})
        manager.removeColourScheme(refused);
    manager.removeColourScheme(L"Nowhere");
    ASSERT_EQ(manager.getColourSchemeCount(), 3);
    // Removes "Night", so "Third" moves from index 2 to 1. Each item's entry 1 has to go as well,
    // or "Third" would show the 200, 0, 0 of "Night".
    manager.removeColourScheme(1);
    ASSERT_EQ(manager.getColourSchemeCount(), 2);
    EXPECT_EQ(manager.getColourSchemeName(1), L"Third");
    EXPECT_EQ(manager.getActiveColourSchemeIndex(), 0);
    EXPECT_EQ(manager.getColourDatabase()->item(0).colours().size(), 2u);
    EXPECT_EQ(manager.getDisplayItemColour(L"Third", group, item), wxColour(3, 3, 3));
    manager.removeColourScheme(0);
    // The call before left one scheme, so this one is refused.
    manager.removeColourScheme(0);
    EXPECT_EQ(manager.getColourSchemeCount(), 1);
    EXPECT_EQ(manager.getColourSchemeName(0), L"Third");
    // Brings back the scheme that was removed, which shows that the refused removal added no undo
    // step of its own.
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(manager.getColourSchemeCount(), 2);

    // Items: out-of-range removals are ignored.
    for (int refused : {-1, 55, 1000})
        manager.removeDisplayItem(refused);
    manager.removeDisplayItem(APPLICATION_GROUP, L"No Such Item");
    EXPECT_EQ(manager.getDisplayItemCount(), 55);
    // An empty group is refused, and so is the pair of group and name below, which already exists.
    // The count therefore stays at 55.
    manager.addDisplayItem(L"", L"Empty Group", wxColour(1, 1, 1));
    manager.addDisplayItem(APPLICATION_GROUP, ORV::EDITABLE_TEXT, wxColour(1, 1, 1));
    EXPECT_EQ(manager.getDisplayItemCount(), 55);
    // New items go to the end, so this one gets index 55, and its colour serves as the default in
    // existing schemes.
    manager.addDisplayItem(L"Plug-in", L"Marker", wxColour(4, 5, 6));
    EXPECT_EQ(manager.getDisplayItemIndex(L"Plug-in", L"Marker"), 55);
    EXPECT_EQ(manager.getDisplayItemColour(L"Third", L"Plug-in", L"Marker"), wxColour(4, 5, 6));
    manager.removeDisplayItem(L"Plug-in", L"Marker");
    EXPECT_FALSE(manager.hasDisplayItem(L"Plug-in", L"Marker"));
}

// Adds an observer from inside a notification, which must not upset the pass that is running. The
// shared log shows who is told in which order.
TEST_F(ColourManagerTest, ObserversAreToldInOrderAndJoinersWaitForTheNextPass)
{
    std::vector<std::string> events;
    RecordingObserver first(events, "a.");
    RecordingObserver joiner(events, "j.");
    struct Joining : RecordingObserver
    {
        using RecordingObserver::RecordingObserver;
        void onColourSchemeChanged() override
        {
            RecordingObserver::onColourSchemeChanged();
            // Runs at each "changed" call, so the joiner is added again later on. It is still told
            // once per pass, as the second list below shows.
            manager->getObservers().add(other);
        }
        ColourManager* manager = nullptr;
        ORV::ColourObserver* other = nullptr;
    } second(events, "b.");
    ColourManager& manager = makeAndInit();
    second.manager = &manager;
    second.other = &joiner;
    // Added after init(), so the log starts with the change made below.
    manager.getObservers().add(&first);
    manager.getObservers().add(&second);

    // Every database change reapplies the colours: changed on all, then post on all.
    manager.setGammaCorrection(1.2f);
    // The joiner came in during the "changed" pass and missed it, but the "post" pass started
    // later and includes it.
    EXPECT_EQ(events, (std::vector<std::string>{"a.changed", "b.changed", "a.post", "b.post", "j.post"}));

    events.clear();
    manager.freeze();
    manager.addColourScheme(L"Dark");
    manager.setActiveColourScheme(L"Dark");
    // Nothing is sent while frozen. The two changes lead to a single pair of passes at the thaw.
    EXPECT_TRUE(events.empty());
    manager.thaw();
    EXPECT_EQ(events, (std::vector<std::string>{"a.changed", "b.changed", "j.changed", "a.post", "b.post", "j.post"}));

    // An empty freeze/thaw still pushes the colours (the host relies on it after building its windows).
    events.clear();
    manager.freeze();
    manager.thaw();
    // Three observers with two calls each.
    EXPECT_EQ(events.size(), 6u);
    // The observers have different types, so the casts give the list one common type. They are
    // locals and must be removed before they go.
    for (auto* observer : {static_cast<ORV::ColourObserver*>(&first), static_cast<ORV::ColourObserver*>(&second),
                           static_cast<ORV::ColourObserver*>(&joiner)})
        manager.getObservers().remove(observer);
}

TEST_F(ColourManagerTest, SwatchCustomColoursAreStoredWithoutGamma)
{
    ColourManager& manager = makeAndInit();
    // With no custom colours stored, the answer is 1, 1, 1. An index outside 0 to 15 gives the
    // same, as the last check shows.
    EXPECT_EQ(manager.getSwatchCustomColour(0), wxColour(1, 1, 1));
    manager.setSwatchCustomColour(16, wxColour(9, 9, 9));
    manager.setSwatchCustomColour(-1, wxColour(9, 9, 9));
    // Refused writes do not create the list either.
    EXPECT_EQ(manager.getColourDatabase()->customColours().size(), 0u);

    // A gamma other than 1 is needed here, or a stored colour would look the same with and without
    // encoding.
    manager.setGammaCorrection(2.0f);
    manager.setSwatchCustomColour(3, wxColour(51, 102, 0));
    // The first accepted write creates all 16 entries at once, and the ones not set are white.
    ASSERT_EQ(manager.getColourDatabase()->customColours().size(), 16u);
    EXPECT_EQ(manager.getSwatchCustomColour(3), wxColour(51, 102, 0));
    // 51 / 255 is 0.2. Encoded with a gamma of 2.0 it would be 0.04.
    EXPECT_FLOAT_EQ(float(manager.getColourDatabase()->customColours().elementAs<ColourManagerData::Colour>(3).red()), 0.2f);
    EXPECT_EQ(manager.getSwatchCustomColour(0), wxColour(255, 255, 255));
    EXPECT_EQ(manager.getSwatchCustomColour(16), wxColour(1, 1, 1));
}

TEST_F(ColourManagerTest, LuaTable)
{
    // Comes before the manager is made, so that its table is put into the Lua state.
    withScripts();
    ColourManager& manager = makeAndInit();
    // Lua sees channels from 0 to 1, not 0 to 255: the blue of 225 becomes 225 / 255, or 0.8824.
    EXPECT_EQ(eval(L"local c = colours.getActiveDisplayItemColour('Script Editors', 'Call Tips Background') "
                   L"return string.format('%.4f %.4f %.4f', c.r, c.g, c.b)"),
              L"1.0000 1.0000 0.8824");
    // An unknown item still gives a table, with its channels at 0, so a script can index the
    // result without a check.
    EXPECT_EQ(eval(L"local c = colours.getActiveDisplayItemColour('Application', 'No Such Item') "
                   L"return c.r + c.g + c.b"),
              L"0.0");
    // Wrong arguments give nil and raise no error. The colon call passes the table itself as the
    // first argument, and the last case checks that one nil comes back, not an empty result.
    const struct { const wchar_t* call; const wchar_t* result; } nils[] = {
        {L"return colours:getActiveDisplayItemColour('Application', 'Control Text')", L"nil"},
        {L"return colours.getActiveDisplayItemColour('Application')", L"nil"},
        {L"return colours.getActiveDisplayItemColour(1, 2)", L"nil"},
        {L"return select('#', colours.getActiveDisplayItemColour())", L"1"},
    };
    for (const auto& n : nils)
        EXPECT_EQ(eval(n.call), n.result) << n.call;

    EXPECT_FALSE(fs::exists(pathOf(manager.getDefaultsFile())));
    EXPECT_EQ(eval(L"colours:saveToDefaults() return 1"), L"1");
    EXPECT_TRUE(fs::exists(pathOf(manager.getDefaultsFile())));
    // Unlike the colour getter, this function has to be called with a colon. Without the table as
    // its first argument it raises an error.
    EXPECT_NE(eval(L"return colours.saveToDefaults()").find(L"error"), std::wstring::npos);

    // The table no longer reaches a manager that is gone.
    colours.reset();
    EXPECT_NE(eval(L"return colours:saveToDefaults()").find(L"error"), std::wstring::npos);
    // Reading the field gives nil and no error, so the table is still there but has been emptied
    // of its functions.
    EXPECT_EQ(eval(L"return colours.getActiveDisplayItemColour"), L"nil");
}

TEST_F(ColourManagerTest, UserFileRoundTripAndFailures)
{
    ColourManager& manager = makeAndInit();
    EXPECT_EQ(pathOf(manager.getUserFile()), fs::path(m_tree.path() / "config" / "Corvane" / "qScope3Dev_tree" / "colours" / "ColourSchemeUser.xml"));
    EXPECT_EQ(pathOf(manager.getDefaultsFile()),
              fs::path(m_tree.path() / "tree" / "halvern" / "apps" / "qScope3" / "resources" / "defaults" / "colours" / "ColourSchemeDefault.xml"));
    // The defaults file as the built-in table gives it.
    ASSERT_TRUE(manager.saveToDefaults());
    manager.addColourScheme(L"Dark");
    manager.setActiveColourScheme(L"Dark");
    manager.setGammaCorrection(1.25f);
    manager.setActiveDisplayItemColour(APPLICATION_GROUP, ORV::EDITABLE_TEXT, wxColour(12, 34, 56));
    // Read back instead of repeating 12, 34, 56, because at a gamma of 1.25 a channel may come
    // back one lower.
    const wxColour edited = manager.getActiveDisplayItemColour(APPLICATION_GROUP, ORV::EDITABLE_TEXT);
    manager.setSwatchCustomColour(2, wxColour(7, 8, 9));
    ASSERT_TRUE(manager.saveToPreferences());

    std::vector<std::string> events;
    RecordingObserver observer(events);
    // Replaces the fixture's manager, so the reference named manager must not be used from here
    // on.
    ColourManager& reloaded = make();
    reloaded.getObservers().add(&observer);
    reloaded.init();
    // The built-in content is rebuilt and applied first, and the file is then loaded over it, so
    // "loaded" comes last.
    EXPECT_EQ(events, (std::vector<std::string>{"rebuild", "changed", "post", "loaded"}));
    EXPECT_EQ(reloaded.getColourSchemeCount(), 2);
    EXPECT_EQ(reloaded.getActiveColourSchemeName(), L"Dark");
    EXPECT_FLOAT_EQ(reloaded.getGammaCorrection(), 1.25f);
    EXPECT_EQ(reloaded.getActiveDisplayItemColour(APPLICATION_GROUP, ORV::EDITABLE_TEXT), edited);
    EXPECT_EQ(reloaded.getSwatchCustomColour(2), wxColour(7, 8, 9));
    // Loading leaves no undo step, or the user could undo back to a state from before the start.
    EXPECT_FALSE(reloaded.canUndo());

    // Restoring deletes the user file and reads the defaults file, with nothing to undo.
    events.clear();
    reloaded.restoreToDefaults();
    EXPECT_FALSE(fs::exists(pathOf(reloaded.getUserFile())));
    // The defaults file was saved before "Dark" was added, so it holds the one standard scheme and
    // the unedited colours.
    EXPECT_EQ(reloaded.getColourSchemeCount(), 1);
    EXPECT_EQ(reloaded.getActiveDisplayItemColour(APPLICATION_GROUP, ORV::EDITABLE_TEXT), wxColour(0, 0, 0));
    EXPECT_FALSE(reloaded.canUndo());
    // The first three come from the rebuild. After the file is loaded, the colours are applied
    // once more.
    EXPECT_EQ(events, (std::vector<std::string>{"rebuild", "changed", "post", "loaded", "changed", "post"}));

    // A user file that exists but does not load stays as it is; the defaults file is not tried.
    const fs::path user = pathOf(reloaded.getUserFile());
    // XML that breaks off inside a tag, so the file is there but cannot be parsed.
    writeFile(user, "<Colours format=\"kvdatabase\"><Node");
    events.clear();
    EXPECT_FALSE(reloaded.loadFromPreferences());
    reloaded.init();
    // Neither the failed load nor init() overwrites the file, so the user can still repair it.
    EXPECT_EQ(scriptingtest::readFile(user), "<Colours format=\"kvdatabase\"><Node");
    // The defaults file exists at this point, so a count of zero shows that it was not read in
    // place of the broken one.
    EXPECT_EQ(std::count(events.begin(), events.end(), "loaded"), 0);
    EXPECT_TRUE(logger.contains(KVutils::BasicLogger::Warning, L"Could not load colour scheme file"));
    // The rebuilt content stays in use when the load fails.
    EXPECT_EQ(reloaded.getDisplayItemCount(), 55);
    reloaded.getObservers().remove(&observer);
}

TEST_F(ColourManagerTest, SavingWhereNoFolderCanBeMadeFailsWithALogLine)
{
    ColourManager& manager = makeAndInit();
    // A file where the resources folder should be: no user, root included, can write below it.
    writeFile(pathOf(env->getAppResourcesDir()).parent_path(), "not a folder");
    EXPECT_FALSE(manager.saveToDefaults());
    // The folder is made before the file is written, so the failure is logged for the folder.
    EXPECT_TRUE(logger.contains(KVutils::BasicLogger::Error, L"Could not create colour scheme folder"));

    // Without an environment there is no folder at all.
    ORV::gORV.envData = nullptr;
    // An empty path makes both saving and loading report failure, without needing an environment.
    EXPECT_EQ(manager.getUserFile(), L"");
    EXPECT_FALSE(manager.saveToPreferences());
    EXPECT_FALSE(manager.loadFromPreferences());
}

TEST_F(ColourManagerTest, OlderFilesLoadThroughTheHooks)
{
    // The older layout has plain child elements instead of nodes. The sample varies what such
    // files may vary: the case of the item tags, commas or spaces between channels, and an item
    // without a colours list.
    const std::string legacy =
        "<colours>\n"
        " <colourschemes><activescheme>1</activescheme>\n"
        "  <colourscheme><name>Classic</name></colourscheme>\n"
        "  <colourscheme><name>Night</name></colourscheme>\n"
        " </colourschemes>\n"
        " <displayitems>\n"
        "  <DisplayItem><name>Log Text</name><group>Application</group><defaultcolour>0.5 0.25 1</defaultcolour>\n"
        "   <colours><c>1,0,0</c><c>0 1 0</c></colours></DisplayItem>\n"
        "  <displayitem><name>Edges</name><group>Application</group><defaultcolour>0.1 0.2 0.3</defaultcolour></displayitem>\n"
        " </displayitems>\n"
        " <customcolours><c>0.2 0.4 0.6</c><c>1 1 1</c></customcolours>\n"
        "</colours>\n";
    ColourManagerData::ColourDB database;
    // Set beforehand to a value other than the default, so that an element absent from the file
    // can be told from one that resets the gamma.
    database.gammaCorrection() = 1.5f;
    ORV::ColourDBLoader loader(legacy, 0, nullptr, &database);
    ASSERT_TRUE(loader.load(database));

    ASSERT_EQ(database.colourSchemes().size(), 2u);
    EXPECT_EQ(database.scheme(0).getName(), L"Classic");
    EXPECT_EQ(database.scheme(1).getName(), L"Night");
    EXPECT_EQ(database.activeScheme().get(), 1);
    EXPECT_FLOAT_EQ(database.gammaCorrection().get(), 1.5f); // no gammacorrection child: unchanged
    ASSERT_EQ(database.displayItems().size(), 2u);
    const auto& log = database.item(0);
    EXPECT_EQ(log.getName(), L"Log Text");
    // The one name element fills both the node's name and its display name.
    EXPECT_EQ(log.displayName().get(), L"Log Text");
    EXPECT_EQ(log.group().get(), L"Application");
    EXPECT_DOUBLE_EQ(log.defaultColour().green().get(), 0.25);
    ASSERT_EQ(log.colours().size(), 2u);
    EXPECT_DOUBLE_EQ(log.colour(0).red().get(), 1.0);
    EXPECT_DOUBLE_EQ(log.colour(1).green().get(), 1.0);
    // With no list in the file, no entries are made up. Such an item falls back to its default
    // colour.
    EXPECT_EQ(database.item(1).colours().size(), 0u);
    EXPECT_DOUBLE_EQ(database.item(1).defaultColour().blue().get(), 0.3);
    ASSERT_EQ(database.customColours().size(), 2u);
    // The custom colours are taken over as written, here 0.4 for green.
    EXPECT_DOUBLE_EQ(database.customColours().elementAs<ColourManagerData::Colour>(0).green().get(), 0.4);

    // A file's gamma is kept within range too.
    ORV::ColourDBLoader zero("<c><colourschemes><activescheme>0</activescheme><gammacorrection>0</gammacorrection></colourschemes></c>",
                             0, nullptr, &database);
    // Loads into the same database, so the active scheme goes from 1 back to 0, and the gamma of 0
    // is raised to the lower limit.
    ASSERT_TRUE(zero.load(database));
    EXPECT_FLOAT_EQ(database.gammaCorrection().get(), 0.7f);
    EXPECT_EQ(database.activeScheme().get(), 0);
}

TEST_F(ColourManagerTest, AnOlderUserFileIsReadAtStartUp)
{
    const fs::path user = m_tree.path() / "config" / "Corvane" / "qScope3Dev_tree" / "colours" / "ColourSchemeUser.xml";
    // Written before the manager is made, so that init() finds it. It names no active scheme and
    // no gamma.
    writeFile(user, "<colours><colourscheme><name>Classic</name></colourscheme>"
                    "<customcolours><c>0 0 1</c></customcolours></colours>");
    ColourManager& manager = makeAndInit();
    // The older file adds to the rebuilt content and does not replace it: "Standard" stays at
    // index 0 and "Classic" follows.
    EXPECT_EQ(manager.getColourSchemeCount(), 2);
    EXPECT_EQ(manager.getColourSchemeName(1), L"Classic");
    EXPECT_EQ(manager.getSwatchCustomColour(0), wxColour(0, 0, 255));
    EXPECT_FALSE(manager.canUndo());
}

} // namespace

namespace {

// tools/colour-defaults/generate.sh writes the shipped file; it must say what the table says.
TEST_F(ColourManagerTest, ShippedDefaultsFileIsTheBuiltInTable)
{
    const std::string shipped = scriptingtest::readFile(QSCOPE_COLOUR_DEFAULTS_FILE);
    // Stops here if the path given by the build cannot be read, before an empty text is compared
    // with the whole table.
    ASSERT_FALSE(shipped.empty());
    ColourManager& manager = makeAndInit();
    // Compares the exact text, so a difference in layout fails as much as a changed colour.
    EXPECT_EQ(db::SaverXML::toText(*manager.getColourDatabase(), L"Colours", 5), shipped)
        << "run tools/colour-defaults/generate.sh";

    // Read as the defaults file, it gives the same scheme and items.
    writeFile(pathOf(manager.getDefaultsFile()), shipped);
    std::vector<std::string> events;
    RecordingObserver observer(events);
    manager.getObservers().add(&observer);
    manager.init();
    // Shows that the second init() really read the file. Otherwise the checks below would pass on
    // the built-in table alone.
    EXPECT_EQ(events.back(), "loaded");
    EXPECT_EQ(manager.getDisplayItemCount(), 55);
    EXPECT_EQ(manager.getActiveColourSchemeName(), L"Standard");
    EXPECT_EQ(manager.getActiveDisplayItemColour(SCRIPT_EDITORS_GROUP, ORV::SCRIPT_EDITOR_CALLTIPS_FOREGROUND),
              wxColour(45, 45, 45));
    manager.getObservers().remove(&observer);
}

} // namespace
