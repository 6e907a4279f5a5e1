/*
 * Checks the script editor and its completion dictionary by setting text, moving the caret and
 * reading the state back through the control itself. Editor tests each build a KVScriptControl in
 * their own frame, so no editor state carries over between them. The dictionary is first tested
 * alone, for parsing, merging and matching, and then attached to an editor, where the word or open
 * call before the caret decides what is offered.
 */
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
    // The second call works on the selection the first one left behind. Both lines now start with
    // the marker, so it takes the markers off and restores the text.
    editor->commentSelection();
    EXPECT_EQ(editor->GetText(), "local a = 1\nlocal b = 2\nprint(a)\n");

    editor->setSyntaxHighlighting(KVScriptControl::Python);
    // An empty selection stands for the caret's line, and the language chosen just before decides
    // the marker, here # in place of --.
    editor->SetSelection(editor->PositionFromLine(2), editor->PositionFromLine(2));
    editor->commentSelection();
    EXPECT_EQ(editor->GetText(), "local a = 1\nlocal b = 2\n#print(a)\n");
}

TEST(TextControl, SchemeColoursFontsAndViewOptionsReadBack)
{
    wxtest::TestFrame frame;
    auto* editor = new KVScriptControl(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
    editor->setTextColour(wxColour(10, 20, 30));
    editor->setBackgroundColour(wxColour(250, 240, 230));
    editor->setLuaReservedWordColour(wxColour(0, 0, 200));
    editor->setPythonStringEOLColour(wxColour(200, 0, 0));
    EXPECT_EQ(editor->StyleGetForeground(wxSTC_STYLE_DEFAULT), wxColour(10, 20, 30));
    // The background must reach the separate Lua string style too, not just the default style.
    EXPECT_EQ(editor->StyleGetBackground(wxSTC_LUA_STRING), wxColour(250, 240, 230));
    EXPECT_EQ(editor->StyleGetForeground(wxSTC_LUA_WORD), wxColour(0, 0, 200));
    EXPECT_EQ(editor->StyleGetForeground(wxSTC_P_STRINGEOL), wxColour(200, 0, 0));

    editor->setFont("DejaVu Sans Mono");
    editor->setFontSize(11);
    editor->setUseBoldFont(5, true);
    EXPECT_EQ(editor->getFont(), "DejaVu Sans Mono");
    EXPECT_EQ(editor->getFontSize(), 11);
    EXPECT_TRUE(editor->getUseBoldFont(5));
    editor->showWhitespace(true);
    editor->showEndOfLineSymbols(true);
    EXPECT_TRUE(editor->isWhitespaceShown());
    EXPECT_TRUE(editor->endOfLineSymbolsShown());
    editor->showWhitespace(false);
    EXPECT_FALSE(editor->isWhitespaceShown());
}

TEST(TextControl, SearchDefaultLineNumbersAndTheSyntaxHook)
{
    wxtest::TestFrame frame;
    auto* editor = new KVScriptControl(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
    editor->SetText("function step(frame)\n  return frame + 1\nend\n");
    // "function " takes positions 0 to 8, so step covers 9 to 12 and 11 is inside it. With no
    // selection the word at the caret is used; a selection wins even when it is only part of a
    // word.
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

namespace {

using namespace kvui;

AutoCompleteDictionary makeLuaDictionary()
{
    return AutoCompleteDictionary("abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                  "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.:[]*", '(', ')', "nil",
                                  ".:", '*');
}

TEST(AutoCompleteDictionary, LoadsApiLinesMergesAndMatchesPrefixes)
{
    AutoCompleteDictionary simple = makeLuaDictionary();
    // A line splits into result, name, parameters in round brackets and description. Square
    // brackets inside the parameters stay with them, and extra blanks before the description are
    // dropped. The empty line adds nothing, so five lines give four entries.
    EXPECT_TRUE(simple.load({
        L"v assert (v [, message]) error if v nil or false, otherwise returns v",
        L"nil debug.sethook (hook, mask [, count])  sets given function as a hook, mask=\"[crl]\"",
        L"[int,int|nil] string.find (s, pattern [, init [, plain]]) matches pattern in s, returns start,end indices, else nil",
        L"file io.stdout standard output",
        L"",
    }));
    ASSERT_EQ(simple.getEntries().size(), 4u);
    const AutoCompleteDictionary::Entry* find = simple.findEntry("string.find");
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->result, "[int,int|nil]");
    EXPECT_EQ(find->parameters, "(s, pattern [, init [, plain]])");
    EXPECT_EQ(find->description, "matches pattern in s, returns start,end indices, else nil");
    EXPECT_EQ(simple.findEntry("debug.sethook")->description, "sets given function as a hook, mask=\"[crl]\"");
    EXPECT_EQ(simple.findEntry("io.stdout")->parameters, "");
    EXPECT_EQ(simple.getEntries().front().name, "assert"); // sorted

    AutoCompleteDictionary complete = makeLuaDictionary();
    complete.AddEntry("app.exit", "", "()", "leaves the program", -1, true);
    complete.AddEntry("assert", "bool", "(x)", "merging keeps this one");
    // Two entries plus four, less the assert held by both, makes five, and the entry already
    // present wins. The empty result given for app.exit reads back as "nil".
    complete.Merge(simple);
    EXPECT_EQ(complete.getEntries().size(), 5u);
    EXPECT_EQ(complete.findEntry("app.exit")->result, "nil");
    EXPECT_EQ(complete.findEntry("assert")->result, "bool");

    // Names match from their start, and * stands for a run of characters: in d*hook it covers
    // "ebug.set".
    const struct { const char* prefix; std::vector<wxString> names; } cases[] = {
        {"str", {"string.find"}},
        {"a", {"app.exit", "assert"}},
        {"*find", {"string.find"}},
        {"d*hook", {"debug.sethook"}},
        {"x", {}},
    };
    for (const auto& testCase : cases) {
        std::vector<wxString> names;
        for (const auto* entry : complete.findCompletions(testCase.prefix))
            names.push_back(entry->name);
        EXPECT_EQ(names, testCase.names) << testCase.prefix;
    }
    EXPECT_EQ(complete.getCallTip(*complete.findEntry("app.exit")), "nil app.exit()\nleaves the program");
}

TEST(KVScriptControl, TypingOffersCompletionsAndCallTips)
{
    wxtest::TestFrame frame;
    auto* editor = new KVScriptControl(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
    AutoCompleteDictionary dictionary = makeLuaDictionary();
    dictionary.AddEntry("string.find", "int", "(s, pattern)", "finds", -1, true);
    dictionary.AddEntry("string.format", "string", "(fmt, ...)", "formats", -1, true);
    editor->setAutoCompleteDictionary(&dictionary);

    editor->SetText("local x = 12 + str");
    editor->GotoPos(editor->GetLength());
    EXPECT_EQ(editor->getWordBeforeCaret(), "str");
    EXPECT_TRUE(editor->showCompletions());
    EXPECT_TRUE(editor->AutoCompActive());
    editor->AutoCompCancel();

    // The call to print is open too, but the tip is for the innermost one, string.find; print has
    // no entry in this dictionary.
    editor->SetText("print(string.find(");
    editor->GotoPos(editor->GetLength());
    EXPECT_TRUE(editor->showCallTip());
    EXPECT_TRUE(editor->CallTipActive());
    editor->CallTipCancel();

    editor->SetText("unknown(");
    editor->GotoPos(editor->GetLength());
    EXPECT_FALSE(editor->showCallTip());
    // The dictionary is declared after the frame, so it is destroyed before the editor and has to
    // be detached first. Without one, no completions are offered.
    editor->setAutoCompleteDictionary(nullptr);
    EXPECT_FALSE(editor->showCompletions());
}

} // namespace
