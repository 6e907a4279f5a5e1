#pragma once

// The names a script editor offers while typing: functions and values with their result,
// parameters and description, matched by prefix (with a wildcard) and shown as a list
// and as call tips.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/string.h>

#include <string>
#include <vector>

namespace kvui {

class KVWIDGETS_API AutoCompleteDictionary
{
public:
    struct Entry
    {
        wxString name;        // with its table prefix: "string.find", "file:close"
        wxString result;      // "int", "[table|nil]"
        wxString parameters;  // "(s, pattern [, init])"; empty for a plain value
        wxString description;
        int image = -1;
        bool isTable = false; // the name is a table whose members follow a special character
    };

    /// `startCharacters` may begin a word, `wordCharacters` continue it; the braces open
    /// and close a parameter list; `nullResult` is the result of entries given none;
    /// `specialCharacters` separate a table from its member; `wildcard` matches any run.
    AutoCompleteDictionary(const wxString& startCharacters, const wxString& wordCharacters, wxUniChar openBrace,
                           wxUniChar closeBrace, const wxString& nullResult, const wxString& specialCharacters,
                           wxUniChar wildcard);

    /// Reads lines of the form "result name (parameters) description" (the parameter list
    /// is absent for values), appending in line order; empty lines add nothing. False when
    /// a line has no name.
    bool load(const std::vector<std::wstring>& lines);
    /// Adds one entry at the end (a name present already is replaced in place); an entry
    /// without a result takes the default result.
    void AddEntry(const wxString& name, const wxString& result, const wxString& parameters, const wxString& description,
                  int image = -1, bool isTable = false);
    /// Appends the other dictionary's entries whose names are not here yet, in their order.
    void Merge(const AutoCompleteDictionary& other);
    /// Orders the entries by name.
    void sort();

    const std::vector<Entry>& getEntries() const { return m_entries; }
    const std::vector<Entry>& entries() const { return m_entries; }
    const Entry* findEntry(const wxString& name) const;
    const Entry* find(const wxString& name) const { return findEntry(name); }

    const wxString& startCharacters() const { return m_startCharacters; }
    const wxString& wordCharacters() const { return m_wordCharacters; }
    const wxString& specialCharacters() const { return m_specialCharacters; }
    const wxString& defaultResult() const { return m_nullResult; }
    wxUniChar openBrace() const { return m_openBrace; }
    wxUniChar closeBrace() const { return m_closeBrace; }
    wxUniChar wildcard() const { return m_wildcard; }
    /// Entries whose names start with `prefix`; a wildcard in the prefix matches any run.
    std::vector<const Entry*> findCompletions(const wxString& prefix) const;
    /// "result name(parameters)" and the description on a second line.
    wxString getCallTip(const Entry& entry) const;

    bool isStartCharacter(wxUniChar c) const { return m_startCharacters.Find(c) != wxNOT_FOUND; }
    bool isWordCharacter(wxUniChar c) const { return m_wordCharacters.Find(c) != wxNOT_FOUND; }
    wxUniChar getOpenBrace() const { return m_openBrace; }
    wxUniChar getCloseBrace() const { return m_closeBrace; }

private:
    bool loadLine(const wxString& line);
    bool matches(const wxString& name, const wxString& prefix) const;

    wxString m_startCharacters, m_wordCharacters, m_nullResult, m_specialCharacters;
    wxUniChar m_openBrace, m_closeBrace, m_wildcard;
    std::vector<Entry> m_entries;
};

} // namespace kvui
