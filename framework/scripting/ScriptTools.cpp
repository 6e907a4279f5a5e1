/*
 * Builds a tool bar from a bit mask and runs its tools on a text control owned elsewhere. The
 * control is held by weak reference, so the handlers fetch it when they run rather than keep a
 * plain pointer. Create comes after construction and makes the two boxes; one left out of the mask
 * stays null. Buttons and keyboard shortcuts lead to the same handlers, and the shortcuts can pass
 * an empty event because those handlers ignore it. Loading and reloading both end in replaceText,
 * which swaps the text and tells the parent.
 */
#include "framework/scripting/ScriptTools.h"

#include "framework/app/IconPictures.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/EditorDialogs.h"
#include "framework/scripting/FunctionList.h"
#include "framework/scripting/ScriptFiles.h"
#include "framework/scripting/ScriptSearchReplace.h"
#include "framework/scripting/ScriptTextSearch.h"

#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/Pictures.h"

#include <wx/filedlg.h>
#include <wx/utils.h>

// Sent to the tool bar's parent after a load or reload, with the bar's id and the bar as event
// object.
wxDEFINE_EVENT(wxEVT_SCRIPT_TOOL_TEXT_REPLACED, wxCommandEvent);

namespace ORV {

wxIMPLEMENT_DYNAMIC_CLASS(ScriptTools, kvui::KVToolBar);

namespace {
// Shared by every panel: where the load dialog starts.
wxString lastLoadedPath;
constexpr unsigned findBoxCapacity = 10;
// enableFolding and toggleFolding must be given the same value to act on the same margin.
constexpr int foldMargin = 3;
} // namespace

ScriptTools::ScriptTools(kvui::TextControl* control)
{
    setScriptEditor(control);
}

ScriptTools::~ScriptTools()
{
    // The control can outlive the bar, and its handlers point at this object. The find box's inner
    // control is a child window that the base destructor removes later, so it is unbound here too.
    unbindControl();
    if (m_findBox != nullptr && m_findBox->GetTextCtrl() != nullptr)
        m_findBox->GetTextCtrl()->Unbind(wxEVT_KEY_DOWN, &ScriptTools::onSearchTextKeyDown, this);
}

bool ScriptTools::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const kvui::KVStyle&,
                         long toolMask, const wxString& name)
{
    if (!kvui::KVToolBar::Create(parent, id, pos, size, wxTB_HORIZONTAL | wxTB_FLAT, name))
        return false;
    // True when at least one of the given bits is set: a mask of 0x2 passes the test for 0x1 |
    // 0x2, so one separator follows whichever of the two buttons is there.
    auto has = [toolMask](long bit) { return (toolMask & bit) != 0; };
    auto button = [this](int toolId, const wxString& label, const char* const* picture, wxItemKind kind = wxITEM_NORMAL) {
        AddTool(toolId, label, kvui::pictureBitmap(picture), label, kind);
    };
    if (has(OpenScriptTool))
        button(OpenScriptId, "Open Script", Icons::ScriptOpenFile_xpm);
    if (has(OpenPreviousScriptTool))
        button(OpenPreviousScriptId, "Open Previous Script", Icons::Reload_xpm);
    if (has(OpenScriptTool | OpenPreviousScriptTool))
        AddSeparator();
    if (has(FunctionsTool)) {
        m_functionList = new kvui::KVComboBox(this, FunctionsId, wxDefaultPosition, wxSize(125, -1), false, "KVComboBox");
        m_functionList->SetMinSize(wxSize(125, -1));
        m_functionList->SetMaxSize(wxSize(125, -1));
        AddControl(m_functionList, "Functions");
        AddSeparator();
    }
    if (has(FindAndReplaceTool))
        button(FindAndReplaceId, "Find And Replace", Icons::ScriptReplace_xpm);
    if (has(FindButtonTool))
        button(FindButtonId, "Find", Icons::ScriptFind_xpm);
    if (has(FindBoxTool)) {
        m_findBox = new kvui::KVComboBox(this, FindBoxId, wxDefaultPosition, wxSize(100, -1), true, "KVComboBox");
        m_findBox->SetValue("Find");
        AddControl(m_findBox, "Find");
    }
    if (has(MatchCaseTool))
        button(MatchCaseId, "Match Case", Icons::ScriptFindCaseSensitive_xpm, wxITEM_CHECK);
    if (has(MatchWholeWordTool))
        button(MatchWholeWordId, "Match Whole Word", Icons::ScriptFindWholeWords_xpm, wxITEM_CHECK);
    if (has(RegularExpressionTool))
        button(RegularExpressionId, "Regular Expression", Icons::ScriptFindWildcard_xpm, wxITEM_CHECK);
    if (has(FindAndReplaceTool | FindButtonTool | FindBoxTool | MatchCaseTool | MatchWholeWordTool |
            RegularExpressionTool))
        AddSeparator();
    if (has(GoToLineTool)) {
        button(GoToLineId, "Go To Line", Icons::ScriptGoToLine_xpm);
        AddSeparator();
    }
    if (has(LineNumbersTool))
        button(LineNumbersId, "Toggle Line Numbers", Icons::lineNumbers);
    if (has(FoldingTool))
        button(FoldingId, "Toggle Code Expansion Tree", Icons::scriptFolding);
    if (has(CommentTool))
        button(CommentId, "Comment Selected Text", Icons::ScriptComment_xpm);
    // Stays off until a load succeeds, since there is no path to reload before that.
    EnableTool(OpenPreviousScriptId, false);
    updateColours();

    if (m_findBox != nullptr) {
        m_findBox->Bind(KVUI_EVT_CB_CHANGED, &ScriptTools::onSearchButton, this);
        if (m_findBox->GetTextCtrl() != nullptr)
            m_findBox->GetTextCtrl()->Bind(wxEVT_KEY_DOWN, &ScriptTools::onSearchTextKeyDown, this);
    }
    if (m_functionList != nullptr) {
        m_functionList->Bind(KVUI_EVT_CB_EXPANDING, &ScriptTools::onFunctionListExpanding, this);
        m_functionList->Bind(KVUI_EVT_CB_CHANGED, &ScriptTools::onFunctionListSelected, this);
    }
    // Bound for these ids whatever the mask; a tool that was not added sends nothing.
    Bind(wxEVT_TOOL, &ScriptTools::onSearchButton, this, FindButtonId);
    Bind(wxEVT_TOOL, &ScriptTools::onGotoLine, this, GoToLineId);
    Bind(wxEVT_TOOL, &ScriptTools::onLoadScript, this, OpenScriptId);
    Bind(wxEVT_TOOL, &ScriptTools::onFileReload, this, OpenPreviousScriptId);
    Bind(wxEVT_TOOL, &ScriptTools::onComment, this, CommentId);
    Bind(wxEVT_TOOL, &ScriptTools::onSearchReplace, this, FindAndReplaceId);
    Bind(wxEVT_TOOL, &ScriptTools::onLineNumbers, this, LineNumbersId);
    Bind(wxEVT_TOOL, &ScriptTools::onScriptFolding, this, FoldingId);
    // The check tools keep their own state, which onSearchButton reads when it runs. The empty
    // handler only stops the click from travelling on to the parent.
    Bind(wxEVT_TOOL, &ScriptTools::onDummy, this, MatchCaseId);
    Bind(wxEVT_TOOL, &ScriptTools::onDummy, this, MatchWholeWordId);
    Bind(wxEVT_TOOL, &ScriptTools::onDummy, this, RegularExpressionId);
    // Realize must follow the last added tool for the tools to appear.
    Realize();
    Show();
    return true;
}

void ScriptTools::unbindControl()
{
    // The weak reference is null once the control is destroyed. Unbind must name the same event,
    // method and object as Bind in setScriptEditor.
    if (kvui::TextControl* previous = m_control.get()) {
        previous->Unbind(wxEVT_KEY_DOWN, &ScriptTools::onKeyDown, this);
        previous->Unbind(wxEVT_DESTROY, &ScriptTools::onControlDestroyed, this);
    }
    m_control = nullptr;
}

void ScriptTools::setScriptEditor(kvui::TextControl* control)
{
    // Unbinding first means that setting the same control twice does not make each key act twice.
    unbindControl();
    m_control = control;
    if (control == nullptr)
        return;
    control->Bind(wxEVT_KEY_DOWN, &ScriptTools::onKeyDown, this);
    control->Bind(wxEVT_DESTROY, &ScriptTools::onControlDestroyed, this);
    updateColours();
}

void ScriptTools::onControlDestroyed(wxWindowDestroyEvent& event)
{
    // Destroy events travel up from child windows, so one may come from a child of the control;
    // only the control's own clears the reference. Skipping lets other handlers see it.
    event.Skip();
    if (event.GetEventObject() == m_control.get())
        m_control = nullptr;
}

void ScriptTools::setSearchItems(const wxArrayString& items)
{
    if (m_findBox == nullptr)
        return;
    // The visible text is saved and put back, so rebuilding the list does not lose what the user
    // typed.
    const wxString shown = m_findBox->GetValue();
    m_findBox->clearEntries();
    for (const wxString& item : items)
        m_findBox->addEntry(item);
    m_findBox->SetValue(shown);
}

wxArrayString ScriptTools::getSearchItems() const
{
    wxArrayString items;
    if (m_findBox != nullptr)
        for (unsigned i = 0; i < m_findBox->GetCount(); ++i)
            items.push_back(m_findBox->GetString(i));
    return items;
}

void ScriptTools::setSearchText(const wxString& text)
{
    if (m_findBox != nullptr)
        m_findBox->SetValue(text);
}

wxString ScriptTools::getSearchText() const
{
    return m_findBox != nullptr ? m_findBox->GetValue() : wxString();
}

void ScriptTools::setShowLineNumbers(bool show)
{
    if (kvui::TextControl* control = m_control.get())
        control->enableLineNumbers(show);
}

bool ScriptTools::getShowLineNumbers() const
{
    kvui::TextControl* control = m_control.get();
    return control != nullptr && control->lineNumbersEnabled();
}

void ScriptTools::setShowCodeTree(bool show)
{
    if (kvui::TextControl* control = m_control.get())
        control->enableFolding(show, foldMargin);
}

bool ScriptTools::getShowCodeTree() const
{
    kvui::TextControl* control = m_control.get();
    return control != nullptr && control->isFoldingEnabled();
}

void ScriptTools::updateColours()
{
    if (gORV.colourManager != nullptr)
        gORV.colourManager->initEditor(m_control.get(), false);
}

void ScriptTools::onActiveColourSchemeChanged()
{
    // The control is not part of the bar, so it is restyled separately after the base class has
    // handled the change.
    kvui::KVToolBar::onActiveColourSchemeChanged();
    updateColours();
}

void ScriptTools::onKeyDown(wxKeyEvent& event)
{
    kvui::TextControl* control = m_control.get();
    wxCommandEvent command;
    const bool ctrl = event.ControlDown();
    const int key = event.GetKeyCode();
    // Keys handled below are not skipped, so the control does not act on them as well; the rest
    // must be skipped or typing would stop working.
    if (control == nullptr) {
        event.Skip();
    } else if (key == WXK_F3 && !ctrl) {
        onSearchButton(command);
    } else if (ctrl && key == 'F') {
        if (m_findBox != nullptr) {
            m_findBox->SetValue(control->getDefaultSearchString());
            m_findBox->SelectAll();
            m_findBox->SetFocus();
        }
    } else if (ctrl && key == 'M') {
        onComment(command);
    } else if (ctrl && key == 'L') {
        onLineNumbers(command);
    } else if (ctrl && key == 'G') {
        onGotoLine(command);
    } else if (ctrl && key == 'R') {
        onFileReload(command);
    } else if (ctrl && key == 'H') {
        onSearchReplace(command);
    } else {
        event.Skip();
    }
}

void ScriptTools::onSearchTextKeyDown(wxKeyEvent& event)
{
    // Escape returns to the control and Return searches; neither is skipped, so the box does not
    // act on them itself.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        if (kvui::TextControl* control = m_control.get())
            control->SetFocus();
        return;
    }
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
        wxCommandEvent command;
        onSearchButton(command);
        return;
    }
    event.Skip();
}

void ScriptTools::onSearchButton(wxCommandEvent&)
{
    kvui::TextControl* control = m_control.get();
    if (m_findBox == nullptr || control == nullptr)
        return;
    const wxString text = m_findBox->GetValue();
    wxArrayString items = getSearchItems();
    // A repeated text keeps its old place. With ten entries stored, an eleventh pushes out the one
    // at index 0, the first added.
    if (items.Index(text) == wxNOT_FOUND) {
        items.push_back(text);
        if (items.size() > findBoxCapacity)
            items.RemoveAt(0);
        setSearchItems(items);
    }
    const int flags = makeSearchFlags(getMatchCase(), getMatchWholeWord(), getMatchRegex());
    // The caret sits at the end of the last match, so repeated searches step through the text and
    // wrap at its end. Focus moves only on a match; a failed search leaves it where it was.
    StcTextTarget target(*control);
    if (findAndSelect(target, text, flags, target.getCaret(), true) >= 0)
        control->SetFocus();
}

bool ScriptTools::readFile(const wxString& path, wxString& text) const
{
    std::vector<std::wstring> lines;
    // The caller's text is untouched when the read fails.
    if (!scriptfiles::readTextLines(path.ToStdWstring(), lines))
        return false;
    text.clear();
    // The last line gets a line end too: lines a and b give "a\nb\n".
    for (const std::wstring& line : lines)
        text += wxString(line) + "\n";
    return true;
}

void ScriptTools::replaceText(const wxString& text)
{
    if (kvui::TextControl* control = m_control.get())
        control->SetText(text);
    // Sent even without a control, and handled before this method returns, so the parent finds the
    // new text in place.
    wxCommandEvent replaced(wxEVT_SCRIPT_TOOL_TEXT_REPLACED, GetId());
    replaced.SetEventObject(this);
    if (wxWindow* parent = GetParent())
        parent->GetEventHandler()->ProcessEvent(replaced);
}

void ScriptTools::onLoadScript(wxCommandEvent&)
{
    FileDialogRequest request;
    request.title = "Load Script";
    request.filter = "Lua File (*.lua)|*.lua|Text File (*.txt)|*.txt";
    request.style = wxFD_OPEN;
    request.path = lastLoadedPath;
    wxArrayString chosen;
    if (runFileDialog(request, chosen)) {
        wxBusyCursor busy;
        // Remembered before the read, so the next dialog of any panel starts there even if the
        // read fails. The reload path belongs to this bar and changes only after success.
        lastLoadedPath = chosen[0];
        wxString text;
        if (readFile(chosen[0], text)) {
            m_reloadPath = chosen[0];
            EnableTool(OpenPreviousScriptId, true);
            replaceText(text);
        }
    }
    Realize();
}

void ScriptTools::onFileReload(wxCommandEvent&)
{
    wxString text;
    // Ctrl+R can arrive before any load, while the button is still off, hence the test for an
    // empty path. A failed read leaves the text alone.
    if (!m_reloadPath.empty() && readFile(m_reloadPath, text))
        replaceText(text);
    Realize();
}

void ScriptTools::onComment(wxCommandEvent&)
{
    if (kvui::TextControl* control = m_control.get())
        control->commentSelection();
}

void ScriptTools::onLineNumbers(wxCommandEvent&)
{
    if (kvui::TextControl* control = m_control.get())
        control->toggleLineNumbers();
}

void ScriptTools::onScriptFolding(wxCommandEvent&)
{
    if (kvui::TextControl* control = m_control.get())
        control->toggleFolding(foldMargin);
}

void ScriptTools::onGotoLine(wxCommandEvent&)
{
    // The constructor runs the dialog until it closes, so a local variable lives long enough.
    if (kvui::TextControl* control = m_control.get())
        GotoLineNumber dialog(this, control);
}

void ScriptTools::onSearchReplace(wxCommandEvent&)
{
    kvui::TextControl* control = m_control.get();
    // Built on first use and then reused, so it is given the current control at each opening;
    // setScriptEditor may have changed it since.
    if (m_searchReplace == nullptr) {
        m_searchReplace = new ScriptSearchReplace(control);
        m_searchReplace->Create(GetParent(), wxID_ANY, "Search and Replace");
    }
    m_searchReplace->SetTextEditor(control);
    m_searchReplace->Show();
    m_searchReplace->SetFocus();
    if (control != nullptr)
        m_searchReplace->SetSearchText(control->getDefaultSearchString());
}

void ScriptTools::onFunctionListExpanding(wxCommandEvent&)
{
    // Filled on each opening, so the list follows edits made since the last one.
    fillFunctionList(m_functionList, m_control.get());
}

void ScriptTools::onFunctionListSelected(wxCommandEvent&)
{
    jumpToSelectedFunction(m_functionList, m_control.get());
}

} // namespace ORV
