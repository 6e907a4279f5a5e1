/*
 * Shows the log in a virtual list below a toolbar of filters and commands. Messages arrive from
 * script events or from the log file, pass through the LogViewModel, and end up in m_rows, the
 * copy from which the list control draws. New lines are appended to m_rows directly, while a
 * changed filter or a reload replaces it through refreshList. The list's item count has to be set
 * after each change of m_rows. Toolbar buttons are set from the window's state by updateToolBar,
 * so calls from code and clicks leave them alike.
 */
#include "framework/app/LogViewWindow.h"

#include "framework/app/EnvData.h"
#include "framework/app/IconPictures.h"
#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/ProcessClock.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/DisplayItems.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/Pictures.h"
#include "platform/luaplus/LuaObject.h"
#include "platform/luaplus/LuaState.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dnd.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include <fstream>

#include <lua.hpp>

namespace ORV {

// The virtual list: rows are read from the window's row list when drawn.
class LogViewList : public wxListCtrl
{
public:
    LogViewList(LogViewWindow* owner)
        : wxListCtrl(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
          m_owner(owner)
    {
    }

    // The control asks for text while drawing, so a row that has gone gives an empty string. Lines
    // after the first of a message leave the type column blank, which shows that they belong
    // together.
    wxString OnGetItemText(long item, long column) const override
    {
        if (item < 0 || item >= static_cast<long>(m_owner->m_rows.size()))
            return {};
        const LogViewMessage& row = m_owner->m_rows[static_cast<std::size_t>(item)];
        switch (column) {
        case 0:
            return row.continuation ? wxString() : wxString(LogViewModel::typeText(row.level));
        case 1:
            return row.timestamp;
        default:
            return row.text;
        }
    }

    // Levels 1 to 4 use attributes 0 to 3; Info has none and keeps the list's default look. The
    // control does not take ownership of the returned pointer, so the attributes stay members of
    // the window.
    wxItemAttr* OnGetItemAttr(long item) const override
    {
        if (item < 0 || item >= static_cast<long>(m_owner->m_rows.size()))
            return nullptr;
        const int level = m_owner->m_rows[static_cast<std::size_t>(item)].level;
        return level >= 1 && level <= 4 ? &m_owner->m_attributes[static_cast<std::size_t>(level - 1)] : nullptr;
    }

private:
    LogViewWindow* m_owner;
};

namespace {

// Dropped text is logged as one Info message, which comes back through LOG_INFO.
class LogDropTarget : public wxTextDropTarget
{
public:
    bool OnDropText(wxCoord, wxCoord, const wxString& text) override
    {
        if (gORV.logger != nullptr)
            gORV.logger->log(KVutils::BasicLogger::Info, text.wc_str());
        return true;
    }
};

// Both arrays run in the order of the model's levels and share their index with m_subscriptions.
// The handler names must match the functions Create registers in the Lua table.
const wchar_t* const events[] = {L"LOG_INFO", L"LOG_WARN", L"LOG_ERR", L"LOG_DEBUG", L"LOG_STDOUT"};
const wchar_t* const handlers[] = {L"loginfo", L"logwarning", L"logerror", L"logdebug", L"logstdout"};

} // namespace

LogViewWindow::LogViewWindow()
{
    // Index 1 is level 2, so errors are the bold rows.
    m_attributes[1].SetFont(kvui::GUIServices::get().getListBoldFont());
}

LogViewWindow::~LogViewWindow()
{
    // Nothing was registered if Create found no script manager, and the manager may have gone
    // before the window.
    if (!m_subscribed || gORV.scriptManager == nullptr)
        return;
    for (std::size_t i = 0; i < m_subscriptions.size(); ++i)
        gORV.scriptManager->removeFunctionFromEvent(events[i], m_subscriptions[i]);
    // A script calling the table after the window went must not reach a deleted window.
    if (LuaPlus::LuaState* state = gORV.scriptManager->getLuaState()) {
        LuaPlus::LuaObject table = state->GetGlobal(L"LogViewWindow");
        // The pointer is cleared only if it is still this window's, so another window that has
        // since registered itself in the same table keeps its entry.
        if (table.IsTable() && table.GetByName(L"__object").GetLightUserData() == this)
            table.SetNil(L"__object");
    }
}

bool LogViewWindow::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           const kvui::KVStyle& style, const wxString& name)
{
    // The window is built in two steps: until this succeeds there is no toolbar or list, which is
    // why other methods test those pointers for null.
    if (!kvui::Panel::Create(parent, id, pos, size, style, name))
        return false;

    m_toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT);
    auto check = [&](int tool, const char* const* icon, const wchar_t* text) {
        m_toolBar->AddCheckTool(tool, wxEmptyString, kvui::pictureBitmap(icon), wxNullBitmap, text);
    };
    auto button = [&](int tool, const char* const* icon, const wchar_t* text) {
        m_toolBar->AddTool(tool, wxEmptyString, kvui::pictureBitmap(icon), text);
    };
    check(ShowInfoTool, Icons::logViewShowInfo, L"Show Information Messages");
    check(ShowWarningsTool, Icons::logViewShowWarnings, L"Show Warning Messages");
    check(ShowErrorsTool, Icons::logViewShowErrors, L"Show Error Messages");
    check(ShowDebugTool, Icons::logViewShowDebugMessages, L"Show Debug Messages");
    check(ShowStdOutTool, Icons::logViewShowStandardMessages, L"Show Standard Output Messages");
    m_toolBar->AddSeparator();
    button(ClearTool, Icons::clearLog, L"Clear");
    check(ShowTypesTool, Icons::logViewShowTypes, L"Show Message Types");
    check(ShowTimestampsTool, Icons::logViewShowTimings, L"Show Timestamp Column");
    m_toolBar->AddSeparator();
    button(ReloadTool, Icons::Reload_xpm, L"Reload");
    check(ShowLastTool, Icons::MoveDown_xpm, L"Show Last Message");
    m_toolBar->Realize();

    m_list = new LogViewList(this);
    m_list->SetFont(kvui::GUIServices::get().getListFont());
    // A header is never narrower than its title.
    const wchar_t* const titles[] = {L"Type", L"Timestamp"};
    // The titles are measured in the list's font, set just above, and 24 pixels are added. A 60
    // pixel title thus needs at least 84, while a larger preset width is kept. These widths are
    // also the ones showColumn restores.
    for (std::size_t column = 0; column < m_columnWidths.size(); ++column)
        m_columnWidths[column] = std::max(m_columnWidths[column], m_list->GetTextExtent(titles[column]).x + 24);
    m_list->AppendColumn(titles[0], wxLIST_FORMAT_LEFT, m_columnWidths[0]);
    m_list->AppendColumn(titles[1], wxLIST_FORMAT_LEFT, m_columnWidths[1]);
    m_list->AppendColumn(L"Message", wxLIST_FORMAT_LEFT, 600);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_toolBar, 0, wxEXPAND);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);

    // Toolbar and list both exist by now, so the state the window already holds can be applied to
    // them.
    updateToolBar();
    refreshList();
    setAttributeColours();
    m_toolBar->Bind(wxEVT_TOOL, &LogViewWindow::onTool, this);

    // The table carries this window's pointer and the five handlers. They are registered before
    // the events are subscribed by table and function name, and the returned subscriptions are
    // kept because the destructor needs them to unsubscribe.
    if (gORV.scriptManager != nullptr && gORV.scriptManager->getLuaState() != nullptr) {
        ScriptManager& scripts = *gORV.scriptManager;
        scripts.createTable(L"LogViewWindow");
        LuaPlus::LuaObject table = scripts.getLuaState()->GetGlobal(L"LogViewWindow");
        table.SetLightUserData(L"__object", this);
        table.RegisterObjectFunctor(L"loginfo", &LogViewWindow::logevent_info);
        table.RegisterObjectFunctor(L"logwarning", &LogViewWindow::logevent_warning);
        table.RegisterObjectFunctor(L"logerror", &LogViewWindow::logevent_error);
        table.RegisterObjectFunctor(L"logdebug", &LogViewWindow::logevent_debug);
        table.RegisterObjectFunctor(L"logstdout", &LogViewWindow::logevent_stdout);
        for (std::size_t i = 0; i < m_subscriptions.size(); ++i)
            m_subscriptions[i] = scripts.addFunctionToEvent(events[i], L"LogViewWindow", handlers[i]);
        m_subscribed = true;
    }
    // Earlier messages are read back from the log file unless the option forbids it; without
    // environment data the reload takes place.
    if (gORV.envData == nullptr || !gORV.envData->isCmdLineOptSet(L"noreloadlogfile"))
        reloadORVLog();
    // The window takes ownership of the drop target.
    SetDropTarget(new LogDropTarget());
    return true;
}

// The text is argument 2. The type test is strict, so a number is refused although Lua could
// convert it. luaL_argerror raises a Lua error and does not return here.
int LogViewWindow::luaLog(LuaPlus::LuaState* state, int level)
{
    lua_State* L = state->GetCState();
    if (lua_type(L, 2) != LUA_TSTRING)
        return luaL_argerror(L, 2, "bad argument");
    log(level, wxString::FromUTF8(lua_tostring(L, 2)));
    return 0;
}

void LogViewWindow::log(int level, const wxString& text)
{
    // One timestamp is taken for the whole text, so all lines of a message carry the same time.
    const std::wstring timestamp = LogViewModel::timestampText(processClockMilliseconds());
    // Hidden messages are still added to the model and appear once their level is shown again.
    // Only the rows and the item count depend on this flag.
    const bool shown = m_model.isShown(level);
    for (const LogViewMessage& line : m_model.add(level, text.ToStdWstring(), timestamp))
        if (shown)
            appendRow(line); // as it came, tabs included
    // The count is set once after all lines, not once per line.
    if (shown && m_list != nullptr)
        m_list->SetItemCount(static_cast<long>(m_rows.size()));
    if (m_follow)
        scrollToLast();
}

void LogViewWindow::appendRow(const LogViewMessage& message)
{
    m_rows.push_back(message);
}

void LogViewWindow::scrollToLast()
{
    // Rows count from 0, so with 10 rows the last is 9; an empty list has no row to scroll to.
    if (m_list != nullptr && !m_rows.empty())
        m_list->EnsureVisible(static_cast<long>(m_rows.size()) - 1);
}

void LogViewWindow::refreshList()
{
    setAttributeColours();
    // A copy, so rows appended by log do not alter the model's lists. It also replaces rows that
    // still had tabs with the model's versions, where tabs are blanks.
    m_rows = m_model.filter();
    if (m_list == nullptr)
        return;
    m_list->SetItemCount(static_cast<long>(m_rows.size()));
    m_list->Refresh();
    // A refreshed list goes to its end whether or not following is switched on.
    scrollToLast();
}

void LogViewWindow::clear()
{
    setAttributeColours();
    // Model and rows are emptied together; otherwise the next refresh would bring the old messages
    // back.
    m_model.clear();
    m_rows.clear();
    if (m_list != nullptr) {
        m_list->SetItemCount(0);
        m_list->Refresh();
    }
}

void LogViewWindow::reloadORVLog()
{
    // With no logger, no logging options or no existing file there is nothing to read, and the
    // present rows stay.
    Logger* logger = gORV.logger;
    if (logger == nullptr || logger->getLoggingOptions() == 0 || logger->getFilename().empty() ||
        !wxFileName::FileExists(logger->getFilename()))
        return;
    std::ifstream in(logger->getFilename().fn_str(), std::ios::binary);
    if (!in)
        return;
    // Clearing waits until the file is open, so a failed open loses nothing. After that the file's
    // content replaces the rows instead of adding to them.
    clear();
    m_model.append(LogViewModel::parseLogFile(in));
    refreshList();
}

void LogViewWindow::setAttributeColours()
{
    // The order is that of levels 1 to 4, matching m_attributes. Without a colour manager every
    // attribute gets the same mid grey.
    const wxString items[] = {HIGHLIGHT_WARNING_TEXT, HIGHLIGHT_ERROR_TEXT, HIGHLIGHT_DEBUG_TEXT,
                              HIGHLIGHT_STANDARD_OUT_TEXT};
    for (std::size_t i = 0; i < m_attributes.size(); ++i) {
        const wxColour colour = gORV.colourManager != nullptr
                                    ? gORV.colourManager->getActiveDisplayItemColour(APPLICATION_GROUP, items[i])
                                    : wxColour(128, 128, 128);
        m_attributes[i].SetTextColour(colour);
    }
}

void LogViewWindow::onActiveColourSchemeChanged()
{
    kvui::Panel::onActiveColourSchemeChanged();
    setAttributeColours();
    Refresh();
}

void LogViewWindow::showType(int level, bool show)
{
    // The model changes first, since both the buttons and the rows are derived from it.
    m_model.setShown(level, show);
    updateToolBar();
    refreshList();
}

// Column is 0 for the type and 1 for the timestamp; it indexes both arrays, so no other value is
// valid. The choice is recorded even before the list exists.
void LogViewWindow::showColumn(int column, bool show)
{
    m_columnShown[static_cast<std::size_t>(column)] = show;
    if (m_list == nullptr)
        return;
    // Hiding sets the width to 0, so the current width is saved first and a column the user has
    // resized comes back as it was. The test above 0 keeps a second hide from saving 0 as the
    // width to restore.
    if (!show && m_list->GetColumnWidth(column) > 0)
        m_columnWidths[static_cast<std::size_t>(column)] = m_list->GetColumnWidth(column);
    m_list->SetColumnWidth(column, show ? m_columnWidths[static_cast<std::size_t>(column)] : 0);
}

void LogViewWindow::showTypeColumn(bool show)
{
    showColumn(0, show);
    updateToolBar();
}

bool LogViewWindow::isTypeColumnShown() const
{
    return m_columnShown[0];
}

void LogViewWindow::showTimingColumn(bool show)
{
    showColumn(1, show);
    updateToolBar();
}

bool LogViewWindow::isTimingColumnShown() const
{
    return m_columnShown[1];
}

void LogViewWindow::updateToolBar()
{
    if (m_toolBar == nullptr)
        return;
    // The five level buttons have consecutive ids in level order, so ShowInfoTool + 2 is the error
    // button. The onTool handler subtracts the same base to get the level back.
    for (int level = 0; level < LogViewModel::levelCount; ++level)
        m_toolBar->ToggleTool(ShowInfoTool + level, m_model.isShown(level));
    m_toolBar->ToggleTool(ShowTypesTool, m_columnShown[0]);
    m_toolBar->ToggleTool(ShowTimestampsTool, m_columnShown[1]);
    m_toolBar->ToggleTool(ShowLastTool, m_follow);
}

void LogViewWindow::onTool(wxCommandEvent& event)
{
    const int tool = event.GetId();
    if (tool >= ShowInfoTool && tool <= ShowStdOutTool) {
        m_model.toggle(tool - ShowInfoTool);
        updateToolBar();
        refreshList();
    } else if (tool == ClearTool) {
        clear();
    } else if (tool == ShowTypesTool) {
        showTypeColumn(!m_columnShown[0]);
    } else if (tool == ShowTimestampsTool) {
        showTimingColumn(!m_columnShown[1]);
    } else if (tool == ReloadTool) {
        reloadORVLog();
    } else if (tool == ShowLastTool) {
        // Switching following on does not scroll at once; the next logged message does.
        m_follow = !m_follow;
        updateToolBar();
    }
}

long LogViewWindow::getRowCount() const
{
    return static_cast<long>(m_rows.size());
}

// Goes through the list's own callback, so the result is the text the control would draw,
// including the blank type of a continuation line.
wxString LogViewWindow::getRowText(long row, int column) const
{
    return m_list != nullptr ? m_list->OnGetItemText(row, column) : wxString();
}

int LogViewWindow::getRowLevel(long row) const
{
    // -1 marks a row that does not exist, as 0 is a real level.
    return row >= 0 && row < getRowCount() ? m_rows[static_cast<std::size_t>(row)].level : -1;
}

// Defined here because converting the pointer to wxListCtrl needs the full LogViewList class,
// which this source file holds.
wxListCtrl* LogViewWindow::getList() const
{
    return m_list;
}

} // namespace ORV
