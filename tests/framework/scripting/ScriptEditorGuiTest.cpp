// The script editor: titles, open, edit, save, run with output, closing, drops and the
// configuration store.

#include "framework/scripting/EditorDialogs.h"
#include "framework/scripting/ScriptEditor.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "tests/framework/scripting/EditorsGuiSupport.h"

#include <wx/sizer.h>

namespace {

using editorstest::EditorsGui;
using editorstest::readFile;
using ORV::ScriptEditor;

// Hosts one editor in the frame that EditorsGui provides and records what the editor reports to
// its host. Tests drive it through menu commands and canned dialog answers, then compare the
// recorded events, the tabs and the files on disk.
class ScriptEditorGui : public EditorsGui
{
protected:
    void SetUp() override
    {
        EditorsGui::SetUp();
        // A skip raised in the base only leaves the base method, so it has to be checked here
        // before the frame is used.
        if (IsSkipped())
            return;
        // The frame is the parent and therefore owns the editor; the fixture keeps a plain pointer
        // and never deletes it.
        editor = new ScriptEditor(frame, wxID_ANY, wxDefaultPosition, wxSize(740, 520));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(editor, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        // The handlers sit on the frame, so the tests see the events where an embedding window
        // would receive them.
        frame->Bind(wxEVT_SCRIPT_EDITOR_RUN, [this](ORV::ScriptEditorEvent& event) {
            runs.push_back({event.getScriptID(), event.scriptExecutedOK()});
        });
        frame->Bind(wxEVT_SCRIPT_EDITOR_SCRIPT_CREATED, [this](ORV::ScriptEditorEvent& event) {
            created.push_back(event.getScriptID());
        });
        frame->Bind(wxEVT_SCRIPT_EDITOR_ABOUT_TO_DESTROY_SCRIPT, [this](ORV::ScriptEditorEvent& event) {
            destroyed.push_back(event.getScriptID());
        });
    }

    void TearDown() override
    {
        // The handler is global and captures this fixture, so it has to be removed before the
        // fixture goes away.
        ORV::setFileDialogHandler({});
        EditorsGui::TearDown();
    }

    // Sends the command as a menu or toolbar click would. ProcessEvent runs the handlers before it
    // returns, so a test can check the outcome on the next line.
    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(editor);
        editor->GetEventHandler()->ProcessEvent(event);
    }

    wxString tabText(int page) const { return editor->getNotebook()->GetPageText(static_cast<size_t>(page)); }

    // Replaces the file dialog with a fixed answer that stays in force for later dialogs until it
    // is set again. An empty list makes the handler return false, which stands for a cancelled
    // dialog. The paths are captured by value because the handler outlives this call.
    void answerFileDialogs(std::vector<wxString> paths)
    {
        ORV::setFileDialogHandler([this, paths](const ORV::FileDialogRequest& request, wxArrayString& chosen) {
            requests.push_back(request);
            for (const wxString& path : paths)
                chosen.push_back(path);
            return !paths.empty();
        });
    }

    ScriptEditor* editor = nullptr;
    // Script id and whether the script ran without error, in the order of the run events.
    std::vector<std::pair<int, bool>> runs;
    std::vector<int> created, destroyed;
    std::vector<ORV::FileDialogRequest> requests;
};

TEST_F(ScriptEditorGui, NewScriptsTakeTheSmallestFreeNumber)
{
    for (int i = 0; i < 3; ++i)
        command(ScriptEditor::NewScriptCommand);
    ASSERT_EQ(editor->getEditorCount(), 3);
    // The star also marks a script that has never been saved, even though it counts as unmodified
    // when closed.
    EXPECT_EQ(tabText(0), "Script1.lua *");
    EXPECT_EQ(tabText(2), "Script3.lua *");
    EXPECT_EQ(created.size(), 3u);
    EXPECT_EQ(created[1], created[0] + 1);

    // Unmodified, so closing asks nothing.
    EXPECT_TRUE(editor->getNotebook()->closePage(1));
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(destroyed.size(), 1u);
    // The event carries the script id, not the page index or the number in the title.
    EXPECT_EQ(destroyed[0], created[1]);
    // Closing page 1 freed the number 2, so the new script becomes Script2 rather than Script4. It
    // is still appended as the last page, at index 2.
    command(ScriptEditor::NewScriptCommand);
    EXPECT_EQ(editor->getEditorDataAt(2)->title, "Script2.lua *");

    // An event copy keeps the script id.
    ORV::ScriptEditorEvent event(wxEVT_SCRIPT_EDITOR_RUN, 3);
    event.setScriptID(41);
    // wxWidgets clones events that are queued, so an id lost in Clone would reach the host as a
    // wrong script. The caller owns the clone, hence the unique_ptr.
    std::unique_ptr<wxEvent> copy(event.Clone());
    EXPECT_EQ(static_cast<ORV::ScriptEditorEvent&>(*copy).getScriptID(), 41);
}

TEST_F(ScriptEditorGui, OpenEditSaveAndRunAScriptWithItsOutput)
{
    // The check for drawn pixels further down needs exact colours, which a display with too little
    // colour depth cannot show.
    if (const std::string why = testsupport::colourDepthProblem(); !why.empty())
        GTEST_SKIP() << why;
    const auto path = writeFile("scripts/a.lua", "print('hello')\n\nx = 6 * 7\n");
    // Without a state the run command executes nothing, so this has to come before the first run.
    editor->setLuaState(scripts->getLuaState());
    editor->setLogger(&logger);
    ASSERT_TRUE(editor->openScript(wxString(path.wstring())));
    EXPECT_EQ(tabText(0), "a.lua");
    kvui::KVScriptControl* control = editor->getCurrentEditor();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetText(), "print('hello')\n\nx = 6 * 7\n");
    EXPECT_EQ(control->getSyntaxHighlighting(), kvui::KVScriptControl::Lua);

    control->AppendText("print(x)\n");
    EXPECT_EQ(tabText(0), "a.lua *");
    command(ScriptEditor::SaveCommand);
    // The script already has a file name, so saving writes straight to it and the star disappears
    // without a dialog or message.
    EXPECT_EQ(readFile(path), "print('hello')\n\nx = 6 * 7\nprint(x)\n");
    EXPECT_EQ(tabText(0), "a.lua");
    EXPECT_TRUE(messages.empty());

    command(ScriptEditor::RunCommand);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].second);
    EXPECT_EQ(runs[0].first, editor->getCurrentEditorData()->id);
    kvui::TextControl* output = editor->getOutputPane();
    // The pane receives what print writes, one line for each call; 42 comes from the line appended
    // above. The same text also goes to the logger.
    EXPECT_EQ(output->GetText(), "hello\n42\n");
    EXPECT_EQ(output->GetStyleAt(0), ScriptEditor::standardOutputStyle);
    EXPECT_TRUE(logger.contains(4, L"hello"));

    // The first line produces a warning and the second aborts the script, so one run yields two
    // differently styled texts. A failed run still sends its event, with false.
    control->SetText("_G:LOG('careful', 1)\nerror('boom')\n");
    command(ScriptEditor::RunCommand);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[1].second);
    const wxString text = output->GetText();
    // Find counts characters while the styling calls take byte positions, so the two agree only as
    // long as the output is plain ASCII.
    const int warning = text.Find("careful 1");
    const int error = text.Find("boom");
    ASSERT_NE(warning, wxNOT_FOUND);
    ASSERT_NE(error, wxNOT_FOUND);
    EXPECT_EQ(output->GetStyleAt(warning), ScriptEditor::warningStyle);
    EXPECT_EQ(output->GetStyleAt(error), ScriptEditor::errorStyle);
    const wxColour errorColour = colours->getActiveDisplayItemColour(ORV::APPLICATION_GROUP, ORV::HIGHLIGHT_ERROR_TEXT);
    EXPECT_EQ(output->StyleGetForeground(ScriptEditor::errorStyle), errorColour);
    // The pane below the notebook shows the error in its colour.
    const int paneTop = output->GetScreenPosition().y - frame->GetScreenPosition().y;
    // paneTop is measured from the frame's top edge, so that the search covers the output pane and
    // not the same colour higher up in the window.
    EXPECT_GT(shownPixels("script-editor", frame, errorColour, paneTop), 5);
    EXPECT_GT(output->GetScreenRect().GetHeight(), 40);

    // A script that takes __object over gets no run event.
    control->SetText("__object = nil");
    command(ScriptEditor::RunCommand);
    EXPECT_EQ(runs.size(), 2u);
    // The script cleared __object in the shared state, so the state is handed to the editor again
    // before the test goes on.
    editor->setLuaState(scripts->getLuaState());

    command(ScriptEditor::ClearOutputCommand);
    // The empty pane is also the starting point for the last check: any text found there later
    // would come from the print after the editor let go.
    EXPECT_EQ(output->GetLength(), 0);

    // Letting go of the shared state gives its own print back.
    editor->deInitializeLuaState();
    scripts->doString(L"print('back with the manager')");
    EXPECT_EQ(output->GetLength(), 0);
    EXPECT_TRUE(logger.contains(4, L"back with the manager"));
}

TEST_F(ScriptEditorGui, RunWithoutAStateOnlyTellsTheHost)
{
    command(ScriptEditor::RunCommand); // no script: nothing
    EXPECT_TRUE(runs.empty());
    command(ScriptEditor::NewScriptCommand);
    // The text would fail if it were executed. The run is nevertheless reported as successful, and
    // the pane stays empty, because without a state the editor leaves execution to the host.
    editor->getCurrentEditor()->SetText("error('never runs')");
    command(ScriptEditor::RunCommand);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].second);
    // A host can get from the id in the event back to the script's data.
    EXPECT_EQ(editor->findEditorData(runs[0].first), editor->getCurrentEditorData());
    EXPECT_EQ(editor->getOutputPane()->GetLength(), 0);
}

TEST_F(ScriptEditorGui, AFailedSaveVetoesTheClose)
{
    const auto path = writeFile("b.lua", "x = 1\n");
    ASSERT_TRUE(editor->openScript(wxString(path.wstring())));
    ScriptEditor::EditorData* data = editor->getCurrentEditorData();
    data->control->AppendText("y = 2\n");
    // The folder is gone, so the save cannot write.
    data->fileName = wxString((tree.path() / "gone" / "b.lua").wstring());
    // Answers the question whether to save the changes. Yes leads to a save that fails, and the
    // page must then stay open with its text, without an event about destroying the script.
    nextAnswer = wxYES;
    EXPECT_FALSE(editor->getNotebook()->closePage(0));
    EXPECT_EQ(editor->getEditorCount(), 1);
    EXPECT_TRUE(messageShown("File Save Failed: Unable to save file b.lua"));
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(data->control->GetText(), "x = 1\ny = 2\n");

    // The earlier message contains the same words, so it has to go before the next check can mean
    // anything.
    messages.clear();
    command(ScriptEditor::SaveCommand);
    EXPECT_TRUE(messageShown("Unable to save file"));
    EXPECT_TRUE(logger.contains(2, L"Could not save script"));

    // Cancel keeps the page as well; only the answer No closes it and gives up the edit. After
    // that, data must not be used.
    nextAnswer = wxCANCEL;
    EXPECT_FALSE(editor->getNotebook()->closePage(0));
    nextAnswer = wxNO; // closing without saving is the user's choice
    EXPECT_TRUE(editor->getNotebook()->closePage(0));
    EXPECT_EQ(editor->getEditorCount(), 0);
    // The failed saves went to the changed path, so the first file still has its old contents.
    EXPECT_EQ(readFile(path), "x = 1\n");
}

TEST_F(ScriptEditorGui, SaveAsSuggestsTheTitleAndAsksBeforeOverwriting)
{
    command(ScriptEditor::NewScriptCommand);
    ScriptEditor::EditorData* data = editor->getCurrentEditorData();
    data->control->SetText("z = 3\n");
    const auto existing = writeFile("taken.lua", "old\n");

    answerFileDialogs({});
    command(ScriptEditor::SaveCommand); // cancelled: nothing saved, nothing shown
    ASSERT_EQ(requests.size(), 1u);
    // The suggested name is the tab title without the star.
    EXPECT_EQ(requests[0].path, "Script1.lua");
    EXPECT_EQ(requests[0].title, "Save As");
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(data->fileName.empty());

    answerFileDialogs({wxString(existing.wstring())});
    // Refusing to overwrite counts as a cancelled save: the old contents stay and no failure
    // message appears.
    nextAnswer = wxCANCEL;
    command(ScriptEditor::SaveCommand);
    EXPECT_TRUE(messageShown("'taken.lua' already exists. Do you want to overwrite it?"));
    EXPECT_EQ(readFile(existing), "old\n");
    EXPECT_FALSE(messageShown("Unable"));

    // The target folder is created first, since AFailedSaveVetoesTheClose shows that saving into a
    // missing folder fails.
    const auto fresh = tree.path() / "s" / "a.lua";
    std::filesystem::create_directories(fresh.parent_path());
    answerFileDialogs({wxString(fresh.wstring())});
    command(ScriptEditor::SaveCommand);
    EXPECT_EQ(readFile(fresh), "z = 3\n");
    // A successful save under a new name replaces the generated title and removes the star.
    EXPECT_EQ(data->title, "a.lua");
    EXPECT_EQ(tabText(0), "a.lua");

    // Ctrl+S with no script open does nothing.
    EXPECT_TRUE(editor->getNotebook()->closePage(0));
    // Emptied so that a dialog opened by the next command would be noticed.
    requests.clear();
    command(ScriptEditor::SaveCommand);
    EXPECT_TRUE(requests.empty());
}

TEST_F(ScriptEditorGui, SaveAsAddsTheFilterExtensionBeforeAskingAboutAnExistingFile)
{
    command(ScriptEditor::NewScriptCommand);
    ScriptEditor::EditorData* data = editor->getCurrentEditorData();
    data->control->SetText("z = 3\n");
    const auto existing = writeFile("taken.lua", "old\n");

    // The name typed without its extension is the existing file.
    answerFileDialogs({wxString((tree.path() / "taken").wstring())});
    // The extension has to be added before the check for an existing file. Otherwise "taken" would
    // look free and taken.lua would be overwritten without a question.
    nextAnswer = wxCANCEL;
    command(ScriptEditor::SaveCommand);
    EXPECT_TRUE(messageShown("'taken.lua' already exists. Do you want to overwrite it?"));
    EXPECT_EQ(readFile(existing), "old\n");

    // The dialog answer is still in force, so the same name is chosen again and this time the
    // overwrite is accepted.
    nextAnswer = wxOK;
    command(ScriptEditor::SaveCommand);
    EXPECT_EQ(readFile(existing), "z = 3\n");
    EXPECT_EQ(data->title, "taken.lua");
    EXPECT_FALSE(std::filesystem::exists(tree.path() / "taken"));
}

TEST_F(ScriptEditorGui, OpeningAndDroppingTakeOnlyScriptsAndKeepTheirLines)
{
    // The blank lines show that loading keeps empty lines; the text file has a carriage return
    // that the editor's text no longer has.
    const auto a = writeFile("d/a.lua", "first\n\n\nlast\n");
    const auto b = writeFile("d/b.txt", "text\r\n");
    const auto c = writeFile("d/c.py", "print(1)\n");
    ORV::ScriptEditorDropTarget target(editor);
    wxArrayString files;
    for (const auto& path : {a, b, c, tree.path() / "d", tree.path() / "d" / "missing.lua"})
        files.push_back(wxString(path.wstring()));
    // Of the five paths only a.lua and b.txt open. The Python file, the folder and the missing
    // file add no page, yet the drop as a whole is reported as accepted.
    EXPECT_TRUE(target.onDropFiles(0, 0, files));
    ASSERT_EQ(editor->getEditorCount(), 2);
    const ScriptEditor::EditorData* dropped = editor->getEditorDataAt(0);
    EXPECT_EQ(dropped->title, "a.lua");
    EXPECT_EQ(dropped->control->GetText(), "first\n\n\nlast\n");
    EXPECT_FALSE(dropped->isModified());
    EXPECT_EQ(editor->getEditorDataAt(1)->control->GetText(), "text\n");

    // The dialog refuses a second copy; the direct call opens one.
    answerFileDialogs({wxString(a.wstring()), wxString(c.wstring())});
    // The two chosen files are handled separately: a.lua is refused with a message, while c.py
    // opens as the third page. Dropping it was refused above, so the dialog accepts more kinds of
    // file than a drop.
    command(ScriptEditor::OpenScriptsCommand);
    EXPECT_TRUE(messageShown("'a.lua' is already open"));
    EXPECT_EQ(editor->getEditorCount(), 3);
    EXPECT_EQ(editor->getCurrentEditor()->getSyntaxHighlighting(), kvui::KVScriptControl::Python);
    EXPECT_TRUE(editor->openScript(wxString(a.wstring())));
    EXPECT_EQ(editor->getEditorCount(), 4);
    // A file that cannot be opened must not leave an empty page behind.
    EXPECT_FALSE(editor->openScript(wxString((tree.path() / "nope.lua").wstring())));
    EXPECT_EQ(editor->getEditorCount(), 4);
}

TEST_F(ScriptEditorGui, TheConfigurationBringsBackTheOpenScripts)
{
    const auto a = writeFile("r/a.lua", "a\n");
    const auto b = writeFile("r/b.lua", "b\n");
    const auto c = writeFile("r/c.lua", "c\n");
    wxConfigBase* store = env->getAppConfig();
    ASSERT_NE(store, nullptr);
    editor->setConfig(store, "Editor", false);
    editor->openScript(wxString(a.wstring()));
    editor->openScript(wxString(b.wstring()));
    // Opening a script makes its page current, so b.lua is active until this call. Finding a.lua
    // current in the restored editor therefore shows that the active page was saved.
    editor->activateScript(0);
    EXPECT_TRUE(editor->getCurrentEditor()->isFoldingEnabled());
    wxCommandEvent toggle;
    editor->onToggleFolding(toggle);
    // Page 0 is current, so the change on page 1 shows that the toggle applies to the other open
    // scripts too.
    EXPECT_FALSE(editor->getEditorDataAt(1)->control->isFoldingEnabled());
    editor->saveToConfig();
    // A missing entry ends the list even when later entries exist.
    store->Write("Editor/recent/script3", wxString(c.wstring()));

    auto* restored = new ScriptEditor(frame, wxID_ANY);
    restored->setConfig(store, "Editor", true);
    // The two scripts were stored as script0 and script1. Reading stops at the absent script2, so
    // c.lua under script3 is not opened.
    ASSERT_EQ(restored->getEditorCount(), 2);
    EXPECT_EQ(restored->getCurrentEditorData()->fileName, wxString(a.wstring()));
    // Starts with the opposite value, so that false can only come from the store.
    bool folding = true;
    EXPECT_TRUE(restored->loadOption("Folding", folding));
    EXPECT_FALSE(folding);
    EXPECT_TRUE(restored->getToolBar()->GetToolState(ScriptEditor::LineNumbersCommand));
    EXPECT_FALSE(restored->getToolBar()->GetToolState(ScriptEditor::FoldingCommand));
    EXPECT_FALSE(restored->getCurrentEditor()->isFoldingEnabled());
    EXPECT_TRUE(restored->getCurrentEditor()->lineNumbersEnabled());
    restored->Destroy();
}

} // namespace
