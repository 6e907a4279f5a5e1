// Settings files come from the user's disk: the loader must take any bytes without harm,
// and what it then saves must load again.

#include "fuzz/SettingsHost.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/InternalUtilities.h"
#include "platform/kvdatabase2/Xml.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// Loads the input into a settings database and, when that succeeds, saves the tree to a string,
// clears the database and loads the string back, aborting if the save or the reload fails. The
// database is static and shared by every call, so each run has to end with it cleared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvx::Settings& database = fuzzsupport::settingsDatabase(L"Fuzz");
    kvx::DataInterfaceDispatcher* dispatcher = kvx::InternalUtilities::getDataInterfaceDispatcher(&database);
    // Built with an explicit length, so zero bytes inside the input are kept.
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Declared outside the braces so the status outlives the change block, which closes before
    // anything is saved.
    kvx::Status loaded;
    {
        kvx::ChangeBlock block(&database, __FILE__, __LINE__, L"load");
        loaded = dispatcher->loadMemory(text, database.getRoot(), 0);
    }
    if (loaded == kvx::Status::kSuccess || loaded == kvx::Status::kLoadSucceededButHadUnhandledLegacyData) {
        db2::SaveStrategyXML saver(L"kvx", 0);
        saver.addChildNodes(kvx::InternalUtilities::getNode(static_cast<const kvx::Node*>(database.getRoot())));
        std::string saved;
        if (saver.save(saved) != 0)
            std::abort();
        // Cleared first so that the reload does not land on top of the nodes from the first load.
        dispatcher->db_clear();
        kvx::ChangeBlock block(&database, __FILE__, __LINE__, L"reload");
        const kvx::Status again = dispatcher->loadMemory(saved, database.getRoot(), 0);
        if (again != kvx::Status::kSuccess && again != kvx::Status::kLoadSucceededButHadUnhandledLegacyData)
            std::abort(); // what we write, we read
    }
    dispatcher->db_clear();
    return 0;
}
