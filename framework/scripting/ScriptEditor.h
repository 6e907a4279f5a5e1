#pragma once

// The framework's Lua script editor: a tool bar, a notebook with one script control per
// open script and an optional read-only output pane. It creates, opens, saves and closes
// scripts with the usual prompts, remembers them in the configuration store, accepts
// dropped files and text, and runs scripts in a Lua state the host gives it.

#include "framework/app/ORVCoreExport.h"

#include "platform/kvwidgets/Extras.h"
#include "platform/kvwidgets/TextControl.h"
#include "platform/kvwidgets/Window.h"

#include "platform/luaplus/LuaObject.h"

#include <wx/config.h>

#include <sstream>
#include <string>
#include <vector>

namespace LuaPlus {
class LuaState;
} // namespace LuaPlus

namespace kvui {
class AutoCompleteDictionary;
class KVComboBox;
class KVSplitter;
class KVToolBar;
class KVNotebookEvent;
class Notebook;
} // namespace kvui

namespace ORV {

class Logger;
class ScriptSearchReplace;

/// Tells a host about a script: run (with its success) , created, about to be destroyed.
class ORVCORE_API ScriptEditorEvent : public wxNotifyEvent
{
public:
    ScriptEditorEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxNotifyEvent(type, id) {}
    ScriptEditorEvent(const ScriptEditorEvent& other) = default;
    wxEvent* Clone() const override { return new ScriptEditorEvent(*this); }

    bool scriptExecutedOK() const { return m_success; }
    int getScriptID() const { return m_scriptId; }
    void setScriptExecutedOK(bool success) { m_success = success; }
    void setScriptID(int id) { m_scriptId = id; }

private:
    bool m_success = true;
    int m_scriptId = 0;

    wxDECLARE_DYNAMIC_CLASS_NO_ASSIGN(ScriptEditorEvent);
};

class ScriptEditor;

/// Files and text dropped on the editor.
class ORVCORE_API ScriptEditorDropTarget : public kvui::KVMultipleDropTarget
{
public:
    explicit ScriptEditorDropTarget(ScriptEditor* editor) : m_editor(editor) {}
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
    bool onDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;
    bool onDropText(wxCoord x, wxCoord y, const wxString& text) override;

private:
    ScriptEditor* m_editor;
};

class ORVCORE_API ScriptEditor : public kvui::Panel
{
public:
    /// Command ids of the tool bar, the accelerators and the handlers.
    enum Command
    {
        NewScriptCommand = 0,
        OpenScriptsCommand = 1,
        SaveCommand = 2,
        SaveAllCommand = 3,
        RunCommand = 4,
        CompileCommand = 5,
        ClearOutputCommand = 6,
        LineNumbersCommand = 7,
        FoldingCommand = 8,
        CommentCommand = 9,
        FindReplaceCommand = 10,
        GoToLineCommand = 11,
        SelectAllCommand = 12,
        FunctionListCommand = 13,
    };

    /// Style numbers of the editor's kvui::KVStyle.
    enum StyleBit
    {
        PaneNotCollapsible = 10,  ///< the output pane cannot be collapsed
        KeepOutputScrollWidth = 11,
        NotebookOnly = 12,        ///< no output pane
        SplitSideBySide = 13,
        NoToolBarButtons = 14,
        NoModifiedMark = 16,
    };

    /// The lexers of scripts.
    static constexpr int luaSyntax = kvui::KVScriptControl::Lua;
    static constexpr int pythonSyntax = kvui::KVScriptControl::Python;
    static constexpr int plainSyntax = kvui::KVScriptControl::PlainText;

    /// One open script.
    struct ORVCORE_API EditorData
    {
        kvui::KVScriptControl* control = nullptr;
        wxString fileName; ///< empty until first saved
        wxString title;
        wxString savedText;
        int id = 0;
        bool isModified() const;
    };

    ScriptEditor() = default;
    ScriptEditor(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, const kvui::KVStyle& style = kvui::KVStyle(),
                 const wxString& name = "ScriptEditor");
    ~ScriptEditor() override;
    ScriptEditor(const ScriptEditor&) = delete;
    ScriptEditor& operator=(const ScriptEditor&) = delete;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, const kvui::KVStyle& style = kvui::KVStyle(),
                const wxString& name = "ScriptEditor");

    // Set-up.
    void setConfig(wxConfigBase* store, const wxString& path, bool load);
    void setAutoCompleteDictionary(kvui::AutoCompleteDictionary* dictionary);
    kvui::AutoCompleteDictionary* getAutoCompleteDictionary() const { return m_dictionary; }
    bool loadOption(const wxString& name, bool& value) const;
    bool loadOption(const wxString& name, wxString& value) const;
    bool saveOption(const wxString& name, bool value);
    bool saveOption(const wxString& name, const wxString& value);
    void applyOptionsToEditor(EditorData* data);
    void applyOptionsToToolbar();
    void saveToConfig();
    void loadFromConfig();

    // Scripts.
    EditorData* createNewScript(const wxString& path, bool select = true, bool focus = true);
    /// Opens the file in a new page; false (no page) when it is missing or cannot be read.
    bool openScript(const wxString& path);
    /// The open dialog (command 1).
    void openScript();
    bool readScriptIntoEditor(const wxString& path, EditorData* data);
    /// Writes the control's text as UTF-8 through a temporary file.
    bool saveScriptToFile(EditorData* data);
    /// Saves (Save As for a script without a file); true also when the user cancelled.
    bool saveScript(EditorData* data);
    void activateScript(int index);
    void closeScript(int index);
    void clearEditors();
    bool isFileOpen(const wxString& path) const;

    int getEditorCount() const { return static_cast<int>(m_scripts.size()); }
    kvui::KVScriptControl* getCurrentEditor() const;
    EditorData* getCurrentEditorData() const;
    EditorData* getEditorData(const wxString& fileName) const;
    EditorData* getEditorData(int windowId) const;
    EditorData* getEditorDataAt(int index) const;
    kvui::KVScriptControl* getEditor(int windowId) const;
    EditorData* findEditorData(const kvui::KVScriptControl* control) const;
    EditorData* findEditorData(int scriptId) const;
    EditorData* getFirstAvailableEditor() const;

    wxString prepareEditorTitle(const wxString& path) const;
    void updateTabText(EditorData* data);
    void updateDefaultSyntax(int lexer);
    int getDefaultSyntax() const { return m_defaultSyntax; }
    void updateUI();

    kvui::KVToolBar* getToolBar() const { return m_toolBar; }
    kvui::Notebook* getNotebook() const { return m_notebook; }
    kvui::TextControl* getOutputPane() const { return m_output; }
    kvui::KVComboBox* getFunctionList() const { return m_functionList; }
    ScriptSearchReplace* getSearchReplaceDialog() const { return m_searchReplace; }

    // Running and output.
    /// Binds __object, LOG, _ALERT and _print in the state; the names' earlier values come
    /// back with deInitializeLuaState.
    void setLuaState(LuaPlus::LuaState* state);
    void deInitializeLuaState();
    LuaPlus::LuaState* getLuaState() const { return m_luaState; }
    void setLogger(Logger* logger) { m_logger = logger; }
    Logger* getLogger() const { return m_logger; }
    void outputMessage(const wxString& text);
    void outputErrorMessage(const wxString& text);

    /// Output styles of the pane.
    static constexpr int standardOutputStyle = 26;
    static constexpr int warningStyle = 27;
    static constexpr int errorStyle = 28;

    void onActiveColourSchemeChanged() override;

    // Handlers, public so hosts and automation can drive the commands.
    void onNewScript(wxCommandEvent& event);
    void onOpenScript(wxCommandEvent& event);
    void onSaveScript(wxCommandEvent& event);
    void onSaveAllScripts(wxCommandEvent& event);
    void onToggleLineNumbers(wxCommandEvent& event);
    void onToggleFolding(wxCommandEvent& event);
    void onCommentSelection(wxCommandEvent& event);
    void onFindAndReplace(wxCommandEvent& event);
    void onGotoLine(wxCommandEvent& event);
    void onSelectAll(wxCommandEvent& event);
    void onFunctionListExpanded(wxCommandEvent& event);
    void onFunctionListSelected(wxCommandEvent& event);
    void onRunScript(wxCommandEvent& event);
    void onCompileScript(wxCommandEvent& event);
    void onClearOutput(wxCommandEvent& event);
    void onNotebookTabClosing(kvui::KVNotebookEvent& event);
    void onNotebookTabSelected(wxEvent& event);

    virtual void onScintillaChanged(wxStyledTextEvent& event);
    virtual void onPreRunScript() {}
    virtual void onPostRunScript() {}

protected:
    void outputMessage(const wxString& text, int style);
    void print(const wchar_t* text);
    int luaLogHandler(LuaPlus::LuaState* state);
    int luaAlertHandler(LuaPlus::LuaState* state);
    int luaPrint(LuaPlus::LuaState* state);
    int luaLogErrState(LuaPlus::LuaState* state, std::wostringstream& message);
    void fireRunEvent(int scriptId, bool success);
    void fireScriptCreatedEvent(int scriptId);
    void fireAboutToDestroyScript(int scriptId);

private:
    void buildToolBar();
    void bindCommands();
    void sendEvent(wxEventType type, int scriptId, bool success);
    void destroyRecord(EditorData* data);
    void showSaveFailed(const EditorData& data);
    int indexOf(const EditorData* data) const;
    wxString configKey(const wxString& name) const { return m_configPath + "/" + name; }
    void restyle(kvui::KVScriptControl* control);

    kvui::AutoCompleteDictionary* m_dictionary = nullptr;
    kvui::KVToolBar* m_toolBar = nullptr;
    kvui::KVSplitter* m_splitter = nullptr;
    kvui::Notebook* m_notebook = nullptr;
    kvui::TextControl* m_output = nullptr;
    ScriptSearchReplace* m_searchReplace = nullptr;
    kvui::KVComboBox* m_functionList = nullptr;
    std::vector<EditorData*> m_scripts;
    Logger* m_logger = nullptr;
    wxConfigBase* m_config = nullptr;
    wxString m_configPath;
    bool m_showLineNumbers = true;
    bool m_folding = true;
    bool m_markModified = true;
    LuaPlus::LuaState* m_luaState = nullptr;
    int m_defaultSyntax = luaSyntax;
    // The state's values of the names the editor binds, given back when it lets go.
    std::vector<std::pair<std::wstring, LuaPlus::LuaObject>> m_savedGlobals;
};

/// The lexer for a file's extension: "py" Python, "lua" Lua, anything else plain text.
ORVCORE_API int lexerForFile(const wxString& path);

} // namespace ORV

wxDECLARE_EXPORTED_EVENT(ORVCORE_API, wxEVT_SCRIPT_EDITOR_RUN, ORV::ScriptEditorEvent);
wxDECLARE_EXPORTED_EVENT(ORVCORE_API, wxEVT_SCRIPT_EDITOR_SCRIPT_CREATED, ORV::ScriptEditorEvent);
wxDECLARE_EXPORTED_EVENT(ORVCORE_API, wxEVT_SCRIPT_EDITOR_ABOUT_TO_DESTROY_SCRIPT, ORV::ScriptEditorEvent);
