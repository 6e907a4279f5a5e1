/*
 * Keeps a list of named entries, filled from text lines or one at a time, and answers lookups,
 * completion queries and call tips from it. AddEntry replaces a name already present and Merge
 * skips it, so names stay unique. Lookups scan the whole list, so sorting changes the order of
 * completions but is not needed to find a name. The pointers that findEntry and findCompletions
 * return lead into the list: adding, merging or sorting can leave them dangling or on another
 * entry.
 */
#include "platform/kvwidgets/AutoCompleteDictionary.h"

#include <algorithm>

namespace kvui {

AutoCompleteDictionary::AutoCompleteDictionary(const wxString& startCharacters, const wxString& wordCharacters,
                                               wxUniChar openBrace, wxUniChar closeBrace, const wxString& nullResult,
                                               const wxString& specialCharacters, wxUniChar wildcard)
    : m_startCharacters(startCharacters), m_wordCharacters(wordCharacters), m_nullResult(nullResult),
      m_specialCharacters(specialCharacters), m_openBrace(openBrace), m_closeBrace(closeBrace), m_wildcard(wildcard)
{
}

bool AutoCompleteDictionary::load(const std::vector<std::wstring>& lines)
{
    bool allRead = true;
    // The call stands left of the && so that lines after an unreadable one are still loaded.
    for (const std::wstring& line : lines)
        allRead = loadLine(wxString(line)) && allRead;
    return allRead;
}

// "result name (parameters) description": the parameter list runs to its matching brace, so
// brackets and quotes inside it or in the description are kept as they are.
bool AutoCompleteDictionary::loadLine(const wxString& line)
{
    // Trim changes the string in place, hence the copy.
    const wxString text = wxString(line).Trim(true).Trim(false);
    if (text.empty())
        return true;
    const int firstBlank = text.Find(' ');
    // A single word has no name after its result, so the line is refused.
    if (firstBlank == wxNOT_FOUND)
        return false;
    Entry entry;
    entry.result = text.Left(firstBlank);
    wxString rest = text.Mid(firstBlank + 1).Trim(false);
    std::size_t nameEnd = 0;
    // The name ends at a blank or an opening brace: "int strlen(s) Length" gives result "int",
    // name "strlen", parameters "(s)" and description "Length".
    while (nameEnd < rest.length() && rest[nameEnd] != ' ' && rest[nameEnd] != m_openBrace)
        ++nameEnd;
    entry.name = rest.Left(nameEnd);
    if (entry.name.empty())
        return false;
    rest = rest.Mid(nameEnd).Trim(false);
    if (!rest.empty() && rest[0] == m_openBrace) {
        int depth = 0;
        std::size_t end = 0;
        for (; end < rest.length(); ++end) {
            // depth counts open braces, so in "(a, (b)) text" the list ends at the second closing
            // brace, where depth returns to 0.
            if (rest[end] == m_openBrace)
                ++depth;
            else if (rest[end] == m_closeBrace && --depth == 0)
                break;
        }
        // Without a matching brace, end equals the length: the whole rest becomes the parameters
        // and the description stays empty.
        entry.parameters = rest.Left(std::min(end + 1, rest.length()));
        rest = rest.Mid(end + 1);
    }
    entry.description = rest.Trim(false).Trim(true);
    AddEntry(entry.name, entry.result, entry.parameters, entry.description, -1, false);
    return true;
}

void AutoCompleteDictionary::AddEntry(const wxString& name, const wxString& result, const wxString& parameters,
                                      const wxString& description, int image, bool isTable)
{
    if (name.empty())
        return;
    // Built in full before the list is touched, with the default result filled in when none is
    // given.
    Entry entry{name, result.empty() ? m_nullResult : result, parameters, description, image, isTable};
    // The position of a replaced entry does not change, so a reload keeps the existing order.
    auto present = std::find_if(m_entries.begin(), m_entries.end(), [&name](const Entry& e) { return e.name == name; });
    if (present != m_entries.end())
        *present = entry;
    else
        m_entries.push_back(entry);
}

void AutoCompleteDictionary::Merge(const AutoCompleteDictionary& other)
{
    if (&other == this)
        return;
    // Entries are copied as they stand, so one that took the other dictionary's default result
    // keeps it.
    for (const Entry& entry : other.m_entries)
        if (findEntry(entry.name) == nullptr)
            m_entries.push_back(entry);
}

void AutoCompleteDictionary::sort()
{
    // Names come a few at a time with a sort after each (every function registered at
    // start-up): only the new tail is sorted, then merged into the sorted rest, which
    // orders equal names as sorting the whole would.
    const auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    // For b, d, a, c the sorted run ends before a; the tail a, c is already in order, and merging
    // gives a, b, c, d.
    const auto sortedEnd = std::is_sorted_until(m_entries.begin(), m_entries.end(), byName);
    if (sortedEnd == m_entries.end())
        return;
    std::stable_sort(sortedEnd, m_entries.end(), byName);
    std::inplace_merge(m_entries.begin(), sortedEnd, m_entries.end(), byName);
}

const AutoCompleteDictionary::Entry* AutoCompleteDictionary::findEntry(const wxString& name) const
{
    for (const Entry& entry : m_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Case-sensitive. With "*" as wildcard, "str*nd" matches "string.find": "str" starts the name and
// "nd" is found at index 9. An empty prefix matches every name.
bool AutoCompleteDictionary::matches(const wxString& name, const wxString& prefix) const
{
    // Each wildcard-separated piece must follow the previous one; the first starts the name.
    std::size_t at = 0;
    std::size_t pieceStart = 0;
    bool first = true;
    // The test includes the length itself, so an empty prefix or a trailing wildcard still yields
    // one last, empty piece.
    while (pieceStart <= prefix.length()) {
        std::size_t pieceEnd = prefix.find(m_wildcard, pieceStart);
        if (pieceEnd == wxString::npos)
            pieceEnd = prefix.length();
        const wxString piece = prefix.substr(pieceStart, pieceEnd - pieceStart);
        if (first) {
            // A leading wildcard makes this piece empty, which any name starts with, so the next
            // piece may lie anywhere.
            if (!name.StartsWith(piece))
                return false;
            at = piece.length();
            first = false;
        } else if (!piece.empty()) {
            // Taking the earliest occurrence is enough: it leaves the most room for later pieces,
            // and nothing has to match the end of the name.
            const std::size_t found = name.find(piece, at);
            if (found == wxString::npos)
                return false;
            // The search resumes after the match, so pieces cannot overlap.
            at = found + piece.length();
        }
        pieceStart = pieceEnd + 1;
    }
    return true;
}

std::vector<const AutoCompleteDictionary::Entry*> AutoCompleteDictionary::findCompletions(const wxString& prefix) const
{
    std::vector<const Entry*> found;
    for (const Entry& entry : m_entries)
        if (matches(entry.name, prefix))
            found.push_back(&entry);
    return found;
}

wxString AutoCompleteDictionary::getCallTip(const Entry& entry) const
{
    // No blank is put between name and parameters, as the parameters carry their own braces.
    wxString tip = entry.result + " " + entry.name + entry.parameters;
    if (!entry.description.empty())
        tip += "\n" + entry.description;
    return tip;
}

} // namespace kvui
