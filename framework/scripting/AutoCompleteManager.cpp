#include "framework/scripting/AutoCompleteManager.h"

#include "framework/scripting/AutoCompleteLists.h"

namespace ORV {

namespace {

const wchar_t* const kDefaultName = L"DefaultAutoCompleteAPI";
const wchar_t* const kSimpleName = L"SimpleLua5API";
const wchar_t* const kCompleteName = L"CompleteLua5API";

kvui::AutoCompleteDictionary* newDictionary()
{
    return new kvui::AutoCompleteDictionary(
        L"abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        L"abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.:[]*", L'(', L')', L"nil", L".:", L'*');
}

} // namespace

AutoCompleteManager::AutoCompleteManager() : m_defaultDictionary(newDictionary())
{
    registerAutoCompleteDictionary(kDefaultName, m_defaultDictionary);
    auto* simple = newDictionary();
    simple->load(simpleLua5ApiLines());
    auto* complete = newDictionary();
    complete->load(completeLua5ApiLines());
    complete->Merge(*simple);
    registerAutoCompleteDictionary(kSimpleName, simple);
    registerAutoCompleteDictionary(kCompleteName, complete);
    m_defaultDictionary->Merge(*complete);
}

AutoCompleteManager::~AutoCompleteManager()
{
    unregisterAutoCompleteDictionary(m_defaultDictionary);
    delete m_defaultDictionary;
    // The built-in ones only while they are still ours under their names.
    for (const wchar_t* name : {kSimpleName, kCompleteName}) {
        auto found = m_dictionaries.find(name);
        if (found == m_dictionaries.end())
            continue;
        kvui::AutoCompleteDictionary* dictionary = found->second;
        m_dictionaries.erase(found);
        delete dictionary;
    }
}

kvui::AutoCompleteDictionary* AutoCompleteManager::getAutoCompleteDictionary(const std::wstring& name) const
{
    auto found = m_dictionaries.find(name);
    if (found == m_dictionaries.end() || !found->second)
        return m_defaultDictionary;
    return found->second;
}

void AutoCompleteManager::registerAutoCompleteDictionary(const std::wstring& name,
                                                         kvui::AutoCompleteDictionary* dictionary)
{
    m_dictionaries.emplace(name, dictionary);
}

void AutoCompleteManager::unregisterAutoCompleteDictionary(kvui::AutoCompleteDictionary* dictionary)
{
    for (auto it = m_dictionaries.begin(); it != m_dictionaries.end(); ++it) {
        if (it->second == dictionary) {
            m_dictionaries.erase(it);
            return;
        }
    }
}

std::vector<std::wstring> AutoCompleteManager::getAvailableDictionaries() const
{
    std::vector<std::wstring> names;
    for (const auto& [name, dictionary] : m_dictionaries)
        names.push_back(name);
    return names;
}

void AutoCompleteManager::registerAppFunctionToDefaultDictionary(const wchar_t* name, const wchar_t* parameters,
                                                                 const wchar_t* result, const wchar_t* description)
{
    m_defaultDictionary->AddEntry(std::wstring(L"app.") + (name ? name : L""), result ? result : L"",
                                  parameters ? parameters : L"", description ? description : L"", -1, false);
    m_defaultDictionary->sort();
}

} // namespace ORV
