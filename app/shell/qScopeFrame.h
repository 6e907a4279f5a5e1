#pragma once

// The main window. Its menus and docked panels are asked for by name by the Lua start-up
// scripts: the frame is mostly two factories (stock windows and stock menus), the
// frame-wide accelerators, the option toggles and the services the capture side calls
// (title, repaint, messages, busy cursor, loading dialog).

#include "app/shell/qScopeRecentFiles.h"
#include "app/shell/qScopeShellServices.h"
#include "platform/kvlua/LuaFrame.h"
#include "platform/kvlua/LuaUIManager.h"

#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

class wxBitmap;
class qScopeAgentControlPanel;
class qScopeAgentInspectorPanel;
class qScopeConnectRequest;
class qScopeViewportNVSG;
struct lua_State;

namespace kvui {
class Menu;
}
namespace ORV {
class LayoutManager;
class ORVCommonApp;
}

class qScopeFrame : public kvlua::LuaFrame,
                    public kvlua::LuaUIStockWindowFactory,
                    public kvlua::LuaUIStockMenuFactory,
                    public qScopeShellServices
{
public:
    static constexpr const wchar_t* luaClassName = L"qScopeFrame";
    static constexpr int fixedWidthFontsId = 6999;
    static constexpr int rayTracingId = 7000;
    static constexpr int dialogOkId = 5100;

    /// The application is not owned; null in tests that have none.
    explicit qScopeFrame(ORV::ORVCommonApp* app);
    ~qScopeFrame() override;
    wxString getLuaClassName() const override { return luaClassName; }

    /// Creates the window maximised, with the long display name as title, its icon and
    /// accelerators. False when the window could not be created.
    bool create(const wxString& title, const wxPoint& position, const wxSize& size, const wxString& name);

    /// The stock window of that name (ignoring case) for the Lua scripts, or null for a
    /// name this frame does not make.
    wxWindow* createStockWindow(const wxString& name, const LuaPlus::LuaObject& args, wxWindow* parent) override;
    /// The stock menu of that name (ignoring case), or null.
    kvui::Menu* createStockMenu(const wxString& name, const LuaPlus::LuaObject& args) override;

    /// Runs "createStaticUI", settles the colour scheme's undo history, then runs
    /// "createLayoutUI". False when either Lua function is missing or fails. The first
    /// build then loads the saved layouts (the shipped defaults on a first run) and makes
    /// the current one; a layout window that it does not place is shown all the same.
    bool buildUI();
    /// Runs the target selector modally over the frame, then unloads its target-manager
    /// library; true when it ended with Accept (5100).
    bool showConnectionTargetDialog();
    /// Switches the docked layout; false when there is no layout of that name or it
    /// cannot be read.
    bool switchToLayout(const wxString& name);
    /// Pushes the Lua object of the window at a layout path, or nil; one result.
    static int pushWindowAtPath(lua_State* L, const wxString& path);

    /// The frame's reserved accelerator command ids, in table order (F5, Esc, Ctrl+Right,
    /// Ctrl+Left, Ctrl+Up, Ctrl+Down, Space).
    int acceleratorId(int index) const { return m_acceleratorIds[index]; }

    // What the capture side asks of the main frame.
    void setMainFrameTitle(const std::wstring& title) override;
    void repaintMainFrame() override;
    void addRecentFile(const std::wstring& path) override;
    void getSelectedSlice(int& start, int& end) override;
    void showMessage(const std::wstring& text, bool information) override;
    void beginBusy() override;
    void endBusy() override;
    bool showLoadingDialog() override;
    void closeLoadingDialog() override;
    void addGameLogLine(int level, const wchar_t* text, const wchar_t* source, int line, bool cached) override;

    /// The recent-files history; null until a recent-files menu or a recent file needs it.
    kvui::FileHistory* getRecentFiles() const { return m_recentFiles.get(); }

    /// Stops recording layout changes (closing is none), then closes as the base does.
    void onClose(wxCloseEvent& event) override;

    // The panels other panels reach; empty while the layout has none.
    wxWeakRef<qScopeViewportNVSG> viewport;
    wxWeakRef<qScopeAgentControlPanel> agentControl;
    wxWeakRef<qScopeAgentInspectorPanel> agentInspector;

private:
    void addAccelerators();
    /// Enables File > Disconnect only while a connection is open (when a menu opens).
    void updateConnectionItems();
    void onToggleConnection(wxCommandEvent& event);
    void onDisconnectAndDiscard(wxCommandEvent& event);
    /// The camera keys are typed text while a text field has the focus: true (the event
    /// skipped, so the field gets the key) when it has.
    static bool passKeyToTextField(wxCommandEvent& event);
    void onDefaultCamera(wxCommandEvent& event);
    void onTrackingCamera(wxCommandEvent& event);
    void onToggleAutoFit(wxCommandEvent& event);
    void onToggleFixedWidthFonts(wxCommandEvent& event);
    void onToggleRayTracing(wxCommandEvent& event);
    void onRecentFile(wxCommandEvent& event);
    kvui::FileHistory& recentFiles();
    void showUnplacedWindows();

    int m_acceleratorIds[7] = {};
    /// Made with the window, deleted with the frame; its docking host is a child panel.
    std::unique_ptr<ORV::LayoutManager> m_layouts;
    bool m_layoutsLoaded = false;
    /// The layout menus made, whose manage dialogs must close before the manager goes.
    std::vector<wxWeakRef<kvui::Menu>> m_layoutMenus;
    qScopeConfigKeyValues m_recentStore;
    std::shared_ptr<kvui::FileHistory> m_recentFiles;
    wxDialog* m_loadingDialog = nullptr;
    int m_busyDepth = 0;
    /// The signal that asks for a connection to "localhost"; heard while the frame exists.
    std::unique_ptr<qScopeConnectRequest> m_connectRequest;
};

extern qScopeFrame* gMainFrame;

/// Whether the window is one that text is typed into (text fields, editors, combo boxes).
bool editsText(wxWindow* window);

/// Creates the frame's Lua class and the main frame, and makes it the window manager's main
/// window; null when the window could not be created.
qScopeFrame* createMainFrame(ORV::ORVCommonApp* app);
/// Builds the frame's static and layout UI; on failure shows the start-up message.
bool buildMainFrameUI();

/// Loads a dropped capture file into the frame store: only the first file, and only one
/// whose extension is "qpk3" in any case.
class qScopeDropHandler : public wxFileDropTarget
{
public:
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;
};

/// The "Please Wait" picture shown while a capture is scanned.
class qScopeLoadingDialog : public wxDialog
{
public:
    qScopeLoadingDialog() = default;
    ~qScopeLoadingDialog() override;
    /// False when the dialog or its picture "qScopeLoading.png" cannot be made.
    bool Create(wxWindow* parent);

private:
    void onPaint(wxPaintEvent& event);
    wxBitmap* m_picture = nullptr;
};
