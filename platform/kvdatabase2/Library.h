#pragma once

// Library-wide state: the logger, the version text and the four flag-type spaces.

#include "platform/kvdatabase2/KVDatabase2Export.h"
#include "platform/kvutils/BasicLogger.h"
#include "platform/kvx2foundation/Types.h"

namespace db2 {

/// Sets the logger and version and registers the built-in metadata flags; a second call
/// while initialised only replaces the logger.
KVDATABASE2_API void initLibrary(KVutils::BasicLogger* logger, const wchar_t* version);
/// Forgets every flag type and the logger.
KVDATABASE2_API void termLibrary();
KVDATABASE2_API bool isLibraryInitialised();
KVDATABASE2_API void setLogger(KVutils::BasicLogger* logger);
KVDATABASE2_API KVutils::BasicLogger* getLogger();
KVDATABASE2_API const kvx::String& getLibraryVersion();
/// Logs through the library logger; dropped when none is set.
KVDATABASE2_API void logMessage(int level, const kvx::String& text);

/// Each call hands out the next free bit of its space; 0 when the space is full.
/// Element flags are shared by nodes and attributes.
KVDATABASE2_API unsigned registerElementFlagType();
KVDATABASE2_API unsigned registerElementMetaDataFlagType();
KVDATABASE2_API unsigned registerNodeTemplateFlagType();
KVDATABASE2_API unsigned registerNodeFlagType();

/// Built-in metadata flags, registered by initLibrary (0 before it).
KVDATABASE2_API unsigned dontSaveFlag();
KVDATABASE2_API unsigned alwaysSaveFlag();
KVDATABASE2_API unsigned nonUndoableFlag();
KVDATABASE2_API unsigned excludeFromWatchFlag();
KVDATABASE2_API unsigned raiseFlag();

} // namespace db2
