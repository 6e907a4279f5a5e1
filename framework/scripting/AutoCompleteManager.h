#pragma once

// The named auto-complete dictionaries: the default one, which offers the whole Lua library
// plus every registered app function, and the built-in "SimpleLua5API" and "CompleteLua5API".

#include "framework/app/ORVCoreExport.h"
#include "platform/kvwidgets/AutoCompleteDictionary.h"

#include <map>
#include <string>
#include <vector>

namespace ORV {

class ORVCORE_API AutoCompleteManager
{
public:
    AutoCompleteManager();
    virtual ~AutoCompleteManager();
    AutoCompleteManager(const AutoCompleteManager&) = delete;
    AutoCompleteManager& operator=(const AutoCompleteManager&) = delete;

    /// The dictionary registered under the name; the default one for a name nobody registered.
    kvui::AutoCompleteDictionary* getAutoCompleteDictionary(const std::wstring& name) const;
    /// Registers without taking ownership; a taken name keeps its dictionary.
    void registerAutoCompleteDictionary(const std::wstring& name, kvui::AutoCompleteDictionary* dictionary);
    /// Removes the first registration (in name order) of that dictionary; it is not deleted.
    void unregisterAutoCompleteDictionary(kvui::AutoCompleteDictionary* dictionary);
    /// The registered names, in name order.
    std::vector<std::wstring> getAvailableDictionaries() const;
    /// Adds "app." plus the name to the default dictionary and re-sorts it.
    void registerAppFunctionToDefaultDictionary(const wchar_t* name, const wchar_t* parameters, const wchar_t* result,
                                                const wchar_t* description);

private:
    kvui::AutoCompleteDictionary* m_defaultDictionary;
    // The built-in lists, owned whatever happens to their registrations.
    kvui::AutoCompleteDictionary* m_simpleDictionary;
    kvui::AutoCompleteDictionary* m_completeDictionary;
    std::map<std::wstring, kvui::AutoCompleteDictionary*> m_dictionaries;
};

} // namespace ORV
