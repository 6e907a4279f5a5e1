// Watch files come from anywhere on disk: above the JSON reader, the document layer must
// turn any input into rows or a message, and rows it read must write and read back as the
// same document.

#include "app/shell/WatchModel.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<watch::WatchEntry> rows;
    const std::wstring error = watch::readDocument(input, rows);
    if (!error.empty() && !rows.empty())
        std::abort(); // a refused file gives no rows to replace the user's with
    const std::string written = watch::documentText(rows);
    std::istringstream again(written);
    std::vector<watch::WatchEntry> reread;
    if (!watch::readDocument(again, reread).empty() || reread.size() != rows.size())
        std::abort();
    if (watch::documentText(reread) != written)
        std::abort();
    return 0;
}
