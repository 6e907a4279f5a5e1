/*
 * Finds the scripting language for a file extension and passes scripts, script files and callback
 * requests on to it. The list keeps every registered language in order of registration, while the
 * table leads from each extension to just one of them. Each registration also stores its own heap
 * copy of the extension text, from which the table takes its keys. Register and unregister must
 * keep all three in step, because the table would otherwise point at freed text.
 */
#include "kvx2/src/ScriptManager.h"

#include "kvx2/src/Application.h"
#include "kvtl/hashmap_dense_dynamic.h"
#include "platform/kvx2foundation/Files.h"

#include <cstring>

namespace kvx {

class ScriptManager::Impl
{
public:
    pod_vector<ScriptingLanguage*> languages;
    kvtl::text_hashmap<ScriptingLanguage*> byExtension{5};
    pod_vector<wchar_t*> keys; // the table's keys, owned here
};

ScriptManager::ScriptManager() : m_impl(new Impl) {}

ScriptManager::~ScriptManager()
{
    for (wchar_t* key : m_impl->keys)
        delete[] key;
    delete m_impl;
}

Status ScriptManager::registerScriptingLanguage(ScriptingLanguage* language)
{
    // Null is refused without a log entry. The duplicate test compares objects, so two different
    // languages may share one extension.
    if (language == nullptr)
        return Status::kFail;
    for (ScriptingLanguage* known : m_impl->languages)
        if (known == language) {
            Application::logError(L"Scripting language '%s' registered twice", language->getName().c_str());
            return Status::kFail;
        }
    m_impl->languages.push_back(language);
    const String& extension = language->getFileExtension();
    // One more character for the terminator: "py" takes three. The copy keeps the table's key
    // independent of the language's own string.
    auto* key = new wchar_t[extension.size() + 1];
    std::wmemcpy(key, extension.c_str(), extension.size() + 1);
    m_impl->byExtension.insert(key, language); // an extension already claimed keeps its first language
    // Kept even when the table refused the insert; this spare copy becomes the key if the
    // extension later passes to this language.
    m_impl->keys.push_back(key);
    return Status::kSuccess;
}

Status ScriptManager::unregisterScriptingLanguage(ScriptingLanguage* language)
{
    auto& list = m_impl->languages;
    auto it = list.begin();
    while (it != list.end() && *it != language)
        ++it;
    // Null is never in the list, so it ends up here as well and is logged with an empty name.
    if (language == nullptr || it == list.end()) {
        Application::logError(L"Failed to unregister scripting language '%s'",
                              language != nullptr ? language->getName().c_str() : L"");
        return Status::kFail;
    }
    // Removed first, so that the search for a successor below cannot choose the language that is
    // leaving. The language must stay alive throughout the call, as its extension is read by
    // reference.
    list.erase(it);
    const String& extension = language->getFileExtension();
    auto& table = m_impl->byExtension;
    // The extension leaves the table only when it leads to this language; another language
    // of the same extension then takes it over, so that one stays reachable.
    const wchar_t* tableKey = nullptr;
    std::uint32_t slot = 0;
    kvtl::text_hashmap<ScriptingLanguage*>::entry* found = nullptr;
    // The slot is needed rather than a plain find, because it also shows which copy of the text
    // the table holds as its key.
    if (table.find_slot(extension.c_str(), slot, found)) {
        if (found->value == language)
            table.erase(extension.c_str());
        else
            tableKey = found->key;
    }
    // Free one copy of the text, never the one the table still uses; the last copy takes its place.
    auto& keys = m_impl->keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != tableKey && extension == keys[i]) {
            delete[] keys[i];
            keys[i] = keys.back();
            keys.pop_back();
            break;
        }
    // Say A and then B register "py": the table leads to A through copy 1, and copy 2 is spare.
    // Unregistering A erases the entry, frees copy 1 and inserts B under copy 2. Unregistering B
    // instead frees copy 2 and leaves the entry for A as it was.
    if (tableKey == nullptr)
        for (ScriptingLanguage* other : list)
            if (other->getFileExtension() == extension) {
                for (wchar_t* key : keys)
                    if (extension == key) {
                        table.insert(key, other);
                        break;
                    }
                break;
            }
    return Status::kSuccess;
}

std::size_t ScriptManager::scriptingLanguageCount() const
{
    return m_impl->languages.size();
}

ScriptingLanguage* ScriptManager::scriptingLanguage(std::size_t index) const
{
    return m_impl->languages[index];
}

ScriptingLanguage* ScriptManager::find(const String& extension) const
{
    ScriptingLanguage* language = nullptr;
    return m_impl->byExtension.find(extension.c_str(), &language) ? language : nullptr;
}

Status ScriptManager::runScript(std::size_t index, const String& script, String& output)
{
    // The index is not checked, so it must be below scriptingLanguageCount().
    return m_impl->languages[index]->runScript(script, output);
}

Status ScriptManager::runScript(const String& extension, const String& script, String& output)
{
    ScriptingLanguage* language = find(extension);
    if (language == nullptr) {
        Application::logError(L"ScriptManager::runScript() failed to find scripting language '%s'", extension.c_str());
        return Status::kFail;
    }
    return language->runScript(script, output);
}

Status ScriptManager::runScriptFile(const String& path, String& output)
{
    // Only the extension chooses the language, which then receives the whole path.
    ScriptingLanguage* language = find(pathGetExtension(path));
    if (language == nullptr) {
        Application::logError(L"ScriptManager::runScriptFile() failed for '%s'", path.c_str());
        return Status::kFail;
    }
    return language->runScriptFile(path, output);
}

ScriptCallback* ScriptManager::createCallback(const String& extension, const ScriptArgs& args, const wchar_t* functionBody,
                                              String& output)
{
    // Tested before the lookup, so a missing body is the error logged even when the extension is
    // unknown too. Neither failure writes to output.
    if (functionBody == nullptr) {
        Application::logError(L"Failed to create script callback. No function body.");
        return nullptr;
    }
    ScriptingLanguage* language = find(extension);
    if (language == nullptr) {
        Application::logError(L"Failed to create script callback. Unrecognised scripting language '%s'",
                              extension.c_str());
        return nullptr;
    }
    return language->createCallback(args, functionBody, output);
}

} // namespace kvx
