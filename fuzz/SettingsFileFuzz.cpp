// A settings file on the user's disk reaches the settings host through its file translator,
// chosen by extension: any bytes open (fully, with unhandled legacy data, or not at all)
// without harm, and a file that opened saves through the translator and opens again.

#include "fuzz/SettingsHost.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/HostApplication.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/kvutils/StringConversion.h"

namespace {

const std::string& folder()
{
    static const std::string made = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/settings-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return pattern;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvx::Settings& database = fuzzsupport::settingsDatabase(L"FuzzFile");
    const std::string path = folder() + "/settings.xml";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size != 0 && std::fwrite(data, 1, size, file) != size))
        std::abort();
    std::fclose(file);
    const std::wstring name = KVutils::utf8ToWide(path);
    const kvx::Status opened = database.openFile(name);
    if (opened == kvx::Status::kSuccess || opened == kvx::Status::kLoadSucceededButHadUnhandledLegacyData ||
        opened == kvx::Status::kSuccessfulMigration) {
        if (database.saveFileAs(name, 0) == kvx::Status::kSuccess) {
            const kvx::Status again = database.openFile(name);
            if (again != kvx::Status::kSuccess && again != kvx::Status::kLoadSucceededButHadUnhandledLegacyData &&
                again != kvx::Status::kSuccessfulMigration)
                std::abort(); // what we write, we read
        }
    }
    std::remove(path.c_str());
    return 0;
}
