#pragma once

// The private record of a database: its service chain, change-block state, startup nodes,
// selection lists and auto-save.

#include "kvx2/src/ChangeSet.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/Observers.h"
#include "kvx2/src/TopLevelManager.h"
#include "platform/kvdatabase2/ChangeManager.h"
#include "platform/kvdatabase2/ComputeManager.h"
#include "platform/kvdatabase2/CoreManager.h"
#include "platform/kvdatabase2/UndoManager.h"

#include <map>
#include <memory>
#include <vector>

namespace kvx {

// Exported for its type information, which the tests' checked calls need.
class KVX2_API DataBaseImpl : public DatabaseObserver
{
public:
    DataBaseImpl(Database* owner, const String& name, unsigned flags, DatabaseChangeSetImpl* changes,
                 DatabaseChangeSetImpl* preChanges);
    ~DataBaseImpl() override;

    void onDatabaseChanged(Database* database, const DatabaseChangeSet& changes, bool flag) override;
    void onDatabaseCleared(Database* database) override;

    bool isUndoLinked() const { return topLevel->db_getNextInterface() == undo.get(); }
    void relinkUnderTop(db2::DataInterface* link);
    /// Empties every startup handle (their nodes are gone).
    void forgetStartupNodes();
    void recomputeSelectionLists();

    Anchor anchor;
    Database* owner;
    String name;
    String fileName;
    unsigned flags;

    std::unique_ptr<db2::CoreManager> core;
    std::unique_ptr<DatabaseChangeSetImpl> changes;
    std::unique_ptr<DatabaseChangeSetImpl> preChanges;
    std::unique_ptr<db2::ChangeManager> changeManager;
    std::unique_ptr<db2::DataInterfaceLogger> computeLogger;
    std::unique_ptr<db2::ComputeManager> compute;
    std::unique_ptr<db2::WatchManager> watch;
    std::unique_ptr<db2::DataInterfaceLogger> logger;
    std::unique_ptr<db2::UndoManager> undo;
    std::unique_ptr<TopLevelManager> topLevel;
    db2::DataInterface* top = nullptr;       // the top-of-chain slot the dispatcher reads
    db2::DataInterface* belowTop = nullptr;  // the link just under the top-level manager
    std::unique_ptr<DataInterfaceDispatcher> dispatcher;

    std::vector<unsigned> rollbackPoints;
    bool clearUndoNextCommit = false;
    bool autoSave = false;
    bool skipNextAutoSave = false; // the commit of a load that kept unhandled legacy data
    struct BlockRecord
    {
        String sourceFile;
        unsigned line;
    };
    std::vector<BlockRecord> records;
    unsigned recordCount = 0;

    std::vector<std::unique_ptr<StartupNodeEntry>> startupEntries;
    std::map<String, StartupNodeEntry*> startupByPath;
    Node** selectionSlot = nullptr;

    std::vector<std::pair<FileCallback, void*>> fileNewCallbacks;
    std::vector<std::pair<FileCallback, void*>> fileOpenCallbacks;
    bool selectionLocked = false;
    Migrators migratorsThatRan;
    SelectionList selectionLists[3];
};

} // namespace kvx
