/*
 * Connects the db2 change manager, which calls DataObserver and DataPreObserver, to observers
 * written in terms of kvx databases and change sets. The same pair of classes is repeated for
 * Database, Settings and Scene: an abstract observer that client code derives from, and an Impl
 * object that holds a plain pointer back to it. A report enters through the Impl's db2 override,
 * while the observer's callback takes the kvx owner and its own change set type. Registering goes
 * by the pointer adapter() returns, so an observer has to be taken out under the same adapter it
 * was put in with.
 */
#pragma once

// Observers of a database: post-observers hear committed changes, pre-observers hear the
// pending changes of the outermost block before the commit. Each owns an adapter that the
// database's change manager calls.

#include "kvx2/src/ChangeSet.h"
#include "platform/kvdatabase2/ChangeManager.h"

namespace kvx {

class Database;
class DatabaseObserver;
class DatabasePreObserver;

class DatabaseObserverImpl : public db2::DataObserver
{
public:
    explicit DatabaseObserverImpl(DatabaseObserver* observer) : m_observer(observer) {}
    void changed(db2::ChangeManager* manager, db2::ChangeSet* changes, bool flag) override;
    void cleared(db2::ChangeManager* manager) override;

private:
    // Plain back pointer, not owned and not counted: the adapter must be out of the change manager
    // before the observer it points to is destroyed.
    DatabaseObserver* m_observer;
};

class DatabasePreObserverImpl : public db2::DataPreObserver
{
public:
    explicit DatabasePreObserverImpl(DatabasePreObserver* observer) : m_observer(observer) {}
    // There is no cleared() here, and DatabasePreObserver declares no matching callback: a
    // pre-observer that has to know about clearing needs a post-observer beside it.
    void preChange(db2::ChangeManager* manager, db2::ChangeSet* pending, bool flag) override;

private:
    DatabasePreObserver* m_observer;
};

class KVX2_API DatabaseObserver
{
public:
    DatabaseObserver();
    virtual ~DatabaseObserver();
    // A copied observer would share m_adapter, whose back pointer still names the first object, so
    // reports would reach the wrong one.
    DatabaseObserver(const DatabaseObserver&) = delete;
    DatabaseObserver& operator=(const DatabaseObserver&) = delete;

    /// flag: the report of an update() rather than a commit.
    virtual void onDatabaseChanged(Database* database, const DatabaseChangeSet& changes, bool flag) = 0;
    virtual void onDatabaseCleared(Database* database) = 0;

    db2::DataObserver* adapter() const { return m_adapter; }

private:
    DatabaseObserverImpl* m_adapter;
};

class KVX2_API DatabasePreObserver
{
public:
    DatabasePreObserver();
    virtual ~DatabasePreObserver();
    DatabasePreObserver(const DatabasePreObserver&) = delete;
    DatabasePreObserver& operator=(const DatabasePreObserver&) = delete;

    virtual void onDatabasePreChange(Database* database, const DatabaseChangeSet& changes, bool flag) = 0;

    db2::DataPreObserver* adapter() const { return m_adapter; }

private:
    DatabasePreObserverImpl* m_adapter;
};

class Settings;
class SettingsObserver;
class SettingsPreObserver;

class SettingsObserverImpl : public db2::DataObserver
{
public:
    explicit SettingsObserverImpl(SettingsObserver* observer) : m_observer(observer) {}
    void changed(db2::ChangeManager* manager, db2::ChangeSet* changes, bool flag) override;
    void cleared(db2::ChangeManager* manager) override;

private:
    SettingsObserver* m_observer;
};

class SettingsPreObserverImpl : public db2::DataPreObserver
{
public:
    explicit SettingsPreObserverImpl(SettingsPreObserver* observer) : m_observer(observer) {}
    void preChange(db2::ChangeManager* manager, db2::ChangeSet* pending, bool flag) override;

private:
    SettingsPreObserver* m_observer;
};

class KVX2_API SettingsObserver
{
public:
    SettingsObserver();
    virtual ~SettingsObserver();
    SettingsObserver(const SettingsObserver&) = delete;
    SettingsObserver& operator=(const SettingsObserver&) = delete;
    virtual void onSettingsChanged(Settings* settings, const SettingsChangeSet& changes, bool flag) = 0;
    virtual void onSettingsCleared(Settings* settings) = 0;
    // Stays the same pointer for as long as m_adapter is not reassigned, which is what lets a
    // later removal find the entry made by the earlier add.
    db2::DataObserver* adapter() const { return m_adapter; }

private:
    SettingsObserverImpl* m_adapter;
};

class KVX2_API SettingsPreObserver
{
public:
    SettingsPreObserver();
    virtual ~SettingsPreObserver();
    SettingsPreObserver(const SettingsPreObserver&) = delete;
    SettingsPreObserver& operator=(const SettingsPreObserver&) = delete;
    virtual void onSettingsPreChange(Settings* settings, const SettingsChangeSet& changes, bool flag) = 0;
    db2::DataPreObserver* adapter() const { return m_adapter; }

private:
    SettingsPreObserverImpl* m_adapter;
};

class Scene;
class SceneObserver;
class ScenePreObserver;

class SceneObserverImpl : public db2::DataObserver
{
public:
    explicit SceneObserverImpl(SceneObserver* observer) : m_observer(observer) {}
    void changed(db2::ChangeManager* manager, db2::ChangeSet* changes, bool flag) override;
    void cleared(db2::ChangeManager* manager) override;

private:
    SceneObserver* m_observer;
};

class ScenePreObserverImpl : public db2::DataPreObserver
{
public:
    explicit ScenePreObserverImpl(ScenePreObserver* observer) : m_observer(observer) {}
    void preChange(db2::ChangeManager* manager, db2::ChangeSet* pending, bool flag) override;

private:
    ScenePreObserver* m_observer;
};

class KVX2_API SceneObserver
{
public:
    SceneObserver();
    virtual ~SceneObserver();
    SceneObserver(const SceneObserver&) = delete;
    SceneObserver& operator=(const SceneObserver&) = delete;
    virtual void onSceneChanged(Scene* scene, const SceneChangeSet& changes, bool flag) = 0;
    virtual void onSceneCleared(Scene* scene) = 0;
    // Scene's add, remove and contains functions hand this pointer to the change manager's
    // observer list, and the add function skips an observer whose adapter is null.
    db2::DataObserver* adapter() const { return m_adapter; }

private:
    SceneObserverImpl* m_adapter;
};

class KVX2_API ScenePreObserver
{
public:
    ScenePreObserver();
    virtual ~ScenePreObserver();
    ScenePreObserver(const ScenePreObserver&) = delete;
    ScenePreObserver& operator=(const ScenePreObserver&) = delete;
    // What an implementation writes to nodes here adds to the pending changes, so a loop over them
    // must allow for the list growing. SceneImpl copies the changed nodes first for that reason.
    virtual void onScenePreChange(Scene* scene, const SceneChangeSet& changes, bool flag) = 0;
    db2::DataPreObserver* adapter() const { return m_adapter; }

private:
    ScenePreObserverImpl* m_adapter;
};

} // namespace kvx
