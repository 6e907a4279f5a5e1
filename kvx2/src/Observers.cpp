/*
 * Connects the database's change notifications to the framework's observer classes. Each observer
 * creates an adapter that points back at it; the adapter receives the database callback, recovers
 * the framework object from the manager's user data, wraps the raw change set and calls the
 * matching virtual-style handler. The database, settings and scene families follow the same path
 * and differ in the view and the pointer type they deliver.
 */
#include "kvx2/src/Observers.h"

#include "kvx2/src/Database.h"
#include "kvx2/src/Scene.h"

#include <new>

namespace kvx {

void DatabaseObserverImpl::changed(db2::ChangeManager* manager, db2::ChangeSet* changes, bool flag)
{
    // The view is a local that ends with this call, so an observer must not keep a reference to
    // it.
    const DatabaseChangeSet view(changes);
    m_observer->onDatabaseChanged(static_cast<Database*>(manager->userData()), view, flag);
}

void DatabaseObserverImpl::cleared(db2::ChangeManager* manager)
{
    m_observer->onDatabaseCleared(static_cast<Database*>(manager->userData()));
}

void DatabasePreObserverImpl::preChange(db2::ChangeManager* manager, db2::ChangeSet* pending, bool flag)
{
    const DatabaseChangeSet view(pending);
    m_observer->onDatabasePreChange(static_cast<Database*>(manager->userData()), view, flag);
}

// If the allocation fails, m_adapter is null instead of an exception being thrown; deleting null
// in the destructor is harmless.
DatabaseObserver::DatabaseObserver() : m_adapter(new (std::nothrow) DatabaseObserverImpl(this)) {}
DatabaseObserver::~DatabaseObserver() { delete m_adapter; }
DatabasePreObserver::DatabasePreObserver() : m_adapter(new (std::nothrow) DatabasePreObserverImpl(this)) {}
DatabasePreObserver::~DatabasePreObserver() { delete m_adapter; }

void SettingsObserverImpl::changed(db2::ChangeManager* manager, db2::ChangeSet* changes, bool flag)
{
    const SettingsChangeSet view(changes);
    // The user data is read as Database first, then cast to Settings, so any pointer adjustment
    // between the two is applied. Neither cast is checked at run time: the manager must belong to
    // a Settings object.
    m_observer->onSettingsChanged(static_cast<Settings*>(static_cast<Database*>(manager->userData())), view, flag);
}

void SettingsObserverImpl::cleared(db2::ChangeManager* manager)
{
    m_observer->onSettingsCleared(static_cast<Settings*>(static_cast<Database*>(manager->userData())));
}

void SettingsPreObserverImpl::preChange(db2::ChangeManager* manager, db2::ChangeSet* pending, bool flag)
{
    const SettingsChangeSet view(pending);
    m_observer->onSettingsPreChange(static_cast<Settings*>(static_cast<Database*>(manager->userData())), view, flag);
}

SettingsObserver::SettingsObserver() : m_adapter(new (std::nothrow) SettingsObserverImpl(this)) {}
SettingsObserver::~SettingsObserver() { delete m_adapter; }
SettingsPreObserver::SettingsPreObserver() : m_adapter(new (std::nothrow) SettingsPreObserverImpl(this)) {}
SettingsPreObserver::~SettingsPreObserver() { delete m_adapter; }

void SceneObserverImpl::changed(db2::ChangeManager* manager, db2::ChangeSet* changes, bool flag)
{
    const SceneChangeSet view(changes);
    // The same two-step cast requires the manager's database to be a Scene.
    m_observer->onSceneChanged(static_cast<Scene*>(static_cast<Database*>(manager->userData())), view, flag);
}

void SceneObserverImpl::cleared(db2::ChangeManager* manager)
{
    m_observer->onSceneCleared(static_cast<Scene*>(static_cast<Database*>(manager->userData())));
}

void ScenePreObserverImpl::preChange(db2::ChangeManager* manager, db2::ChangeSet* pending, bool flag)
{
    const SceneChangeSet view(pending);
    m_observer->onScenePreChange(static_cast<Scene*>(static_cast<Database*>(manager->userData())), view, flag);
}

SceneObserver::SceneObserver() : m_adapter(new (std::nothrow) SceneObserverImpl(this)) {}
// The observer owns its adapter, so both end together.
SceneObserver::~SceneObserver() { delete m_adapter; }
ScenePreObserver::ScenePreObserver() : m_adapter(new (std::nothrow) ScenePreObserverImpl(this)) {}
ScenePreObserver::~ScenePreObserver() { delete m_adapter; }

} // namespace kvx
