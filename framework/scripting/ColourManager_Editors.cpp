// The colour manager's styling of text and script controls: the "Script Editors" colours of
// the active scheme, the lexer colours, and the font and view options kept in the
// configuration store.

#include "framework/scripting/ColourManager.h"

#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"

#include "platform/kvwidgets/TextControl.h"

namespace ORV {

namespace {

// Each key is used both to read and to write its value, so renaming one makes the stored choice
// count as missing, and the control's own value is then recorded under the new name.
const wchar_t* const fontKey = L"Preferences/ScriptEditor/Font";
const wchar_t* const fontSizeKey = L"Preferences/ScriptEditor/FontSize";
const wchar_t* const showWhiteSpaceKey = L"Preferences/ScriptEditor/ShowWhiteSpace";
const wchar_t* const showEndOfLineKey = L"Preferences/ScriptEditor/ShowEndOfLine";
// The keyword style of both lexers.
constexpr int keywordStyle = 5;

// One table row: the setter to call and the display item that supplies its colour. The item is
// held by reference because most item names are defined in another source file and may not be
// constructed yet when these tables are. Only the address is taken then; the text is read when the
// colours are applied. A copied string could come out empty.
template <class Control>
struct ColourSetting
{
    void (Control::*apply)(const wxColour&);
    const wxString& item;
};

// The editor's text colour item is not one of the exported names.
const wxString scriptEditorText = L"Text";

// Settings that apply to both plain and script controls. One text item colours both the body and
// the margin numbers, so changing "Text" changes the two together.
const ColourSetting<kvui::TextControl> controlColours[] = {
    {&kvui::TextControl::setTextColour, scriptEditorText},
    {&kvui::TextControl::setBackgroundColour, SCRIPT_EDITOR_BACKGROUND},
    {&kvui::TextControl::setSelectedTextColour, SCRIPT_EDITOR_SELECTED_TEXT},
    {&kvui::TextControl::setSelectedBackgroundColour, SCRIPT_EDITOR_SELECTED_BACKGROUND},
    {&kvui::TextControl::setBraceHighlightColour, SCRIPT_EDITOR_BRACE_HIGHLIGHT},
    {&kvui::TextControl::setMarginTextColour, scriptEditorText},
    {&kvui::TextControl::setMarginBackgroundColour, SCRIPT_EDITOR_MARGIN_BACKGROUND},
    {&kvui::TextControl::setCallTipsBackgroundColour, SCRIPT_EDITOR_CALLTIPS_BACKGROUND},
    {&kvui::TextControl::setCallTipsForegroundColour, SCRIPT_EDITOR_CALLTIPS_FOREGROUND},
    {&kvui::TextControl::setCallTipsHighlightColour, SCRIPT_EDITOR_CALLTIPS_HIGHLIGHT},
};

// Rows for the Lua lexer. The default style takes the identifier item, so text without a style of
// its own looks like an identifier.
const ColourSetting<kvui::KVScriptControl> luaColours[] = {
    {&kvui::KVScriptControl::setLuaDefaultColour, SCRIPT_EDITOR_LUA_IDENTIFIER},
    {&kvui::KVScriptControl::setLuaCommentLineColour, SCRIPT_EDITOR_LUA_COMMENT},
    {&kvui::KVScriptControl::setLuaCommentColour, SCRIPT_EDITOR_LUA_COMMENT_BLOCK},
    {&kvui::KVScriptControl::setLuaLiteralStringColour, SCRIPT_EDITOR_LUA_LITERAL_STRING},
    {&kvui::KVScriptControl::setLuaReservedWordColour, SCRIPT_EDITOR_LUA_RESERVED_WORD},
    {&kvui::KVScriptControl::setLuaStringColour, SCRIPT_EDITOR_LUA_STRING},
    {&kvui::KVScriptControl::setLuaNumberColour, SCRIPT_EDITOR_LUA_NUMBER},
    {&kvui::KVScriptControl::setLuaOperatorColour, SCRIPT_EDITOR_LUA_OPERATOR},
};

// Rows for the Python lexer. Unlike Lua, the default style and identifiers have separate items
// here.
const ColourSetting<kvui::KVScriptControl> pythonColours[] = {
    {&kvui::KVScriptControl::setPythonDefaultColour, SCRIPT_EDITOR_PYTHON_TEXT},
    {&kvui::KVScriptControl::setPythonCommentLineColour, SCRIPT_EDITOR_PYTHON_COMMENT},
    {&kvui::KVScriptControl::setPythonNumberColour, SCRIPT_EDITOR_PYTHON_NUMBER},
    {&kvui::KVScriptControl::setPythonStringColour, SCRIPT_EDITOR_PYTHON_STRING},
    {&kvui::KVScriptControl::setPythonCharacterColour, SCRIPT_EDITOR_PYTHON_CHARACTER},
    {&kvui::KVScriptControl::setPythonWordColour, SCRIPT_EDITOR_PYTHON_RESERVED_WORD},
    {&kvui::KVScriptControl::setPythonTripleColour, SCRIPT_EDITOR_PYTHON_TRIPLE},
    {&kvui::KVScriptControl::setPythonTripleDoubleColour, SCRIPT_EDITOR_PYTHON_TRIPLEDOUBLE},
    {&kvui::KVScriptControl::setPythonClassNameColour, SCRIPT_EDITOR_PYTHON_CLASSNAME},
    {&kvui::KVScriptControl::setPythonDefinitionNameColour, SCRIPT_EDITOR_PYTHON_DEFNAME},
    {&kvui::KVScriptControl::setPythonOperatorColour, SCRIPT_EDITOR_PYTHON_OPERATOR},
    {&kvui::KVScriptControl::setPythonIdentifierColour, SCRIPT_EDITOR_PYTHON_IDENTIFIER},
    {&kvui::KVScriptControl::setPythonCommentBlockColour, SCRIPT_EDITOR_PYTHON_COMMENTBLOCK},
    {&kvui::KVScriptControl::setPythonStringEOLColour, SCRIPT_EDITOR_PYTHON_STRINGEOL},
};

// The row count is deduced from the array, so a new row needs no other change. Control is deduced
// from both the control and the table and the two must agree exactly, which is why the general
// table is applied through the TextControl reference and the lexer tables through the
// KVScriptControl one.
template <class Control, std::size_t count>
void applyColours(const ColourManager& manager, Control& control, const ColourSetting<Control> (&table)[count])
{
    // Colours are looked up on every call, so calling again after the active scheme changes picks
    // up the new ones.
    for (const ColourSetting<Control>& setting : table)
        (control.*setting.apply)(manager.getActiveDisplayItemColour(SCRIPT_EDITORS_GROUP, setting.item));
}

// Null while no environment exists. The pointer is fetched anew for each use rather than cached,
// and the callers check it.
EnvData* environment()
{
    return gORV.envData;
}

// A boolean view option: applied when stored, recorded from the control when missing.
void initEditorOption(kvui::TextControl& control, const wchar_t* key, void (kvui::TextControl::*apply)(bool),
                      bool (kvui::TextControl::*current)() const)
{
    EnvData* env = environment();
    bool value = false;
    // The test is on whether the key was read, not on the value: a stored false is still applied
    // and switches the option off. Without an environment the control keeps its setting and
    // nothing is recorded.
    if (env != nullptr && env->configRead(key, value))
        (control.*apply)(value);
    else if (env != nullptr)
        env->configWrite(key, (control.*current)());
}

} // namespace

// Fully styles a control, with mixedData choosing the background that marks differing values.
// Highlighting is applied last, once the fonts and colours it shows have been set.
void ColourManager::initEditor(kvui::TextControl* control, bool mixedData)
{
    if (control == nullptr)
        return;
    initEditorStyles(control);
    initEditorColours(control, mixedData);
    // The cast gives null for a plain text control, which has no lexer to run.
    if (auto* script = dynamic_cast<kvui::KVScriptControl*>(control))
        script->applySyntaxHighlighting();
}

// On a first run each missing preference is filled from the control, so the values it has on entry
// become the stored ones.
void ColourManager::initEditorStyles(kvui::TextControl* control)
{
    if (control == nullptr)
        return;
    initEditorFont(control, fontKey);
    initEditorFontSize(control, fontSizeKey);
    initEditorOptions(control);
    // Keywords are made bold whatever the configuration store holds; there is no preference for it
    // here.
    control->setUseBoldFont(keywordStyle, true);
}

// Sets the general colours first and the lexer colours after. The highlighting mode is read at the
// time of the call, so it must be chosen beforehand for the right lexer table to be used.
void ColourManager::initEditorColours(kvui::TextControl* control, bool mixedData)
{
    if (control == nullptr)
        return;
    applyColours(*this, *control, controlColours);
    // This has to follow the table, which has just set the ordinary background; the other way
    // round the mixed-data colour would be overwritten.
    if (mixedData)
        control->setBackgroundColour(
            getActiveDisplayItemColour(SCRIPT_EDITORS_GROUP, SCRIPT_EDITOR_NO_COMMONALITY_BACKGROUND));
    auto* script = dynamic_cast<kvui::KVScriptControl*>(control);
    if (script == nullptr)
        return;
    // Only the table of the current lexer is applied. A script control in another mode keeps just
    // the general colours.
    if (script->getSyntaxHighlighting() == kvui::KVScriptControl::Python)
        applyColours(*this, *script, pythonColours);
    else if (script->getSyntaxHighlighting() == kvui::KVScriptControl::Lua)
        applyColours(*this, *script, luaColours);
}

void ColourManager::initEditorOptions(kvui::TextControl* control)
{
    if (control == nullptr)
        return;
    // Each option passes its setter and the matching getter, so a missing key is recorded from the
    // same property that a stored one would set.
    initEditorOption(*control, showWhiteSpaceKey, &kvui::TextControl::showWhitespace,
                     &kvui::TextControl::isWhitespaceShown);
    initEditorOption(*control, showEndOfLineKey, &kvui::TextControl::showEndOfLineSymbols,
                     &kvui::TextControl::endOfLineSymbolsShown);
}

// The caller names the key, so different controls can keep separate fonts. A stored face replaces
// the control's; otherwise the control's face becomes the stored one.
void ColourManager::initEditorFont(kvui::TextControl* control, const wchar_t* key)
{
    EnvData* env = environment();
    if (control == nullptr || env == nullptr)
        return;
    wxString face;
    if (env->configRead(key, face))
        control->setFont(face);
    else
        env->configWrite(key, control->getFont().wc_str());
}

void ColourManager::initEditorFontSize(kvui::TextControl* control, const wchar_t* key)
{
    EnvData* env = environment();
    if (control == nullptr || env == nullptr)
        return;
    // The store keeps the size as a long while the control takes an int, hence the casts in both
    // directions.
    long size = 0;
    if (env->configRead(key, size))
        control->setFontSize(static_cast<int>(size));
    else
        env->configWrite(key, static_cast<long>(control->getFontSize()));
}

// Keeps the bold flag of one style under its own key. For style 5 the result lasts only until
// initEditorStyles runs again, since that sets the style bold without reading the store.
void ColourManager::initEditorBoldStyle(kvui::TextControl* control, const wchar_t* key, int style)
{
    EnvData* env = environment();
    if (control == nullptr || env == nullptr)
        return;
    bool bold = false;
    if (env->configRead(key, bold))
        control->setUseBoldFont(style, bold);
    else
        env->configWrite(key, control->getUseBoldFont(style));
}

} // namespace ORV
