// The script editor running scripts: its Lua state and the functions it binds there, the
// run and compile commands, and the output pane with its three text styles.

#include "framework/scripting/ScriptEditor.h"

#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/ColourManager.h"

#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/luaplus/LuaState.h"

#include <regex>

namespace ORV {

namespace {
// setLuaState saves every name listed here and deInitializeLuaState restores or clears the same
// list. A function newly bound in setLuaState needs its name here too, or it would stay bound to
// the editor after the state is released.
const wchar_t* const boundNames[] = {L"__object", L"LOG", L"_ALERT", L"_print"};
} // namespace

// Moves the editor to another Lua state; null only detaches it. The old values of the bound names
// are read before the editor's own are written, since they could not be recovered afterwards.
void ScriptEditor::setLuaState(LuaPlus::LuaState* state)
{
    // Has to run while m_luaState still points at the old state, because the saved values go back
    // through that pointer. It also makes setting the same state twice harmless: the originals are
    // back in place before they are saved again.
    deInitializeLuaState();
    m_luaState = state;
    if (state == nullptr)
        return;
    LuaPlus::LuaObject globals = state->GetGlobals();
    // A shared state keeps these names for its own manager; they come back when the editor lets go.
    for (const wchar_t* name : boundNames)
        m_savedGlobals.emplace_back(name, globals[name]);
    globals.SetLightUserData(L"__object", this);
    globals.RegisterObjectFunctor(L"LOG", &ScriptEditor::luaLogHandler);
    globals.RegisterObjectFunctor(L"_ALERT", &ScriptEditor::luaAlertHandler);
    globals.RegisterObjectFunctor(L"_print", &ScriptEditor::luaPrint);
}

void ScriptEditor::deInitializeLuaState()
{
    if (m_luaState == nullptr)
        return;
    LuaPlus::LuaObject globals = m_luaState->GetGlobals();
    // With no saved values to put back, the names are set to nil, so scripts can no longer reach
    // the editor through them.
    if (m_savedGlobals.empty()) {
        for (const wchar_t* name : boundNames)
            globals.SetNil(name);
    }
    for (const auto& [name, value] : m_savedGlobals)
        globals.SetObject(name.c_str(), value);
    // The saved objects belong to the state being left. If they stayed in the list, the next
    // release would write them into a different state.
    m_savedGlobals.clear();
}

void ScriptEditor::outputMessage(const wxString& text)
{
    outputMessage(text, standardOutputStyle);
}

void ScriptEditor::outputErrorMessage(const wxString& text)
{
    outputMessage(text, errorStyle);
}

// Null counts as empty text, which still prints one blank line because outputMessage adds the line
// end.
void ScriptEditor::print(const wchar_t* text)
{
    outputMessage(wxString(text != nullptr ? text : L""), standardOutputStyle);
}

// All output of the editor ends up here. The pane and the logger are independent: either may be
// absent and the other still gets the line.
void ScriptEditor::outputMessage(const wxString& text, int style)
{
    wxString line = text;
    if (!line.EndsWith("\n"))
        line += "\n";
    if (m_output != nullptr) {
        m_output->GotoLine(m_output->GetLineCount() - 1);
        // A read-only Scintilla control ignores AppendText, so the lock is lifted for the write
        // and set again below.
        m_output->SetReadOnly(false);
        // Styling works on byte positions in the UTF-8 document, so the range is taken from the
        // document length before and after the append. For "é" plus the line end that is 3 bytes,
        // where the string's own length would give 2.
        const int start = m_output->GetLength();
        m_output->AppendText(line);
        m_output->StartStyling(start);
        m_output->SetStyling(m_output->GetLength() - start, style);
        if (!hasKVStyle(KeepOutputScrollWidth))
            m_output->SetScrollWidth(2000);
        m_output->SetReadOnly(true);
        // Moving the caret to the end scrolls the newest line into view.
        m_output->GotoPos(m_output->GetLength());
    }
    if (m_logger != nullptr)
        m_logger->log(KVutils::BasicLogger::StdOut, line.ToStdWstring());
}

// Joins the arguments from index 2 on, as luaPrint also reads its text from index 2. Each is
// followed by a space, so "a" and "b" give "a b ". Nothing is pushed on the Lua stack.
int ScriptEditor::luaLogErrState(LuaPlus::LuaState* state, std::wostringstream& message)
{
    lua_State* L = state->GetCState();
    const int count = lua_gettop(L);
    const EditorData* current = getCurrentEditorData();
    const std::wstring title = current != nullptr ? current->title.ToStdWstring() : std::wstring();
    // A shortened chunk name with its line, [string "..."]:12:, becomes title(12):.
    static const std::wregex chunkPosition(LR"(\[".*\.\.\."\]:([0-9]+):)");
    for (int i = 2; i <= count; ++i) {
        std::wstring text = KVutils::utf8ToWide(LuaPlus::textForPrint(L, i));
        // Only the first text can open with the position of the error, so later arguments pass
        // through unchanged.
        if (i == 2)
            text = std::regex_replace(text, chunkPosition, title + L"($1):", std::regex_constants::format_first_only);
        message << text << L' ';
    }
    return 0;
}

// Differs from luaAlertHandler only in the style used; the line end comes from outputMessage.
int ScriptEditor::luaLogHandler(LuaPlus::LuaState* state)
{
    std::wostringstream message;
    luaLogErrState(state, message);
    outputMessage(wxString(message.str()), warningStyle);
    return 0;
}

int ScriptEditor::luaAlertHandler(LuaPlus::LuaState* state)
{
    std::wostringstream message;
    luaLogErrState(state, message);
    outputMessage(wxString(message.str()), errorStyle);
    return 0;
}

int ScriptEditor::luaPrint(LuaPlus::LuaState* state)
{
    lua_State* L = state->GetCState();
    // The type is tested first because lua_tolstring would accept a number and convert it in
    // place. Here a number is refused, and luaL_argerror raises a Lua error instead of returning.
    if (lua_type(L, 2) != LUA_TSTRING)
        return luaL_argerror(L, 2, "bad argument");
    std::size_t length = 0;
    const char* utf8 = lua_tolstring(L, 2, &length);
    const std::wstring text = KVutils::utf8ToWide(std::string_view(utf8, length));
    print(text.c_str());
    return 0;
}

// Runs the text in the current tab, saved or not. Without a Lua state nothing is executed here and
// the run event goes out at once with true; otherwise the event follows the run and carries its
// success.
void ScriptEditor::onRunScript(wxCommandEvent&)
{
    EditorData* data = getCurrentEditorData();
    if (data == nullptr)
        return;
    if (m_luaState == nullptr) {
        fireRunEvent(data->id, true);
        return;
    }
    onPreRunScript();
    const std::wstring text = data->control->GetText().ToStdWstring();
    // The chunk name is the tab title without the trailing mark: "main.lua *" runs as "main.lua",
    // so Lua messages show the plain name.
    wxString chunkName = data->title;
    if (chunkName.EndsWith(" *"))
        chunkName.RemoveLast(2);
    // Copied before the script runs, so that nothing after DoBuffer has to read data, which may be
    // stale by then.
    const int id = data->id;
    const int result = m_luaState->DoBuffer(text.c_str(), text.size(), chunkName.wc_str());
    // A script that rebinds __object has taken the state over; the editor stays out.
    if (m_luaState->GetGlobals()[L"__object"].GetLightUserData() != this)
        return;
    onPostRunScript();
    fireRunEvent(id, result == 0);
}

void ScriptEditor::onCompileScript(wxCommandEvent&)
{
    if (kvui::KVScriptControl* control = getCurrentEditor())
        control->checkSyntax();
}

void ScriptEditor::onClearOutput(wxCommandEvent&)
{
    if (m_output == nullptr)
        return;
    m_output->SetReadOnly(false);
    m_output->ClearAll();
    m_output->SetReadOnly(true);
}

// The three output foregrounds are set last, on top of whatever initEditor applied to the pane.
void ScriptEditor::onActiveColourSchemeChanged()
{
    kvui::Panel::onActiveColourSchemeChanged();
    if (gORV.colourManager == nullptr)
        return;
    for (EditorData* data : m_scripts)
        gORV.colourManager->initEditor(data->control, false);
    gORV.colourManager->initEditor(m_output, false);
    if (m_output == nullptr)
        return;
    const std::pair<int, const wxString*> styles[] = {
        {standardOutputStyle, &HIGHLIGHT_STANDARD_OUT_TEXT},
        {warningStyle, &HIGHLIGHT_WARNING_TEXT},
        {errorStyle, &HIGHLIGHT_ERROR_TEXT},
    };
    for (const auto& [style, item] : styles)
        m_output->StyleSetForeground(style, gORV.colourManager->getActiveDisplayItemColour(APPLICATION_GROUP, *item));
}

} // namespace ORV
