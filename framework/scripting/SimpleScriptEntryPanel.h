#pragma once

// The one-line Lua entry: Enter (or the optional Run button) runs the line in the shared
// Lua state; Up and Down recall earlier lines, kept across runs in the roaming folder's
// "scriptHistory".

#include "framework/app/ORVCoreExport.h"
#include "framework/scripting/ScriptHistory.h"

#include "platform/kvwidgets/TextControl.h"
#include "platform/kvwidgets/Window.h"

namespace ORV {

class SimpleScriptEntryPanel;

/// The entry line: Up, Down and Enter go to the panel unless a completion list is open.
class UpDownTextCtrl : public kvui::KVScriptControl
{
public:
    UpDownTextCtrl(SimpleScriptEntryPanel* panel, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                   const wxSize& size, long style, const wxString& name);

private:
    void onKeyDown(wxKeyEvent& event);
    SimpleScriptEntryPanel* m_panel;
};

class ORVCORE_API SimpleScriptEntryPanel : public kvui::Panel
{
public:
    /// Loads the history file; no window exists until Create.
    explicit SimpleScriptEntryPanel(int historyLength = 200, bool showRunButton = false);
    ~SimpleScriptEntryPanel() override;

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, const kvui::KVStyle& style = kvui::KVStyle(),
                const wxString& name = "SimpleScriptEntryPanel");

    /// Runs the entry line (nothing for an empty one) and keeps it in the history.
    void onRunButton(wxCommandEvent& event);
    /// Shows an older (`up`) or newer history entry.
    void onUpDownButton(bool up);
    void saveHistory();
    /// Null switches saving off.
    void setHistoryFilename(const wchar_t* path) { m_historyFile = path != nullptr ? wxString(path) : wxString(); }
    const wxString& getHistoryFilename() const { return m_historyFile; }
    const ScriptHistory& getHistory() const { return m_history; }

    kvui::KVScriptControl* getScriptControl() const { return m_text; }

    void onActiveColourSchemeChanged() override;
    void updateColours();

private:
    ScriptHistory m_history;
    UpDownTextCtrl* m_text = nullptr;
    bool m_showRunButton;
    wxString m_historyFile;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(SimpleScriptEntryPanel);
};

} // namespace ORV
