// Search, the dialogs, the function list and the styling on real styled text controls.

#include "framework/scripting/FunctionList.h"
#include "framework/scripting/ScriptSearchReplace.h"
#include "framework/scripting/ScriptTextSearch.h"
#include "platform/kvwidgets/Controls.h"
#include "tests/framework/scripting/EditorsGuiSupport.h"

#include <cstdint>

namespace {

using editorstest::EditorsGui;

// The entry's data pointer is not an address: it carries the zero-based line number itself, and
// the cast goes through intptr_t because a pointer cannot be narrowed to int directly.
int lineOf(const kvui::KVComboBox& list, int entry)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(list.getEntryData(entry)));
}

TEST_F(EditorsGui, TheControlsOwnRegularExpressionsFindAndReplace)
{
    // The parent frame owns its child windows, so the raw pointers in these tests need no delete.
    auto* control = new kvui::KVScriptControl(frame);
    control->SetText("x7y 42 aaa");
    ORV::StcTextTarget target(*control);
    EXPECT_EQ(ORV::replaceAll(target, "[0-9]+", "N", ORV::SearchFlags::RegularExpression), 2);
    EXPECT_EQ(control->GetText(), "xNy N aaa");
    // The replacement contains the search text. Each search has to resume after the inserted "aa",
    // or the loop would go on matching its own output; three matches turn "aaa" into six letters.
    EXPECT_EQ(ORV::replaceAll(target, "a", "aa", 0), 3);
    EXPECT_EQ(control->GetText(), "xNy N aaaaaa");
    control->SetText("one\ntwo\n");
    // "^" matches without consuming a character, so the search must still move on after each
    // match. The text ends in a newline, which makes an empty third line that gets its prefix too.
    ORV::replaceAll(target, "^", "-- ", ORV::SearchFlags::RegularExpression);
    EXPECT_EQ(control->GetText(), "-- one\n-- two\n-- ");

    // The dialog searches its target and stops quietly once the target is gone.
    auto* dialog = new ORV::ScriptSearchReplace(control);
    ASSERT_TRUE(dialog->Create(frame, wxID_ANY, "Search and Replace"));
    control->SetText("ab AB ab");
    dialog->SetSearchText("AB");
    dialog->setMatchCase(true);
    EXPECT_EQ(dialog->getSearchFlags(), 4);
    // With case matched, the "ab" at position 0 is passed over and the "AB" at 3 is found and
    // selected.
    EXPECT_EQ(dialog->findNextTextInEditor(0, true), 3);
    EXPECT_EQ(control->GetSelectedText(), "AB");
    dialog->setMatchCase(false);
    dialog->SetReplaceText("c");
    wxCommandEvent click;
    // The search text is still "AB", but with case ignored all three words match.
    dialog->onReplaceAll(click);
    EXPECT_EQ(control->GetText(), "c c c");
    // Destroying a child window deletes it at once, so from here the dialog must see a null editor
    // rather than a stale pointer. A search then gives -1 and a replace does nothing.
    control->Destroy();
    EXPECT_EQ(dialog->getTextEditor(), nullptr);
    EXPECT_EQ(dialog->findNextTextInEditor(-1, true), -1);
    dialog->onReplace(click);
    dialog->Destroy();
}

TEST_F(EditorsGui, GoToLineMovesToTheEnteredLineWithinTheText)
{
    auto* control = new kvui::KVScriptControl(frame);
    control->SetText("a\nb\nc\nd\n");
    const std::pair<const char*, int> entries[] = {{"3", 2}, {"1", 0}, {"0", 0}, {"", 0}, {"99", 4}};
    for (const auto& [entry, line] : entries) {
        // The runner stands in for the modal loop: it fills in the box, presses the button and
        // returns. The name entry is a structured binding, so it is captured through a copy of its
        // own.
        ORV::GotoLineNumber::setModalRunner([&, entry = entry](ORV::GotoLineNumber& dialog) {
            EXPECT_EQ(dialog.GetName(), "GotoLineDialog");
            dialog.getLineBox()->ChangeValue(entry);
            wxCommandEvent go(wxEVT_BUTTON, wxID_OK);
            dialog.onGotoLine(go);
            return wxID_OK;
        });
        control->GotoPos(2);
        ORV::GotoLineNumber dialog(frame, control);
        EXPECT_EQ(control->GetCurrentLine(), line) << entry;
    }
    // The runner is static and would otherwise stay in place for later tests.
    ORV::GotoLineNumber::setModalRunner({});
}

TEST_F(EditorsGui, TheFunctionListFillsSortedAndJumpsIntoTheFunction)
{
    auto* control = new kvui::KVScriptControl(frame);
    auto* list = new kvui::KVComboBox(frame, wxID_ANY);
    control->SetText("util.clamp = function(x, lo, hi)\n  return x\nend\nlocal f = function() end\n"
                     "a = function()\nend\nb.last = function() end");
    control->GotoPos(5);
    ORV::fillFunctionList(list, control);
    ASSERT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(list->GetString(0), "a");
    EXPECT_EQ(lineOf(*list, 0), 4);
    EXPECT_EQ(list->GetString(1), "b.last");
    EXPECT_EQ(lineOf(*list, 1), 6);
    EXPECT_EQ(list->GetString(2), "util.clamp");
    EXPECT_EQ(lineOf(*list, 2), 0);
    EXPECT_EQ(control->GetCurrentPos(), 5); // the caret stays
    EXPECT_EQ(list->getVisibleListSize(), 3) << "the open list shows every entry";

    list->SetSelection(2);
    ORV::jumpToSelectedFunction(list, control);
    EXPECT_EQ(control->GetCurrentPos(), control->PositionFromLine(1));
    EXPECT_EQ(list->GetCount(), 0u);

    ORV::fillFunctionList(list, control);
    list->SetSelection(1); // the definition on the last line: the end of the text
    ORV::jumpToSelectedFunction(list, control);
    EXPECT_EQ(control->GetCurrentPos(), control->GetLength());

    // A script can name its own pattern; anything but a string leaves the default.
    scripts->doString(L"scriptEditor = { autoCompleteFunctionDef = 42 }");
    ORV::fillFunctionList(list, control);
    EXPECT_EQ(list->GetCount(), 3u);
    scripts->doString(L"scriptEditor.autoCompleteFunctionDef = '^local [a-z]+'");
    ORV::fillFunctionList(list, control);
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetString(0), "local f");

    // A fill without matches must also clear the "local f" left by the previous one.
    control->SetText("no functions here\n");
    ORV::fillFunctionList(list, control);
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(list->getVisibleListSize(), 0);
}

TEST_F(EditorsGui, StylingTakesTheSchemeColoursAndTheStoredPreferences)
{
    auto* lua = new kvui::KVScriptControl(frame);
    const int ownSize = lua->getFontSize();
    const wxString ownFont = lua->getFont();
    // Nothing is stored yet, so this call writes the control's font, size and whitespace setting
    // to the configuration; the reads below succeed only because of it.
    colours->initEditor(lua, false);
    // A first run records the control's own settings.
    wxString font;
    long size = 0;
    bool whitespace = true;
    ASSERT_TRUE(env->configRead(L"Preferences/ScriptEditor/Font", font));
    EXPECT_EQ(font, ownFont);
    ASSERT_TRUE(env->configRead(L"Preferences/ScriptEditor/FontSize", size));
    EXPECT_EQ(size, ownSize);
    ASSERT_TRUE(env->configRead(L"Preferences/ScriptEditor/ShowWhiteSpace", whitespace));
    EXPECT_FALSE(whitespace);
    EXPECT_TRUE(lua->StyleGetBold(5));

    // Later runs apply what is stored.
    env->configWrite(L"Preferences/ScriptEditor/FontSize", 17L);
    env->configWrite(L"Preferences/ScriptEditor/ShowEndOfLine", true);
    const struct
    {
        // A reference is enough here, since the item names are objects that outlive the table.
        // Every item gets a different colour, so a mix-up between two styles would show.
        const wxString& item;
        int style;
        wxColour colour;
    } luaItems[] = {
        {ORV::SCRIPT_EDITOR_LUA_RESERVED_WORD, wxSTC_LUA_WORD, wxColour(1, 2, 3)},
        {ORV::SCRIPT_EDITOR_LUA_COMMENT, wxSTC_LUA_COMMENTLINE, wxColour(4, 5, 6)},
        {ORV::SCRIPT_EDITOR_LUA_NUMBER, wxSTC_LUA_NUMBER, wxColour(7, 8, 9)},
        {ORV::SCRIPT_EDITOR_BRACE_HIGHLIGHT, wxSTC_STYLE_BRACELIGHT, wxColour(10, 11, 12)},
    };
    // Setting a scheme colour comes before initEditor, which is the call that brings colours and
    // stored preferences to the control.
    for (const auto& entry : luaItems)
        colours->setActiveDisplayItemColour(ORV::SCRIPT_EDITORS_GROUP, entry.item, entry.colour);
    colours->initEditor(lua, false);
    EXPECT_EQ(lua->getFontSize(), 17);
    EXPECT_TRUE(lua->endOfLineSymbolsShown());
    for (const auto& entry : luaItems)
        EXPECT_EQ(lua->StyleGetForeground(entry.style), entry.colour) << entry.item;
    EXPECT_EQ(lua->StyleGetBackground(wxSTC_STYLE_DEFAULT),
              colours->getActiveDisplayItemColour(ORV::SCRIPT_EDITORS_GROUP, ORV::SCRIPT_EDITOR_BACKGROUND));
    // Passing true gives a green default background in place of the scheme's.
    colours->initEditor(lua, true);
    EXPECT_EQ(lua->StyleGetBackground(wxSTC_STYLE_DEFAULT), wxColour(0, 255, 0));

    // Python takes its own items; a plain text control only the control colours.
    auto* python = new kvui::KVScriptControl(frame);
    // The language is chosen before initEditor, because it decides which items' colours are
    // applied.
    python->setSyntaxHighlighting(kvui::KVScriptControl::Python);
    colours->setActiveDisplayItemColour(ORV::SCRIPT_EDITORS_GROUP, ORV::SCRIPT_EDITOR_PYTHON_STRING, wxColour(20, 21, 22));
    colours->initEditor(python, false);
    EXPECT_EQ(python->StyleGetForeground(wxSTC_P_STRING), wxColour(20, 21, 22));
    auto* plain = new kvui::TextControl(frame);
    colours->initEditor(plain, false);
    // The scheme still holds (1, 2, 3) for Lua reserved words, yet here that style shows the plain
    // "Text" colour. The brace highlight colour is applied even so.
    EXPECT_EQ(plain->StyleGetForeground(wxSTC_LUA_WORD),
              colours->getActiveDisplayItemColour(ORV::SCRIPT_EDITORS_GROUP, L"Text"));
    EXPECT_EQ(plain->StyleGetForeground(wxSTC_STYLE_BRACELIGHT), wxColour(10, 11, 12));
    // A null control is accepted and must not crash.
    colours->initEditor(nullptr, false);
}

} // namespace
