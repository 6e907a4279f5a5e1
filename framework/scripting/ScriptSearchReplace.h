#pragma once

// The modeless find-and-replace dialog and the modal go-to-line dialog of the script
// editors. Both work on one text control they do not own; it may go away at any time.

#include "framework/app/ORVCoreExport.h"

#include "platform/kvwidgets/TextControl.h"
#include "platform/kvwidgets/Window.h"

#include <wx/checkbox.h>
#include <wx/weakref.h>

#include <functional>

namespace kvui {
class Button;
class KVSimpleTextCtrl;
} // namespace kvui

namespace ORV {

/// The style and window name the owners create the find-and-replace dialog with.
constexpr long searchReplaceDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

class ORVCORE_API ScriptSearchReplace : public kvui::Dialog
{
public:
    explicit ScriptSearchReplace(kvui::TextControl* target) : m_target(target) {}

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = searchReplaceDialogStyle,
                const wxString& name = "ScriptSearchReplace");

    /// The find text, selected, with the insertion point at its end.
    void SetSearchText(const wxString& text);
    void SetReplaceText(const wxString& text);
    void SetTextEditor(kvui::TextControl* target) { m_target = target; }
    kvui::TextControl* getTextEditor() const { return m_target.get(); }

    /// Finds from `start` (-1: the caret), wrapping when asked; the match start or -1.
    int findNextTextInEditor(int start, bool wrap);
    /// The flags of the three check boxes.
    int getSearchFlags() const;

    void setMatchCase(bool on) { m_matchCase->SetValue(on); }
    void setRegularExpression(bool on) { m_regularExpression->SetValue(on); }
    void setWholeWord(bool on) { m_wholeWord->SetValue(on); }

    void onFindNext(wxCommandEvent& event);
    void onReplace(wxCommandEvent& event);
    void onReplaceAll(wxCommandEvent& event);

private:
    wxWeakRef<kvui::TextControl> m_target;
    kvui::KVSimpleTextCtrl* m_findText = nullptr;
    kvui::KVSimpleTextCtrl* m_replaceText = nullptr;
    wxCheckBox* m_matchCase = nullptr;
    wxCheckBox* m_regularExpression = nullptr;
    wxCheckBox* m_wholeWord = nullptr;
};

class ORVCORE_API GotoLineNumber : public kvui::Dialog
{
public:
    /// Builds the dialog and shows it modally; returns when it closes.
    GotoLineNumber(wxWindow* parent, kvui::TextControl* target);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
                const wxString& name = "GotoLineDialog");

    /// Moves the target to the entered line (counted from 1) and lets the dialog close.
    void onGotoLine(wxCommandEvent& event);

    kvui::KVSimpleTextCtrl* getLineBox() const { return m_lineBox; }

    /// Test support: runs the built dialog in place of ShowModal (empty for ShowModal).
    using ModalRunner = std::function<int(GotoLineNumber& dialog)>;
    static void setModalRunner(ModalRunner runner);

private:
    wxWeakRef<kvui::TextControl> m_target;
    kvui::KVSimpleTextCtrl* m_lineBox = nullptr;
    kvui::Button* m_goButton = nullptr;
};

} // namespace ORV
