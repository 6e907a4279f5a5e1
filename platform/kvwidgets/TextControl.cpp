/*
 * Builds a styled text editor in two layers: a base with margins, comment toggling and colours,
 * and a script control that adds lexers, completion and a syntax check. Typed characters reach
 * onCharAdded, which opens a call tip or a completion list, both found through wordBefore and the
 * dictionary. Colours are styles written over one another, so order counts: the broad text and
 * background setters also cover the lexers' styles, and language colours belong after them.
 * Without a dictionary or a checker, those features quietly do nothing.
 */
#include "platform/kvwidgets/TextControl.h"

#include <algorithm>

namespace kvui {

namespace {
const int kLineNumberMargin = 0;
// Stays clear of the high marker numbers that the fold symbols use, so an error mark and a fold
// box can share a line.
const int kErrorMarker = 1;

const char* const kLuaKeywords =
    "and break do else elseif end false for function goto if in local nil not or repeat return then true until while";
// The space that ends the first literal matters: the two are joined, and without it "lambda" and
// "nonlocal" would become one keyword.
const char* const kPythonKeywords =
    "and as assert break class continue def del elif else except finally for from global if import in is lambda "
    "nonlocal not or pass raise return try while with yield None True False";
} // namespace

TextControl::TextControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxString& name)
    : wxStyledTextCtrl(parent, id, pos, size, style, name)
{
    // Scintilla gives margin 1 a width by default, so it has to be closed explicitly.
    SetMarginWidth(1, 0);
    SetMarginWidth(kLineNumberMargin, 0);
    MarkerDefine(kErrorMarker, wxSTC_MARK_BACKGROUND, wxNullColour, wxColour(255, 200, 200));
    setFont(GUIServices::get().getFixedFont().GetFaceName());
    // An edit can add a digit to the line count, so the margin is measured again after each
    // change. Skip lets other handlers see the event too.
    Bind(wxEVT_STC_CHANGE, [this](wxStyledTextEvent& event) {
        if (m_lineNumbers)
            updateLineNumberWidth();
        event.Skip();
    });
}

void TextControl::enableLineNumbers(bool enable)
{
    m_lineNumbers = enable;
    SetMarginType(kLineNumberMargin, wxSTC_MARGIN_NUMBER);
    if (enable)
        updateLineNumberWidth();
    else
        SetMarginWidth(kLineNumberMargin, 0);
}

void TextControl::enableFolding(bool enable, int margin)
{
    // The margin used until now is closed first, because the new call may name another one, which
    // would leave two open.
    if (m_foldMargin >= 0)
        SetMarginWidth(m_foldMargin, 0);
    // -1 stands for folding off. No margin has that number, so onMarginClick then passes each
    // click on, although it stays bound.
    m_foldMargin = enable ? margin : -1;
    // Lexers compute fold levels when this property is "1"; without them the margin would have
    // nothing to show.
    SetProperty("fold", enable ? "1" : "0");
    if (!enable)
        return;
    SetMarginType(margin, wxSTC_MARGIN_SYMBOL);
    SetMarginMask(margin, wxSTC_MASK_FOLDERS);
    SetMarginSensitive(margin, true);
    SetMarginWidth(margin, 14);
    const std::pair<int, int> markers[] = {
        {wxSTC_MARKNUM_FOLDEROPEN, wxSTC_MARK_BOXMINUS},   {wxSTC_MARKNUM_FOLDER, wxSTC_MARK_BOXPLUS},
        {wxSTC_MARKNUM_FOLDERSUB, wxSTC_MARK_VLINE},       {wxSTC_MARKNUM_FOLDERTAIL, wxSTC_MARK_LCORNER},
        {wxSTC_MARKNUM_FOLDEREND, wxSTC_MARK_BOXPLUSCONNECTED},
        {wxSTC_MARKNUM_FOLDEROPENMID, wxSTC_MARK_BOXMINUSCONNECTED}, {wxSTC_MARKNUM_FOLDERMIDTAIL, wxSTC_MARK_TCORNER},
    };
    for (const auto& [marker, symbol] : markers)
        MarkerDefine(marker, symbol, *wxWHITE, *wxBLACK);
    // Unbinding first keeps a single binding however often folding is enabled; when nothing was
    // bound yet it has no effect.
    Unbind(wxEVT_STC_MARGINCLICK, &TextControl::onMarginClick, this);
    Bind(wxEVT_STC_MARGINCLICK, &TextControl::onMarginClick, this);
}

void TextControl::onMarginClick(wxStyledTextEvent& event)
{
    if (event.GetMargin() != m_foldMargin) {
        event.Skip();
        return;
    }
    ToggleFold(LineFromPosition(event.GetPosition()));
}

void TextControl::updateLineNumberWidth()
{
    // Takes as many nines as the line count has digits, but at least three, so short texts don't
    // make the margin jump: 50 lines measure "999 ", 1200 lines measure "9999 ".
    const wxString widest = wxString('9', std::max<size_t>(3, wxString::Format("%d", GetLineCount()).size())) + " ";
    SetMarginWidth(kLineNumberMargin, TextWidth(wxSTC_STYLE_LINENUMBER, widest));
}

// Works in two passes: the first decides for the whole selection whether to remove or add, the
// second edits. A mix of commented and plain lines gets the prefix on each line, so a second call
// brings the mix back.
void TextControl::commentSelection()
{
    int first = LineFromPosition(GetSelectionStart());
    int last = LineFromPosition(GetSelectionEnd());
    // A selection ending at the start of a line does not take that line.
    if (last > first && GetSelectionEnd() == PositionFromLine(last))
        --last;
    bool allCommented = true;
    for (int line = first; line <= last; ++line) {
        // Indentation is ignored and blank lines have no say: "--a", an empty line and "  --b"
        // count as all commented. A selection of blank lines therefore counts too, and is left as
        // it is.
        const wxString text = GetLine(line).Strip(wxString::leading);
        if (!text.Strip(wxString::trailing).empty() && !text.StartsWith(m_commentPrefix))
            allCommented = false;
    }
    // Groups the edits of all lines, so one undo takes back the whole toggle.
    BeginUndoAction();
    for (int line = first; line <= last; ++line) {
        // Looked up anew for each line, because the edits above have already shifted the
        // positions.
        const int start = PositionFromLine(line);
        if (allCommented) {
            const wxString text = GetLine(line);
            // The first pass showed that the text starts with the prefix after its indentation, so
            // the first match is that one. Blank lines have no match and are skipped.
            const int at = text.Find(m_commentPrefix);
            if (at != wxNOT_FOUND) {
                const int position = start + at;
                DeleteRange(position, static_cast<int>(m_commentPrefix.length()));
            }
        } else {
            // Goes before the indentation: "  x" becomes "--  x".
            InsertText(start, m_commentPrefix);
        }
    }
    EndUndoAction();
    // Selects the full lines again, so that repeating the command acts on the same ones.
    SetSelection(PositionFromLine(first), GetLineEndPosition(last));
}

wxString TextControl::getDefaultSearchString()
{
    const wxString selected = GetSelectedText();
    if (!selected.empty() && !selected.Contains("\n"))
        return selected;
    // With no word character on either side of the caret, start and end are equal and the result
    // is empty.
    const int caret = GetCurrentPos();
    const int start = WordStartPosition(caret, true);
    const int end = WordEndPosition(caret, true);
    return GetTextRange(start, end);
}

void TextControl::setFont(const wxString& faceName)
{
    // Runs over the lexers' styles as well as the predefined ones, such as line numbers and call
    // tips.
    for (int style = 0; style <= wxSTC_STYLE_LASTPREDEFINED; ++style)
        StyleSetFaceName(style, faceName);
}

void TextControl::setFontSize(int points)
{
    for (int style = 0; style <= wxSTC_STYLE_LASTPREDEFINED; ++style)
        StyleSetSize(style, points);
    if (m_lineNumbers)
        updateLineNumberWidth();
}

// Every style takes the text and background colours, so the lexers' styles start from them.
void TextControl::setTextColour(const wxColour& colour)
{
    // Stops at the default style, so line numbers and brace highlighting keep the colours of their
    // own setters. Lexer colours lie inside the range and have to be set again afterwards.
    for (int style = 0; style <= wxSTC_STYLE_DEFAULT; ++style)
        StyleSetForeground(style, colour);
}

void TextControl::setBackgroundColour(const wxColour& colour)
{
    for (int style = 0; style <= wxSTC_STYLE_DEFAULT; ++style)
        StyleSetBackground(style, colour);
    // The caret takes the default text colour as it is now, so set the text colour before the
    // background.
    SetCaretForeground(StyleGetForeground(wxSTC_STYLE_DEFAULT));
}

void TextControl::setMarginBackgroundColour(const wxColour& colour)
{
    // Scintilla paints a line number margin with this style's background, not with the margin's
    // own colour.
    StyleSetBackground(wxSTC_STYLE_LINENUMBER, colour);
    for (int margin = 0; margin < 5; ++margin)
        SetMarginBackground(margin, colour);
}

void TextControl::onActiveColourSchemeChanged()
{
    const GUIServices& services = GUIServices::get();
    StyleSetBackground(wxSTC_STYLE_DEFAULT, services.getControlBackgroundColour());
    StyleSetForeground(wxSTC_STYLE_DEFAULT, services.getControlTextColour());
    SetSelBackground(true, services.getControlSelectedBackgroundColour());
    SetSelForeground(true, services.getControlSelectedTextColour());
    Refresh();
}

KVScriptControl::KVScriptControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                                 const wxString& name)
    : TextControl(parent, id, pos, size, style, name)
{
    applyDefaultLexerColours();
    // Inside the constructor the virtual initLexer resolves to this class's version; an override
    // in a derived class does not run yet.
    applySyntaxHighlighting();
    Bind(wxEVT_STC_CHARADDED, &KVScriptControl::onCharAdded, this);
}

wxString KVScriptControl::getWordBeforeCaret()
{
    return wordBefore(GetCurrentPos());
}

wxString KVScriptControl::wordBefore(int position)
{
    if (m_dictionary == nullptr)
        return wxString();
    // The search stops at the start of the line, so a word never reaches back over a line break.
    const int lineStart = PositionFromLine(LineFromPosition(position));
    const wxString before = GetTextRange(lineStart, position);
    std::size_t start = before.length();
    while (start > 0 && m_dictionary->isWordCharacter(before[start - 1]))
        --start;
    // A word begins with a start character; leading digits and separators are not part of it.
    while (start < before.length() && !m_dictionary->isStartCharacter(before[start]))
        ++start;
    return before.Mid(start);
}

// An empty word also covers a missing dictionary, since wordBefore returns one then; that check
// has to stay ahead of the use of m_dictionary.
bool KVScriptControl::showCompletions()
{
    const wxString word = getWordBeforeCaret();
    if (word.empty())
        return false;
    const std::vector<const AutoCompleteDictionary::Entry*> found = m_dictionary->findCompletions(word);
    if (found.empty())
        return false;
    wxString list;
    for (const AutoCompleteDictionary::Entry* entry : found) {
        if (!list.empty())
            list += ' ';
        list += entry->name;
    }
    AutoCompSetIgnoreCase(false);
    // The length tells the list how many characters before the caret are already typed and get
    // replaced by the choice.
    AutoCompShow(static_cast<int>(word.length()), list);
    return true;
}

bool KVScriptControl::showCallTip()
{
    if (m_dictionary == nullptr)
        return false;
    const int caret = GetCurrentPos();
    if (caret == 0 || GetCharAt(caret - 1) != static_cast<int>(m_dictionary->getOpenBrace().GetValue()))
        return false;
    // The brace sits at caret - 1, so the name ends there: with the caret after "print(", this
    // reads "print".
    const wxString name = wordBefore(caret - 1);
    const AutoCompleteDictionary::Entry* entry = m_dictionary->findEntry(name);
    if (entry == nullptr)
        return false;
    CallTipShow(caret, m_dictionary->getCallTip(*entry));
    return true;
}

void KVScriptControl::onCharAdded(wxStyledTextEvent& event)
{
    // Done before the early returns, so other handlers get the character in each case.
    event.Skip();
    if (m_dictionary == nullptr)
        return;
    const wxUniChar typed(static_cast<wxChar>(event.GetKey()));
    if (typed == m_dictionary->getOpenBrace()) {
        showCallTip();
        return;
    }
    if (typed == m_dictionary->getCloseBrace() && CallTipActive()) {
        CallTipCancel();
        return;
    }
    // Waits for two characters: "p" opens nothing, "pr" asks for matches.
    if (m_dictionary->isWordCharacter(typed) && getWordBeforeCaret().length() >= 2)
        showCompletions();
}

// Overwrites the current lexer colours with the plain ones, so scheme colours must be applied
// again after a change of language.
void KVScriptControl::setSyntaxHighlighting(int language)
{
    m_language = language;
    applyDefaultLexerColours();
    applySyntaxHighlighting();
}

void KVScriptControl::initLexer()
{
    switch (m_language) {
    case Lua:
        SetLexer(wxSTC_LEX_LUA);
        SetKeyWords(0, kLuaKeywords);
        setCommentPrefix("--");
        break;
    case Python:
        SetLexer(wxSTC_LEX_PYTHON);
        SetKeyWords(0, kPythonKeywords);
        setCommentPrefix("#");
        break;
    // Any other language gets no highlighting and keeps the comment prefix set before.
    default: SetLexer(wxSTC_LEX_NULL); break;
    }
}

void KVScriptControl::applyDefaultLexerColours()
{
    // Plain defaults the colour manager overrides with the scheme's script colours.
    if (m_language == Lua) {
        StyleSetForeground(wxSTC_LUA_COMMENT, wxColour(0, 128, 0));
        StyleSetForeground(wxSTC_LUA_COMMENTLINE, wxColour(0, 128, 0));
        StyleSetForeground(wxSTC_LUA_NUMBER, wxColour(0, 0, 160));
        StyleSetForeground(wxSTC_LUA_STRING, wxColour(160, 0, 0));
        StyleSetForeground(wxSTC_LUA_WORD, wxColour(0, 0, 255));
        StyleSetBold(wxSTC_LUA_WORD, true);
    } else if (m_language == Python) {
        StyleSetForeground(wxSTC_P_COMMENTLINE, wxColour(0, 128, 0));
        StyleSetForeground(wxSTC_P_NUMBER, wxColour(0, 0, 160));
        StyleSetForeground(wxSTC_P_STRING, wxColour(160, 0, 0));
        StyleSetForeground(wxSTC_P_WORD, wxColour(0, 0, 255));
    }
}

void KVScriptControl::applySyntaxHighlighting()
{
    initLexer();
    // Restyles from the start to the end of the text, which -1 stands for.
    Colourise(0, -1);
}

SyntaxCheckResult KVScriptControl::checkSyntax()
{
    // The old mark goes first, so a text that now passes shows none.
    MarkerDeleteAll(kErrorMarker);
    if (!m_checker)
        return SyntaxCheckResult();
    SyntaxCheckResult result = m_checker(GetText());
    if (!result.ok && result.line > 0) {
        MarkerAdd(result.line - 1, kErrorMarker);
        GotoLine(result.line - 1);
    }
    return result;
}

} // namespace kvui
