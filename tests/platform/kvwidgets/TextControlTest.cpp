#include "platform/kvwidgets/TextControl.h"

#include "tests/platform/kvwidgets/WxTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace kvui;

TEST(TextControl, CommentSelectionTogglesTheSelectedLines)
{
    wxtest::TestFrame frame;
    auto* editor = new KVScriptControl(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
    editor->SetText("local a = 1\nlocal b = 2\nprint(a)\n");
    editor->SetSelection(0, editor->PositionFromLine(2)); // lines 0 and 1 (ends at line 2's start)
    editor->commentSelection();
    EXPECT_EQ(editor->GetText(), "--local a = 1\n--local b = 2\nprint(a)\n");
    editor->commentSelection();
    EXPECT_EQ(editor->GetText(), "local a = 1\nlocal b = 2\nprint(a)\n");

    editor->setSyntaxHighlighting(KVScriptControl::Python);
    editor->SetSelection(editor->PositionFromLine(2), editor->PositionFromLine(2));
    editor->commentSelection();
    EXPECT_EQ(editor->GetText(), "local a = 1\nlocal b = 2\n#print(a)\n");
}

TEST(TextControl, SearchDefaultLineNumbersAndTheSyntaxHook)
{
    wxtest::TestFrame frame;
    auto* editor = new KVScriptControl(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
    editor->SetText("function step(frame)\n  return frame + 1\nend\n");
    editor->GotoPos(11); // inside "step"
    EXPECT_EQ(editor->getDefaultSearchString(), "step");
    editor->SetSelection(2, 6);
    EXPECT_EQ(editor->getDefaultSearchString(), "ncti");

    editor->enableLineNumbers(true);
    EXPECT_GT(editor->GetMarginWidth(0), 0);
    editor->enableLineNumbers(false);
    EXPECT_EQ(editor->GetMarginWidth(0), 0);

    EXPECT_TRUE(editor->checkSyntax().ok); // no checker: passes
    editor->setSyntaxChecker([](const wxString& text) {
        SyntaxCheckResult result;
        if (text.Contains("+ 1")) {
            result.ok = false;
            result.message = "unexpected symbol";
            result.line = 2;
        }
        return result;
    });
    const SyntaxCheckResult result = editor->checkSyntax();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, 2);
    EXPECT_EQ(editor->MarkerGet(1) & (1 << 1), 1 << 1);
    EXPECT_EQ(editor->GetCurrentLine(), 1);
}

} // namespace
