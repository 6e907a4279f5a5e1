#pragma once

// The base of objects that own a settings node: it names the node's type, path and
// settings database, and keeps the node as a startup node of that database.

#include "kvx2/src/Collections.h"
#include "kvx2/src/Status.h"

namespace kvx {

class Node;
class Settings;

class KVX2_API SettingsProvider
{
public:
    virtual ~SettingsProvider();
    /// 67535 (the default): no settings.
    virtual unsigned getSettingsNodeTypeId() const;
    virtual const wchar_t* getSettingsNodePath() const;
    /// Index into the host's settings databases (0 the local, 1 the roaming one).
    virtual unsigned getSettingsDatabaseId() const;

    bool providesSettings() const;
    Settings* getSettingsDatabase() const;
    Status registerSettings();
    Status unregisterSettings();

protected:
    Node* internalGetSettingsNode() const;
};

} // namespace kvx
