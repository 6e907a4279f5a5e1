/*
 * Feeds one edited line to the script manager and steps through earlier ones. The history is
 * loaded at construction, before any window exists, so methods that touch the editor first test
 * m_text, which stays null until Create has built it. Enter and the optional button both end in
 * onRunButton, which records, clears and saves the line before running it. Colours and font are
 * set at the end of Create and again on every scheme change.
 */
#include "framework/scripting/SimpleScriptEntryPanel.h"

#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/ScriptManager.h"

#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/Extras.h"
#include "platform/kvwidgets/GUIServices.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

namespace ORV {

wxIMPLEMENT_DYNAMIC_CLASS(SimpleScriptEntryPanel, kvui::Panel);

UpDownTextCtrl::UpDownTextCtrl(SimpleScriptEntryPanel* panel, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style, const wxString& name)
    : kvui::KVScriptControl(parent, id, pos, size, style, name), m_panel(panel)
{
    Bind(wxEVT_KEY_DOWN, &UpDownTextCtrl::onKeyDown, this);
}

void UpDownTextCtrl::onKeyDown(wxKeyEvent& event)
{
    // With a completion list open, these keys fall through to Skip, so the editor can use them on
    // the list. Otherwise each case returns without Skip, which keeps the editor from also moving
    // the caret or breaking the line.
    if (!AutoCompActive()) {
        switch (event.GetKeyCode()) {
        case WXK_UP: m_panel->onUpDownButton(true); return;
        case WXK_DOWN: m_panel->onUpDownButton(false); return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: {
            wxCommandEvent run;
            m_panel->onRunButton(run);
            return;
        }
        default: break;
        }
    }
    event.Skip();
}

SimpleScriptEntryPanel::SimpleScriptEntryPanel(int historyLength, bool showRunButton)
    : m_history(historyLength), m_showRunButton(showRunButton)
{
    if (gORV.envData != nullptr)
        m_historyFile = gORV.envData->getRoamingUserDataDir() + "scriptHistory";
    m_history.load(m_historyFile);
}

SimpleScriptEntryPanel::~SimpleScriptEntryPanel()
{
    // Writes to the name held now: a name set after construction redirects this save, while the
    // entries loaded from the earlier file stay.
    saveHistory();
}

bool SimpleScriptEntryPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                    const kvui::KVStyle& style, const wxString& name)
{
    if (!kvui::Panel::Create(parent, id, pos, size, style, name))
        return false;
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    int lineHeight = 0;
    {
        // The inner scope releases the device context as soon as one line of the GUI font is
        // measured; that height becomes the editor's initial size.
        wxClientDC dc(this);
        dc.SetFont(kvui::GUIServices::get().getFont());
        lineHeight = dc.GetTextExtent("W").GetHeight();
    }
    auto* edge = new kvui::KVToolEdgePanel(this, wxID_ANY);
    auto* edgeSizer = new wxBoxSizer(wxVERTICAL);
    m_text = new UpDownTextCtrl(this, edge, wxID_ANY, wxDefaultPosition, wxSize(-1, lineHeight), wxTE_PROCESS_ENTER,
                                "KVScriptControl");
    m_text->SetUseHorizontalScrollBar(false);
    m_text->SetUseVerticalScrollBar(false);
    m_text->SetMarginLeft(0);
    m_text->SetMarginRight(0);
    for (int margin = 0; margin < 3; ++margin)
        m_text->SetMarginWidth(margin, 0);
    if (gORV.autoCompleteManager != nullptr)
        m_text->setAutoCompleteDictionary(gORV.autoCompleteManager->getAutoCompleteDictionary(L"DefaultAutoCompleteAPI"));
    edgeSizer->Add(m_text, 1, wxEXPAND | wxALL, 1);
    edge->SetSizer(edgeSizer);
    sizer->Add(edge, 1, wxEXPAND);
    if (m_showRunButton) {
        auto* run = new kvui::Button(this, wxID_ANY, "Run");
        sizer->Add(run, 0, wxLEFT, 2);
        run->Bind(wxEVT_BUTTON, &SimpleScriptEntryPanel::onRunButton, this);
    }
    SetSizer(sizer);
    Layout();
    updateColours();
    return true;
}

void SimpleScriptEntryPanel::onRunButton(wxCommandEvent&)
{
    if (m_text == nullptr)
        return;
    // The text is copied out first because the editor is cleared before the script runs.
    const wxString line = m_text->GetText();
    if (line.empty())
        return;
    m_history.add(line);
    m_text->ClearAll();
    // Saving comes before doString, so a script that hangs or ends the program comes after the
    // save. Without a script manager the line is still recorded and cleared, but not run.
    saveHistory();
    if (gORV.scriptManager != nullptr)
        gORV.scriptManager->doString(line.wc_str(), L"SimpleScriptEntryPanel");
}

void SimpleScriptEntryPanel::onUpDownButton(bool up)
{
    const wxString shown = m_history.step(up);
    if (m_text == nullptr)
        return;
    m_text->SetText(shown);
    // SetText leaves the caret at the start; moving it to the end lets typing continue after the
    // recalled line.
    m_text->GotoPos(m_text->GetLength());
}

void SimpleScriptEntryPanel::saveHistory()
{
    m_history.save(m_historyFile);
}

void SimpleScriptEntryPanel::onActiveColourSchemeChanged()
{
    kvui::Panel::onActiveColourSchemeChanged();
    updateColours();
}

void SimpleScriptEntryPanel::updateColours()
{
    if (m_text == nullptr)
        return;
    if (gORV.colourManager != nullptr)
        gORV.colourManager->initEditor(m_text, false);
    // These calls follow initEditor so that they have the last word on font, size and weight. Only
    // the face name comes from the GUI font; the size is fixed at 8.
    m_text->setFont(kvui::GUIServices::get().getFont().GetFaceName());
    m_text->setFontSize(8);
    m_text->setUseBoldFont(wxSTC_STYLE_DEFAULT, false);
    m_text->setUseBoldFont(wxSTC_LUA_IDENTIFIER, false);
    m_text->applySyntaxHighlighting();
}

} // namespace ORV
