/*
 * Tests the Lua argument reader, macro replacement, the collapsible splitter, the node window, the
 * picture reader and a few smaller widgets. Tables of cases cover the parts that only compute, and
 * the toolkit's own picture reader supplies the expected images. For the node window, small
 * recording classes are registered with it and note what is drawn, entered, left or captured.
 * Those recorders and the other captured locals are used through pointers and references, so each
 * has to live as long as the window or handler that uses it.
 */
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/GuiNode.h"
#include "platform/kvwidgets/Icons.h"
#include "platform/kvwidgets/LuaArgumentProcessor.h"
#include "platform/kvwidgets/Pictures.h"

#include "tests/platform/kvwidgets/WxTestSupport.h"

#include <gtest/gtest.h>

#include <wx/log.h>

#include <lua.hpp>

#include <cstring>

namespace {

using namespace kvui;

// Owns one Lua state and closes it at the end of the scope, so each case starts with an empty
// stack even when an assertion leaves the test early.
struct LuaStack
{
    LuaStack() : L(luaL_newstate()) {}
    ~LuaStack() { lua_close(L); }
    lua_State* L;
};

TEST(LuaArgumentProcessor, NamedArgumentsInOrderOrAsATable)
{
    // A string or a number is taken by position, so 12 reads as "12", while a boolean is refused;
    // a table is searched by the argument's name. A second value is accepted only with
    // allowSurplus, and the first one is then used.
    const struct Case {
        const char* setup; // pushes the call's arguments
        bool allowSurplus;
        bool accepted;
        const char* path;
    } cases[] = {
        {"return 'MainFrame/Viewport'", false, true, "MainFrame/Viewport"},
        {"return {path = 'A/B'}", false, true, "A/B"},
        {"return 12", false, true, "12"},
        {"return", false, false, nullptr},
        {"return {other = 1}", false, false, nullptr},
        {"return true", false, false, nullptr},
        {"return 'a', 'b'", false, false, nullptr},
        {"return 'a', 'b'", true, true, "a"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.setup);
        LuaStack lua;
        ASSERT_EQ(luaL_loadstring(lua.L, testCase.setup), LUA_OK);
        // The call takes the loaded chunk off the stack and leaves its results there. LUA_MULTRET
        // keeps them all, so "return 'a', 'b'" leaves two arguments and a bare "return" leaves
        // none.
        ASSERT_EQ(lua_pcall(lua.L, 0, LUA_MULTRET, 0), LUA_OK);
        LuaArgumentProcessor arguments(testCase.allowSurplus, true);
        arguments.addRequiredArgument("path");
        EXPECT_EQ(arguments.process(lua.L), testCase.accepted);
        wxString path;
        // Reading the argument succeeds exactly when the whole call was accepted.
        EXPECT_EQ(arguments.getArgAsString("path", path), testCase.accepted);
        // Refused cases have a null path, which must not reach the conversion.
        if (testCase.accepted) {
            EXPECT_EQ(path, wxString::FromUTF8(testCase.path));
        }
        // A name that was not declared can't be read, even after an accepted call.
        EXPECT_FALSE(arguments.getArgAsString("undeclared", path));
    }

    LuaStack none;
    LuaArgumentProcessor noArguments(false, true);
    // With nothing declared, an empty stack is a valid call.
    EXPECT_TRUE(noArguments.process(none.L));
}

TEST(KVMacroReplacementTool, ReplacesEveryMacroOnceAndLeavesUnknownOnes)
{
    KVMacroReplacementTool tool(false, false);
    tool.addMacroReplacement("$(AppName)", "qScope3", true, true);
    tool.addMacroReplacement("$(AppRoot)", "/opt/q", true, true);
    // The replacement holds another macro: $(Build) becomes "$(AppName) v3" and then "qScope3 v3".
    tool.addMacroReplacement("$(Build)", "$(AppName) v3", true, true);
    // Each pass adds one pair of brackets: "<$(Self)>", then "<<$(Self)>>", and so on, so
    // expansion has to stop at some limit.
    tool.addMacroReplacement("$(Self)", "<$(Self)>", true, true);
    // An unknown name, a name in the wrong case and a macro without its closing bracket come out
    // as they went in.
    const struct { const char* in; const char* out; } cases[] = {
        {"$(AppRoot)/scripts/$(AppName).lua", "/opt/q/scripts/qScope3.lua"},
        {"$(Build)", "qScope3 v3"},
        {"$(Unknown) $(appname)", "$(Unknown) $(appname)"},
        {"", ""},
        {"$(AppName", "$(AppName"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(tool.changeMacrosToReplacements(testCase.in, 0), testCase.out) << testCase.in;
    // A macro that names itself expands a bounded number of times.
    EXPECT_TRUE(tool.changeMacrosToReplacements("$(Self)", 0).StartsWith("<<<"));

    // Set up with other flags than the first tool, so that $(APPNAME) finds the macro added as
    // $(AppName).
    KVMacroReplacementTool anyCase(true, false);
    anyCase.addMacroReplacement("$(AppName)", "qScope3", false, false);
    EXPECT_EQ(anyCase.changeMacrosToReplacements("$(APPNAME)", 0), "qScope3");
}

TEST(KVSplitter, CollapseHidesTheSecondPaneAndExpandRestoresItsSash)
{
    wxtest::TestFrame frame(wxSize(600, 400));
    auto* splitter = new KVSplitter(frame.get(), wxID_ANY, true, wxPoint(0, 0), wxSize(600, 400));
    auto* first = new Panel(splitter);
    auto* second = new Panel(splitter);
    ASSERT_TRUE(splitter->split(first, second, true, 150));
    wxtest::pump();
    std::vector<bool> collapseStates;
    splitter->Bind(KVUI_EVT_SPLITTER_COLLAPSE_STATE_CHANGED, [&](KVSplitterEvent& event) { collapseStates.push_back(event.IsCollapsed()); });

    EXPECT_TRUE(splitter->collapse());
    // Collapsing twice is refused and sends no event, as the two states recorded at the end show.
    EXPECT_FALSE(splitter->collapse());
    EXPECT_FALSE(splitter->IsSplit());
    EXPECT_EQ(splitter->getCollapsedWindow(), second);
    // The splitter still reports the sash of before the collapse, although it is not split now.
    // Expanding uses this value to put the sash back at 150.
    EXPECT_EQ(splitter->getSashPosition(), 150);
    EXPECT_TRUE(splitter->expand());
    EXPECT_TRUE(splitter->IsSplit());
    EXPECT_EQ(splitter->GetSashPosition(), 150);
    EXPECT_EQ(collapseStates, (std::vector<bool>{true, false}));
    {
        // The collapse event is held back inside this block, so the count stays at two.
        wxEventDisabler quiet(splitter, KVUI_EVT_SPLITTER_COLLAPSE_STATE_CHANGED);
        splitter->collapse();
    }
    EXPECT_EQ(collapseStates.size(), 2u);

    // Made with false where the first splitter has true; it is split as well, yet refuses to
    // collapse.
    auto* fixed = new KVSplitter(frame.get(), wxID_ANY, false);
    fixed->split(new Panel(fixed), new Panel(fixed), false, 50);
    EXPECT_FALSE(fixed->collapse());
}

TEST(Controls, FilterBoxAndFloatSlider)
{
    wxtest::TestFrame frame;
    auto* filter = new KVFilterCtrl(frame.get(), wxID_ANY);
    std::vector<wxString> filters;
    filter->Bind(KVUI_EVT_FILTER_TEXT_CHANGED, [&](wxCommandEvent& event) { filters.push_back(event.GetString()); });
    filter->setFilterText("agent");
    filter->clear();
    // Only the first and the last text are checked, so further events in between do no harm.
    ASSERT_GE(filters.size(), 2u);
    EXPECT_EQ(filters.front(), "agent");
    EXPECT_EQ(filters.back(), "");

    auto* slider = new KVFloatSlider(frame.get(), wxID_ANY, 1.0f, 0.1f, 4.0f);
    // The slider stores whole steps, so a value may come back slightly rounded.
    EXPECT_NEAR(slider->getFloatValue(), 1.0f, 0.005f);
    slider->setFloatValue(9.0f);
    // 9.0 is above the maximum and is cut to 4.0.
    EXPECT_FLOAT_EQ(slider->getFloatValue(), 4.0f);

    auto* scroll = new KVScrollWindow(frame.get());
    EXPECT_EQ(scroll->getTopPanelBar(), scroll->getTopPanelBar());
}

// Boxes that record their drawing and claim their bounds.
struct BoxUI : GuiNodeUI
{
    void draw(wxDC&, const wxPoint&, const GuiNodeTransform&, GuiNode& node, bool highlighted) override
    {
        // Node pointers are kept in call order, which lets the test check that a parent is drawn
        // before its child.
        drawn.push_back(&node);
        if (highlighted)
            highlightedDraws.push_back(&node);
    }
    std::vector<GuiNode*> drawn, highlightedDraws;
};

// The state that holds the mouse during a drag. It keeps it until the left button goes up and
// counts that last event as a move too.
struct DragState : GuiNodeState
{
    // The data must point to an int; it is read here at once and the pointer is not kept.
    void enter(GuiNodeWindow&, void* data) override { entered.push_back(*static_cast<int*>(data)); }
    void exit(GuiNodeWindow&) override { ++exits; }
    bool onMouse(GuiNodeWindow& window, wxMouseEvent& event, GuiNode*) override
    {
        ++moves;
        if (event.LeftUp())
            window.releaseState();
        return true;
    }
    std::vector<int> entered;
    int exits = 0, moves = 0;
};

// Handles the mouse while no state has captured it. A left press on a node makes that node active
// and hands over to state 0; other events are left unhandled.
struct HoverState : GuiNodeHoverState
{
    bool onMouse(GuiNodeWindow& window, wxMouseEvent& event, GuiNode* node) override
    {
        if (event.LeftDown() && node != nullptr) {
            window.setActiveNode(node);
            // Static, so that the address passed on stays valid after this handler returns.
            static int side = 1;
            window.captureState(0, &side);
            return true;
        }
        return false;
    }
    void onNodeEnter(GuiNodeWindow&, GuiNode* node) override { entered.push_back(node); }
    void onNodeLeave(GuiNodeWindow&, GuiNode* node) override { left.push_back(node); }
    std::vector<GuiNode*> entered, left;
};

TEST(GuiNodeWindow, NodesDrawInOrderHitTopmostFirstAndStatesCaptureTheMouse)
{
    // The window keeps pointers to these and may paint while the frame closes: they outlive it.
    HoverState hover;
    DragState drag;
    BoxUI ui;
    wxtest::TestFrame frame;
    auto* window = new GuiNodeWindow(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(300, 100));
    window->getStateMachine().setHoverState(&hover);
    // The number 0 is the one HoverState captures with, and the 1 of registerUI is the one the
    // nodes are made with.
    window->getStateMachine().registerState(0, &drag);
    window->registerUI(1, &ui);
    GuiNode* back = window->getRoot().addChild(new GuiNode(1, wxRect(0, 0, 300, 100)));
    GuiNode* slider = back->addChild(new GuiNode(1, wxRect(100, 0, 20, 100)));
    // Same bounds as the slider and added after it, so it would be hit first if it were visible.
    GuiNode* hidden = back->addChild(new GuiNode(1, wxRect(100, 0, 20, 100)));
    hidden->setVisible(false);

    // The point lies in three nodes: the hidden one is passed over, and the slider wins over its
    // parent.
    EXPECT_EQ(window->getNodeAtPoint(wxPoint(110, 50)), slider);
    EXPECT_EQ(window->getNodeAtPoint(wxPoint(10, 50)), back);
    EXPECT_EQ(window->getNodeAtPoint(wxPoint(400, 50)), nullptr);

    window->setHighlightedNode(slider);
    window->Refresh();
    window->Update();
    // The window may paint more than once, so the checks look at the first two draws and not at
    // the total.
    wxtest::pumpUntil([&]() { return ui.drawn.size() >= 2; });
    ASSERT_GE(ui.drawn.size(), 2u);
    EXPECT_EQ(ui.drawn[0], back);
    EXPECT_EQ(ui.drawn[1], slider);
    EXPECT_EQ(ui.highlightedDraws.front(), slider);

    wxtest::sendMouse(window, wxEVT_MOTION, wxPoint(10, 50));
    wxtest::sendMouse(window, wxEVT_MOTION, wxPoint(110, 50));
    // Moving on to the child counts as leaving the parent, even though the point is still inside
    // the parent's bounds.
    EXPECT_EQ(hover.entered, (std::vector<GuiNode*>{back, slider}));
    EXPECT_EQ(hover.left, (std::vector<GuiNode*>{back}));

    wxtest::sendMouse(window, wxEVT_LEFT_DOWN, wxPoint(110, 50));
    EXPECT_EQ(window->getActiveNode(), slider);
    EXPECT_EQ(window->getStateMachine().currentId(), 0);
    // The 1 is the value of `side`, which shows that the data given to captureState reached
    // enter().
    EXPECT_EQ(drag.entered, (std::vector<int>{1}));
    // x = 150 is outside the slider, which ends at 120, but the captured state still gets the
    // mouse.
    wxtest::sendMouse(window, wxEVT_MOTION, wxPoint(150, 50));
    wxtest::sendMouse(window, wxEVT_LEFT_UP, wxPoint(150, 50));
    // One motion and one release; the press itself went to the hover state.
    EXPECT_EQ(drag.moves, 2);
    EXPECT_EQ(drag.exits, 1);
    // -1 means that no state holds the mouse any more.
    EXPECT_EQ(window->getStateMachine().currentId(), -1);
    EXPECT_FALSE(window->captureState(7, nullptr)); // unknown state
}

} // namespace

#include "platform/kvwidgets/Extras.h"
#include "platform/kvwidgets/Icons.h"

namespace {

using namespace kvui;

// The quick reader has to give the toolkit reader's image, mask colour included, and leave
// to it what it does not read itself.
TEST(Pictures, DecodeAsTheToolkitsReaderDoes)
{
    // A "None" entry counts as the colour before it (black when first) where the reader
    // looks for the first colour the picture leaves free for its mask.
    static const char* const oneChar[] = {"3 2 3 1", "  c None", ". c #FF00ff", "o c #010203", " .o", "o. "};
    // The mask can be neither #000001 nor #000002 here, as the picture uses both.
    static const char* const maskTaken[] = {"2 2 4 1", "a c #000001", "b c #000002", "n c None", "w c #ffffff",
                                            "ab", "nw"};
    // Two characters make one pixel: "aaab" is "aa" and "ab", "baaa" is "ba" and "aa". The keys
    // overlap, so reading one character off would find a wrong colour.
    static const char* const twoChars[] = {"2 2 3 2", "aa c #102030", "ab c None", "ba c #A0B0C0", "aaab",
                                           "baaa"};
    // None follows black here, so it counts as black by the rule above.
    static const char* const afterBlack[] = {"2 1 2 1", "k c #000000", "n c None", "kn"};
    static const char* const noMask[] = {"1 2 2 1", "x c #000000", "y c #123456", "x", "y"};
    static const char* const named[] = {"2 1 2 1", "k c black", "r c red", "kr"};
    // A symbolic name stands before the colour, so the "c" entry is not the first one after the
    // key.
    static const char* const symbolic[] = {"2 1 2 1", "k s edge c #000000", "w c #FFFFFF", "kw"};
    static const char* const threeChars[] = {"1 1 1 3", "abc c #445566", "abc"};
    const struct Case {
        const char* name;
        const char* const* xpm;
    } cases[] = {
        {"one char", oneChar},
        {"mask taken", maskTaken},
        {"two chars", twoChars},
        {"after black", afterBlack},
        {"no mask", noMask},
        {"named", named},
        {"symbolic", symbolic},
        {"three chars", threeChars},
        {"lock", Icons::Lock_xpm},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const wxImage expected(testCase.xpm);
        const wxImage image = pictureImage(testCase.xpm);
        ASSERT_TRUE(expected.IsOk());
        ASSERT_TRUE(image.IsOk());
        // The sizes must match before the bytes are compared, or the comparison could read past
        // the smaller image.
        ASSERT_EQ(image.GetSize(), expected.GetSize());
        EXPECT_EQ(std::memcmp(image.GetData(), expected.GetData(), std::size_t(image.GetWidth()) * image.GetHeight() * 3),
                  0);
        ASSERT_EQ(image.HasMask(), expected.HasMask());
        // Mask colours mean something only where there is a mask.
        if (expected.HasMask()) {
            EXPECT_EQ(image.GetMaskRed(), expected.GetMaskRed());
            EXPECT_EQ(image.GetMaskGreen(), expected.GetMaskGreen());
            EXPECT_EQ(image.GetMaskBlue(), expected.GetMaskBlue());
        }
        EXPECT_FALSE(image.HasAlpha());
        const wxBitmap bitmap = pictureBitmap(testCase.xpm);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetMask() != nullptr, wxBitmap(testCase.xpm).GetMask() != nullptr);
    }
    // The header promises three pixels, but the row has two; in the next picture the pixel's key
    // has no colour.
    static const char* const shortRow[] = {"3 1 1 1", "a c #000000", "aa"};
    static const char* const unknownKey[] = {"1 1 1 1", "a c #000000", "b"};
    for (const char* const* broken : {shortRow, unknownKey}) {
        // Keeps the toolkit's error messages for the broken pictures out of the way.
        wxLogNull quiet;
        // What matters is that both readers agree on success or failure, not which of the two it
        // is.
        EXPECT_EQ(pictureImage(broken).IsOk(), wxImage(broken).IsOk());
    }
}

TEST(Extras, SwatchBufferIconAndSplash)
{
    wxtest::TestFrame frame;
    auto* swatch = new KVColourSwatch(frame.get(), wxID_ANY, *wxRED);
    int changes = 0;
    swatch->Bind(KVUI_EVT_COLOURCHANGED, [&](wxCommandEvent&) { ++changes; });
    swatch->chooseColour(*wxRED); // the same colour: no change
    swatch->chooseColour(*wxBLUE);
    swatch->setColour(*wxGREEN); // from code: no event
    // Of the three calls only the choice of blue counts.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(swatch->getColour(), *wxGREEN);
    // Custom colours belong to the class, so swatches share them.
    KVColourSwatch::setCustomColour(3, wxColour(1, 2, 3));
    EXPECT_EQ(KVColourSwatch::getCustomColours()[3], wxColour(1, 2, 3));

    // The buffer is drawn into, then copied to the target in one go; it is reused.
    wxBitmap targetBitmap(20, 10);
    wxMemoryDC target(targetBitmap);
    target.SetBackground(*wxWHITE_BRUSH);
    target.Clear();
    KVFastBufferedDC buffer;
    // The second round uses the same buffer object again, which must work after end().
    for (int frameNumber = 0; frameNumber < 2; ++frameNumber) {
        buffer.begin(wxSize(20, 10));
        buffer.SetBackground(*wxBLUE_BRUSH);
        buffer.Clear();
        buffer.end(target);
    }
    // A bitmap should be taken out of its device context before it is read.
    target.SelectObject(wxNullBitmap);
    const wxImage copied = targetBitmap.ConvertToImage();
    EXPECT_EQ(copied.GetBlue(10, 5), 255);
    // White also has a blue value of 255; the red value of 0 proves that the blue was copied over
    // it.
    EXPECT_EQ(copied.GetRed(10, 5), 0);

    const wxBitmap lock(Icons::Lock_xpm);
    ASSERT_TRUE(lock.IsOk());
    EXPECT_EQ(lock.GetWidth(), 16);
    EXPECT_EQ(lock.GetHeight(), 16);

    KVSplash* openSplash = nullptr;
    // The splash writes its own address into the pointer and clears it when it goes away, so the
    // variable must outlive it. The long timeout leaves the closing to the test.
    auto* splash = new KVSplash(lock, 60000, wxSIMPLE_BORDER | wxFRAME_NO_TASKBAR, &openSplash);
    EXPECT_EQ(openSplash, splash);
    splash->Close(true);
    // Closing destroys the window later, from the event loop, so the pointer is not cleared at
    // once.
    wxtest::pumpUntil([&]() { return openSplash == nullptr; });
    EXPECT_EQ(openSplash, nullptr);
}

} // namespace
