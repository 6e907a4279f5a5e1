// A .q3net stream file is outside input: any bytes are imported as a raw stream (refused, or
// filed packet by packet as if received live), and an accepted import is scanned.

#include "tests/support/DecodingSession.h"

#include "platform/kvutils/StringConversion.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static decodingtest::DecodingSession* session = new decodingtest::DecodingSession;
    // One private folder for the stream file and the automatic backup an import ends with.
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/q3net-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        setenv("TMPDIR", pattern.c_str(), 1);
        return pattern;
    }();
    const std::string path = folder + "/input.q3net";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    session->connection->importNetworkStreamFile(KVutils::utf8ToWide(path));
    session->takeLog();
    return 0;
}
