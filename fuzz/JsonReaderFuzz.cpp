// Watch files come from anywhere on disk: the reader must end every input with a tree or a
// json exception, never a crash or a runaway recursion, and what it reads must write and
// read back to an equal tree.

#include "app/shell/JsonReader.h"
#include "app/shell/JsonWriter.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    json::Object object;
    try {
        json::Reader::read(object, input);
    } catch (const json::Exception&) {
        return 0;
    }
    std::ostringstream written;
    json::Writer::write(object, written);
    std::istringstream again(written.str());
    json::Object reread;
    try {
        json::Reader::read(reread, again);
    } catch (const json::Exception&) {
        std::abort(); // our own output must read back
    }
    std::ostringstream rewritten;
    json::Writer::write(reread, rewritten);
    if (rewritten.str() != written.str())
        std::abort();
    return 0;
}
