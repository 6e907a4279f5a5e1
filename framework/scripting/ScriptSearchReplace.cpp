/*
 * Builds two dialogs that work on a script text control: one to find and replace, one to jump to a
 * line. Button handlers fetch the target control anew each time and do nothing when it is gone.
 * For a search they wrap it in a StcTextTarget and hand it, with the field texts and flags, to the
 * search functions of ScriptTextSearch, so no search logic lives here. The fields exist only after
 * Create has succeeded, and the methods that read or set them rely on that.
 */
#include "framework/scripting/ScriptSearchReplace.h"

#include "framework/scripting/ScriptTextSearch.h"

#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/PanelBuilder.h"

#include <wx/sizer.h>

namespace ORV {

bool ScriptSearchReplace::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style, const wxString& name)
{
    if (!kvui::Dialog::Create(parent, id, title, pos, size, style, name))
        return false;
    kvui::PanelBuilder builder(this);
    builder.beginGrid(3, 1, 1, wxEXPAND | wxALL, 4);
    builder.addStaticText("Find this: ");
    m_findText = new kvui::KVSimpleTextCtrl(this, wxID_ANY);
    builder.add(m_findText, 1, wxEXPAND);
    auto* findNext = new kvui::Button(this, wxID_ANY, "Find Next");
    builder.add(findNext, 0, wxEXPAND);

    builder.addStaticText("Replace with: ");
    m_replaceText = new kvui::KVSimpleTextCtrl(this, wxID_ANY);
    builder.add(m_replaceText, 1, wxEXPAND);
    auto* replace = new kvui::Button(this, wxID_ANY, "Replace");
    builder.add(replace, 0, wxEXPAND);

    // Each row has three cells: label, field and button. The spacer fills the label cell, so the
    // options land under the text fields and the remaining buttons under the other buttons.
    builder.addSpacer(0);
    builder.beginGroup("Search Options");
    m_matchCase = new wxCheckBox(this, wxID_ANY, "Case Sensitive");
    builder.add(m_matchCase);
    m_regularExpression = new wxCheckBox(this, wxID_ANY, "Regular Expression");
    builder.add(m_regularExpression);
    m_wholeWord = new wxCheckBox(this, wxID_ANY, "Whole Word");
    builder.add(m_wholeWord);
    builder.end();
    builder.beginVertical();
    auto* replaceAllButton = new kvui::Button(this, wxID_ANY, "Replace All");
    builder.add(replaceAllButton);
    builder.addSpacer(20);
    auto* close = new kvui::Button(this, wxID_CANCEL, "Close", wxNullBitmap, wxDefaultPosition, wxSize(74, -1));
    builder.add(close, 0, 0);
    builder.end();
    builder.end();
    builder.finish();
    // Makes the Escape key act like the Close button. That button needs no handler of its own,
    // since wxDialog itself handles wxID_CANCEL.
    SetEscapeId(wxID_CANCEL);

    findNext->Bind(wxEVT_BUTTON, &ScriptSearchReplace::onFindNext, this);
    replace->Bind(wxEVT_BUTTON, &ScriptSearchReplace::onReplace, this);
    replaceAllButton->Bind(wxEVT_BUTTON, &ScriptSearchReplace::onReplaceAll, this);
    // Fits the window to its contents and makes that the smallest size the user can shrink it to.
    GetSizer()->SetSizeHints(this);
    return true;
}

void ScriptSearchReplace::SetSearchText(const wxString& text)
{
    m_findText->SetValue(text);
    m_findText->SelectAll();
    m_findText->SetInsertionPointEnd();
}

void ScriptSearchReplace::SetReplaceText(const wxString& text)
{
    m_replaceText->SetValue(text);
}

int ScriptSearchReplace::getSearchFlags() const
{
    // Read from the check boxes on every call, so a changed option applies to the very next
    // search.
    return makeSearchFlags(m_matchCase->GetValue(), m_wholeWord->GetValue(), m_regularExpression->GetValue());
}

// Gives -1 when there is no target control; otherwise the result of findAndSelect is passed on
// unchanged.
int ScriptSearchReplace::findNextTextInEditor(int start, bool wrap)
{
    kvui::TextControl* target = m_target.get();
    if (target == nullptr)
        return -1;
    StcTextTarget text(*target);
    return findAndSelect(text, m_findText->GetValue(), getSearchFlags(), start, wrap);
}

void ScriptSearchReplace::onFindNext(wxCommandEvent&)
{
    findNextTextInEditor(-1, true);
}

void ScriptSearchReplace::onReplace(wxCommandEvent&)
{
    kvui::TextControl* target = m_target.get();
    if (target == nullptr)
        return;
    StcTextTarget text(*target);
    replaceAndFindNext(text, m_findText->GetValue(), m_replaceText->GetValue(), getSearchFlags());
}

void ScriptSearchReplace::onReplaceAll(wxCommandEvent&)
{
    kvui::TextControl* target = m_target.get();
    if (target == nullptr)
        return;
    StcTextTarget text(*target);
    // One undo step for the whole replacement.
    target->BeginUndoAction();
    // Nothing may return between the begin and end calls, or the undo group would stay open and
    // swallow later edits.
    replaceAll(text, m_findText->GetValue(), m_replaceText->GetValue(), getSearchFlags());
    target->EndUndoAction();
}

namespace {
// Created on first use and empty until setModalRunner fills it; an empty runner means the dialog
// is shown with ShowModal.
GotoLineNumber::ModalRunner& modalRunner()
{
    static GotoLineNumber::ModalRunner runner;
    return runner;
}
} // namespace

void GotoLineNumber::setModalRunner(ModalRunner runner)
{
    // Applies to dialogs constructed from now on, because the runner is looked up in the
    // constructor. Setting an empty one brings back ShowModal.
    modalRunner() = std::move(runner);
}

// Constructing the object runs the whole dialog: with ShowModal the constructor returns only after
// the user has closed it. The target is set first because the button handler uses it during that
// time.
GotoLineNumber::GotoLineNumber(wxWindow* parent, kvui::TextControl* target) : m_target(target)
{
    if (!Create(parent, wxID_ANY, "Go to Line"))
        return;
    if (modalRunner())
        modalRunner()(*this);
    else
        ShowModal();
}

bool GotoLineNumber::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                            const wxSize& size, long style, const wxString& name)
{
    if (!kvui::Dialog::Create(parent, id, title, pos, size, style, name))
        return false;
    // Accepts digits only and starts with "1", which is selected below so that typing replaces it.
    m_lineBox = new kvui::KVSimpleTextCtrl(this, wxID_ANY, "1", false, wxDefaultPosition, wxDefaultSize, 0,
                                           kvui::KVSimpleTextCtrlValidator(wxFILTER_DIGITS), "KVSimpleTextCtrl");
    m_goButton = new kvui::Button(this, wxID_OK, "Go To");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_lineBox, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);
    sizer->Add(m_goButton, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(sizer);
    m_lineBox->SelectAll();
    m_goButton->Bind(wxEVT_BUTTON, &GotoLineNumber::onGotoLine, this);
    return true;
}

void GotoLineNumber::onGotoLine(wxCommandEvent& event)
{
    if (kvui::TextControl* target = m_target.get()) {
        target->GotoLine(goToLineIndex(m_lineBox->GetValue(), target->GetLineCount()));
        target->SetFocus();
    }
    // Lets the dialog's default handling of wxID_OK run as well, which closes it; without this the
    // dialog would stay open after the jump.
    event.Skip();
}

} // namespace ORV
