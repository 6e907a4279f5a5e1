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

    void onActiveColourSchemeChanged() override;

private:
    void updateLineNumberWidth();
    wxString m_commentPrefix = "--";
    bool m_lineNumbers = false;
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
    enum Language
    {
        PlainText = 0,
        Lua = 1,
        Python = 2,
    };

    KVScriptControl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "KVScriptControl");

    void setSyntaxHighlighting(int language);
    int getSyntaxHighlighting() const { return m_language; }
    /// Sets the lexer for the language and restyles the whole text.
    void applySyntaxHighlighting();
    void initLexer() override;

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
    void onCharAdded(wxStyledTextEvent& event);
    wxString wordBefore(int position);

    SyntaxChecker m_checker;
    AutoCompleteDictionary* m_dictionary = nullptr;
    int m_language = Lua;
};

} // namespace kvui
