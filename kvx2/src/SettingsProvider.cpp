/*
 * Ties an object to a node in one of the application's settings databases. Derived classes
 * override the getters: the type id says whether there are settings at all, the database id picks
 * the database, and the path locates the node. Registering and unregistering run the same checks
 * in the same order before calling the database.
 */
#include "kvx2/src/SettingsProvider.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/NodeTemplate.h"

namespace kvx {

SettingsProvider::~SettingsProvider() = default;
unsigned SettingsProvider::getSettingsNodeTypeId() const { return kNoTypeId; }
const wchar_t* SettingsProvider::getSettingsNodePath() const { return nullptr; }
unsigned SettingsProvider::getSettingsDatabaseId() const { return 0; }

bool SettingsProvider::providesSettings() const
{
    return getSettingsNodeTypeId() != kNoTypeId;
}

Settings* SettingsProvider::getSettingsDatabase() const
{
    if (g_application == nullptr)
        return nullptr;
    const SettingsDatabases& list = g_application->getSettingsDatabases();
    const unsigned index = getSettingsDatabaseId();
    // A missing application and an index past the list both come back as null, which the callers
    // log as a missing database.
    return index < list.size() ? list[index] : nullptr;
}

Node* SettingsProvider::internalGetSettingsNode() const
{
    Settings* settings = getSettingsDatabase();
    if (settings == nullptr) {
        Application::logError(L"No settings database found. Could not retrieve settings node.");
        return nullptr;
    }
    const wchar_t* path = getSettingsNodePath();
    // A null path gives a null node without a log entry, unlike a missing database.
    return path != nullptr ? settings->getNodeFromPath(path) : nullptr;
}

Status SettingsProvider::registerSettings()
{
    // Having no settings counts as success, so callers need not ask providesSettings first.
    if (!providesSettings())
        return Status::kSuccess;
    Settings* settings = getSettingsDatabase();
    if (settings == nullptr) {
        Application::logError(L"No settings database found. Could not register settings.");
        return Status::kFail;
    }
    const wchar_t* path = getSettingsNodePath();
    // A provider with a type but no path also succeeds, with nothing registered.
    if (path == nullptr || *path == L'\0')
        return Status::kSuccess;
    return settings->registerStartupNode(getSettingsNodeTypeId(), path, 0, nullptr, true);
}

Status SettingsProvider::unregisterSettings()
{
    if (!providesSettings())
        return Status::kSuccess;
    Settings* settings = getSettingsDatabase();
    if (settings == nullptr) {
        Application::logError(L"No settings database found. Could not unregister settings.");
        return Status::kFail;
    }
    const wchar_t* path = getSettingsNodePath();
    if (path == nullptr || *path == L'\0')
        return Status::kSuccess;
    // The path alone identifies the startup node, so it must still be the one given at
    // registration.
    return settings->unregisterStartupNode(path);
}

} // namespace kvx
