#pragma once

// The auto-complete dictionary the script editors attach to their text controls: named
// entries (result, name, parameters, description) read from API lines or added one by one.
// It belongs to the widget library's stand-in; it lives here until that layer takes it over.

#include "framework/app/ORVCoreExport.h"

#include <string>
#include <vector>

namespace kvui {

class ORVCORE_API AutoCompleteDictionary
{
public:
    struct Entry {
        std::wstring name;
        std::wstring result;
        std::wstring parameters;
        std::wstring description;
        int image = -1;
        bool isTable = false;
    };

    AutoCompleteDictionary(const std::wstring& startCharacters, const std::wstring& wordCharacters, wchar_t openBrace,
                           wchar_t closeBrace, const std::wstring& defaultResult, const std::wstring& specialCharacters,
                           wchar_t wildcard);
    virtual ~AutoCompleteDictionary();

    /// Adds one entry per API line ("result name (parameters) description"); empty lines add
    /// nothing. An entry without a result takes the default result.
    void load(const std::vector<std::wstring>& lines);
    void AddEntry(const std::wstring& name, const std::wstring& result, const std::wstring& parameters,
                  const std::wstring& description, int image, bool isTable);
    /// Adds the other dictionary's entries.
    void Merge(const AutoCompleteDictionary& other);
    /// Orders the entries by name.
    void sort();

    const std::vector<Entry>& entries() const { return m_entries; }
    /// The first entry of that name, null when there is none.
    const Entry* find(const std::wstring& name) const;

    const std::wstring& startCharacters() const { return m_startCharacters; }
    const std::wstring& wordCharacters() const { return m_wordCharacters; }
    wchar_t openBrace() const { return m_openBrace; }
    wchar_t closeBrace() const { return m_closeBrace; }
    const std::wstring& defaultResult() const { return m_defaultResult; }
    const std::wstring& specialCharacters() const { return m_specialCharacters; }
    wchar_t wildcard() const { return m_wildcard; }

private:
    std::wstring m_startCharacters;
    std::wstring m_wordCharacters;
    wchar_t m_openBrace;
    wchar_t m_closeBrace;
    std::wstring m_defaultResult;
    std::wstring m_specialCharacters;
    wchar_t m_wildcard;
    std::vector<Entry> m_entries;
};

} // namespace kvui
