/*
 * Answers the search target interface from a string, an anchor and a caret, which tests read and
 * write directly. A search only reports a range: the caller has to select it with setSelection
 * before replaceSelection can change it, and replacing leaves an empty selection behind the new
 * text. Lines count from zero and are worked out from the newlines on each call, so nothing goes
 * stale after an edit. Ranges are not checked here, so callers must pass positions from 0 to the
 * text length and lines below the line count.
 */
#pragma once

// A search target over a plain string, so the search logic is tested without a control:
// positions are character indices, regular expressions are ECMAScript with line anchors.

#include "framework/scripting/ScriptTextSearch.h"

#include <algorithm>
#include <cwctype>
#include <regex>
#include <string>

namespace scriptingtest {

class StringTextTarget : public ORV::ScriptTextTarget
{
public:
    explicit StringTextTarget(std::wstring initial) : text(std::move(initial)) {}

    int getLength() const override { return static_cast<int>(text.size()); }
    int getCaret() const override { return caret; }
    int getSelectionStart() const override { return std::min(anchor, caret); }
    void setSelection(int newAnchor, int newCaret) override
    {
        anchor = newAnchor;
        caret = newCaret;
    }
    // On a miss this returns -1 and leaves end untouched. Each call raises the counter, hit or
    // miss, so a test can tell a wrapped search from a direct one.
    int find(int from, int to, const wxString& pattern, int flags, int& end) override
    {
        ++searches;
        const std::wstring what = pattern.ToStdWstring();
        if (flags & ORV::SearchFlags::RegularExpression) {
            auto options = std::regex::ECMAScript | std::regex::multiline;
            if (!(flags & ORV::SearchFlags::MatchCase))
                options |= std::regex::icase;
            const std::wregex expression(what, options);
            std::wsmatch match;
            const auto begin = text.cbegin() + from;
            const auto stop = text.cbegin() + to;
            // A search that starts inside the text must look at the character before it, or ^
            // would match at from even in the middle of a line.
            const auto context = from > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
            if (!std::regex_search(begin, stop, match, expression, context))
                return -1;
            // The match position is relative to from: in "x7y 42" searched from 2, the digits are
            // at offset 2, giving start 4 and end 6.
            const int start = from + static_cast<int>(match.position(0));
            end = start + static_cast<int>(match.length(0));
            return start;
        }
        for (int at = from; at + static_cast<int>(what.size()) <= to; ++at) {
            if (!matchesAt(at, what, flags & ORV::SearchFlags::MatchCase))
                continue;
            const int after = at + static_cast<int>(what.size());
            // Neighbours are read from the whole text, not just the range, so a range that starts
            // inside a word does not create a word boundary.
            if ((flags & ORV::SearchFlags::WholeWord) && ((at > 0 && isWord(text[at - 1])) ||
                                                          (after < getLength() && isWord(text[after]))))
                continue;
            end = after;
            return at;
        }
        return -1;
    }
    void replaceSelection(const wxString& replacement) override
    {
        const int start = getSelectionStart();
        const int stop = std::max(anchor, caret);
        text.replace(start, stop - start, replacement.ToStdWstring());
        anchor = caret = start + static_cast<int>(replacement.length());
    }
    // Sticks at the text length, so a loop that steps with it needs its own check for the end.
    int positionAfter(int position) const override { return std::min(position + 1, getLength()); }
    void showPosition(int) override {}
    // A trailing newline opens one more, empty line: "a\n" has two lines and an empty text has
    // one.
    int getLineCount() const override { return static_cast<int>(std::count(text.begin(), text.end(), L'\n')) + 1; }
    int lineFromPosition(int position) const override
    {
        return static_cast<int>(std::count(text.begin(), text.begin() + position, L'\n'));
    }
    int lineStart(int line) const override
    {
        int start = 0;
        for (int i = 0; i < line; ++i)
            start = static_cast<int>(text.find(L'\n', start)) + 1;
        return start;
    }
    // The newline belongs to its line, so lineLength counts it too; the last line has none.
    wxString getLine(int line) const override
    {
        const std::size_t start = static_cast<std::size_t>(lineStart(line));
        const std::size_t end = text.find(L'\n', start);
        return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start + 1);
    }
    int lineLength(int line) const override { return static_cast<int>(getLine(line).length()); }

    std::wstring text;
    int anchor = 0;
    int caret = 0;
    int searches = 0;

private:
    static bool isWord(wchar_t c) { return std::iswalnum(c) || c == L'_'; }
    bool matchesAt(int at, const std::wstring& what, bool matchCase) const
    {
        for (std::size_t i = 0; i < what.size(); ++i) {
            const wchar_t a = text[at + i], b = what[i];
            if (matchCase ? a != b : std::towlower(a) != std::towlower(b))
                return false;
        }
        return true;
    }
};

} // namespace scriptingtest
