/*
 * Keeps one process-wide record of the logger, version text and flag bits, which the functions
 * here reach through a single accessor. Bits are handed out per space and none is given back until
 * termination resets the whole record. The built-in metadata flags read 0 before initialisation,
 * so a mask test against them matches nothing until then.
 */
#include "platform/kvdatabase2/Library.h"

namespace db2 {

namespace {

struct LibraryState
{
    bool initialised = false;
    KVutils::BasicLogger* logger = nullptr;
    kvx::String version;
    unsigned used[4] = {0, 0, 0, 0}; // element, metadata, template, node
    unsigned dontSave = 0, alwaysSave = 0, nonUndoable = 0, excludeFromWatch = 0, raise = 0;
};

LibraryState& state()
{
    // Built on first use, so code running during static initialisation can already call in.
    static LibraryState s;
    return s;
}

unsigned nextBit(unsigned space)
{
    unsigned& used = state().used[space];
    // Takes the lowest clear bit: with 1, 2 and 4 used, the next is 8. The loop ends when the top
    // bit shifts out to 0.
    for (unsigned bit = 1; bit != 0; bit <<= 1)
        if ((used & bit) == 0) {
            used |= bit;
            return bit;
        }
    return 0;
}

} // namespace

void initLibrary(KVutils::BasicLogger* logger, const wchar_t* version)
{
    LibraryState& s = state();
    s.logger = logger;
    if (s.initialised)
        return;
    s.initialised = true;
    s.version = version != nullptr ? version : L"";
    // In an unused space these become 1, 2, 4, 8 and 16 in this order, so reordering the calls
    // changes the flags' values.
    s.dontSave = registerElementMetaDataFlagType();
    s.alwaysSave = registerElementMetaDataFlagType();
    s.nonUndoable = registerElementMetaDataFlagType();
    s.excludeFromWatch = registerElementMetaDataFlagType();
    s.raise = registerElementMetaDataFlagType();
}

void termLibrary()
{
    // Later registrations start at bit 1 again, so flags kept from before may coincide with new
    // ones. The logger is not deleted.
    state() = LibraryState();
}

bool isLibraryInitialised()
{
    return state().initialised;
}

void setLogger(KVutils::BasicLogger* logger)
{
    state().logger = logger;
}

KVutils::BasicLogger* getLogger()
{
    return state().logger;
}

const kvx::String& getLibraryVersion()
{
    return state().version;
}

void logMessage(int level, const kvx::String& text)
{
    if (KVutils::BasicLogger* logger = state().logger)
        logger->log(level, text.c_str());
}

unsigned registerElementFlagType() { return nextBit(0); }
unsigned registerElementMetaDataFlagType() { return nextBit(1); }
unsigned registerNodeTemplateFlagType() { return nextBit(2); }
unsigned registerNodeFlagType() { return nextBit(3); }

unsigned dontSaveFlag() { return state().dontSave; }
unsigned alwaysSaveFlag() { return state().alwaysSave; }
unsigned nonUndoableFlag() { return state().nonUndoable; }
unsigned excludeFromWatchFlag() { return state().excludeFromWatch; }
unsigned raiseFlag() { return state().raise; }

} // namespace db2
