/*
 * Builds three auto-complete dictionaries and keeps a map from names to dictionaries, which may
 * also hold ones registered from outside. The map does not own what it points to; the three
 * members do, and the destructor deletes just those. Content flows one way at construction: the
 * simple list goes into the complete one, and that into the default one. App functions are later
 * added to the default dictionary alone, which also answers lookups the map cannot.
 */
#include "framework/scripting/AutoCompleteManager.h"

#include "framework/app/ORVglobals.h"
#include "framework/scripting/AutoCompleteLists.h"

namespace ORV {

namespace {

// These are the map keys as well as the lookup names, so changing one makes a request for the old
// name fall through to the default dictionary without an error.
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

// Both lists are loaded before the merges, and the complete dictionary takes in the simple one
// before it goes into the default one, so a single merge brings the default everything.
AutoCompleteManager::AutoCompleteManager()
    : m_defaultDictionary(newDictionary()), m_simpleDictionary(newDictionary()), m_completeDictionary(newDictionary())
{
    registerAutoCompleteDictionary(kDefaultName, m_defaultDictionary);
    m_simpleDictionary->load(simpleLua5ApiLines());
    m_completeDictionary->load(completeLua5ApiLines());
    m_completeDictionary->Merge(*m_simpleDictionary);
    registerAutoCompleteDictionary(kSimpleName, m_simpleDictionary);
    registerAutoCompleteDictionary(kCompleteName, m_completeDictionary);
    m_defaultDictionary->Merge(*m_completeDictionary);
}

AutoCompleteManager::~AutoCompleteManager()
{
    forgetManager(gORV.autoCompleteManager, this);
    // Ours are found by identity, not by name: a dictionary someone else registered under a
    // built-in name is theirs to delete, and one of ours that was unregistered is still ours.
    for (kvui::AutoCompleteDictionary* dictionary : {m_defaultDictionary, m_simpleDictionary, m_completeDictionary}) {
        // Removes one entry per dictionary. A further entry under another name goes away with the
        // map, which does not follow its pointers.
        unregisterAutoCompleteDictionary(dictionary);
        delete dictionary;
    }
}

kvui::AutoCompleteDictionary* AutoCompleteManager::getAutoCompleteDictionary(const std::wstring& name) const
{
    auto found = m_dictionaries.find(name);
    // A name registered with a null pointer counts as unknown, so callers get a usable dictionary
    // here for whatever name they pass.
    if (found == m_dictionaries.end() || !found->second)
        return m_defaultDictionary;
    return found->second;
}

void AutoCompleteManager::registerAutoCompleteDictionary(const std::wstring& name,
                                                         kvui::AutoCompleteDictionary* dictionary)
{
    // A refused registration is not reported. To replace a dictionary, unregister the old one
    // first.
    m_dictionaries.emplace(name, dictionary);
}

void AutoCompleteManager::unregisterAutoCompleteDictionary(kvui::AutoCompleteDictionary* dictionary)
{
    // The map is keyed by name, so finding a pointer takes a walk over the entries. Returning
    // right after the erase avoids advancing the erased iterator.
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
    // Null arguments become empty text, because a std::wstring must not be built from a null
    // pointer. The name "open" is entered as "app.open".
    m_defaultDictionary->AddEntry(std::wstring(L"app.") + (name ? name : L""), result ? result : L"",
                                  parameters ? parameters : L"", description ? description : L"", -1, false);
    m_defaultDictionary->sort();
}

} // namespace ORV
