// The one-line script entry and the script tools panel on their controls.

#include "framework/scripting/EditorDialogs.h"
#include "framework/scripting/ScriptTools.h"
#include "framework/scripting/SimpleScriptEntryPanel.h"
#include "platform/kvwidgets/Controls.h"
#include "tests/framework/scripting/EditorsGuiSupport.h"

namespace {

using editorstest::EditorsGui;
using editorstest::readFile;

// Builds a key-down event by hand and gives it straight to the window's handler chain.
// ProcessEvent returns only after the handlers have run, so the window needs no focus and callers
// can check the result on the next line.
void pressKey(wxWindow* window, int key, bool control = false)
{
    wxKeyEvent press(wxEVT_KEY_DOWN);
    press.m_keyCode = key;
    press.m_controlDown = control;
    press.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(press);
}

TEST_F(EditorsGui, TheEntryRunsALineOnEnterAndRecallsItWithUp)
{
    // The file is seeded to show that its old line is neither loaded nor kept: the history is
    // still empty after Create, and the first line run leaves only itself in the file.
    const auto history = tree.path() / "history";
    std::ofstream(history, std::ios::binary) << "old = 1\n\n";
    // Once Create succeeds the frame owns the panel as a child window and deletes it with itself,
    // so the test must not.
    auto* panel = new ORV::SimpleScriptEntryPanel(200, true);
    panel->setHistoryFilename(history.wstring().c_str());
    ASSERT_TRUE(panel->Create(frame, wxID_ANY));
    kvui::KVScriptControl* line = panel->getScriptControl();
    ASSERT_NE(line, nullptr);

    pressKey(line, WXK_RETURN); // empty: nothing
    EXPECT_TRUE(panel->getHistory().entries().empty());

    line->SetText("answer = 6 * 7");
    pressKey(line, WXK_RETURN);
    EXPECT_EQ(line->GetText(), "");
    EXPECT_EQ(scripts->getLuaState()->GetGlobal(L"answer").GetInteger(), 42);
    EXPECT_EQ(readFile(history), "answer = 6 * 7\n");

    // Builds on the value of the line before, 42 + 1 = 43, so it also shows that globals survive
    // from one entry to the next.
    line->SetText("answer = answer + 1");
    pressKey(line, WXK_NUMPAD_ENTER);
    EXPECT_EQ(scripts->getLuaState()->GetGlobal(L"answer").GetInteger(), 43);
    // With two entries the position starts past the last, at 2. Up goes to 1 and then 0, and two
    // Downs lead back to 2, where the line is empty.
    pressKey(line, WXK_UP);
    EXPECT_EQ(line->GetText(), "answer = answer + 1");
    pressKey(line, WXK_UP);
    EXPECT_EQ(line->GetText(), "answer = 6 * 7");
    pressKey(line, WXK_DOWN);
    pressKey(line, WXK_DOWN);
    EXPECT_EQ(line->GetText(), "");
}

TEST_F(EditorsGui, TheEntryStartsFromTheRoamingHistoryFile)
{
    // Written before the panel exists, because no history file name is set here. The name is
    // appended without a separator, so the folder string has to end in one. The blank line gives
    // no entry, leaving two and a position of 2, just past the last.
    std::ofstream(env->getRoamingUserDataDir().ToStdString() + "scriptHistory", std::ios::binary) << "a\n\nb\n";
    auto* panel = new ORV::SimpleScriptEntryPanel();
    ASSERT_TRUE(panel->Create(frame, wxID_ANY));
    EXPECT_EQ(panel->getHistory().entries(), (std::vector<wxString>{"a", "b"}));
    EXPECT_EQ(panel->getHistory().position(), 2u);
    EXPECT_EQ(panel->GetName(), "SimpleScriptEntryPanel");
}

class ScriptToolsGui : public EditorsGui
{
protected:
    void TearDown() override
    {
        // A test's handler may capture its local variables by reference, and those are gone by
        // now, so it is removed before the rest is torn down.
        ORV::setFileDialogHandler({});
        EditorsGui::TearDown();
    }
};

TEST_F(ScriptToolsGui, TheMaskChoosesTheTools)
{
    auto* tools = new ORV::ScriptTools(nullptr);
    ASSERT_TRUE(tools->Create(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(),
                              ORV::ScriptTools::FindBoxTool | ORV::ScriptTools::MatchCaseTool));
    // Two tools from the mask and the separator that follows them.
    ASSERT_EQ(tools->GetToolsCount(), 3u);
    EXPECT_EQ(tools->GetToolByPos(0)->GetId(), ORV::ScriptTools::FindBoxId);
    EXPECT_EQ(tools->GetToolByPos(1)->GetId(), ORV::ScriptTools::MatchCaseId);
    EXPECT_TRUE(tools->GetToolByPos(2)->IsSeparator());
    EXPECT_EQ(tools->getSearchText(), "Find");
    EXPECT_EQ(tools->getFunctionList(), nullptr);
    EXPECT_FALSE(tools->getShowLineNumbers()); // no control: false, and the handlers do nothing
    wxCommandEvent command;
    tools->onSearchButton(command);
}

TEST_F(ScriptToolsGui, FindKeepsTheTenNewestSearchesAndFollowsTheControl)
{
    auto* first = new kvui::KVScriptControl(frame);
    first->SetText("alpha beta alpha");
    auto* tools = new ORV::ScriptTools(first);
    ASSERT_TRUE(tools->Create(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), 0x1fff));
    wxCommandEvent command;
    // Eleven searches, text0 to text10, are one more than the list holds. The oldest, text0, drops
    // out, and the rest stay in order with the newest last.
    for (int i = 0; i < 11; ++i) {
        tools->setSearchText(wxString::Format("text%d", i));
        tools->onSearchButton(command);
    }
    wxArrayString items = tools->getSearchItems();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0], "text1");
    EXPECT_EQ(items[9], "text10");
    tools->setSearchText("text5");
    tools->onSearchButton(command);
    EXPECT_EQ(tools->getSearchItems().size(), 10u);

    tools->setSearchText("alpha");
    // The word starts at 0 and 11. Position 1 is already past the first start, so the forward
    // search can only reach 11.
    first->GotoPos(1);
    pressKey(first, WXK_F3);
    EXPECT_EQ(first->GetSelectionStart(), 11); // F3 from after the first match finds the next
    pressKey(first, WXK_F3);
    EXPECT_EQ(first->GetSelectionStart(), 0); // and wraps

    auto* second = new kvui::KVScriptControl(frame);
    second->SetText("one two");
    // Moves the panel's key handling to the second control, while the search text stays with the
    // panel.
    tools->setScriptEditor(second);
    tools->setSearchText("two");
    pressKey(second, WXK_F3);
    EXPECT_EQ(second->GetSelectedText(), "two");
    pressKey(first, 'L', true); // the old control is no longer bound
    EXPECT_FALSE(first->lineNumbersEnabled());
    pressKey(second, 'L', true);
    EXPECT_TRUE(second->lineNumbersEnabled());
}

TEST_F(ScriptToolsGui, LoadAndReloadReplaceTheTextAndTellTheParent)
{
    auto* control = new kvui::KVScriptControl(frame);
    auto* tools = new ORV::ScriptTools(control);
    ASSERT_TRUE(tools->Create(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), 0x3));
    // Counts the events that reach the frame, the panel's parent, so a failed load can be told
    // from a successful one.
    int replaced = 0;
    frame->Bind(wxEVT_SCRIPT_TOOL_TEXT_REPLACED, [&](wxCommandEvent&) { ++replaced; });
    EXPECT_FALSE(tools->GetToolEnabled(ORV::ScriptTools::OpenPreviousScriptId));

    const auto missing = tree.path() / "none.lua";
    // The handler reads this by reference at each call, so changing the element picks another file
    // without installing a new handler.
    std::vector<wxString> answer{wxString(missing.wstring())};
    ORV::setFileDialogHandler([&](const ORV::FileDialogRequest&, wxArrayString& chosen) {
        chosen.push_back(answer[0]);
        return true;
    });
    wxCommandEvent command;
    // The chosen file doesn't exist, so the load must leave the reopen tool disabled and send no
    // event.
    tools->onLoadScript(command);
    EXPECT_FALSE(tools->GetToolEnabled(ORV::ScriptTools::OpenPreviousScriptId));
    EXPECT_EQ(replaced, 0);

    // Covers two changes made on loading: CRLF becomes LF, and a last line without an ending gets
    // one.
    const auto script = writeFile("t.lua", "a = 1\r\nb = 2");
    answer[0] = wxString(script.wstring());
    tools->onLoadScript(command);
    EXPECT_EQ(control->GetText(), "a = 1\nb = 2\n");
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(tools->GetToolEnabled(ORV::ScriptTools::OpenPreviousScriptId));

    // Same path, new contents: the control can show this text only if the file is read again.
    writeFile("t.lua", "changed\n");
    pressKey(control, 'R', true);
    EXPECT_EQ(control->GetText(), "changed\n");
    EXPECT_EQ(replaced, 2);
}

TEST_F(ScriptToolsGui, APanelDestroyedBeforeItsControlLeavesTheControlAlone)
{
    auto* control = new kvui::KVScriptControl(frame);
    auto* tools = new ORV::ScriptTools(control);
    ASSERT_TRUE(tools->Create(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), 0x1fff));
    // Deleted directly, as Destroy may put off the deletion of some windows. The keys pressed next
    // would reach a dead panel if its handlers were still bound to the control.
    delete tools;
    pressKey(control, 'L', true);
    pressKey(control, WXK_F3);
    EXPECT_FALSE(control->lineNumbersEnabled());

    // And a control destroyed first is forgotten by the panel.
    auto* other = new kvui::KVScriptControl(frame);
    auto* panel = new ORV::ScriptTools(other);
    ASSERT_TRUE(panel->Create(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), 0x1fff));
    delete other;
    EXPECT_EQ(panel->getScriptEditor(), nullptr);
    wxCommandEvent command;
    // Called directly with no control left, so both handlers have to cope with a null editor.
    panel->onComment(command);
    panel->onSearchButton(command);
}

} // namespace
