/*
 * Stores auto-complete entries in a plain list, filled from API lines, single additions or another
 * dictionary. Names may repeat, and the list keeps the order of insertion until sort is called.
 * Lookup works in either state because it scans from the front.
 */
#include "framework/scripting/AutoCompleteDictionary.h"

#include "framework/scripting/AutoCompleteTemplate.h"

#include <algorithm>

namespace kvui {

AutoCompleteDictionary::AutoCompleteDictionary(const std::wstring& startCharacters, const std::wstring& wordCharacters,
                                               wchar_t openBrace, wchar_t closeBrace, const std::wstring& defaultResult,
                                               const std::wstring& specialCharacters, wchar_t wildcard)
    : m_startCharacters(startCharacters)
    , m_wordCharacters(wordCharacters)
    , m_openBrace(openBrace)
    , m_closeBrace(closeBrace)
    , m_defaultResult(defaultResult)
    , m_specialCharacters(specialCharacters)
    , m_wildcard(wildcard)
{
}

AutoCompleteDictionary::~AutoCompleteDictionary() = default;

void AutoCompleteDictionary::load(const std::vector<std::wstring>& lines)
{
    for (const std::wstring& line : lines) {
        ORV::AutoCompleteTemplate::Record record;
        // A line that does not parse is skipped and the rest still load.
        if (!ORV::AutoCompleteTemplate::parseLine(line, record))
            continue;
        AddEntry(record.nameBefore, record.result, record.parameters, record.description, -1, false);
    }
}

void AutoCompleteDictionary::AddEntry(const std::wstring& name, const std::wstring& result,
                                      const std::wstring& parameters, const std::wstring& description, int image,
                                      bool isTable)
{
    // The default result is filled in here, so entries merged into another dictionary keep the
    // default of the one they came from.
    m_entries.push_back({name, result.empty() ? m_defaultResult : result, parameters, description, image, isTable});
}

void AutoCompleteDictionary::Merge(const AutoCompleteDictionary& other)
{
    // Inserting a vector's own range into itself is not allowed, as growing it invalidates the
    // source iterators.
    if (&other == this)
        return;
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
}

void AutoCompleteDictionary::sort()
{
    // Stable, so entries sharing a name keep their order and find returns the same one before and
    // after sorting.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

const AutoCompleteDictionary::Entry* AutoCompleteDictionary::find(const std::wstring& name) const
{
    for (const Entry& entry : m_entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace kvui
