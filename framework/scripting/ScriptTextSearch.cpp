/*
 * Finds and replaces text through a target interface, and turns a typed line number into a line
 * index. Searches go through findIn, which screens the range before asking the target. A match
 * becomes the selection, a replacement acts on that selection, and the next search starts from the
 * caret it leaves, so that order matters.
 */
#include "framework/scripting/ScriptTextSearch.h"

#include <wx/stc/stc.h>

#include <algorithm>
#include <climits>

namespace ORV {

int makeSearchFlags(bool matchCase, bool wholeWord, bool regularExpression)
{
    return (matchCase ? SearchFlags::MatchCase : 0) | (wholeWord ? SearchFlags::WholeWord : 0) |
           (regularExpression ? SearchFlags::RegularExpression : 0);
}

ScriptTextTarget::~ScriptTextTarget() = default;

int StcTextTarget::getLength() const { return m_control.GetLength(); }
int StcTextTarget::getCaret() const { return m_control.GetCurrentPos(); }
int StcTextTarget::getSelectionStart() const { return m_control.GetSelectionStart(); }

void StcTextTarget::setSelection(int anchor, int caret)
{
    m_control.SetAnchor(anchor);
    m_control.SetCurrentPos(caret);
}

int StcTextTarget::find(int from, int to, const wxString& text, int flags, int& end)
{
    int found = m_control.FindText(from, to, text, flags, &end);
    return found;
}

void StcTextTarget::replaceSelection(const wxString& text) { m_control.ReplaceSelection(text); }

int StcTextTarget::positionAfter(int position) const { return m_control.PositionAfter(position); }

void StcTextTarget::showPosition(int position)
{
    // The line is unfolded first. The second call scrolls to the caret, not to the given position,
    // so the caret must be there already.
    m_control.EnsureVisibleEnforcePolicy(m_control.LineFromPosition(position));
    m_control.EnsureCaretVisible();
}

int StcTextTarget::getLineCount() const { return m_control.GetLineCount(); }
int StcTextTarget::lineFromPosition(int position) const { return m_control.LineFromPosition(position); }
int StcTextTarget::lineStart(int line) const { return m_control.PositionFromLine(line); }
wxString StcTextTarget::getLine(int line) const { return m_control.GetLine(line); }
int StcTextTarget::lineLength(int line) const { return m_control.LineLength(line); }

namespace {

// One search with the target's answer checked: a match always lies inside the range.
int findIn(ScriptTextTarget& target, int from, int to, const wxString& text, int flags, int& end)
{
    // A styled text control searches backwards when the range is reversed, so such a range is
    // refused here.
    if (text.empty() || from > to)
        return -1;
    const int found = target.find(from, to, text, flags, end);
    if (found < 0)
        return -1;
    // Keeps the end from falling before the start, so an empty match reads as end == found, which
    // replaceAll tests.
    end = std::max(end, found);
    return found;
}

} // namespace

int findAndSelect(ScriptTextTarget& target, const wxString& text, int flags, int start, bool wrap)
{
    if (start == -1)
        start = target.getCaret();
    int end = 0;
    int found = findIn(target, start, target.getLength(), text, flags, end);
    if (found < 0 && wrap && start > 0)
        found = findIn(target, 0, start, text, flags, end);
    if (found < 0)
        return -1;
    target.setSelection(found, end);
    target.showPosition(end);
    return found;
}

bool replaceAndFindNext(ScriptTextTarget& target, const wxString& text, const wxString& replacement, int flags)
{
    // With "foo foo" and the first word selected, replacing by "ba" finds 0 to 3 again, leaves the
    // caret at 2 and then selects 3 to 6. When nothing matches, the selection stays collapsed at
    // its start.
    const int selectionStart = target.getSelectionStart();
    target.setSelection(selectionStart, selectionStart);
    if (findAndSelect(target, text, flags, selectionStart, true) < 0)
        return false;
    target.replaceSelection(replacement);
    findAndSelect(target, text, flags, target.getCaret(), true);
    return true;
}

int replaceAll(ScriptTextTarget& target, const wxString& text, const wxString& replacement, int flags)
{
    int count = 0;
    int end = 0;
    int found = findIn(target, 0, target.getLength(), text, flags, end);
    while (found >= 0) {
        target.setSelection(found, end);
        const bool emptyMatch = end == found;
        target.replaceSelection(replacement);
        ++count;
        int next = target.getCaret();
        if (emptyMatch) {
            // The character after an empty match was tried as a start already.
            if (next >= target.getLength())
                break;
            // Replacing the expression x* by "-" in "ab" inserts at 0 and leaves the caret at 1;
            // stepping to 2 passes the a, which would otherwise match empty again without end.
            next = target.positionAfter(next);
        }
        found = findIn(target, next, target.getLength(), text, flags, end);
    }
    return count;
}

int goToLineIndex(const wxString& entry, int lineCount)
{
    long long number = 0;
    for (const wxUniChar c : entry) {
        if (c < '0' || c > '9')
            break;
        // Capping at every digit keeps a long entry from overflowing.
        number = std::min<long long>(number * 10 + (c.GetValue() - '0'), INT_MAX);
    }
    // With 100 lines, "250" gives 99 and "12abc" gives 11; an empty entry gives -1, raised to 0. A
    // line count of 0 still leaves a valid range.
    const long long last = std::max(lineCount, 1) - 1;
    return static_cast<int>(std::clamp<long long>(number - 1, 0, last));
}

} // namespace ORV
