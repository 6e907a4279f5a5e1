// The main frame built by the shipped start-up script over a fresh user folder: the default
// layout places the stock panels, layouts switch, the Layout and Window menus follow the
// layout manager, closing leaves the saved layout whole, and the recent-files menus share
// one history kept in the configuration store.

#include "tests/framework/app/EnvTestSupport.h"
#include "tests/framework/app/LayoutTabs.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScreenShot.h"

#include "app/capture/qScopeBufferSettings.h"
#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeAgentDataView.h"
#include "app/shell/qScopeAgentInspectorPanel.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeEnvironmentPanel.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeLuaAPI.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopePacketDebugger.h"
#include "app/shell/qScopeSCUDPanel.h"
#include "app/shell/qScopeStorageDebugger.h"
#include "app/shell/qScopeWatchPanel.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "framework/app/LayoutManager.h"
#include "framework/app/LayoutNotebook.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvlua/LuaClass.h"
#include "platform/kvlua/LuaUIManager.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/TreeControl.h"
#include "platform/kvwidgets/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

// Plain coloured panels for the stock windows this build's frame does not make yet, so the
// layout has all its panes to place.
class StandInPanels : public kvlua::LuaUIStockWindowFactory
{
public:
    wxWindow* createStockWindow(const wxString& name, const LuaPlus::LuaObject&, wxWindow* parent) override
    {
        auto* panel = new kvui::Panel(parent, wxID_ANY);
        panel->SetName(name);
        panel->SetBackgroundColour(wxColour(60 + 15 * int(made.size()), 90, 120));
        made.push_back(name);
        return panel;
    }
    std::vector<wxString> made;
};

using testsupport::ScopedEnv;

class MainFrameLayoutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::startGui())
            GTEST_SKIP() << "needs a display (xvfb-run)";
        // A development tree whose resources are the repository's.
        const fs::path root = m_tree.path() / "work" / "main";
        envtest::touch(root / ".pulse.properties");
        m_env = envtest::makeEnv(root / "bin" / "qScope3");
        const fs::path resources = fs::path(m_env->getAppResourcesDir().ToStdString()).parent_path();
        fs::create_directories(resources.parent_path());
        fs::create_directory_symlink(QSCOPE_RESOURCES_DIR, resources);
        ORV::gORV.envData = m_env.get();
        qScopeNetLog::setOutput([](void*, int, const std::wstring&) {}, nullptr);

        m_scripts.Init();
        ASSERT_TRUE(kvlua::LuaClassManager::init(m_scripts.getLuaState()));
        ASSERT_TRUE(kvlua::LuaUIManager::init(m_scripts.getLuaState()));
        m_context = std::make_unique<qScopeAppContext>(m_scripts.getLuaState());
        m_api = std::make_unique<qScopeLuaAPI>(m_scripts.getLuaState());
        ASSERT_NE(m_scripts.doFile(wxString(QSCOPE_RESOURCES_DIR "/scripts/startup.lua").wc_str()), -1);
        openFrame();
    }

    /// Builds and shows the main frame as start-up does, over the same user folders.
    void openFrame()
    {
        // The frame's own panels first: the stand-ins make only what it does not.
        kvlua::LuaUIManager::removeStockWindowFactory(&standIns);
        frame = createMainFrame(nullptr);
        ASSERT_NE(frame, nullptr);
        kvlua::LuaUIManager::addStockWindowFactory(&standIns);
        ASSERT_TRUE(frame->buildUI());
        frame->SetSize(0, 0, 1200, 900);
        frame->Show();
        testsupport::pump();
        layouts = frame->getLayoutManager();
        ASSERT_NE(layouts, nullptr);
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        closeFrame();
        kvlua::LuaUIManager::removeStockWindowFactory(&standIns);
        m_api.reset();
        m_context.reset();
        kvlua::LuaUIManager::term();
        kvlua::LuaClassManager::term();
        qScopeNetLog::setOutput(nullptr, nullptr);
        ORV::gORV.envData = nullptr;
    }

    /// Closes the frame the way the application does: the close hook clears the layout,
    /// then the frame goes.
    void closeFrame()
    {
        if (frame == nullptr)
            return;
        frame->clearLayoutUI();
        frame->Close(true);
        frame = nullptr;
        testsupport::pump();
    }

    std::string lua(const std::string& code, const char* result)
    {
        m_scripts.doString(KVutils::utf8ToWide(code).c_str());
        return KVutils::wideToUtf8(m_scripts.getLuaState()->GetGlobal(KVutils::utf8ToWide(result).c_str()).ToString());
    }

    wxRect screenRectOf(const wxString& name) const { return layouts->getWindow(name)->GetScreenRect(); }

    fs::path userLayouts() const { return fs::path(ORV::getUserLayoutsDir().ToStdString()); }

    /// The labels (and check marks) of a menu after it was asked to pop up.
    static std::vector<std::string> itemsOf(wxMenu* menu)
    {
        static_cast<kvui::Menu*>(menu)->onPoppedUp();
        std::vector<std::string> items;
        for (wxMenuItem* item : menu->GetMenuItems())
            if (!item->IsSeparator())
                items.push_back((item->IsCheckable() && item->IsChecked() ? "[x] " : "") +
                                item->GetItemLabelText().ToStdString());
        return items;
    }

    /// Ticks or unticks a window's Window-menu item as a user's click does.
    void chooseInWindowMenu(const wxString& name, bool tick)
    {
        auto* menu = static_cast<kvui::Menu*>(menuNamed("&Window"));
        menu->onPoppedUp();
        auto* item = dynamic_cast<kvui::MenuItem*>(menu->FindItem(menu->FindItem(name)));
        ASSERT_NE(item, nullptr) << name;
        item->Check(tick);
        menu->onItemSelected(item);
        testsupport::pump();
    }

    std::vector<wxString> tabsWith(const wxString& name) const { return layouttest::tabsWith(*layouts, name); }

    wxMenu* menuNamed(const wxString& title) const
    {
        const int index = frame->GetMenuBar()->FindMenu(title);
        return index == wxNOT_FOUND ? nullptr : frame->GetMenuBar()->GetMenu(size_t(index));
    }

    testsupport::TempDir m_tree{"frame-layout"};
    ScopedEnv m_config{"XDG_CONFIG_HOME", (m_tree.path() / "config").string()};
    ScopedEnv m_data{"XDG_DATA_HOME", (m_tree.path() / "data").string()};
    ScopedEnv m_common{"XDG_DATA_DIRS", (m_tree.path() / "common").string()};
    std::unique_ptr<ORV::EnvData> m_env;
    ORV::ScriptManager m_scripts;
    std::unique_ptr<qScopeAppContext> m_context;
    std::unique_ptr<qScopeLuaAPI> m_api;
    StandInPanels standIns;
    qScopeFrame* frame = nullptr;
    ORV::LayoutManager* layouts = nullptr;
};

TEST_F(MainFrameLayoutTest, StartsWithTheDefaultLayoutPlacingEveryStockPanel)
{
    EXPECT_EQ(layouts->getCurrentLayout(), "Default");
    EXPECT_TRUE(fs::exists(userLayouts() / "Default.xml"));
    EXPECT_TRUE(layouts->isWindowCentered("Viewport"));
    const std::map<wxString, int> docked = {{"Agent Control", wxAUI_DOCK_TOP}, {"Session", wxAUI_DOCK_LEFT},
        {"Environment", wxAUI_DOCK_LEFT}, {"Inspector", wxAUI_DOCK_RIGHT}, {"Log", wxAUI_DOCK_BOTTOM}};
    for (const auto& [name, direction] : docked) {
        ASSERT_NE(layouts->getPaneInfoForWindow(name), nullptr) << name;
        EXPECT_EQ(layouts->getPaneInfoForWindow(name)->dock_direction, direction) << name;
        EXPECT_FALSE(layouts->isWindowFloating(name)) << name;
    }
    ORV::KVAuiNotebook* bottom = layouts->getNotebookOfWindow(layouts->getWindow("Log"));
    ASSERT_NE(bottom, nullptr);
    std::vector<wxString> tabs;
    for (size_t i = 0; i < bottom->GetPageCount(); ++i)
        tabs.push_back(bottom->GetPageText(i));
    EXPECT_THAT(tabs, ElementsAre("Network", "Log", "Watch", "Console", "Packet Debugger", "Storage Debugger"));

    // On screen: the viewport in the middle, the other panes around it.
    const wxRect viewport = screenRectOf("Viewport");
    EXPECT_GT(viewport.width, 200);
    EXPECT_GT(viewport.height, 150);
    EXPECT_LE(screenRectOf("Agent Control").GetBottom(), viewport.GetTop());
    EXPECT_LE(screenRectOf("Session").GetRight(), viewport.GetLeft());
    EXPECT_GE(screenRectOf("Inspector").GetLeft(), viewport.GetRight());
    EXPECT_GE(screenRectOf("Log").GetTop(), viewport.GetBottom());

    // The Window menu lists every stock panel, ticked when shown; the Layout menu the layouts.
    ASSERT_NE(menuNamed("&Window"), nullptr);
    EXPECT_THAT(itemsOf(menuNamed("&Window")),
        ElementsAre("[x] Agent Control", "[x] Console", "[x] Environment", "[x] Inspector", "[x] Log", "[x] Network",
            "[x] Packet Debugger", "[x] Session", "[x] Storage Debugger", "[x] Viewport", "[x] Watch"));
    ASSERT_NE(menuNamed("&Layout"), nullptr);
    EXPECT_EQ(itemsOf(menuNamed("&Layout")).front(), "[x] Default");

    // A screenshot of the whole window to look at, beside the test program.
    const wxImage shot = testsupport::screenshot(frame, testsupport::Grab::whole);
    EXPECT_TRUE(testsupport::savePng(shot, QSCOPE_TEST_ARTEFACTS "/main-frame-default-layout.png"));
}

TEST_F(MainFrameLayoutTest, SwitchingLayoutsRearrangesThePanesAndClosingKeepsTheLayoutWhole)
{
    auto* viewport = dynamic_cast<qScopeViewportNVSG*>(layouts->getWindow("Viewport"));
    ASSERT_NE(viewport, nullptr);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return viewport->isGLInitialised(); }, 10));
    ASSERT_EQ(layouts->saveNewLayout("Second", false), "Second");
    EXPECT_EQ(lua("switched = ui.switchLayout('Second')", "switched"), "true");
    EXPECT_EQ(layouts->getCurrentLayout(), "Second");
    // Changes are recorded into the current layout.
    layouts->setWindowFloating("Agent Control");
    testsupport::pump();
    EXPECT_TRUE(layouts->isWindowFloating("Agent Control"));

    struct Step
    {
        const char* layout;
        const char* result;
        const char* current;
        bool floating;
    };
    const Step steps[] = {
        {"Default", "true", "Default", false},
        {"Second", "true", "Second", true},
        {"NoSuchLayout", "false", "Second", true},
        {"Default", "true", "Default", false},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(lua(std::string("switched = ui.switchLayout('") + step.layout + "')", "switched"), step.result)
            << step.layout;
        testsupport::pump();
        EXPECT_EQ(layouts->getCurrentLayout(), step.current) << step.layout;
        EXPECT_EQ(layouts->isWindowFloating("Agent Control"), step.floating) << step.layout;
        EXPECT_TRUE(layouts->isWindowShown("Viewport")) << step.layout;
        // Moved into the new pane, the 3D view still draws: its GL context followed it.
        EXPECT_TRUE(viewport->canvas->makeGLCurrent()) << step.layout;
    }
    EXPECT_EQ(ORV::readCurrentLayoutName(), "Default");

    // Tearing the panels down is no change of the layout: its file still holds them all.
    closeFrame();
    const std::string saved = envtest::readFile(userLayouts() / "Default.xml");
    for (const char* name : {"Viewport", "Agent Control", "Inspector", "Console", "Storage Debugger"})
        EXPECT_THAT(saved, HasSubstr(std::string("value=\"") + name + "\"")) << name;
}

TEST_F(MainFrameLayoutTest, RecentFilesMenusShareOneHistoryKeptInTheConfigurationStore)
{
    wxMenu* file = menuNamed("&File");
    ASSERT_NE(file, nullptr);
    const int recentId = file->FindItem("Recent Captures");
    ASSERT_NE(recentId, wxNOT_FOUND);
    wxMenu* inFile = file->FindItem(recentId)->GetSubMenu();
    ASSERT_NE(inFile, nullptr);
    // A second menu asked for later shares the history.
    const LuaPlus::LuaObject none(m_scripts.getLuaState());
    std::unique_ptr<kvui::Menu> second(kvlua::LuaUIManager::createStockMenu(L"recentFILESmenu", none));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetMenuItemCount(), 0u);

    const std::wstring a = (m_tree.path() / "a.qpk3").wstring(), b = (m_tree.path() / "b.qpk3").wstring();
    qScopeShellServices::get().addRecentFile(a);
    qScopeShellServices::get().addRecentFile(b);
    for (wxMenu* menu : {inFile, static_cast<wxMenu*>(second.get())}) {
        ASSERT_EQ(menu->GetMenuItemCount(), 2u);
        EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), 5050);
        EXPECT_THAT(menu->FindItemByPosition(0)->GetItemLabelText().ToStdString(), HasSubstr("b.qpk3"));
        EXPECT_THAT(menu->FindItemByPosition(1)->GetItemLabelText().ToStdString(), HasSubstr("a.qpk3"));
    }
    // Kept at once, newest first, in the environment's configuration store.
    wxString stored;
    ASSERT_TRUE(m_env->configRead(L"file1", stored));
    EXPECT_EQ(stored.ToStdWstring(), b);
    ASSERT_TRUE(m_env->configRead(L"file2", stored));
    EXPECT_EQ(stored.ToStdWstring(), a);

    // A menu that went leaves the history; the next addition reaches only the live ones.
    second.reset();
    const std::wstring c = (m_tree.path() / "c.qpk3").wstring();
    qScopeShellServices::get().addRecentFile(c);
    EXPECT_EQ(inFile->GetMenuItemCount(), 3u);

    // Choosing an entry loads that capture into the frame store (here one that is gone); an
    // id past the list does nothing.
    std::vector<wxString> messages;
    kvui::setMessageBoxHandler([&](const wxString& text, const wxString&, long) {
        messages.push_back(text);
        return int(wxOK);
    });
    for (int id : {5052, 5065}) {
        wxCommandEvent chosen(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(chosen);
    }
    kvui::setMessageBoxHandler(nullptr);
    EXPECT_THAT(messages, ElementsAre(wxString(L"Failed to open network buffer file '" + a + L"'")));

    // The next start reads the list back.
    qScopeConfigKeyValues store;
    const std::shared_ptr<kvui::FileHistory> again = makeRecentFilesHistory(&store);
    ASSERT_EQ(again->getCount(), 3);
    EXPECT_EQ(again->getFile(0).ToStdWstring(), c);
    EXPECT_EQ(again->getFile(2).ToStdWstring(), a);
}

// A panel closed and shown again through the Window menu comes back where it was, in its
// dock; one left closed stays closed and unticked at the next start.
TEST_F(MainFrameLayoutTest, AClosedPanelComesBackInItsDockAndStaysClosedAfterARestart)
{
    const wxRect inspectorBefore = screenRectOf("Inspector");
    const wxImage before = testsupport::screenshot(layouts->getWindow("Inspector"), testsupport::Grab::client);

    // Inspector alone in its pane (the pane goes with it); Watch a tab among others.
    for (const char* name : {"Inspector", "Watch"}) {
        chooseInWindowMenu(name, false);
        EXPECT_FALSE(layouts->isWindowShown(name)) << name;
    }
    EXPECT_THAT(tabsWith("Log"), ElementsAre("Network", "Log", "Console", "Packet Debugger", "Storage Debugger"));
    for (const char* name : {"Inspector", "Watch"})
        chooseInWindowMenu(name, true);

    EXPECT_THAT(tabsWith("Watch"),
        ElementsAre("Network", "Log", "Watch", "Console", "Packet Debugger", "Storage Debugger"));
    for (const char* name : {"Inspector", "Watch"}) {
        EXPECT_FALSE(layouts->isWindowFloating(name)) << name;
        EXPECT_EQ(wxGetTopLevelParent(layouts->getWindow(name)), frame) << name;
    }
    ASSERT_NE(layouts->getPaneInfoForWindow("Inspector"), nullptr);
    EXPECT_EQ(layouts->getPaneInfoForWindow("Inspector")->dock_direction, wxAUI_DOCK_RIGHT);
    EXPECT_EQ(screenRectOf("Inspector"), inspectorBefore);
    // On screen it shows as it did, in the frame.
    const wxImage after = testsupport::screenshot(layouts->getWindow("Inspector"), testsupport::Grab::client);
    ASSERT_EQ(after.GetSize(), before.GetSize());
    long same = 0;
    for (int y = 0; y < after.GetHeight(); ++y)
        for (int x = 0; x < after.GetWidth(); ++x)
            same += after.GetRed(x, y) == before.GetRed(x, y) && after.GetGreen(x, y) == before.GetGreen(x, y);
    EXPECT_GE(same, long(after.GetWidth()) * after.GetHeight() * 95 / 100);

    // Watch closed when the program ends: next time it is neither ticked nor anywhere.
    chooseInWindowMenu("Watch", false);
    closeFrame();
    openFrame();
    EXPECT_FALSE(layouts->isWindowShown("Watch"));
    EXPECT_THAT(itemsOf(menuNamed("&Window")),
        ElementsAre("[x] Agent Control", "[x] Console", "[x] Environment", "[x] Inspector", "[x] Log", "[x] Network",
            "[x] Packet Debugger", "[x] Session", "[x] Storage Debugger", "[x] Viewport", "Watch"));
    const wxAuiPaneInfoArray& panes = layouts->getDockingManager()->GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i)
        EXPECT_FALSE(panes[i].IsFloating()) << panes[i].name;
    for (wxWindow* top : wxTopLevelWindows)
        EXPECT_TRUE(dynamic_cast<wxAuiFloatingFrame*>(top) == nullptr || !top->IsShown()) << "a floating pane";
}

// The panels of the bottom pane, and the buffer settings dialog, show their content in the
// default layout at the window's first size and at a larger one.
// File > Disconnect can be chosen only while a connection is open; the state is read again
// each time a menu opens.
TEST_F(MainFrameLayoutTest, DisconnectIsEnabledOnlyWhileConnected)
{
    ASSERT_FALSE(m_context->connection->isOpen());
    wxMenu* file = menuNamed("&File");
    ASSERT_NE(file, nullptr);
    const int disconnect = file->FindItem("Disconnect");
    ASSERT_NE(disconnect, wxNOT_FOUND);
    EXPECT_FALSE(file->IsEnabled(disconnect));
    EXPECT_TRUE(file->IsEnabled(file->FindItem("Connect")));
    file->Enable(disconnect, true);
    wxMenuEvent opened(wxEVT_MENU_OPEN, 0, file);
    frame->ProcessWindowEvent(opened);
    EXPECT_FALSE(file->IsEnabled(disconnect));
}

TEST_F(MainFrameLayoutTest, DefaultLayoutGivesThePanelsRoomForTheirContent)
{
    auto* console = dynamic_cast<qScopeSCUDPanel*>(layouts->getWindow("Console"));
    auto* packets = dynamic_cast<qScopePacketDebugger*>(layouts->getWindow("Packet Debugger"));
    auto* storage = dynamic_cast<qScopeStorageDebugger*>(layouts->getWindow("Storage Debugger"));
    ASSERT_NE(console, nullptr);
    ASSERT_NE(packets, nullptr);
    ASSERT_NE(storage, nullptr);
    auto* inspector = dynamic_cast<qScopeAgentInspectorPanel*>(layouts->getWindow("Inspector"));
    auto* watch = dynamic_cast<qScopeWatchPanel*>(layouts->getWindow("Watch"));
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(watch, nullptr);
    ASSERT_NE(inspector->dataView(0), nullptr);
    ASSERT_NE(gEnvironmentPanel, nullptr);
    gEnvironmentPanel->addPages();
    gEnvironmentPanel->notebook()->SetSelection(1);
    ASSERT_NE(gEnvironmentPanel->contactPoints(), nullptr);
    const int line = console->GetCharHeight() + 4;
    for (const wxSize size : {wxSize(1024, 768), wxSize(1600, 1000)}) {
        frame->SetSize(wxRect(wxPoint(0, 0), size));
        // The window system answers a resize later; the panes follow it.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return frame->GetSize() == size; }, 5)) << size.x;
        testsupport::pump();
        ASSERT_LE(layouts->getWindow("Viewport")->GetScreenRect().GetRight(), size.x) << size.x;
        struct Shown
        {
            const char* panel;
            wxWindow* window;
            int lines; ///< rows it shows at least, a header counted
        };
        const Shown shown[] = {
            {"Inspector", inspector->dataView(0)->valueTree(), 7},
            {"Watch", watch->list(), 4},
            {"Environment", gEnvironmentPanel->contactPoints()->list(), 4},
            {"Console", console->outputList(), 4},
            {"Console", console->editor(), 4},
            {"Packet Debugger", packets->tree(), 6},
            {"Storage Debugger", storage->mainTree(), 5},
            {"Storage Debugger", storage->detailsTree(), 3},
        };
        for (const Shown& s : shown) {
            layouts->showWindow(s.panel, true, nullptr);
            testsupport::pump();
            EXPECT_TRUE(s.window->IsShownOnScreen()) << s.panel << " at " << size.x;
            EXPECT_GE(s.window->GetSize().y, s.lines * line) << s.window->GetName() << " of " << s.panel << " at " << size.x;
        }
        layouts->showWindow("Console", true, nullptr);
        testsupport::pump();
        const wxImage shot = testsupport::screenshot(frame, testsupport::Grab::whole);
        EXPECT_TRUE(testsupport::savePng(shot, wxString::Format(QSCOPE_TEST_ARTEFACTS "/main-frame-%dx%d.png", size.x, size.y)));
    }

    // The dialog is as large as its content: no empty half.
    qScopeBufferSettings dialog(frame, *m_context->connection);
    dialog.Show();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return dialog.IsShownOnScreen(); }, 5));
    testsupport::pump();
    const wxSize content = dialog.GetSizer()->GetMinSize();
    EXPECT_GE(dialog.GetClientSize().x, content.x);
    EXPECT_GE(dialog.GetClientSize().y, content.y);
    EXPECT_LE(dialog.GetClientSize().y, content.y + 4);
    EXPECT_LE(dialog.GetClientSize().x, content.x + 4);
    // Its label keeps a margin from the left edge.
    const wxWindow* label = dialog.GetChildren().empty() ? nullptr : dialog.GetChildren().front();
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->GetPosition().x, 8);
    EXPECT_TRUE(testsupport::savePng(testsupport::screenshot(&dialog, testsupport::Grab::whole),
                                     QSCOPE_TEST_ARTEFACTS "/buffer-settings.png"));
    dialog.Hide();
}

} // namespace
