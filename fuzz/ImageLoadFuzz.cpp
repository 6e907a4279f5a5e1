// Image files come from users: whatever the bytes, loading either refuses them or gives an
// image whose pixel data is exactly as large as its shape says, which copying and resizing
// then handle.

#include "kvx2/src/gl/Image.h"
#include "platform/kvutils/StringConversion.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The first input byte picks the name the file is loaded under: the library tries the type
// the extension names first, then the one the contents suggest.
const char* const kExtensions[] = {".png", ".tga", ".bmp", ".jpg", ".dds", ".pcx", ".gif", ".tif", ".psd", ".hdr",
                                   ".ico", ".pnm", ".sgi", ".raw", ""};

std::string temporaryPath(std::uint8_t pick)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/image-load-fuzz-" +
                       std::to_string(::getpid()) + kExtensions[pick % (sizeof kExtensions / sizeof *kExtensions)];
    return path;
}

void checkShape(const kvx::Image& image)
{
    const std::uint64_t expected = std::uint64_t(image.getWidth()) * image.getHeight() * image.getDepth();
    const std::size_t size = image.getDataSize();
    if (size == 0 || expected == 0 || size % expected != 0)
        std::abort();
    // Every byte the image claims is readable.
    const std::uint8_t* data = image.asUint8();
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += data[i];
    (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string path = temporaryPath(data[0]);
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    kvx::Image image;
    if (image.load(KVutils::utf8ToWide(path)) == kvx::Status::kSuccess) {
        checkShape(image);
        const kvx::Image copy(image);
        checkShape(copy);
        if (image.getBytesPerPixel() != 0 && image.resize(3, 2) == kvx::Status::kSuccess)
            checkShape(image);
    }
    std::remove(path.c_str());
    return 0;
}
