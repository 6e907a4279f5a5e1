#pragma once

// The script console: a Squirrel editor whose text is compiled half a second after the last
// change and then runs on every decoded frame, with the output list under it, the .nut
// save and load buttons and the agent-iteration, outline and overlay toggles.
//
// A script runs with the VM's io and system libraries, so it can read and write files and
// run commands as the user. That includes a .nut file dropped on the editor: it replaces
// the text and runs 500 ms later, like typing.

#include "app/capture/qScopePlaybackObserver.h"
#include "app/scripting/qScopeConsoleRunner.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/TextControl.h"
#include "platform/kvwidgets/Window.h"

#include <wx/arrstr.h>
#include <wx/dnd.h>
#include <wx/timer.h>

#include <memory>

class qScopeSCUDVMData;
class qScopeSQTextControl;
namespace kvui {
class AutoCompleteDictionary;
class Button;
}

/// Loads the first dropped file into the editor when its extension is "nut" (any case).
class SqDnDHandler : public wxFileDropTarget
{
public:
    explicit SqDnDHandler(qScopeSQTextControl* editor) : m_editor(editor) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    qScopeSQTextControl* m_editor;
};

/// The console's editor: the C-family lexer with the script language's keywords.
class qScopeSQTextControl : public kvui::KVScriptControl
{
public:
    explicit qScopeSQTextControl(wxWindow* parent);
    void initLexer() override;
    /// Made by the editor; the panel installs it as its drop target.
    SqDnDHandler* takeDropHandler() { return m_dropHandler.release(); }

private:
    std::unique_ptr<SqDnDHandler> m_dropHandler;
    wxDECLARE_CLASS(qScopeSQTextControl);
};

class qScopeSCUDPanel : public kvui::Panel, public qScopePlaybackObserver, public qScopeConsoleRunner::Output
{
public:
    static constexpr int compileDelayMs = 500;
    static constexpr int browseId = 5999;
    static constexpr int firstFileId = 6000;
    static constexpr int lastFileId = 6256;

    explicit qScopeSCUDPanel(wxWindow* parent);
    ~qScopeSCUDPanel() override;

    void onFrameBegin(std::uint32_t) override {}
    void onFrameDecoded(std::uint32_t frame) override;
    void onFrameDecodedLate(std::uint32_t) override {}
    void addOutputLine(const std::wstring& text, bool error) override;

    /// What the compile timer does: clear the output, compile, run, repaint.
    void compileAndRun();
    /// Runs the script once in the current mode.
    void runScript();
    /// Writes the editor's text as UTF-8 (through a temporary file); false when it failed.
    bool saveScript(const wxString& path);
    /// Replaces the editor's text with the file's (UTF-8); false when it could not be read.
    bool loadScript(const wxString& path);
    /// Fills the script-file list from the documents folder and offers it (or the dialog).
    void showLoadMenu();

    qScopeSQTextControl* editor() const { return m_editor; }
    kvui::KVListControl* outputList() const { return m_output; }
    kvui::Button* agentIterationButton() const { return m_agentButton; }
    kvui::Button* outlineButton() const { return m_outlineButton; }
    kvui::Button* overlayButton() const { return m_overlayButton; }
    wxTimer& compileTimer() { return m_compileTimer; }
    const wxArrayString& scriptFiles() const { return m_scriptFiles; }
    qScopeConsoleRunner& runner() { return *m_runner; }

private:
    void buildLayout();
    void onTextChanged(wxStyledTextEvent& event);
    void onCompileTimer(wxTimerEvent& event);
    void onAgentIteration(wxCommandEvent& event);
    void onOutline(wxCommandEvent& event);
    void onOverlay(wxCommandEvent& event);
    void onSave(wxCommandEvent& event);
    void onLoad(wxCommandEvent& event);
    void onBrowse(wxCommandEvent& event);
    void onLoadListed(wxCommandEvent& event);
    void onOutputKey(wxKeyEvent& event);
    void showLoadDialog();
    void repaintViewport();

    qScopeSCUDVMData* m_host = nullptr;
    std::unique_ptr<qScopeConsoleRunner> m_runner;
    std::unique_ptr<kvui::AutoCompleteDictionary> m_dictionary;
    qScopeSQTextControl* m_editor = nullptr;
    kvui::Button* m_saveButton = nullptr;
    kvui::Button* m_loadButton = nullptr;
    kvui::Button* m_agentButton = nullptr;
    kvui::Button* m_outlineButton = nullptr;
    kvui::Button* m_overlayButton = nullptr;
    kvui::KVListControl* m_output = nullptr;
    kvui::KVColumnItemAttr m_errorAttr;
    wxArrayString m_scriptFiles;
    int m_compileTimerId;
    wxTimer m_compileTimer;
};

/// The console panel most recently made; null when there is none.
extern qScopeSCUDPanel* gSCUDPanel;

/// Lets the session make the console's VM host, drawing for the program's viewport; the
/// application context installs it before the session exists and removes it at its end.
void installConsoleHostFactory();
void removeConsoleHostFactory();
