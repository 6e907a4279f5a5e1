/*
 * Runs a tabbed script editor: a tool bar, a notebook with one text control per script and, unless
 * the style asks for the notebook alone, an output pane below or beside it. m_scripts holds a heap
 * record for each script, owned by the editor, while the text control belongs to the notebook, so
 * a record has to be dropped while its control is still alive. Tool buttons and shortcut keys
 * share command ids and reach the same handlers. A script counts as modified when its text differs
 * from the copy kept at the last load or save, and changes in the set of scripts are announced to
 * listeners as events.
 */
#include "framework/scripting/ScriptEditor.h"

#include "framework/app/EnvData.h"
#include "framework/app/IconPictures.h"
#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/EditorDialogs.h"
#include "framework/scripting/FunctionList.h"
#include "framework/scripting/ScriptFiles.h"
#include "framework/scripting/ScriptSearchReplace.h"

#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/Pictures.h"

#include <wx/accel.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>

#include <lua.hpp>

#include <algorithm>

// All three are sent by sendEvent and carry a script id, which findEditorData(int) turns back into
// the record.
wxDEFINE_EVENT(wxEVT_SCRIPT_EDITOR_RUN, ORV::ScriptEditorEvent);
wxDEFINE_EVENT(wxEVT_SCRIPT_EDITOR_SCRIPT_CREATED, ORV::ScriptEditorEvent);
wxDEFINE_EVENT(wxEVT_SCRIPT_EDITOR_ABOUT_TO_DESTROY_SCRIPT, ORV::ScriptEditorEvent);

namespace ORV {

wxIMPLEMENT_DYNAMIC_CLASS(ScriptEditorEvent, wxNotifyEvent);

namespace {

// One counter for the script ids of every editor of the process (UI thread only).
int nextScriptId = 0;

// The caption of the message boxes. The static empty string gives the returned reference something
// lasting to point to when there is no envData.
const wxString& appDisplayName()
{
    static const wxString none;
    return gORV.envData != nullptr ? gORV.envData->getAppDisplayName() : none;
}

// The syntax check of the script controls: compiles the text in a scratch state.
kvui::SyntaxCheckResult checkLuaSyntax(const wxString& text)
{
    // The text is only compiled, never run. If no Lua state can be made, the default result goes
    // back, so no error is reported for the script.
    kvui::SyntaxCheckResult result;
    lua_State* L = luaL_newstate();
    if (L == nullptr)
        return result;
    const std::string utf8 = KVutils::wideToUtf8(text.ToStdWstring());
    // "t" accepts source text only. The "=" makes Lua use "script" as the chunk name as it stands,
    // and the line parsing below relies on that short prefix.
    if (luaL_loadbufferx(L, utf8.data(), utf8.size(), "=script", "t") != LUA_OK) {
        result.ok = false;
        const char* message = lua_tostring(L, -1);
        result.message = wxString::FromUTF8(message != nullptr ? message : "");
        // "script:12: ..." names the line.
        const int colon = result.message.Find(':');
        long line = 0;
        // From "script:12: unexpected symbol" Mid gives "12: unexpected symbol" and BeforeFirst
        // gives "12". If that part is not a number, result.line keeps its default.
        if (colon != wxNOT_FOUND && result.message.Mid(colon + 1).BeforeFirst(':').ToLong(&line))
            result.line = static_cast<int>(line);
    }
    lua_close(L);
    return result;
}

wxString fileNameOf(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

} // namespace

// GetExt returns the extension without its point. Anything but "py" and "lua", a missing extension
// included, is shown as plain text.
int lexerForFile(const wxString& path)
{
    const wxString extension = wxFileName(path).GetExt();
    if (extension == "py")
        return ScriptEditor::pythonSyntax;
    if (extension == "lua")
        return ScriptEditor::luaSyntax;
    return ScriptEditor::plainSyntax;
}

// Compares the whole text with the saved copy, so undoing or retyping back to the saved state
// makes the script unmodified again. A new script has an empty saved copy and becomes modified
// with its first character.
bool ScriptEditor::EditorData::isModified() const
{
    return control != nullptr && control->GetText() != savedText;
}

ScriptEditor::ScriptEditor(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           const kvui::KVStyle& style, const wxString& name)
{
    Create(parent, id, pos, size, style, name);
}

ScriptEditor::~ScriptEditor()
{
    // Must come before clearEditors: the file names and the active script are read from the
    // records that clearEditors deletes.
    if (m_config != nullptr)
        saveToConfig();
    deInitializeLuaState();
    clearEditors();
}

// Builds the children from the outside in: tool bar, splitter if wanted, notebook, output pane.
// m_splitter and m_output stay null with NotebookOnly, and m_functionList stays null with
// NoToolBarButtons, so code that uses them has to check. Handlers are bound last, when the windows
// they attach to exist.
bool ScriptEditor::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                          const kvui::KVStyle& style, const wxString& name)
{
    if (!kvui::Panel::Create(parent, id, pos, size, style, name))
        return false;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_toolBar = new kvui::KVToolBar();
    m_toolBar->Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT, "KVToolBar");
    if (!hasKVStyle(NoToolBarButtons))
        buildToolBar();
    m_toolBar->Realize();
    sizer->Add(m_toolBar, 0, wxEXPAND);
    m_markModified = !hasKVStyle(NoModifiedMark);

    wxWindow* notebookParent = this;
    if (!hasKVStyle(NotebookOnly)) {
        m_splitter = new kvui::KVSplitter(this, wxID_ANY, !hasKVStyle(PaneNotCollapsible), wxDefaultPosition,
                                          wxDefaultSize, "KVSplitter");
        notebookParent = m_splitter;
    }
    m_notebook = new kvui::Notebook(notebookParent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "Notebook");
    if (m_splitter != nullptr) {
        m_output = new kvui::TextControl(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "TextControl");
        m_output->SetScrollWidth(20);
        // The pane styles its own text.
        m_output->SetLexer(wxSTC_LEX_CONTAINER);
    }

    // A window owns its drop target and deletes it, so each window gets an object of its own, all
    // pointing to this editor.
    SetDropTarget(new ScriptEditorDropTarget(this));
    if (m_splitter != nullptr) {
        m_splitter->SetDropTarget(new ScriptEditorDropTarget(this));
        m_output->SetDropTarget(new ScriptEditorDropTarget(this));
    }
    m_notebook->SetDropTarget(new ScriptEditorDropTarget(this));
    if (m_output != nullptr)
        m_output->SetReadOnly(true);

    if (m_splitter != nullptr) {
        m_splitter->SetMinimumPaneSize(20);
        // On later resizes the first pane takes three quarters of the change, which keeps the 3 to
        // 1 split set below.
        m_splitter->SetSashGravity(0.75);
        const bool sideBySide = hasKVStyle(SplitSideBySide);
        m_splitter->split(m_notebook, m_output, sideBySide);
        // The notebook's share is known once the splitter has its first real size.
        m_splitter->Bind(wxEVT_SIZE, [this, sideBySide, placed = false](wxSizeEvent& event) mutable {
            // Lets the splitter's own size handling run as well.
            event.Skip();
            const int extent = sideBySide ? event.GetSize().GetWidth() : event.GetSize().GetHeight();
            // placed lives in the lambda, so the sash is set once and a position the user chooses
            // later is kept. Two panes of the minimum size of 20 need at least 40, so smaller
            // sizes are passed over.
            if (placed || extent < 40)
                return;
            placed = true;
            // After the splitter's own size handling, which places a first sash of its own.
            CallAfter([this, extent] { m_splitter->setSashPosition(extent * 3 / 4); });
        });
        sizer->Add(m_splitter, 1, wxEXPAND);
    } else {
        sizer->Add(m_notebook, 1, wxEXPAND);
    }
    SetSizer(sizer);

    onActiveColourSchemeChanged();
    // These ids are also the tool ids. An accelerator arrives as a wxEVT_MENU event, so
    // bindCommands needs one binding for both. Compile and select-all have no tool and are reached
    // here by key.
    const wxAcceleratorEntry accelerators[] = {
        {wxACCEL_CTRL, 'N', NewScriptCommand},
        {wxACCEL_CTRL, 'O', OpenScriptsCommand},
        {wxACCEL_CTRL, 'S', SaveCommand},
        {wxACCEL_CTRL | wxACCEL_SHIFT, 'S', SaveAllCommand},
        {wxACCEL_NORMAL, WXK_F5, RunCommand},
        {wxACCEL_CTRL, WXK_RETURN, RunCommand},
        {wxACCEL_NORMAL, WXK_F7, CompileCommand},
        {wxACCEL_CTRL, 'M', CommentCommand},
        {wxACCEL_CTRL, 'H', FindReplaceCommand},
        {wxACCEL_CTRL, 'G', GoToLineCommand},
        {wxACCEL_CTRL, 'A', SelectAllCommand},
        {wxACCEL_CTRL, 'F', FindReplaceCommand},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(accelerators)), accelerators));
    updateUI();
    bindCommands();
    return true;
}

// Called only when the style allows buttons. Other methods look up one of these tools with
// FindById to learn whether the buttons were built.
void ScriptEditor::buildToolBar()
{
    auto tool = [this](int id, const wxString& label, const char* const* picture, wxItemKind kind = wxITEM_NORMAL) {
        m_toolBar->AddTool(id, label, kvui::pictureBitmap(picture), label, kind);
    };
    tool(NewScriptCommand, "New Script", Icons::NewFile_xpm);
    tool(OpenScriptsCommand, "Open Scripts", Icons::ScriptOpenFile_xpm);
    tool(SaveCommand, "Save", Icons::SaveFile_xpm);
    tool(SaveAllCommand, "Save All", Icons::SaveAllFiles_xpm);
    m_toolBar->AddSeparator();
    m_functionList = new kvui::KVComboBox(m_toolBar, FunctionListCommand, wxDefaultPosition, wxSize(125, -1), false,
                                          "KVComboBox");
    m_functionList->SetMinSize(wxSize(125, -1));
    m_functionList->SetMaxSize(wxSize(125, -1));
    m_toolBar->AddControl(m_functionList, "Combo Box");
    m_toolBar->AddSeparator();
    tool(RunCommand, "Run", Icons::Play_xpm);
    tool(ClearOutputCommand, "Clear Output", Icons::clearLog);
    m_toolBar->AddSeparator();
    tool(FindReplaceCommand, "Find/Replace", Icons::ScriptReplace_xpm);
    tool(LineNumbersCommand, "Line Numbers", Icons::lineNumbers, wxITEM_CHECK);
    tool(FoldingCommand, "Folding", Icons::scriptFolding, wxITEM_CHECK);
    tool(CommentCommand, "Comments", Icons::ScriptComment_xpm);
    m_toolBar->AddSeparator();
    tool(GoToLineCommand, "Go To Line", Icons::ScriptGoToLine_xpm);
    applyOptionsToToolbar();
}

void ScriptEditor::bindCommands()
{
    Bind(wxEVT_MENU, &ScriptEditor::onNewScript, this, NewScriptCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onOpenScript, this, OpenScriptsCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onSaveScript, this, SaveCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onSaveAllScripts, this, SaveAllCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onRunScript, this, RunCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onCompileScript, this, CompileCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onClearOutput, this, ClearOutputCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onToggleLineNumbers, this, LineNumbersCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onToggleFolding, this, FoldingCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onCommentSelection, this, CommentCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onFindAndReplace, this, FindReplaceCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onGotoLine, this, GoToLineCommand);
    Bind(wxEVT_MENU, &ScriptEditor::onSelectAll, this, SelectAllCommand);
    // Bound on the panel itself: the text controls' change events travel up through their parents,
    // so new scripts need no binding of their own.
    Bind(wxEVT_STC_MODIFIED, &ScriptEditor::onScintillaChanged, this);
    m_notebook->Bind(KVUI_EVT_NBK_CLOSING_WINDOW, &ScriptEditor::onNotebookTabClosing, this);
    m_notebook->Bind(KVUI_EVT_NBK_TAB_CHOICE_CHANGE, &ScriptEditor::onNotebookTabSelected, this);
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &ScriptEditor::onNotebookTabSelected, this);
    // There is no list when the tool bar has no buttons.
    if (m_functionList != nullptr) {
        m_functionList->Bind(KVUI_EVT_CB_CHANGED, &ScriptEditor::onFunctionListSelected, this);
        m_functionList->Bind(KVUI_EVT_CB_EXPANDING, &ScriptEditor::onFunctionListExpanded, this);
    }
}

// --- configuration -------------------------------------------------------------------------

void ScriptEditor::setConfig(wxConfigBase* store, const wxString& path, bool load)
{
    m_config = store;
    m_configPath = path;
    if (load)
        loadFromConfig();
}

// Replaces the dictionary in the open controls; createNewScript hands the stored pointer to later
// ones. The dictionary is not deleted here, and destroyRecord detaches a control from it.
void ScriptEditor::setAutoCompleteDictionary(kvui::AutoCompleteDictionary* dictionary)
{
    m_dictionary = dictionary;
    for (EditorData* data : m_scripts)
        data->control->setAutoCompleteDictionary(dictionary);
}

// False when there is no store or no such key. In that case value keeps what it held, so callers
// can pass a variable that already holds the default.
bool ScriptEditor::loadOption(const wxString& name, bool& value) const
{
    return m_config != nullptr && m_config->Read(configKey(name), &value);
}

bool ScriptEditor::loadOption(const wxString& name, wxString& value) const
{
    return m_config != nullptr && m_config->Read(configKey(name), &value);
}

bool ScriptEditor::saveOption(const wxString& name, bool value)
{
    return m_config != nullptr && m_config->Write(configKey(name), value);
}

bool ScriptEditor::saveOption(const wxString& name, const wxString& value)
{
    return m_config != nullptr && m_config->Write(configKey(name), value);
}

void ScriptEditor::applyOptionsToEditor(EditorData* data)
{
    if (data == nullptr || data->control == nullptr)
        return;
    data->control->enableLineNumbers(m_showLineNumbers);
    data->control->enableFolding(m_folding, 3);
}

void ScriptEditor::applyOptionsToToolbar()
{
    // Line numbers and folding are added together in buildToolBar, so finding the first is enough
    // to know that both exist.
    if (m_toolBar == nullptr || m_toolBar->FindById(LineNumbersCommand) == nullptr)
        return;
    m_toolBar->ToggleTool(LineNumbersCommand, m_showLineNumbers);
    m_toolBar->ToggleTool(FoldingCommand, m_folding);
}

void ScriptEditor::saveToConfig()
{
    if (m_config == nullptr)
        return;
    // Clears the old list first. If five scripts were stored and two are open now, script2 to
    // script4 would otherwise remain and be opened again at the next load.
    m_config->DeleteGroup(configKey("recent"));
    // An untitled script is written as an empty path, which keeps the numbering without gaps;
    // loadFromConfig stops at the first missing number.
    for (std::size_t i = 0; i < m_scripts.size(); ++i)
        m_config->Write(configKey(wxString::Format("recent/script%d", static_cast<int>(i))), m_scripts[i]->fileName);
    const EditorData* current = getCurrentEditorData();
    saveOption("ActiveEditor", current != nullptr ? current->fileName : wxString());
    saveOption("LineNumbers", m_showLineNumbers);
    saveOption("Folding", m_folding);
}

void ScriptEditor::loadFromConfig()
{
    if (m_config == nullptr)
        return;
    // Read before any script is opened, because createNewScript applies both options to the
    // control it makes.
    loadOption("LineNumbers", m_showLineNumbers);
    loadOption("Folding", m_folding);
    applyOptionsToToolbar();
    for (int i = 0;; ++i) {
        wxString path;
        if (!m_config->Read(configKey(wxString::Format("recent/script%d", i)), &path))
            break;
        // Empty entries and files that have gone are skipped without a message, and the loop goes
        // on with the next number.
        if (!path.empty() && wxFileName::FileExists(path))
            openScript(path);
    }
    wxString active;
    // Done after the loop, since opening each script also selects its page; the stored one has to
    // be activated last.
    if (loadOption("ActiveEditor", active))
        for (std::size_t i = 0; i < m_scripts.size(); ++i)
            if (m_scripts[i]->fileName == active) {
                activateScript(static_cast<int>(i));
                break;
            }
}

// --- scripts -------------------------------------------------------------------------------

void ScriptEditor::restyle(kvui::KVScriptControl* control)
{
    if (gORV.colourManager != nullptr)
        gORV.colourManager->initEditor(control, false);
    else
        control->applySyntaxHighlighting();
}

// Makes the control, its record and its page. The text is left empty even when a path is given:
// openScript and the drop handler load it afterwards. The returned record stays owned by m_scripts
// and is valid until destroyRecord.
ScriptEditor::EditorData* ScriptEditor::createNewScript(const wxString& path, bool select, bool focus)
{
    auto* control = new kvui::KVScriptControl(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
                                              "KVScriptControl");
    control->setSyntaxHighlighting(m_defaultSyntax);
    control->SetScrollWidth(20);
    restyle(control);
    // Limits change events to inserted and deleted text. Styling and folding then do not reach
    // onScintillaChanged, which compares the whole text each time.
    control->SetModEventMask(wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT);
    control->setSyntaxChecker(&checkLuaSyntax);
    if (m_dictionary != nullptr)
        control->setAutoCompleteDictionary(m_dictionary);

    auto* data = new EditorData();
    data->control = control;
    // The counter only goes up, so the id of a closed script does not come back for a new one.
    data->id = nextScriptId++;
    data->fileName = path;
    // Worked out before the record joins m_scripts, so the new script does not count among the
    // titles already taken.
    data->title = prepareEditorTitle(path);
    m_scripts.push_back(data);
    // Listeners can find the record by its id at this point, but the control is not yet a notebook
    // page and holds no text.
    fireScriptCreatedEvent(data->id);

    applyOptionsToEditor(data);
    m_notebook->addPage(control, data->title, select);
    if (focus)
        control->SetFocus();
    updateUI();
    return data;
}

bool ScriptEditor::openScript(const wxString& path)
{
    // Checked before a page is made, so a missing file leaves no trace in the notebook or the
    // events.
    if (!wxFileName::FileExists(path))
        return false;
    EditorData* data = createNewScript(path, true, true);
    if (readScriptIntoEditor(path, data))
        return true;
    // A page bound to a file it could not read would write an empty text over it on save.
    closeScript(indexOf(data));
    return false;
}

void ScriptEditor::openScript()
{
    wxString recent;
    loadOption("MostRecentScript", recent);
    FileDialogRequest request;
    request.title = "Load Script";
    request.filter = "Lua Files (*.lua)|*.lua|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
    request.style = wxFD_OPEN | wxFD_MULTIPLE;
    request.path = recent;
    wxArrayString chosen;
    if (!runFileDialog(request, chosen))
        return;
    // The first chosen path becomes the starting point of the next dialog, whether or not the file
    // then loads.
    saveOption("MostRecentScript", chosen[0]);
    for (const wxString& path : chosen) {
        // Compares the path text exactly with the records' file names. A file already open is
        // reported and passed over, and the rest of the selection is still handled.
        if (isFileOpen(path)) {
            kvui::KVMessageBox(wxString::Format("'%s' is already open", fileNameOf(path)), appDisplayName(),
                               wxOK | wxICON_EXCLAMATION);
            continue;
        }
        openScript(path);
    }
}

// Loads the file into an existing control and makes that text the saved state. Returns false
// before touching the control if the file cannot be read; openScript then closes the page.
bool ScriptEditor::readScriptIntoEditor(const wxString& path, EditorData* data)
{
    if (data == nullptr || data->control == nullptr)
        return false;
    std::vector<std::wstring> lines;
    bool endsWithLineEnd = false;
    if (!scriptfiles::readTextLines(path.ToStdWstring(), lines, &endsWithLineEnd))
        return false;
    wxString text;
    // Line feeds go between the lines, and one more at the end only if the file had one. Lines "a"
    // and "b" become "a\nb" or "a\nb\n", so saving does not add or lose the last line end.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    if (endsWithLineEnd)
        text += '\n';
    {
        // Until savedText is set, the new text would look like an edit. Change events are held
        // back for this block, and the tab is brought up to date after it.
        kvui::wxEventDisabler quiet(this, wxEVT_STC_MODIFIED);
        data->control->SetText(text);
        data->control->SetScrollWidth(2000);
        data->savedText = text;
        // Without this the first undo would take the loaded text away and leave an empty page.
        data->control->EmptyUndoBuffer();
        data->control->setSyntaxHighlighting(lexerForFile(path));
        restyle(data->control);
    }
    updateTabText(data);
    Refresh();
    return true;
}

// Writes the text as UTF-8 to the record's file. It needs a file name and asks for none;
// saveScript gets one first. It leaves savedText alone, so the caller decides when the script
// counts as saved.
bool ScriptEditor::saveScriptToFile(EditorData* data)
{
    if (data == nullptr || data->control == nullptr || data->fileName.empty())
        return false;
    std::string error;
    const std::string bytes = KVutils::wideToUtf8(data->control->GetText().ToStdWstring());
    if (scriptfiles::writeFileAtomically(data->fileName.ToStdWstring(), bytes, &error))
        return true;
    // The editor's own logger comes first, then the global one. With neither, the reason is
    // dropped and the caller sees only false.
    if (Logger* logger = m_logger != nullptr ? m_logger : gORV.logger)
        logger->log(KVutils::BasicLogger::Error,
                    L"Could not save script " + data->fileName.ToStdWstring() + L": " + KVutils::utf8ToWide(error));
    return false;
}

// Saves under the known name, or asks for one if the script is untitled. False stands for a null
// record or a failed write; a cancelled dialog or a declined overwrite returns true with nothing
// written, so callers show no error box for it.
bool ScriptEditor::saveScript(EditorData* data)
{
    if (data == nullptr)
        return false;
    if (data->fileName.empty()) {
        // A title such as "Script1.lua *" is cut to "Script1" and becomes "Script1.lua" again, or
        // "Script1.py" when Python is the default syntax.
        wxString suggested = data->title.BeforeFirst('.');
        suggested.Trim(true).Trim(false);
        suggested += m_defaultSyntax == pythonSyntax ? ".py" : ".lua";
        FileDialogRequest request;
        request.title = "Save As";
        // Both filters, so the Python index exists.
        request.filter = "Lua Files (*.lua)|*.lua|Python Files (*.py)|*.py";
        request.style = wxFD_SAVE;
        request.path = suggested;
        // Index 1 is the Python entry of the filter above, so the order of the two has to match.
        request.filterIndex = m_defaultSyntax == pythonSyntax ? 1 : 0;
        wxArrayString chosen;
        if (!runFileDialog(request, chosen))
            return true;
        const wxString path = chosen[0];
        if (wxFileName::FileExists(path) &&
            kvui::KVMessageBox(wxString::Format("'%s' already exists. Do you want to overwrite it?", fileNameOf(path)),
                               appDisplayName(), wxOK | wxCANCEL) != wxOK)
            return true;
        saveOption("ActiveEditor", path);
        // Set before the write, as saveScriptToFile takes its path from the record.
        data->fileName = path;
        data->title = fileNameOf(path);
    }
    if (!saveScriptToFile(data))
        return false;
    // Reached only after a successful write. After a failed one the old copy stays, and the script
    // still counts as modified.
    data->savedText = data->control->GetText();
    updateTabText(data);
    updateUI();
    // An untitled script may just have got an extension that calls for another lexer than the
    // default.
    data->control->setSyntaxHighlighting(lexerForFile(data->fileName));
    restyle(data->control);
    return true;
}

void ScriptEditor::activateScript(int index)
{
    if (index < 0 || index >= getEditorCount())
        return;
    m_notebook->SetSelection(static_cast<size_t>(index));
    m_scripts[static_cast<std::size_t>(index)]->control->SetFocus();
    updateUI();
}

// Frees a record and takes it out of m_scripts; the page stays. The record must be in the list,
// since erasing at end() is undefined, and its control must still exist because it is called here.
// Pointers to the record are invalid afterwards.
void ScriptEditor::destroyRecord(EditorData* data)
{
    if (data->control != nullptr)
        data->control->setAutoCompleteDictionary(nullptr);
    m_scripts.erase(std::find(m_scripts.begin(), m_scripts.end(), data));
    delete data;
}

// An index out of range does nothing, which also covers the -1 that indexOf gives for an unknown
// record.
void ScriptEditor::closeScript(int index)
{
    if (index < 0 || index >= getEditorCount())
        return;
    EditorData* data = m_scripts[static_cast<std::size_t>(index)];
    // Looked up first, because the record that names the control is deleted on the next line. The
    // page goes last, since destroyRecord still needs the control.
    const int page = m_notebook->FindPage(data->control);
    destroyRecord(data);
    updateUI();
    if (page != wxNOT_FOUND)
        m_notebook->DeletePage(static_cast<size_t>(page));
}

void ScriptEditor::clearEditors()
{
    // destroyRecord erases from m_scripts, which would upset a loop over that vector, so the loop
    // runs over a copy.
    const std::vector<EditorData*> scripts = m_scripts;
    for (EditorData* data : scripts) {
        // Sent while the record still exists, so a listener can look it up by id.
        fireAboutToDestroyScript(data->id);
        destroyRecord(data);
    }
    m_scripts.clear();
}

bool ScriptEditor::isFileOpen(const wxString& path) const
{
    return getEditorData(path) != nullptr;
}

// Null without a notebook, without a selected page, or when the page is not a script control.
// Handlers for the current script rely on this check.
kvui::KVScriptControl* ScriptEditor::getCurrentEditor() const
{
    if (m_notebook == nullptr)
        return nullptr;
    const int page = m_notebook->GetSelection();
    if (page == wxNOT_FOUND)
        return nullptr;
    return dynamic_cast<kvui::KVScriptControl*>(m_notebook->GetPage(static_cast<size_t>(page)));
}

ScriptEditor::EditorData* ScriptEditor::getCurrentEditorData() const
{
    return findEditorData(getCurrentEditor());
}

// Returns the first exact match. An empty name finds the first untitled script, if there is one.
ScriptEditor::EditorData* ScriptEditor::getEditorData(const wxString& fileName) const
{
    for (EditorData* data : m_scripts)
        if (data->fileName == fileName)
            return data;
    return nullptr;
}

// Takes the window id of the control. The script id is another number: findEditorData(int)
// searches by that, and both parameters are plain ints, so the compiler does not catch a mix-up.
ScriptEditor::EditorData* ScriptEditor::getEditorData(int windowId) const
{
    for (EditorData* data : m_scripts)
        if (data->control != nullptr && data->control->GetId() == windowId)
            return data;
    return nullptr;
}

ScriptEditor::EditorData* ScriptEditor::getEditorDataAt(int index) const
{
    return index >= 0 && index < getEditorCount() ? m_scripts[static_cast<std::size_t>(index)] : nullptr;
}

kvui::KVScriptControl* ScriptEditor::getEditor(int windowId) const
{
    EditorData* data = getEditorData(windowId);
    return data != nullptr ? data->control : nullptr;
}

ScriptEditor::EditorData* ScriptEditor::findEditorData(const kvui::KVScriptControl* control) const
{
    if (control == nullptr)
        return nullptr;
    for (EditorData* data : m_scripts)
        if (data->control == control)
            return data;
    return nullptr;
}

ScriptEditor::EditorData* ScriptEditor::findEditorData(int scriptId) const
{
    for (EditorData* data : m_scripts)
        if (data->id == scriptId)
            return data;
    return nullptr;
}

// The first script with no text, whether or not it is bound to a file; null if all hold text.
ScriptEditor::EditorData* ScriptEditor::getFirstAvailableEditor() const
{
    for (EditorData* data : m_scripts)
        if (data->control != nullptr && data->control->GetLength() == 0)
            return data;
    return nullptr;
}

int ScriptEditor::indexOf(const EditorData* data) const
{
    const auto found = std::find(m_scripts.begin(), m_scripts.end(), data);
    return found == m_scripts.end() ? -1 : static_cast<int>(found - m_scripts.begin());
}

// A path gives its file name. Otherwise numbers are tried from 1 up: with "Script1.lua *" and
// "Script3.lua *" open, the result is "Script2.lua *". The list is finite, so a free number is
// always found.
wxString ScriptEditor::prepareEditorTitle(const wxString& path) const
{
    if (!path.empty())
        return fileNameOf(path);
    const wxString extension = m_defaultSyntax == pythonSyntax ? ".py" : m_defaultSyntax == luaSyntax ? ".lua" : "";
    for (int n = 1;; ++n) {
        const wxString title = wxString::Format("Script%d", n) + extension + " *";
        const bool taken = std::any_of(m_scripts.begin(), m_scripts.end(),
                                       [&](const EditorData* data) { return data->title == title; });
        if (!taken)
            return title;
    }
}

void ScriptEditor::updateTabText(EditorData* data)
{
    if (data == nullptr)
        return;
    wxString text = data->title;
    // Untitled scripts already carry " *" in their title, so a mark is added only to those with a
    // file.
    if (m_markModified && !data->fileName.empty() && data->isModified())
        text += " *";
    const int page = m_notebook->FindPage(data->control);
    // This runs on every edit, so the tab is set only when its text really differs. A control that
    // is not yet a page has no tab to change.
    if (page != wxNOT_FOUND && m_notebook->GetPageText(static_cast<size_t>(page)) != text)
        m_notebook->setTabText(page, text);
}

// Affects untitled scripts only; those with a file keep the lexer of their extension. Changing
// from Lua to Python turns "Script1.lua *" into "Script1.py *".
void ScriptEditor::updateDefaultSyntax(int lexer)
{
    m_defaultSyntax = lexer;
    for (EditorData* data : m_scripts) {
        if (!data->fileName.empty())
            continue;
        data->title = prepareEditorTitle(wxString());
        data->control->setSyntaxHighlighting(lexer);
        restyle(data->control);
        const int page = m_notebook->FindPage(data->control);
        if (page != wxNOT_FOUND)
            m_notebook->setTabText(page, data->title);
    }
    m_notebook->Refresh();
}

// Brings the save buttons in line with the open scripts. Does nothing if the buttons were not
// built.
void ScriptEditor::updateUI()
{
    if (m_toolBar == nullptr || m_toolBar->FindById(SaveCommand) == nullptr)
        return;
    m_toolBar->EnableTool(SaveCommand, getCurrentEditor() != nullptr);
    m_toolBar->EnableTool(SaveAllCommand, !m_scripts.empty());
}

void ScriptEditor::showSaveFailed(const EditorData& data)
{
    kvui::KVMessageBox(wxString::Format("Unable to save file %s.\n\nCheck Log for details.", data.title),
                       "File Save Failed", wxOK);
}

// --- handlers ------------------------------------------------------------------------------

void ScriptEditor::onNewScript(wxCommandEvent&)
{
    createNewScript(wxString());
}

void ScriptEditor::onOpenScript(wxCommandEvent&)
{
    openScript();
}

void ScriptEditor::onSaveScript(wxCommandEvent&)
{
    EditorData* data = getCurrentEditorData();
    if (data != nullptr && !saveScript(data))
        showSaveFailed(*data);
}

void ScriptEditor::onSaveAllScripts(wxCommandEvent&)
{
    const std::vector<EditorData*> scripts = m_scripts;
    for (EditorData* data : scripts)
        if (data->isModified() && !saveScript(data))
            showSaveFailed(*data);
}

void ScriptEditor::onToggleLineNumbers(wxCommandEvent&)
{
    m_showLineNumbers = !m_showLineNumbers;
    for (EditorData* data : m_scripts)
        applyOptionsToEditor(data);
    applyOptionsToToolbar();
}

void ScriptEditor::onToggleFolding(wxCommandEvent&)
{
    m_folding = !m_folding;
    for (EditorData* data : m_scripts)
        applyOptionsToEditor(data);
    applyOptionsToToolbar();
}

void ScriptEditor::onCommentSelection(wxCommandEvent&)
{
    if (kvui::KVScriptControl* control = getCurrentEditor())
        control->commentSelection();
}

void ScriptEditor::onFindAndReplace(wxCommandEvent&)
{
    kvui::KVScriptControl* control = getCurrentEditor();
    if (control == nullptr)
        return;
    // One dialog is made at first use and kept. It is pointed at the current control on each call,
    // and onNotebookTabSelected does the same when the page changes.
    if (m_searchReplace == nullptr) {
        m_searchReplace = new ScriptSearchReplace(control);
        m_searchReplace->Create(this, wxID_ANY, "Search and Replace");
    }
    m_searchReplace->Show();
    m_searchReplace->SetFocus();
    m_searchReplace->SetTextEditor(control);
    m_searchReplace->SetSearchText(control->getDefaultSearchString());
}

void ScriptEditor::onGotoLine(wxCommandEvent&)
{
    if (kvui::KVScriptControl* control = getCurrentEditor())
        GotoLineNumber dialog(this, control);
}

void ScriptEditor::onSelectAll(wxCommandEvent&)
{
    if (kvui::KVScriptControl* control = getCurrentEditor())
        control->SelectAll();
}

// Fills the list as it opens, so its entries come from the text of the page then shown.
void ScriptEditor::onFunctionListExpanded(wxCommandEvent&)
{
    if (kvui::KVScriptControl* control = getCurrentEditor())
        fillFunctionList(m_functionList, control);
}

void ScriptEditor::onFunctionListSelected(wxCommandEvent&)
{
    if (kvui::KVScriptControl* control = getCurrentEditor())
        jumpToSelectedFunction(m_functionList, control);
}

void ScriptEditor::onScintillaChanged(wxStyledTextEvent& event)
{
    event.Skip();
    // The event's id is the window id of the control that changed, so the right record is found
    // even if its page is not the selected one.
    EditorData* data = getEditorData(event.GetId());
    if (data == nullptr)
        return;
    updateTabText(data);
    updateUI();
}

// Handles the closing of a tab by the user. Cancel vetoes the event and changes nothing; "no" goes
// straight on to drop the record. Unlike closeScript it does not delete the page, which is left to
// the notebook that sent the event.
void ScriptEditor::onNotebookTabClosing(kvui::KVNotebookEvent& event)
{
    EditorData* data = findEditorData(dynamic_cast<kvui::KVScriptControl*>(event.GetPageWindow()));
    if (data == nullptr)
        return;
    if (data->isModified()) {
        const int answer = kvui::KVMessageBox("Would you like to save changes?", appDisplayName(),
                                              wxYES_NO | wxCANCEL | wxICON_QUESTION);
        if (answer == wxCANCEL) {
            event.Veto();
            return;
        }
        // Closing after a failed save would lose the changes.
        if (answer == wxYES && !saveScript(data)) {
            showSaveFailed(*data);
            event.Veto();
            return;
        }
    }
    // Listeners come first, while the id still leads to a record; data must not be used after
    // destroyRecord.
    fireAboutToDestroyScript(data->id);
    destroyRecord(data);
    updateUI();
}

// Bound to two event types, hence the general wxEvent parameter. The event is skipped so that
// other handlers see it too.
void ScriptEditor::onNotebookTabSelected(wxEvent& event)
{
    event.Skip();
    updateUI();
    // The dialog would otherwise keep working on the page just left. The control may be null when
    // no script page is selected.
    if (m_searchReplace != nullptr)
        m_searchReplace->SetTextEditor(getCurrentEditor());
}

// --- events --------------------------------------------------------------------------------

void ScriptEditor::sendEvent(wxEventType type, int scriptId, bool success)
{
    ScriptEditorEvent event(type, GetId());
    event.SetEventObject(this);
    event.setScriptID(scriptId);
    event.setScriptExecutedOK(success);
    // ProcessEvent runs the handlers before it returns. This is what lets a listener still use a
    // record in the event sent before its destruction.
    GetEventHandler()->ProcessEvent(event);
}

void ScriptEditor::fireRunEvent(int scriptId, bool success)
{
    sendEvent(wxEVT_SCRIPT_EDITOR_RUN, scriptId, success);
}

// The success flag has a meaning for run events only; here and in the destroy event it is a fixed
// false.
void ScriptEditor::fireScriptCreatedEvent(int scriptId)
{
    sendEvent(wxEVT_SCRIPT_EDITOR_SCRIPT_CREATED, scriptId, false);
}

void ScriptEditor::fireAboutToDestroyScript(int scriptId)
{
    sendEvent(wxEVT_SCRIPT_EDITOR_ABOUT_TO_DESTROY_SCRIPT, scriptId, false);
}

// --- drops ---------------------------------------------------------------------------------

wxDragResult ScriptEditorDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested)
{
    if (suggested == wxDragNone)
        return wxDragCopy;
    return wxRect(m_editor->GetClientSize()).Contains(x, y) ? wxDragCopy : wxDragNone;
}

// Text goes to the end of the current script, wherever it was dropped.
bool ScriptEditorDropTarget::onDropText(wxCoord, wxCoord, const wxString& text)
{
    if (kvui::KVScriptControl* control = m_editor->getCurrentEditor())
        control->AppendText(text);
    return true;
}

bool ScriptEditorDropTarget::onDropFiles(wxCoord, wxCoord, const wxArrayString& files)
{
    // Unsuitable entries are passed over one by one, so a mixed drop still opens its .lua and .txt
    // files.
    for (const wxString& path : files) {
        if (wxFileName::DirExists(path) || !wxFileName::FileExists(path))
            continue;
        const wxString extension = path.AfterLast('.');
        if (extension != "lua" && extension != "txt")
            continue;
        std::vector<std::wstring> lines;
        if (!scriptfiles::readTextLines(path.ToStdWstring(), lines))
            continue;
        // Blank lines are part of the script.
        wxString text;
        for (const std::wstring& line : lines)
            text += wxString(line) + "\n";
        ScriptEditor::EditorData* data = m_editor->createNewScript(path);
        data->title = path.AfterLast('/');
        // Set before SetText, whose change event makes onScintillaChanged compare the two; the tab
        // therefore gets no modified mark.
        data->savedText = text;
        data->control->SetText(text);
    }
    return true;
}

} // namespace ORV
