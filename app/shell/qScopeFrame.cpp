/*
 * Runs the main window: it makes panels and menus by name for the interface scripts, routes
 * shortcuts and buttons to the connection, the agent control panel and the viewport, and offers
 * services such as messages, busy cursor and recent files through qScopeShellServices.
 * createMainFrame registers the Lua class and creates the frame; buildMainFrameUI then runs the
 * script functions and loads the layouts once their panels exist. Panels a layout may lack are
 * kept in members that are tested before use, as is gAppContext on the way to the connection.
 * Tear-down depends on the order in the destructor.
 */
#include "app/shell/qScopeFrame.h"

#include "app/capture/qScopeConnection.h"
#include "app/shell/dialogs/qScopeTargetSelector.h"
#include "app/shell/qScopeAgentControlPanel.h"
#include "app/shell/qScopeAgentInspectorPanel.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeConnectRequest.h"
#include "app/shell/qScopeEnvironmentPanel.h"
#include "app/shell/qScopeIcons.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeStatusBarPanel.h"
#include "app/shell/qScopeTimelineControl.h"
#include "app/shell/qScopeStorageDebugger.h"
#include "app/shell/qScopeWatchPanel.h"
#include "app/shell/qScopeNetLogPanel.h"
#include "app/shell/qScopePacketDebugger.h"
#include "app/shell/qScopeSessionPanel.h"
#include "app/shell/qScopeSCUDPanel.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "app/src/qScopePreferences.h"
#include "framework/app/EnvData.h"
#include "framework/app/LayoutManager.h"
#include "framework/app/LayoutMenus.h"
#include "framework/app/LogViewWindow.h"
#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvlua/LuaClass.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/Menu.h"
#include "platform/kvwidgets/Pictures.h"
#include "platform/kvwidgets/Window.h"
#include "platform/luaplus/LuaState.h"

#include <wx/accel.h>
#include <wx/dcbuffer.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/textentry.h>
#include <wx/utils.h>

#include <lua.hpp>

// Set in the frame's constructor, before the native window exists, so a non-null value alone does
// not prove that create has succeeded.
qScopeFrame* gMainFrame = nullptr;

using namespace qScopePreferences;

namespace {

// The stock windows whose panels this build does not make yet; asking for one logs once.
const std::initializer_list<const wchar_t*> unbuiltStockWindows = {};

wxString longDisplayName()
{
    return ORV::gORV.envData != nullptr ? ORV::gORV.envData->getAppLongDisplayName() : wxString(L"Corvane qScope");
}

wxString displayName()
{
    return ORV::gORV.envData != nullptr ? ORV::gORV.envData->getAppDisplayName() : wxString(L"qScope");
}

// Without a logger the text is dropped.
void logInfo(const wxString& text)
{
    if (ORV::gORV.logger != nullptr)
        ORV::gORV.logger->log(KVutils::BasicLogger::Info, text.wc_str());
}

} // namespace

qScopeFrame::qScopeFrame(ORV::ORVCommonApp* app)
    : kvlua::LuaFrame(app, L"MainFrame")
{
    gMainFrame = this;
    // Registered as factory before any script runs, so the functions started by buildUI can
    // already reach createStockMenu and createStockWindow.
    kvlua::LuaUIManager::addStockMenuFactory(this);
    kvlua::LuaUIManager::addStockWindowFactory(this);
    Bind(wxEVT_MENU, &qScopeFrame::onToggleFixedWidthFonts, this, fixedWidthFontsId);
    Bind(wxEVT_MENU, &qScopeFrame::onToggleRayTracing, this, rayTracingId);
    // The id range is inclusive at both ends, hence the minus one: 10 entries starting at id 100
    // would take 100 to 109.
    Bind(wxEVT_MENU, &qScopeFrame::onRecentFile, this, qScopeRecentFileBaseId,
         qScopeRecentFileBaseId + qScopeRecentFileCount - 1);
    // Refreshing whenever a menu opens means that connection changes need not be pushed to the
    // menu bar. Skip lets other handlers see the event as well.
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
        updateConnectionItems();
        event.Skip();
    });
}

void qScopeFrame::updateConnectionItems()
{
    wxMenuBar* bar = GetMenuBar();
    if (bar == nullptr)
        return;
    // The item is the start-up script's; it is found by its label.
    const int disconnect = bar->FindMenuItem(L"File", L"Disconnect");
    // A missing context or connection counts as closed, so the item is then greyed out.
    if (disconnect != wxNOT_FOUND)
        bar->Enable(disconnect, gAppContext != nullptr && gAppContext->connection != nullptr &&
                                    gAppContext->connection->isOpen());
}

qScopeFrame::~qScopeFrame()
{
    // Goes first, so that no connect request is served while the frame is coming down.
    m_connectRequest.reset();
    // The manage dialogs observe the layout manager, so they go first. The docking manager
    // lets go of the host before the panels go with the frame's children; the menus go
    // with the menu bar later and no longer touch the layout manager then.
    for (wxWeakRef<kvui::Menu>& menu : m_layoutMenus)
        if (auto* layoutMenu = dynamic_cast<ORV::ORVLayoutMenu*>(menu.get()))
            layoutMenu->closeManageLayoutsDialog();
    if (m_layouts != nullptr) {
        // Recording stops before term, so that taking the panes apart is not recorded as a layout
        // change. The base class is given null before the manager is deleted and so keeps no stale
        // pointer.
        m_layouts->stopRecordingLayoutChanges();
        m_layouts->term();
        setLayoutManager(nullptr);
        m_layouts.reset();
    }
    m_recentFiles.reset();
    if (m_loadingDialog != nullptr)
        m_loadingDialog->Destroy();
    // Withdrawn before the frame's members go, so that service calls no longer arrive at a
    // half-destroyed frame.
    qScopeShellServices::install(nullptr);
    kvlua::LuaUIManager::removeStockWindowFactory(this);
    kvlua::LuaUIManager::removeStockMenuFactory(this);
    // Both this pointer and gMainFrame are cleared only when they still name this frame.
    if (ORV::gORV.windowManager != nullptr && ORV::gORV.windowManager->getMainFrame() == this)
        ORV::gORV.windowManager->setMainFrame(nullptr);
    if (gMainFrame == this)
        gMainFrame = nullptr;
}

// Returns false only when the native window cannot be made. The later steps need that window: the
// layout host is its child, and the accelerators and services act on it.
bool qScopeFrame::create(const wxString& title, const wxPoint& position, const wxSize& size, const wxString& name)
{
    // The 32-by-32 tile of the icon list is the frame's icon.
    wxIcon icon;
    icon.CopyFromBitmap(kvui::pictureBitmap(qScopeIconPictures[36]));
    if (!kvlua::LuaFrame::Create(nullptr, 0, title, position, size, wxDEFAULT_FRAME_STYLE | wxMAXIMIZE, name, icon))
        return false;
    // The layout manager needs the framework's folders, which exist by now.
    m_layouts = std::make_unique<ORV::LayoutManager>();
    m_layouts->init(new kvui::Panel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"LayoutHost"));
    setLayoutManager(m_layouts.get());
    // The ids are reserved at run time to keep them apart from other control ids. They must be
    // filled in before addAccelerators, which uses each one both to bind a handler and to register
    // a key.
    for (int& id : m_acceleratorIds)
        id = wxWindow::NewControlId();
    SetTitle(longDisplayName());
    addAccelerators();
    // Stands for the window message that asks a running instance to connect to "localhost".
    m_connectRequest = std::make_unique<qScopeConnectRequest>([] {
        if (gAppContext != nullptr && gAppContext->connection != nullptr)
            gAppContext->connection->connect(L"localhost");
    });
    kvlua::LuaClassManager::registerClass(this);
    // From here on the services can show messages through this frame. Text held back until now is
    // fetched once below and shown as an error.
    qScopeShellServices::install(this);
    // What the frame store could not show before the frame existed.
    if (gAppContext != nullptr && gAppContext->connection != nullptr) {
        const std::wstring deferred = gAppContext->connection->netBuffer().takeDeferredMessage();
        if (!deferred.empty())
            showMessage(deferred, false);
    }
    return true;
}

void qScopeFrame::addAccelerators()
{
    // The slots of m_acceleratorIds tie the handlers bound here to the keys registered further
    // down. Slot 2, for example, is Ctrl+Right and tracks the next agent, so both halves must keep
    // the same numbering.
    Bind(wxEVT_MENU, &qScopeFrame::onToggleConnection, this, m_acceleratorIds[0]);
    Bind(wxEVT_MENU, &qScopeFrame::onDisconnectAndDiscard, this, m_acceleratorIds[1]);
    // In a text field Ctrl+Left and Ctrl+Right move by words.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        if (!passKeyToTextField(event) && agentControl)
            agentControl->trackNextAgent();
    }, m_acceleratorIds[2]);
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        if (!passKeyToTextField(event) && agentControl)
            agentControl->trackPreviousAgent();
    }, m_acceleratorIds[3]);
    Bind(wxEVT_MENU, &qScopeFrame::onDefaultCamera, this, m_acceleratorIds[4]);
    Bind(wxEVT_MENU, &qScopeFrame::onTrackingCamera, this, m_acceleratorIds[5]);
    Bind(wxEVT_MENU, &qScopeFrame::onToggleAutoFit, this, m_acceleratorIds[6]);
    // Tracking and camera keys act on the agent control panel and the viewport; without
    // those panels they do nothing.
    addAccelerator(wxACCEL_NORMAL, WXK_F5, m_acceleratorIds[0]);
    addAccelerator(wxACCEL_NORMAL, WXK_ESCAPE, m_acceleratorIds[1]);
    addAccelerator(wxACCEL_CTRL, WXK_RIGHT, m_acceleratorIds[2]);
    addAccelerator(wxACCEL_CTRL, WXK_LEFT, m_acceleratorIds[3]);
    addAccelerator(wxACCEL_CTRL, WXK_UP, m_acceleratorIds[4]);
    addAccelerator(wxACCEL_CTRL, WXK_DOWN, m_acceleratorIds[5]);
    addAccelerator(wxACCEL_NORMAL, WXK_SPACE, m_acceleratorIds[6]);
}

bool editsText(wxWindow* window)
{
    // The cast works across the class hierarchy and so recognises text fields and editable combo
    // boxes alike. With no focused window it is given null and yields false.
    return dynamic_cast<wxTextEntryBase*>(window) != nullptr;
}

// True means that the key belongs to the text field and the caller must stop. F5 and Escape do not
// ask, so they act on the connection even while the user is typing.
bool qScopeFrame::passKeyToTextField(wxCommandEvent& event)
{
    // Skipped, the toolkit gives the key to the focused window after all.
    if (!editsText(wxWindow::FindFocus()))
        return false;
    event.Skip();
    return true;
}

void qScopeFrame::onDefaultCamera(wxCommandEvent& event)
{
    // The text field is asked first, so the key is passed on to it even when there is no viewport.
    if (passKeyToTextField(event) || !viewport)
        return;
    viewport->useDefaultCamera();
    viewport->requestRepaint();
}

void qScopeFrame::onTrackingCamera(wxCommandEvent& event)
{
    if (passKeyToTextField(event) || !viewport)
        return;
    viewport->useTrackingCamera();
    viewport->requestRepaint();
}

void qScopeFrame::onToggleAutoFit(wxCommandEvent& event)
{
    // This sits on the space bar, so without the text-field test a blank could not be typed in the
    // frame's text fields.
    if (passKeyToTextField(event) || !viewport)
        return;
    viewport->toggleAutoFit();
    viewport->requestRepaint();
}

// Shared by F5 and the status bar's connect button.
void qScopeFrame::onToggleConnection(wxCommandEvent&)
{
    if (gAppContext != nullptr && gAppContext->connection != nullptr)
        gAppContext->connection->toggleConnection();
}

// Shared by Escape and the status bar's cancel button. With no open connection it only leaves a
// line in the network log.
void qScopeFrame::onDisconnectAndDiscard(wxCommandEvent&)
{
    if (gAppContext == nullptr || gAppContext->connection == nullptr)
        return;
    if (gAppContext->connection->isOpen())
        gAppContext->connection->disconnect(true);
    else
        qScopeNetLog::print(2, L"[qScopeConnection] Cannot disconnect, no socket connected");
}

void qScopeFrame::onToggleFixedWidthFonts(wxCommandEvent&)
{
    // The stored preference is flipped, not the menu's tick. Both agree because createStockMenu
    // sets the tick from the same preference.
    setPreference(kFixedWidth, !fixedWidth());
    kvui::KVMessageBox(L"Changing font choice requires a restart of qScope to take effect", longDisplayName(),
                       wxOK | wxCENTRE | wxICON_INFORMATION);
}

void qScopeFrame::onToggleRayTracing(wxCommandEvent&)
{
    setPreference(kTracing, !tracing());
    kvui::KVMessageBox(L"Changing rendering engine requires a restart of qScope to take effect", longDisplayName(),
                       wxOK | wxCENTRE | wxICON_INFORMATION);
}

// Names are compared without regard to case. The result is a new window, or null for an unknown
// name or a failed creation, in which case the unfinished panel is deleted here. Where a null
// parent is allowed for, the frame takes its place.
wxWindow* qScopeFrame::createStockWindow(const wxString& name, const LuaPlus::LuaObject& args, wxWindow* parent)
{
    (void)args;
    if (name.IsSameAs(L"Viewport", false)) {
        auto* panel = new qScopeViewportNVSG(parent != nullptr ? parent : this);
        panel->icons = gAppContext != nullptr ? gAppContext->iconList : nullptr;
        // Captures dropped on the 3D view load into the frame store.
        panel->SetDropTarget(new qScopeDropHandler());
        // The latest viewport made is the one that the camera keys and other panels address
        // through the frame.
        viewport = panel;
        return panel;
    }
    if (name.IsSameAs(L"AgentControl", false)) {
        auto* panel = new qScopeAgentControlPanel();
        if (!panel->Create(parent != nullptr ? parent : this)) {
            delete panel;
            return nullptr;
        }
        // Remembered only after Create has succeeded, so the tracking keys do not meet a
        // half-built panel.
        agentControl = panel;
        return panel;
    }
    if (name.IsSameAs(L"AgentInspector", false)) {
        auto* panel = new qScopeAgentInspectorPanel();
        if (!panel->Create(parent != nullptr ? parent : this)) {
            delete panel;
            return nullptr;
        }
        agentInspector = panel;
        return panel;
    }
    if (name.IsSameAs(L"qScopeStatusBar", false)) {
        auto* statusBar = new qScopeStatusBarPanel();
        // The status bar is a child of the frame itself, whatever parent was passed in.
        if (!statusBar->create(this)) {
            delete statusBar;
            return nullptr;
        }
        statusBar->getConnectButton()->Bind(wxEVT_BUTTON, &qScopeFrame::onToggleConnection, this);
        statusBar->getCancelButton()->Bind(wxEVT_BUTTON, &qScopeFrame::onDisconnectAndDiscard, this);
        // Asks the frame store to print its status now, because the bar has just come into being
        // and would otherwise wait for the next change.
        if (gAppContext != nullptr && gAppContext->connection != nullptr)
            gAppContext->connection->netBuffer().printStatus();
        return statusBar;
    }
    wxWindow* host = parent != nullptr ? parent : this;
    if (name.IsSameAs(L"Network", false))
        return new qScopeNetLogPanel(host);
    if (name.IsSameAs(L"PacketDebugger", false))
        return new qScopePacketDebugger(host);
    if (name.IsSameAs(L"Session", false))
        return new qScopeSessionPanel(host);
    if (name.IsSameAs(L"Log", false)) {
        auto* log = new ORV::LogViewWindow();
        if (!log->Create(this, -1, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"LogViewWindow")) {
            delete log;
            return nullptr;
        }
        return log;
    }
    if (name.IsSameAs(L"Watch", false))
        return new qScopeWatchPanel(host);
    if (name.IsSameAs(L"StorageDebugger", false))
        return new qScopeStorageDebugger(host);
    if (name.IsSameAs(L"Environment", false)) {
        // Only the empty notebook is made here; its pages follow when addPages is called.
        auto* panel = new qScopeEnvironmentPanel();
        if (!panel->Create(host)) {
            delete panel;
            return nullptr;
        }
        return panel;
    }
    if (name.IsSameAs(L"SCUD", false))
        return new qScopeSCUDPanel(parent != nullptr ? parent : this);
    for (const wchar_t* stock : unbuiltStockWindows) {
        if (name.IsSameAs(stock, false)) {
            logInfo(wxString::Format(L"Stock window '%ls' is not part of this build yet.", stock));
            return nullptr;
        }
    }
    return nullptr;
}

// Gives null for an unknown name, and also for the layout and window menus while no layout manager
// exists. A script that wants those two must therefore run after create.
kvui::Menu* qScopeFrame::createStockMenu(const wxString& name, const LuaPlus::LuaObject& args)
{
    (void)args;
    if (name.IsSameAs(L"OptionsMenu", false)) {
        auto* menu = new kvui::Menu();
        menu->addCheck(L"Prefer Fixed-Width Fonts", fixedWidthFontsId, fixedWidth());
        menu->addCheck(L"Use OptiX as Viewport Renderer", rayTracingId, tracing());
        // The ray-tracing renderer is never available here; the item still shows the setting.
        menu->Enable(rayTracingId, false);
        return menu;
    }
    if (name.IsSameAs(L"LayoutMenu", false) && m_layouts != nullptr) {
        auto* menu = new ORV::ORVLayoutMenu(m_layouts.get(), this);
        // Only a weak reference is kept, since the menu bar owns the menu. The destructor uses it
        // to close the manage dialog of each layout menu that is still alive.
        m_layoutMenus.emplace_back(menu);
        return menu;
    }
    if (name.IsSameAs(L"WindowMenu", false) && m_layouts != nullptr)
        return new ORV::ORVWindowMenu(m_layouts.get(), this, nullptr);
    if (name.IsSameAs(L"RecentFilesMenu", false)) {
        // Called for its effect: it makes sure that m_recentFiles exists before the menu receives
        // it.
        recentFiles();
        return new qScopeRecentFilesMenu(m_recentFiles);
    }
    return nullptr;
}

kvui::FileHistory& qScopeFrame::recentFiles()
{
    // Made on first use, by the menu or by the first remembered capture, and shared from then on.
    if (m_recentFiles == nullptr)
        m_recentFiles = makeRecentFilesHistory(&m_recentStore);
    return *m_recentFiles;
}

void qScopeFrame::onRecentFile(wxCommandEvent& event)
{
    // The command id carries the entry: base + 2 asks for index 2. An empty name, from a missing
    // history or entry, loads nothing.
    const wxString file = m_recentFiles != nullptr ? m_recentFiles->getFile(event.GetId() - qScopeRecentFileBaseId)
                                                   : wxString();
    if (!file.empty() && gAppContext != nullptr && gAppContext->connection != nullptr)
        gAppContext->connection->netBuffer().loadFile(file.ToStdWstring());
}

// The static interface comes first, then the layout interface with its panels, and only then the
// saved layouts, which have nothing to place before that. A failed script function stops the
// sequence.
bool qScopeFrame::buildUI()
{
    if (!initStaticUI(L"createStaticUI"))
        return false;
    // No colour edit made during start-up can be undone.
    if (ORV::gORV.colourManager != nullptr) {
        ORV::gORV.colourManager->freeze();
        ORV::gORV.colourManager->thaw();
        ORV::gORV.colourManager->clearUndoHistory();
    }
    // The script has just made its File menu, so the Disconnect item is set right away instead of
    // waiting for a menu to open.
    updateConnectionItems();
    if (!initLayoutUI(L"createLayoutUI"))
        return false;
    // The panels exist now: the saved layout (or the shipped default) places them.
    if (m_layouts != nullptr && !m_layoutsLoaded) {
        // Set before loading, so that a later buildUI makes the interface again without loading
        // the layouts a second time.
        m_layoutsLoaded = true;
        m_layouts->loadLayouts();
        showUnplacedWindows();
    }
    return true;
}

void qScopeFrame::showUnplacedWindows()
{
    // A layout's choice stands: what it leaves out (a panel the user closed) stays hidden
    // and unticked until shown. Only a program without any layout shows its panels.
    if (!m_layouts->getCurrentLayout().empty())
        return;
    // Showing them is the start-up's doing, not the user's: the layout stays as saved.
    const bool recording = m_layouts->isRecordingLayoutChanges();
    // The earlier state is remembered and recording resumes only if it was on, so a caller that
    // had stopped it finds it still stopped.
    m_layouts->stopRecordingLayoutChanges();
    for (const wxString& name : m_layouts->getWindows()) {
        if (m_layouts->isWindowShown(name))
            continue;
        // Without a centre pane the window takes the middle; otherwise it floats.
        bool haveCentre = false;
        // The panes are read anew for every window, because the one shown before may have become
        // the centre. With three hidden windows and no centre, the first takes the middle and the
        // other two find it occupied and get no pane settings.
        const wxAuiPaneInfoArray& panes = m_layouts->getDockingManager()->GetAllPanes();
        for (size_t i = 0; i < panes.GetCount(); ++i)
            haveCentre = haveCentre || (panes[i].dock_direction == wxAUI_DOCK_CENTRE && !panes[i].IsFloating());
        wxAuiPaneInfo centre;
        centre.CentrePane().CaptionVisible(true);
        m_layouts->showWindow(name, true, haveCentre ? nullptr : &centre);
    }
    if (recording)
        m_layouts->startRecordingLayoutChanges();
}

// True only when the dialog was accepted. A failed build counts as a cancel but still goes through
// the same clean-up.
bool qScopeFrame::showConnectionTargetDialog()
{
    // Ended through the toolkit like every top-level window; the search threads are joined
    // and the library unloaded before it goes.
    auto* selector = new qScopeTargetSelector();
    bool accepted = false;
    if (selector->build(this))
        accepted = selector->ShowModal() == qScopeTargetSelector::acceptId;
    selector->finishSearches();
    selector->unloadTargetManager();
    selector->Destroy();
    return accepted;
}

bool qScopeFrame::switchToLayout(const wxString& name)
{
    return m_layouts != nullptr && m_layouts->switchToLayout(name, true);
}

void qScopeFrame::onClose(wxCloseEvent& event)
{
    // Tearing the frame down is not a change of the layout.
    if (m_layouts != nullptr)
        m_layouts->stopRecordingLayoutChanges();
    kvlua::LuaFrame::onClose(event);
}

// Exactly one value is pushed on either path, the window's Lua object or nil, which matches the
// returned count of results.
int qScopeFrame::pushWindowAtPath(lua_State* L, const wxString& path)
{
    const kvlua::LuaUIPath windowPath(path);
    if (windowPath.isValid())
        windowPath.getNode()->pushLuaObject(L);
    else
        lua_pushnil(L);
    return 1;
}

void qScopeFrame::setMainFrameTitle(const std::wstring& title)
{
    SetTitle(title);
}

void qScopeFrame::repaintMainFrame()
{
    // False leaves the background unerased before painting, which reduces flicker.
    Refresh(false);
}

void qScopeFrame::addRecentFile(const std::wstring& path)
{
    // A capture loaded before any recent-files menu exists is remembered all the same.
    recentFiles().addToHistory(path);
}

void qScopeFrame::getSelectedSlice(int& start, int& end)
{
    // Zeroed first, so that callers get an empty slice at 0 when there is no timeline.
    start = end = 0;
    if (gTimelineControl != nullptr)
        gTimelineControl->getSlice(start, end);
}

void qScopeFrame::showMessage(const std::wstring& text, bool information)
{
    kvui::KVMessageBox(text, longDisplayName(), wxOK | wxCENTRE | (information ? wxICON_INFORMATION : wxICON_ERROR));
}

void qScopeFrame::beginBusy()
{
    // Calls nest and only the outermost pair touches the cursor: two begins take the depth from 0
    // to 2 with one cursor change, and the second end, from 1 to 0, restores it.
    if (m_busyDepth++ == 0)
        wxBeginBusyCursor();
}

void qScopeFrame::endBusy()
{
    // An end without a matching begin is ignored, as the depth never falls below zero.
    if (m_busyDepth > 0 && --m_busyDepth == 0)
        wxEndBusyCursor();
}

// An earlier dialog is closed first, so at most one is open. False means that no dialog is
// showing, for example because its picture could not be loaded.
bool qScopeFrame::showLoadingDialog()
{
    closeLoadingDialog();
    auto* dialog = new qScopeLoadingDialog();
    if (!dialog->Create(this)) {
        dialog->Destroy();
        return false;
    }
    m_loadingDialog = dialog;
    return true;
}

void qScopeFrame::closeLoadingDialog()
{
    if (m_loadingDialog != nullptr) {
        // The toolkit may delete the window later than this call, so the pointer is cleared at
        // once and a second close does nothing.
        m_loadingDialog->Destroy();
        m_loadingDialog = nullptr;
    }
}

void qScopeFrame::addGameLogLine(int level, const wchar_t* text, const wchar_t* source, int line, bool cached)
{
    // Without a session panel (or before its pages exist) the lines are skipped.
    if (gSessionPanel != nullptr && gSessionPanel->gameLog() != nullptr)
        gSessionPanel->gameLog()->addLogLine(level, text, source, line, cached);
}

qScopeFrame* createMainFrame(ORV::ORVCommonApp* app)
{
    // The class metatable must be ready before the frame is made, because create registers the
    // frame object with the Lua class manager.
    LuaPlus::LuaObject metatable =
        kvlua::LuaClassManager::createClassMetatable(qScopeFrame::luaClassName, kvlua::LuaFrame::luaClassName);
    kvlua::LuaFrame::registerClassMembers(metatable);
    kvlua::LuaClassManager::buildMetatable_simpleTableNoGC(metatable);
    auto* frame = new qScopeFrame(app);
    if (!frame->create(displayName(), wxDefaultPosition, wxDefaultSize, L"qScopeFrame")) {
        // The destructor also takes back the factory registrations and gMainFrame, so a failed
        // start leaves none of them pointing at the deleted frame.
        delete frame;
        return nullptr;
    }
    if (ORV::gORV.windowManager != nullptr)
        ORV::gORV.windowManager->setMainFrame(frame);
    return frame;
}

bool buildMainFrameUI()
{
    // A missing frame and a failed script function end in the same message, and the caller learns
    // from false that it cannot go on.
    if (gMainFrame != nullptr && gMainFrame->buildUI())
        return true;
    kvui::KVMessageBox(L"Error initializing main frame, cannot start application.", displayName(), wxOK | wxCENTRE);
    return false;
}

bool qScopeDropHandler::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files)
{
    if (files.empty())
        return false;
    // Only the first of several dropped files is looked at.
    const wxString& file = files[0];
    // The search runs from the end and the result is lowered, so "run.QPK3" gives "qpk3" and is
    // loaded, while "run.qpk3.bak" gives "bak" and is refused. A name without a dot has an empty
    // extension and is refused as well.
    const int dot = file.Find(L'.', true);
    const wxString extension = dot == wxNOT_FOUND ? wxString() : file.Mid(dot + 1).Lower();
    if (extension != L"qpk3")
        kvui::KVMessageBox(L"Cannot open file - not QPK3?", longDisplayName(), wxOK | wxCENTRE | wxICON_ERROR);
    else if (gAppContext != nullptr && gAppContext->connection != nullptr)
        gAppContext->connection->netBuffer().loadFile(file.ToStdWstring());
    // A refused file counts as handled too, since the user has already been told.
    return true;
}

qScopeLoadingDialog::~qScopeLoadingDialog()
{
    delete m_picture;
}

// Fails when the picture is missing or unreadable. The native window already exists by then, which
// is why showLoadingDialog ends it through Destroy.
bool qScopeLoadingDialog::Create(wxWindow* parent)
{
    if (!wxDialog::Create(parent, wxID_ANY, L"Please Wait", wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN,
                          L"qScopeLoadingDialog"))
        return false;
    const wxString path =
        (ORV::gORV.envData != nullptr ? ORV::gORV.envData->getAppResourcesDir() : wxString()) + L"qScopeLoading.png";
    if (wxFileExists(path)) {
        wxImage image;
        if (image.LoadFile(path, wxBITMAP_TYPE_PNG))
            m_picture = new wxBitmap(image);
    }
    if (m_picture == nullptr)
        return false;
    // Sizes the client area, not the whole window, so that title bar and borders do not cover part
    // of the picture.
    SetClientSize(m_picture->GetSize());
    Centre(wxBOTH | wxCENTRE_ON_SCREEN);
    Bind(wxEVT_PAINT, &qScopeLoadingDialog::onPaint, this);
    // Swallows the erase event: onPaint draws the picture over the client area, and clearing it
    // first would only flicker.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Show();
    Refresh();
    // Paints at once instead of waiting for the event loop, so the picture is visible even if the
    // caller goes straight on to long work.
    Update();
    return true;
}

void qScopeLoadingDialog::onPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this);
    // The picture cannot be null here, because the paint handler is bound only after Create has
    // loaded it.
    dc.DrawBitmap(*m_picture, 0, 0);
}
