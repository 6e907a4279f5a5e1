#pragma once

// Searching and replacing in a script's text, shared by the find-and-replace dialog, the
// tools panel's find box and the function list. The logic works on ScriptTextTarget, so it
// runs on a styled text control and on any other text alike.

#include "framework/app/ORVCoreExport.h"

#include <wx/string.h>

class wxStyledTextCtrl;

namespace ORV {

/// The styled text control's search flags.
namespace SearchFlags {
constexpr int WholeWord = 2;
constexpr int MatchCase = 4;
constexpr int RegularExpression = 0x200000;
constexpr int Posix = 0x400000;
} // namespace SearchFlags

/// The flags of the three search options; all off ignores case and matches anywhere.
ORVCORE_API int makeSearchFlags(bool matchCase, bool wholeWord, bool regularExpression);

/// The text a search works on. Positions are the target's own (bytes for a styled text
/// control); only the target does arithmetic on them.
class ORVCORE_API ScriptTextTarget
{
public:
    virtual ~ScriptTextTarget();

    virtual int getLength() const = 0;
    virtual int getCaret() const = 0;
    virtual int getSelectionStart() const = 0;
    /// Selects from the anchor to the caret.
    virtual void setSelection(int anchor, int caret) = 0;
    /// The first match of `text` in [from, to): its start and, in `end`, its end; -1 when none.
    virtual int find(int from, int to, const wxString& text, int flags, int& end) = 0;
    /// Replaces the selection; the caret ends after the new text.
    virtual void replaceSelection(const wxString& text) = 0;
    /// The position one character after `position` (the length at the end).
    virtual int positionAfter(int position) const = 0;
    /// Scrolls the position into view, unfolding its line.
    virtual void showPosition(int position) = 0;

    virtual int getLineCount() const = 0;
    virtual int lineFromPosition(int position) const = 0;
    virtual int lineStart(int line) const = 0;
    /// The line's text including its line end.
    virtual wxString getLine(int line) const = 0;
    /// The length of that text in positions.
    virtual int lineLength(int line) const = 0;
};

/// A styled text control as a search target.
class ORVCORE_API StcTextTarget : public ScriptTextTarget
{
public:
    explicit StcTextTarget(wxStyledTextCtrl& control) : m_control(control) {}

    int getLength() const override;
    int getCaret() const override;
    int getSelectionStart() const override;
    void setSelection(int anchor, int caret) override;
    int find(int from, int to, const wxString& text, int flags, int& end) override;
    void replaceSelection(const wxString& text) override;
    int positionAfter(int position) const override;
    void showPosition(int position) override;
    int getLineCount() const override;
    int lineFromPosition(int position) const override;
    int lineStart(int line) const override;
    wxString getLine(int line) const override;
    int lineLength(int line) const override;

private:
    wxStyledTextCtrl& m_control;
};

/// Searches from `start` (-1: the caret) to the end and, with `wrap` and a start after 0,
/// from 0 to the start. A match is selected (anchor at its start, caret at its real end, so
/// a regular expression selects what it matched) and shown; returns its start or -1.
ORVCORE_API int findAndSelect(ScriptTextTarget& target, const wxString& text, int flags, int start, bool wrap);

/// Replace: searches again from the selection's start, so a selected match is replaced
/// first, replaces the match and selects the next one. False when nothing matched.
ORVCORE_API bool replaceAndFindNext(ScriptTextTarget& target, const wxString& text, const wxString& replacement,
                                    int flags);

/// Replaces every match from the start on; a replacement is never searched again and an
/// empty match moves the search on by one character, so the loop always ends. Returns the
/// number of replacements.
ORVCORE_API int replaceAll(ScriptTextTarget& target, const wxString& text, const wxString& replacement, int flags);

/// The zero-based line for a go-to-line entry: its leading decimal digits minus one (no
/// digits read as 0), kept within the lines there are.
ORVCORE_API int goToLineIndex(const wxString& entry, int lineCount);

} // namespace ORV
