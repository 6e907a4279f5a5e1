#pragma once

// The framework's log window: the logger's messages with their type and time, fed through
// the logger's LOG_* Lua events (so always on the main thread). Every message is kept; the
// list is virtual, so only the rows on screen are ever drawn or formatted.

#include "framework/app/LogViewModel.h"
#include "framework/app/ORVCoreExport.h"
#include "platform/kvwidgets/Window.h"

#include <wx/listctrl.h>

#include <array>

class wxToolBar;

namespace LuaPlus {
class LuaState;
}

namespace ORV {

class LogViewList;

class ORVCORE_API LogViewWindow : public kvui::Panel
{
public:
    /// The tool bar's controls, left to right.
    enum Tool {
        ShowInfoTool = 1, ShowWarningsTool, ShowErrorsTool, ShowDebugTool, ShowStdOutTool,
        ClearTool, ShowTypesTool, ShowTimestampsTool, ReloadTool, ShowLastTool
    };

    LogViewWindow();
    ~LogViewWindow() override;

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, const kvui::KVStyle& style = kvui::KVStyle(),
                const wxString& name = L"LogViewWindow");

    /// Adds a message (one row a line).
    void log(int level, const wxString& text);
    /// Reads the logger's file back in place of what is listed.
    void reloadORVLog();

    void showType(int level, bool show);
    bool isTypeShown(int level) const { return m_model.isShown(level); }
    void showTypeColumn(bool show);
    bool isTypeColumnShown() const;
    void showTimingColumn(bool show);
    bool isTimingColumnShown() const;
    bool isFollowing() const { return m_follow; }

    void onActiveColourSchemeChanged() override;

    // What the list shows (for tests).
    long getRowCount() const;
    wxString getRowText(long row, int column) const;
    int getRowLevel(long row) const;
    wxListCtrl* getList() const;
    wxToolBar* getToolBar() const { return m_toolBar; }

private:
    friend class LogViewList;

    void appendRow(const LogViewMessage& message);
    void refreshList();
    void clear();
    void setAttributeColours();
    void updateToolBar();
    void showColumn(int column, bool show);
    void scrollToLast();
    void onTool(wxCommandEvent& event);

    int luaLog(LuaPlus::LuaState* state, int level);
    int logevent_info(LuaPlus::LuaState* state) { return luaLog(state, 0); }
    int logevent_warning(LuaPlus::LuaState* state) { return luaLog(state, 1); }
    int logevent_error(LuaPlus::LuaState* state) { return luaLog(state, 2); }
    int logevent_debug(LuaPlus::LuaState* state) { return luaLog(state, 3); }
    int logevent_stdout(LuaPlus::LuaState* state) { return luaLog(state, 4); }

    LogViewModel m_model;
    std::vector<LogViewMessage> m_rows; // what the list shows, in order
    // Warning, Error (bold), Debug, StdOut.
    std::array<wxItemAttr, 4> m_attributes;
    std::array<int, 2> m_columnWidths{{70, 70}};
    std::array<bool, 2> m_columnShown{{true, true}};
    bool m_follow = true;
    LogViewList* m_list = nullptr;
    wxToolBar* m_toolBar = nullptr;
    std::array<int, 5> m_subscriptions{{-1, -1, -1, -1, -1}};
    bool m_subscribed = false;
};

} // namespace ORV
