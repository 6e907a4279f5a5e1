#pragma once

// Styled text editing on wxStyledTextCtrl: the editor base with line numbers, comment
// toggling and search defaults, and the script control with syntax highlighting and a
// syntax-check hook.

#include "platform/kvwidgets/AutoCompleteDictionary.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/stc/stc.h>

#include <functional>

namespace kvui {

class KVWIDGETS_API TextControl : public wxStyledTextCtrl, public ColourSchemeClient
{
public:
    TextControl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "TextControl");

    /// Sets the lexer and its keywords; the base uses none.
    virtual void initLexer() {}

    /// A margin with line numbers wide enough for the line count.
    void enableLineNumbers(bool enable);
    bool lineNumbersEnabled() const { return m_lineNumbers; }
    void toggleLineNumbers() { enableLineNumbers(!m_lineNumbers); }
    /// A fold margin with box markers in the default colours; a click on it folds or
    /// unfolds the block.
    void enableFolding(bool enable, int margin = 3);
    bool isFoldingEnabled() const { return m_foldMargin >= 0; }
    void toggleFolding(int margin = 3) { enableFolding(!isFoldingEnabled(), margin); }
    /// Puts the comment prefix before every selected line, or takes it away when all
    /// selected lines carry it.
    void commentSelection();
    void setCommentPrefix(const wxString& prefix) { m_commentPrefix = prefix; }
    /// The selection when it is on one line, else the word at the caret.
    wxString getDefaultSearchString();
    /// The face name and size for every style.
    void setFont(const wxString& faceName);
    void setFontSize(int points);
    void setUseBoldFont(int style, bool bold) { StyleSetBold(style, bold); }
    bool getUseBoldFont(int style) { return StyleGetBold(style); }
    wxString getFont() { return StyleGetFaceName(wxSTC_STYLE_DEFAULT); }
    int getFontSize() { return StyleGetSize(wxSTC_STYLE_DEFAULT); }

    void showWhitespace(bool show) { SetViewWhiteSpace(show ? wxSTC_WS_VISIBLEALWAYS : wxSTC_WS_INVISIBLE); }
    bool isWhitespaceShown() const { return GetViewWhiteSpace() != wxSTC_WS_INVISIBLE; }
    void showEndOfLineSymbols(bool show) { SetViewEOL(show); }
    bool endOfLineSymbolsShown() const { return GetViewEOL(); }

    // The editor's colours, as the colour manager hands them over from the scheme.
    void setTextColour(const wxColour& colour);
    void setBackgroundColour(const wxColour& colour);
    void setSelectedTextColour(const wxColour& colour) { SetSelForeground(true, colour); }
    void setSelectedBackgroundColour(const wxColour& colour) { SetSelBackground(true, colour); }
    void setBraceHighlightColour(const wxColour& colour) { StyleSetForeground(wxSTC_STYLE_BRACELIGHT, colour); }
    void setMarginTextColour(const wxColour& colour) { StyleSetForeground(wxSTC_STYLE_LINENUMBER, colour); }
    void setMarginBackgroundColour(const wxColour& colour);
    void setCallTipsBackgroundColour(const wxColour& colour) { CallTipSetBackground(colour); }
    void setCallTipsForegroundColour(const wxColour& colour) { CallTipSetForeground(colour); }
    void setCallTipsHighlightColour(const wxColour& colour) { CallTipSetForegroundHighlight(colour); }

    void onActiveColourSchemeChanged() override;

private:
    void updateLineNumberWidth();
    void onMarginClick(wxStyledTextEvent& event);
    wxString m_commentPrefix = "--";
    bool m_lineNumbers = false;
    int m_foldMargin = -1;
};

/// The result of a syntax check: ok, or the message and the 1-based line.
struct KVWIDGETS_API SyntaxCheckResult
{
    bool ok = true;
    wxString message;
    int line = 0;
};

class KVWIDGETS_API KVScriptControl : public TextControl
{
public:
    /// The styled text control's own lexer ids, so callers and stored settings share them.
    enum Language
    {
        PlainText = wxSTC_LEX_NULL,
        Python = wxSTC_LEX_PYTHON,
        Lua = wxSTC_LEX_LUA,
    };

    KVScriptControl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "KVScriptControl");

    /// Sets the language with its plain default colours and restyles the text.
    void setSyntaxHighlighting(int language);
    int getSyntaxHighlighting() const { return m_language; }
    /// Sets the lexer for the language and restyles the whole text; the colours stay as set,
    /// so the scheme's colours survive a restyle.
    void applySyntaxHighlighting();
    void initLexer() override;

    // Lexer colours: Lua.
    void setLuaDefaultColour(const wxColour& c) { StyleSetForeground(wxSTC_LUA_DEFAULT, c); }
    void setLuaCommentColour(const wxColour& c) { StyleSetForeground(wxSTC_LUA_COMMENT, c); }
    void setLuaCommentLineColour(const wxColour& c) { StyleSetForeground(wxSTC_LUA_COMMENTLINE, c); }
    void setLuaNumberColour(const wxColour& c) { StyleSetForeground(wxSTC_LUA_NUMBER, c); }
    void setLuaStringColour(const wxColour& c) { StyleSetForeground(wxSTC_LUA_STRING, c); }
    void setLuaLiteralStringColour(const wxColour& c) { StyleSetForeground(wxSTC_LUA_LITERALSTRING, c); }
    void setLuaReservedWordColour(const wxColour& c) { StyleSetForeground(wxSTC_LUA_WORD, c); }
    void setLuaOperatorColour(const wxColour& c) { StyleSetForeground(wxSTC_LUA_OPERATOR, c); }
    // Lexer colours: Python.
    void setPythonDefaultColour(const wxColour& c) { StyleSetForeground(wxSTC_P_DEFAULT, c); }
    void setPythonCommentLineColour(const wxColour& c) { StyleSetForeground(wxSTC_P_COMMENTLINE, c); }
    void setPythonNumberColour(const wxColour& c) { StyleSetForeground(wxSTC_P_NUMBER, c); }
    void setPythonStringColour(const wxColour& c) { StyleSetForeground(wxSTC_P_STRING, c); }
    void setPythonCharacterColour(const wxColour& c) { StyleSetForeground(wxSTC_P_CHARACTER, c); }
    void setPythonWordColour(const wxColour& c) { StyleSetForeground(wxSTC_P_WORD, c); }
    void setPythonTripleColour(const wxColour& c) { StyleSetForeground(wxSTC_P_TRIPLE, c); }
    void setPythonTripleDoubleColour(const wxColour& c) { StyleSetForeground(wxSTC_P_TRIPLEDOUBLE, c); }
    void setPythonClassNameColour(const wxColour& c) { StyleSetForeground(wxSTC_P_CLASSNAME, c); }
    void setPythonDefinitionNameColour(const wxColour& c) { StyleSetForeground(wxSTC_P_DEFNAME, c); }
    void setPythonOperatorColour(const wxColour& c) { StyleSetForeground(wxSTC_P_OPERATOR, c); }
    void setPythonIdentifierColour(const wxColour& c) { StyleSetForeground(wxSTC_P_IDENTIFIER, c); }
    void setPythonCommentBlockColour(const wxColour& c) { StyleSetForeground(wxSTC_P_COMMENTBLOCK, c); }
    void setPythonStringEOLColour(const wxColour& c) { StyleSetForeground(wxSTC_P_STRINGEOL, c); }

    /// The check is given by the scripting layer; without one every text passes.
    using SyntaxChecker = std::function<SyntaxCheckResult(const wxString& text)>;
    void setSyntaxChecker(SyntaxChecker checker) { m_checker = std::move(checker); }
    /// Runs the check on the whole text; a failure marks its line.
    SyntaxCheckResult checkSyntax();

    /// The names offered while typing (not owned; null for none).
    void setAutoCompleteDictionary(AutoCompleteDictionary* dictionary) { m_dictionary = dictionary; }
    AutoCompleteDictionary* getAutoCompleteDictionary() const { return m_dictionary; }
    /// The word being typed before the caret (word characters of the dictionary).
    wxString getWordBeforeCaret();
    /// Opens the completion list for the word before the caret; false when nothing matches.
    bool showCompletions();
    /// Shows the call tip of the name before an open brace at the caret; false when unknown.
    bool showCallTip();

private:
    void applyDefaultLexerColours();
    void onCharAdded(wxStyledTextEvent& event);
    wxString wordBefore(int position);

    SyntaxChecker m_checker;
    AutoCompleteDictionary* m_dictionary = nullptr;
    int m_language = Lua;
};

} // namespace kvui
