#pragma once

// The private record of a database: its service chain and change-block state.

#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/TopLevelManager.h"
#include "platform/kvdatabase2/CoreManager.h"
#include "platform/kvdatabase2/DataInterface.h"

#include <memory>
#include <vector>

namespace kvx {

class Database;

class DataBaseImpl
{
public:
    DataBaseImpl(Database* owner, const String& name, unsigned flags);
    ~DataBaseImpl();

    Anchor anchor;
    Database* owner;
    String name;
    String fileName;
    unsigned flags;

    std::unique_ptr<db2::CoreManager> core;
    std::unique_ptr<db2::WatchManager> watch;
    std::unique_ptr<db2::DataInterfaceLogger> logger;
    std::unique_ptr<TopLevelManager> topLevel;
    db2::DataInterface* top = nullptr;       // the top-of-chain slot the dispatcher reads
    db2::DataInterface* belowTop = nullptr;  // the link just under the top-level manager
    std::unique_ptr<DataInterfaceDispatcher> dispatcher;

    struct BlockRecord
    {
        String sourceFile;
        unsigned line;
    };
    std::vector<BlockRecord> records;
    unsigned recordCount = 0;
    bool autoSave = false;
};

} // namespace kvx
