// Text from files, sockets and the OS goes through these conversions: they must accept
// any bytes, and what they produce must convert back without loss.

#include "platform/kvutils/StringConversion.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring wide = KVutils::utf8ToWide(bytes);
    if (wide.size() > size)
        std::abort(); // never more characters than bytes
    const std::string utf8 = KVutils::wideToUtf8(wide);
    if (KVutils::utf8ToWide(utf8) != wide)
        std::abort(); // our own UTF-8 reads back as the same characters
    const std::u16string utf16 = KVutils::wideToUtf16(wide);
    if (KVutils::utf16ToWide(utf16) != wide)
        std::abort();
    return 0;
}
