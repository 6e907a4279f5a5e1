// A Lua-built frame under a real display: menus and windows from a Lua description, keys
// and menu items running the same actions, window paths, and refusals of bad calls.

#include "framework/app/LayoutManager.h"
#include "platform/kvlua/LuaFrame.h"
#include "platform/kvlua/LuaUIManager.h"
#include "platform/kvwidgets/Menu.h"
#include "platform/kvwidgets/Window.h"
#include "platform/luaplus/LuaState.h"
#include "tests/platform/kvwidgets/WxTestSupport.h"
#include "tests/support/ScreenShot.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/uiaction.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using kvlua::LuaFrame;
using kvlua::LuaUIManager;
using kvlua::LuaUIPath;

// Makes panels and menus by name, remembering each name it was asked for.
class Factory : public kvlua::LuaUIStockWindowFactory, public kvlua::LuaUIStockMenuFactory
{
public:
    // Both create methods note the name before matching it, so refused names are recorded too.
    // Returning null says this factory has no such item; when no factory makes it, the script's
    // call fails with a message that there is no stock window or menu of that name.
    wxWindow* createStockWindow(const wxString& name, const LuaPlus::LuaObject&, wxWindow* parent) override
    {
        asked.push_back(name);
        for (const wxString stock : {"Viewport", "Log", "StatusBar", "Panel"}) {
            if (!kvlua::isStockName(name, stock))
                continue;
            // The status bar is 24 high and the others 120, so the bottom strip can be told from
            // the windows in the middle.
            auto* panel = new kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxSize(120, stock == "StatusBar" ? 24 : 120));
            // The wx name is the stock name, not the name the script gives: the script's "Status"
            // window has the wx name "StatusBar", and a test tells the two apart by this.
            panel->SetName(stock);
            panel->SetBackgroundColour(stock == "Viewport" ? *wxBLUE : stock == "Log" ? *wxWHITE : *wxLIGHT_GREY);
            return panel;
        }
        return nullptr;
    }
    kvui::Menu* createStockMenu(const wxString& name, const LuaPlus::LuaObject&) override
    {
        asked.push_back(name);
        if (!kvlua::isStockName(name, "ColoursMenu"))
            return nullptr;
        // The two items serve as a mark: a menu or submenu with a count of 2 is this one.
        auto* menu = new kvui::Menu();
        menu->add("Scheme A");
        menu->add("Scheme B");
        return menu;
    }
    std::vector<wxString> asked;
};

// Running this text only defines globals; menus and windows are made later, when the frame calls
// one of the create functions by name. Actions append to the log table through note(), which the
// log() helper reads back. The globals status and viewport keep window objects beyond the call
// that made them, so tests can use them later, even after a window has gone. The stock menu is
// asked for in two spellings to show that the factory ignores case.
constexpr const char* description = R"(
log = {}
function note(text) log[#log + 1] = text end

function createStaticUI(frame)
  frame:setMenuBar{
    { "&File", {
        { "&Open", "Ctrl+O", function() note("open") end },
        "-",
        { "&More", { { "&Deep", "Ctrl+Shift+D", function() note("deep") end } } },
        { "&Schemes", stock = "coloursMENU" },
        { "E&xit", function() note("exit") end } } },
    { "&View", stock = "ColoursMenu" },
  }
  frame:addAccelerator("F5", function() note("f5") end)
  status = frame:addWindow("STATUSBAR", { dock = "bottom", name = "Status" })
end

function createLayoutUI(frame)
  viewport = frame:addWindow("viewport")
  frame:addWindow("Log")
end

function createTitledLayoutUI(frame)
  viewport = frame:addWindow("viewport", { title = "3D View" })
  frame:addWindow("Log")
end
)";

// Puts a guard band after every block the state allocates, so a write past the end of one
// (the Lua stack above all) is seen; the library's own writes are not checked by the sanitizer.
class GuardedLuaAllocator
{
public:
    // Saves the state's allocator with its data pointer, then puts this object in its place. Lua
    // keeps the address of this object, so it cannot be copied and must go before the state is
    // closed.
    explicit GuardedLuaAllocator(lua_State* L) : m_L(L)
    {
        m_alloc = lua_getallocf(L, &m_data);
        lua_setallocf(L, &GuardedLuaAllocator::allocate, this);
    }
    ~GuardedLuaAllocator() { lua_setallocf(m_L, m_alloc, m_data); } // the blocks stay valid for it
    GuardedLuaAllocator(const GuardedLuaAllocator&) = delete;
    GuardedLuaAllocator& operator=(const GuardedLuaAllocator&) = delete;

    /// Blocks whose guard band was written, counted as they are freed, moved or checked.
    int overruns() const
    {
        int found = m_overruns;
        for (const auto& [block, size] : m_blocks)
            found += intact(block, size) ? 0 : 1;
        return found;
    }

private:
    static constexpr std::size_t kGuard = 256;
    static constexpr unsigned char kFill = 0xA5;

    static bool intact(const void* block, std::size_t size)
    {
        const auto* guard = static_cast<const unsigned char*>(block) + size;
        for (std::size_t i = 0; i < kGuard; ++i)
            if (guard[i] != kFill)
                return false;
        return true;
    }

    // Follows Lua's allocator contract: a null block asks for new memory, a new size of 0 frees,
    // anything else resizes. Growing a block from 40 to 80 bytes first checks the band at bytes 40
    // to 295, then asks for 336 bytes and fills 80 to 335. The old size is passed on as Lua gives
    // it, without the band, so the wrapped allocator must not depend on it.
    static void* allocate(void* data, void* block, std::size_t oldSize, std::size_t newSize)
    {
        auto& self = *static_cast<GuardedLuaAllocator*>(data);
        if (block != nullptr) {
            // Blocks from before the guard was put in have none: they get one when they move.
            if (auto known = self.m_blocks.find(block); known != self.m_blocks.end()) {
                // The check has to come before the real call, since after it the old bytes may be
                // freed or moved.
                self.m_overruns += intact(block, known->second) ? 0 : 1;
                self.m_blocks.erase(known);
            }
        }
        if (newSize == 0)
            return self.m_alloc(self.m_data, block, oldSize, 0);
        void* moved = self.m_alloc(self.m_data, block, oldSize, newSize + kGuard);
        if (moved != nullptr) {
            // The band is written anew after each resize, because its place depends on the new
            // size; Lua is told nothing of the extra 256 bytes.
            std::memset(static_cast<unsigned char*>(moved) + newSize, kFill, kGuard);
            self.m_blocks[moved] = newSize;
        }
        return moved;
    }

    lua_State* m_L;
    lua_Alloc m_alloc = nullptr;
    void* m_data = nullptr;
    std::map<void*, std::size_t> m_blocks;
    int m_overruns = 0;
};

class LuaFrameTest : public testing::Test
{
protected:
    // The managers and factories come before the script and the frame, because building a menu or
    // window from Lua needs both. The frame itself stays empty here, so each test chooses which
    // create functions to run and in what order.
    void SetUp() override
    {
        ASSERT_TRUE(kvlua::LuaClassManager::init(m_state.Get()));
        ASSERT_TRUE(LuaUIManager::init(m_state.Get()));
        LuaUIManager::addStockWindowFactory(&m_factory);
        LuaUIManager::addStockMenuFactory(&m_factory);
        // Keeps the text of a reported error in a global, which lastError() returns for the tests
        // and for their failure messages.
        ASSERT_EQ(m_state->DoString(L"_ALERT = function(g, e) lastError = tostring(e) end"), 0);
        ASSERT_EQ(m_state->DoBuffer(wxString(description).wc_str(), wxString(description).length(), L"ui"), 0);
        // The name given here is the first part of window paths, as in "MainFrame/Status"; the
        // title given to Create() plays no part in them.
        m_frame = new LuaFrame(nullptr, "MainFrame");
        ASSERT_TRUE(m_frame->Create(nullptr, wxID_ANY, "Lua frame", wxDefaultPosition, wxDefaultSize,
                                    wxDEFAULT_FRAME_STYLE, "LuaFrameTest"));
        m_frame->SetSize(0, 0, 640, 400);
    }

    // Destroy() on a frame only marks it for deletion, so the events are pumped to let it go while
    // the Lua managers still exist. The managers then end in the reverse order of their start. The
    // pointer is null when a test has destroyed the frame itself.
    void TearDown() override
    {
        if (m_frame != nullptr)
            m_frame->Destroy();
        wxtest::pump();
        LuaUIManager::term();
        kvlua::LuaClassManager::term();
    }

    // Copies the notes out of Lua in the order the actions ran. Lua arrays count from 1, hence the
    // loop's bounds.
    std::vector<std::string> log()
    {
        std::vector<std::string> notes;
        LuaPlus::LuaObject table = m_state->GetGlobal(L"log");
        for (int i = 1; i <= table.GetCount(); ++i)
            notes.push_back(table[i].GetUtf8String());
        return notes;
    }

    std::string lastError() { return m_state->GetGlobal(L"lastError").GetUtf8String(); }

    // Builds the fixed parts first and the layout after them, then shows the frame and pumps
    // events, so that sizes and positions are settled before a test reads them.
    void build()
    {
        ASSERT_TRUE(m_frame->initStaticUI("createStaticUI")) << lastError();
        ASSERT_TRUE(m_frame->initLayoutUI("createLayoutUI")) << lastError();
        m_frame->Show();
        wxtest::pump();
    }

    // Finds an item of the File menu by its label without the '&', so "Open" matches "&Open".
    // Tests look the id up because the script does not set one. The result is wxNOT_FOUND when
    // there is no menu bar or no such item.
    int commandOf(const wxString& label)
    {
        wxMenuBar* bar = m_frame->GetMenuBar();
        return bar != nullptr ? bar->FindMenuItem("&File", label) : wxNOT_FOUND;
    }

    LuaPlus::LuaStateOwner m_state;
    Factory m_factory;
    LuaFrame* m_frame = nullptr;
};

TEST_F(LuaFrameTest, MenusAndWindowsComeFromTheDescription)
{
    build();
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&View");
    EXPECT_EQ(bar->GetMenu(1)->GetMenuItemCount(), 2u); // the stock menu itself

    wxMenu* file = bar->GetMenu(0);
    // Open, the separator, More, Schemes and Exit: a "-" in the description counts as an item.
    ASSERT_EQ(file->GetMenuItemCount(), 5u);
    EXPECT_TRUE(file->FindItemByPosition(1)->IsSeparator());
    wxMenuItem* more = file->FindItemByPosition(2);
    ASSERT_NE(more->GetSubMenu(), nullptr);
    EXPECT_EQ(more->GetSubMenu()->FindItemByPosition(0)->GetItemLabelText(), "Deep");
    EXPECT_EQ(file->FindItemByPosition(3)->GetSubMenu()->GetMenuItemCount(), 2u);
    // GetAccel() makes a new entry that belongs to the caller, which is why it is deleted below.
    wxAcceleratorEntry* open = file->FindItemByPosition(0)->GetAccel();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(open->GetKeyCode(), 'O');
    delete open;

    // Names reach the factories as the script wrote them; the factories ignore case.
    for (const wxString name : {"coloursMENU", "ColoursMenu", "STATUSBAR", "viewport", "Log"})
        EXPECT_NE(std::find(m_factory.asked.begin(), m_factory.asked.end(), name), m_factory.asked.end()) << name;

    LuaUIPath status("MainFrame/Status");
    ASSERT_TRUE(status.isValid());
    EXPECT_EQ(status.getNode()->getWindow()->GetName(), "StatusBar");
    EXPECT_EQ(status.getNode()->getPath(), "MainFrame/Status");
    // Without a name option a window goes by its stock name as the script wrote it, here in lower
    // case.
    EXPECT_TRUE(LuaUIPath("MainFrame/viewport").isValid());
    EXPECT_EQ(LuaUIPath("MainFrame").getNode()->getWindow(), m_frame);
    // Paths are exact: an empty name, the wrong case, a child of a window that has none, and an
    // unknown first part all fail to resolve.
    for (const wxString missing : {"", "/", "MainFrame/Viewport", "MainFrame/Status/x", "Other/Log"})
        EXPECT_FALSE(LuaUIPath(missing).isValid()) << missing;

    // The status bar sits below the layout's windows, which share the middle.
    const wxRect statusRect = status.getNode()->getWindow()->GetRect();
    const wxRect viewportRect = LuaUIPath("MainFrame/viewport").getNode()->getWindow()->GetRect();
    // GetBottom() is the last row inside a rectangle: a window at 0 with height 300 gives 299, and
    // a bar starting at 300 passes.
    EXPECT_GE(statusRect.y, viewportRect.GetBottom());
    EXPECT_EQ(statusRect.width, m_frame->GetClientSize().x);

    // Window objects the script kept answer for their windows.
    ASSERT_EQ(m_state->DoString(L"statusName = status:getName(); viewportPath = viewport:getPath();"
                                L"status:show(false); statusShown = status:isShown()"),
              0)
        << lastError();
    EXPECT_EQ(m_state->GetGlobal(L"statusName").GetUtf8String(), "Status");
    EXPECT_EQ(m_state->GetGlobal(L"viewportPath").GetUtf8String(), "MainFrame/viewport");
    EXPECT_FALSE(m_state->GetGlobal(L"statusShown").GetBoolean());
}

TEST_F(LuaFrameTest, KeysAndMenuItemsRunTheSameActionsOnce)
{
    build();
    const int openId = commandOf("Open");
    ASSERT_NE(openId, wxNOT_FOUND);
    // Sends the command as if the item had been chosen, which gives the first "open" in the log.
    // The Ctrl+O press below adds the second.
    m_frame->GetMenuBar()->GetMenu(0)->SendEvent(openId);
    EXPECT_EQ(log(), (std::vector<std::string>{"open"}));

    // The frame's key table holds the menu's keys with the items' commands.
    bool found = false;
    // Flags, key and command must match in one entry; a key bound to some other command would not
    // do.
    for (const wxAcceleratorEntry& entry : m_frame->getAccelerators())
        found |= entry.GetFlags() == wxACCEL_CTRL && entry.GetKeyCode() == 'O' && entry.GetCommand() == openId;
    EXPECT_TRUE(found);

    // Real key presses through the display.
    m_frame->Raise();
    wxtest::pump();
    wxUIActionSimulator sim;
    sim.MouseMove(m_frame->GetScreenRect().GetPosition() + wxPoint(200, 200));
    wxtest::pump();
    // Key presses go to the window with the focus. Giving it to a child shows that the frame's
    // keys work from inside its windows too.
    LuaUIPath("MainFrame/viewport").getNode()->getWindow()->SetFocus();
    wxtest::pump();
    sim.Char('o', wxMOD_CONTROL);
    sim.Char('d', wxMOD_CONTROL | wxMOD_SHIFT);
    sim.Char(WXK_F5);
    // Presses sent through the display arrive some time later, so this waits up to 3 seconds for
    // four notes: one from the menu event and three from the keys.
    EXPECT_TRUE(wxtest::pumpUntil([&] { return log().size() >= 4; }, 3000)) << log().size();
    // Pumps on after the fourth note, so an action that ran twice for one press would show up as a
    // fifth.
    wxtest::pump(10);
    EXPECT_EQ(log(), (std::vector<std::string>{"open", "open", "deep", "f5"}));
}

TEST_F(LuaFrameTest, ClearingTheLayoutKeepsTheStaticWindows)
{
    build();
    wxWindow* viewport = LuaUIPath("MainFrame/viewport").getNode()->getWindow();
    // The layout windows are listed in the order the script added them, without the status bar,
    // which belongs to the static part.
    EXPECT_EQ(m_frame->getLayoutWindows(), (std::vector<wxWindow*>{viewport, LuaUIPath("MainFrame/Log").getNode()->getWindow()}));
    m_frame->clearLayoutUI();
    wxtest::pump();
    EXPECT_FALSE(LuaUIPath("MainFrame/viewport").isValid());
    EXPECT_FALSE(LuaUIPath("MainFrame/Log").isValid());
    EXPECT_TRUE(LuaUIPath("MainFrame/Status").isValid());
    EXPECT_TRUE(m_frame->getLayoutWindows().empty());

    // A kept object of a destroyed window refuses calls instead of reaching freed memory.
    EXPECT_NE(m_state->DoString(L"viewport:getName()"), 0);
    EXPECT_NE(lastError().find("LuaUINode expected"), std::string::npos) << lastError();

    // A second build uses the same window names, so it works only if clearing has given them free.
    ASSERT_TRUE(m_frame->initLayoutUI("createLayoutUI")) << lastError();
    EXPECT_TRUE(LuaUIPath("MainFrame/viewport").isValid());
}

TEST_F(LuaFrameTest, ALayoutManagerTakesTheLayoutWindowsUnderTheirTitlesAndLetsGoBeforeTheyGo)
{
    // The host is a plain child of the frame, and the manager places the layout's windows inside
    // it. The frame is told of the manager before the layout is built, since otherwise the windows
    // would go into the frame's own sizers.
    auto* host = new kvui::Panel(m_frame, wxID_ANY);
    ORV::LayoutManager manager;
    manager.init(host);
    m_frame->setLayoutManager(&manager);
    ASSERT_TRUE(m_frame->initStaticUI("createStaticUI")) << lastError();
    ASSERT_TRUE(m_frame->initLayoutUI("createTitledLayoutUI")) << lastError();
    m_frame->Show();
    wxtest::pump();

    wxWindow* viewport = LuaUIPath("MainFrame/viewport").getNode()->getWindow();
    wxWindow* log = LuaUIPath("MainFrame/Log").getNode()->getWindow();
    // A window is known to the manager by its title option, and by its name when there is none:
    // "3D View" for the viewport, "Log" for the log. Paths keep using the name.
    EXPECT_EQ(manager.getWindow("3D View"), viewport);
    EXPECT_EQ(manager.getWindow("Log"), log);
    // The host fills the middle above the status bar; the layout's windows are not in the
    // frame's sizers, the manager places them.
    EXPECT_EQ(m_frame->GetSizer()->GetItem(viewport, true), nullptr);
    const wxRect statusRect = LuaUIPath("MainFrame/Status").getNode()->getWindow()->GetRect();
    EXPECT_GT(host->GetRect().height, 100);
    EXPECT_GE(statusRect.y, host->GetRect().GetBottom());

    // Both shown in panes; clearing takes them out before destroying them (a pane holding a
    // destroyed page would be read after its free) and stops recording: no layout is made
    // of the emptied panes.
    manager.showWindow("3D View", true, nullptr);
    manager.showWindow("Log", true, nullptr);
    wxtest::pump();
    ASSERT_TRUE(manager.isWindowShown("Log"));
    m_frame->clearLayoutUI();
    wxtest::pump();
    EXPECT_TRUE(manager.getWindows().empty());
    EXPECT_FALSE(LuaUIPath("MainFrame/viewport").isValid());
    EXPECT_FALSE(manager.isRecordingLayoutChanges());
    EXPECT_EQ(manager.getLayoutCount(), 0);

    ASSERT_TRUE(m_frame->initLayoutUI("createTitledLayoutUI")) << lastError();
    // The titles can be used again after clearing, and each appears once.
    EXPECT_EQ(manager.getWindows(), (std::vector<wxString>{"3D View", "Log"}));
    // The manager is a local and ends with this test, while TearDown() runs later. So it is shut
    // down and taken from the frame here, and the frame is destroyed and its pointer cleared to
    // keep TearDown() from destroying it again.
    manager.stopRecordingLayoutChanges();
    manager.term();
    m_frame->setLayoutManager(nullptr);
    m_frame->Destroy();
    m_frame = nullptr;
    wxtest::pump();
}

TEST_F(LuaFrameTest, BuildFunctionsThatFailReportFalse)
{
    EXPECT_FALSE(m_frame->initStaticUI("noSuchFunction"));
    // The function exists and raises an error when called, unlike the missing one above; both must
    // come back as false rather than as an exception.
    ASSERT_EQ(m_state->DoString(L"function broken(frame) error('no menus today') end"), 0);
    EXPECT_FALSE(m_frame->initLayoutUI("broken"));
    EXPECT_NE(lastError().find("no menus today"), std::string::npos) << lastError();

    // A faulty description changes nothing: the earlier menu bar and its actions stay.
    build();
    // The first menu is well formed and the second entry is the number 7. If menus were put in
    // place while being read, 'A' would already be on the bar when the error comes.
    ASSERT_EQ(m_state->DoString(L"function half(frame) frame:setMenuBar{ { 'A', { { 'x', function() end } } }, 7 } end"), 0);
    EXPECT_FALSE(m_frame->initStaticUI("half"));
    ASSERT_EQ(m_frame->GetMenuBar()->GetMenuCount(), 2u);
    EXPECT_EQ(m_frame->GetMenuBar()->GetMenuLabel(0), "&File");
    // Label checks alone would not show that the old items still have their Lua functions, so one
    // is run.
    wxCommandEvent chosen(wxEVT_MENU, commandOf("Open"));
    m_frame->ProcessWindowEvent(chosen);
    EXPECT_EQ(log(), (std::vector<std::string>{"open"}));
}

// Every Lua-facing function, called wrongly: each raises its message, none crashes.
TEST_F(LuaFrameTest, BadCallsRaiseTheirMessages)
{
    build();
    // fail() runs a function and returns its error as text, or an empty string when it went
    // through. setup() stores the frame in a global, since a script receives the frame only as the
    // argument of a build function.
    ASSERT_EQ(m_state->DoString(L"function fail(f) local ok, e = pcall(f); return ok and '' or tostring(e) end;"
                                L"function setup(frame) theFrame = frame end"),
              0);
    // Running a build function that sets no menu leaves the present menu bar alone.
    ASSERT_TRUE(m_frame->initStaticUI("setup"));
    // The message is a part of the expected error. The cases go from calls on the wrong kind of
    // object through menus and windows to keys. The table t holds an item whose submenu is t
    // itself, so reading it would not end without a limit on depth. 'a/b' contains the path
    // separator, and 'Status' is already the name of a window.
    const struct
    {
        const char* call;
        const char* message;
    } cases[] = {
        {"theFrame.setMenuBar({})", "LuaFrame expected"},
        {"theFrame.getName({ __object = 1 })", "LuaFrame expected"},
        {"status.getName(theFrame)", "LuaUINode expected"},
        {"theFrame.getName(status)", "LuaFrame expected"},
        {"setmetatable(theFrame, {})", "protected metatable"},
        {"theFrame:setMenuBar(5)", "table expected"},
        {"theFrame:setMenuBar{ 5 }", "menu 1: a menu is a table"},
        {"theFrame:setMenuBar{ { 5, {} } }", "menu 1: the label must be a string"},
        {"theFrame:setMenuBar{ { 'A', 5 } }", "menu 1: the items must be a table"},
        {"theFrame:setMenuBar{ { 'A', { 7 } } }", "menu 1, item 1: an item is a table"},
        {"theFrame:setMenuBar{ { 'A', { { 'x', 'Ctrl+Nope', function() end } } } }", "unknown key 'Ctrl+Nope'"},
        {"theFrame:setMenuBar{ { 'A', { {}, } } }", "item 1: the label must be a string"},
        {"theFrame:setMenuBar{ { 'A', { { 'x' } } } }", "the action must be a function"},
        {"theFrame:setMenuBar{ { 'A', { { 'x', 'F2', 'not a function' } } } }", "the action must be a function"},
        {"theFrame:setMenuBar{ { 'A', stock = 3 } }", "the stock menu name must be a string"},
        {"theFrame:setMenuBar{ { 'A', stock = 'Nope' } }", "there is no stock menu named 'Nope'"},
        {"local t = {}; t[1] = { 'x', t }; theFrame:setMenuBar{ { 'A', t } }", "nest deeper than"},
        {"theFrame:addWindow(3)", "string expected"},
        {"theFrame:addWindow()", "string expected"},
        {"theFrame:addWindow('Panel', 3)", "table expected"},
        {"theFrame:addWindow('Panel', { name = 3 })", "'name' must be a string"},
        {"theFrame:addWindow('Panel', { title = false })", "'title' must be a string"},
        {"theFrame:addWindow('Panel', { dock = {} })", "'dock' must be a string"},
        {"theFrame:addWindow('Panel', { dock = 'left' })", "'dock' is"},
        {"theFrame:addWindow('Nope')", "there is no stock window named 'Nope'"},
        {"theFrame:addWindow('Panel', { name = 'a/b' })", "cannot name"},
        {"theFrame:addWindow('Panel', { name = 'Status' })", "cannot name"},
        {"theFrame:addAccelerator('F5')", "function expected"},
        {"theFrame:addAccelerator(5, function() end)", "string expected"},
        {"theFrame:addAccelerator('Hyper+Q', function() end)", "unknown key 'Hyper+Q'"},
        {"theFrame:addAccelerator('', function() end)", "unknown key"},
        {"theFrame:addAccelerator('Ctrl+', function() end)", "unknown key"},
        {"theFrame:setTitle()", "string expected"},
        {"status:show('yes')", "boolean expected"},
    };
    for (const auto& c : cases) {
        // The call is wrapped in fail(), so an error it raises becomes the result and DoString()
        // still returns 0; a nonzero value would mean that the line itself did not run.
        const std::wstring script = L"result = fail(function() " + wxString(c.call).ToStdWstring() + L" end)";
        ASSERT_EQ(m_state->DoString(script.c_str()), 0) << c.call;
        const std::string result = m_state->GetGlobal(L"result").GetUtf8String();
        // A wrong call that is accepted gives an empty result, which contains no message, so it
        // fails here as well.
        EXPECT_NE(result.find(c.message), std::string::npos) << c.call << " gave: " << result;
    }
    // Nothing of the refused calls stuck: the frame still has its menus and one extra window.
    EXPECT_EQ(m_frame->GetMenuBar()->GetMenuCount(), 2u);
    // Several refused calls asked for a 'Panel' with bad options; none may leave the window
    // behind.
    EXPECT_FALSE(LuaUIPath("MainFrame/Panel").isValid());
    wxCommandEvent chosen(wxEVT_MENU, commandOf("Open"));
    m_frame->ProcessWindowEvent(chosen);
    EXPECT_EQ(log(), (std::vector<std::string>{"open"}));
}

// Every level of a nested menu keeps values on the Lua stack while the next is read. The call
// is made from fresh coroutines with the stack filled to different heights (the extra
// arguments), so one of them leaves the builder only the room Lua promises a C function.
TEST_F(LuaFrameTest, MenusNestedToTheLimitStayInsideTheLuaStack)
{
    build();
    // nested(n) wraps the leaf n - 1 times, so it gives n levels of items. setAtEveryHeight()
    // makes the call 65 times, each in a new coroutine with its own stack and with 0 to 64 extra
    // arguments lying on it. It collects each different error once; an empty result means that all
    // heights succeeded.
    ASSERT_EQ(m_state->DoString(L"function nested(levels)"
                                L"  local items = { { 'Leaf', function() note('leaf') end } }"
                                L"  for i = 2, levels do items = { { 'Level', items } } end"
                                L"  return { { 'A', items } }"
                                L" end"
                                L" function setup(frame) theFrame = frame end"
                                L" function setAtEveryHeight(levels)"
                                L"  local errors = ''"
                                L"  for height = 0, 64 do"
                                L"    local padding = {} for i = 1, height do padding[i] = 0 end"
                                L"    local ok, e = coroutine.resume(coroutine.create(function()"
                                L"      theFrame:setMenuBar(nested(levels), table.unpack(padding)) end))"
                                L"    if not ok and not errors:find(e, 1, true) then errors = errors .. e end"
                                L"  end"
                                L"  return errors"
                                L" end"),
              0);
    ASSERT_TRUE(m_frame->initStaticUI("setup"));
    // Put in place before the calls, so the stacks of the new coroutines, which share the state's
    // allocator, get a guard band. As a local it hands the old allocator back before the fixture
    // closes the state.
    GuardedLuaAllocator guarded(m_state->GetMainCState());
    const struct
    {
        int levels;
        const char* error; // empty: built
    } cases[] = {{16, ""}, {17, "nest deeper than 16 levels"}};
    // 16 levels is the deepest menu that is built and 17 the first that is refused, so both sides
    // of the limit are run at all heights.
    for (const auto& c : cases) {
        const std::wstring script = L"result = setAtEveryHeight(" + std::to_wstring(c.levels) + L")";
        ASSERT_EQ(m_state->DoString(script.c_str()), 0) << c.levels;
        const std::string result = m_state->GetGlobal(L"result").GetUtf8String();
        if (*c.error == 0)
            EXPECT_EQ(result, "") << c.levels;
        else
            EXPECT_NE(result.find(c.error), std::string::npos) << c.levels << " gave: " << result;
        // The finished coroutines are garbage now; collecting them frees their stacks, and freeing
        // is when their guard bands are checked. overruns() then looks at the blocks still in use.
        ASSERT_EQ(m_state->DoString(L"collectgarbage()"), 0);
        EXPECT_EQ(guarded.overruns(), 0) << c.levels;
    }
    // The deepest item of the built menu still runs its action.
    wxMenu* menu = m_frame->GetMenuBar()->GetMenu(0);
    for (int level = 1; level < 16; ++level)
        menu = menu->FindItemByPosition(0)->GetSubMenu();
    wxCommandEvent chosen(wxEVT_MENU, menu->FindItemByPosition(0)->GetId());
    m_frame->ProcessWindowEvent(chosen);
    EXPECT_EQ(log(), (std::vector<std::string>{"leaf"}));
}

TEST_F(LuaFrameTest, ScreenshotOfTheFrameWithItsMenus)
{
    build();
    const wxImage image = testsupport::screenshot(m_frame, testsupport::Grab::whole);
    EXPECT_TRUE(testsupport::savePng(image, wxString(QSCOPE_TEST_ARTEFACTS) + "/lua-frame.png"));
    const wxRect area = m_frame->GetScreenRect();
    // The viewport's blue shows inside the frame.
    const wxPoint inViewport = LuaUIPath("MainFrame/viewport").getNode()->getWindow()->GetScreenRect().GetPosition()
                               - area.GetPosition() + wxPoint(10, 10);
    EXPECT_EQ(image.GetBlue(inViewport.x, inViewport.y), 255);
    // The red part matters because the white log panel also has a blue value of 255.
    EXPECT_EQ(image.GetRed(inViewport.x, inViewport.y), 0);
}

} // namespace
