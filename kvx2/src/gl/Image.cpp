/*
 * Loads, saves, allocates and copies pictures through the DevIL image library, which il() loads at
 * its first call and replaces by do-nothing stubs when it cannot. An Image holds one library name;
 * the library works on whichever name is bound, so methods bind theirs before touching pixels.
 * Loading reads the whole file, takes the size from its header with readPictureSize, and only then
 * lets the library decode it. Allocations by init and resize go through define, which checks
 * format, type and byte count. A refused load, save or allocation comes back as Status::kFail.
 */
#include "kvx2/src/gl/Image.h"

#include "kvx2/src/Application.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/FunctionLookup.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"

#include <IL/il.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kvx {

namespace {

// A call of the image library when it cannot be loaded: nothing happens, and every answer
// is the library's "none" (no image, no type, false, no error).
template <typename Function>
struct Stub;
// Matches a function pointer type and takes its result and arguments apart, so call has exactly
// the signature of the function it stands in for. Result() is 0, false or null, and is also valid
// for void.
template <typename Result, typename... Arguments>
struct Stub<Result (*)(Arguments...)>
{
    static Result call(Arguments...) { return Result(); }
};

// The image library is loaded on first use rather than with the program: nothing needs it
// before a picture is read or written, and loading it and the codecs it pulls in at start
// would slow every start.
struct ImageLibrary
{
    // Each pointer starts at its stub, so a default-made table can be called without null tests.
    // decltype only reads the type from the header and so needs no link to the library.
    decltype(&::ilBindImage) BindImage = Stub<decltype(&::ilBindImage)>::call;
    decltype(&::ilClearColour) ClearColour = Stub<decltype(&::ilClearColour)>::call;
    decltype(&::ilClearImage) ClearImage = Stub<decltype(&::ilClearImage)>::call;
    decltype(&::ilCopyImage) CopyImage = Stub<decltype(&::ilCopyImage)>::call;
    decltype(&::ilDeleteImages) DeleteImages = Stub<decltype(&::ilDeleteImages)>::call;
    decltype(&::ilDetermineTypeL) DetermineTypeL = Stub<decltype(&::ilDetermineTypeL)>::call;
    decltype(&::ilEnable) Enable = Stub<decltype(&::ilEnable)>::call;
    decltype(&::ilGenImages) GenImages = Stub<decltype(&::ilGenImages)>::call;
    decltype(&::ilGetData) GetData = Stub<decltype(&::ilGetData)>::call;
    decltype(&::ilGetError) GetError = Stub<decltype(&::ilGetError)>::call;
    decltype(&::ilGetInteger) GetInteger = Stub<decltype(&::ilGetInteger)>::call;
    decltype(&::ilInit) Init = Stub<decltype(&::ilInit)>::call;
    decltype(&::ilLoadL) LoadL = Stub<decltype(&::ilLoadL)>::call;
    decltype(&::ilOriginFunc) OriginFunc = Stub<decltype(&::ilOriginFunc)>::call;
    decltype(&::ilSaveL) SaveL = Stub<decltype(&::ilSaveL)>::call;
    decltype(&::ilTexImage) TexImage = Stub<decltype(&::ilTexImage)>::call;
    decltype(&::ilTypeFromExt) TypeFromExt = Stub<decltype(&::ilTypeFromExt)>::call;
};

const char* const imageLibraryName = "libIL.so.1";

// Gives either a table with every call found or one made of stubs alone, never a mixture.
ImageLibrary loadImageLibrary()
{
    ImageLibrary table;
    // RTLD_NOW resolves the library's undefined functions here, so a broken installation fails at
    // this test and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the
    // lookups of libraries loaded afterwards.
    void* library = ::dlopen(imageLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        Application::logError(L"Unable to load the image library %S: %S", imageLibraryName,
                              reason != nullptr ? reason : "not found");
        return ImageLibrary();
    }
    // Generic because each table entry has its own pointer type; the entry is passed by reference
    // so that the lookup can set it.
    const auto found = [library](auto& function, const char* name) {
        return KVutils::findFunction(library, name, function);
    };
    const bool complete = found(table.BindImage, "ilBindImage")
        && found(table.ClearColour, "ilClearColour")
        && found(table.ClearImage, "ilClearImage")
        && found(table.CopyImage, "ilCopyImage")
        && found(table.DeleteImages, "ilDeleteImages")
        && found(table.DetermineTypeL, "ilDetermineTypeL")
        && found(table.Enable, "ilEnable")
        && found(table.GenImages, "ilGenImages")
        && found(table.GetData, "ilGetData")
        && found(table.GetError, "ilGetError")
        && found(table.GetInteger, "ilGetInteger")
        && found(table.Init, "ilInit")
        && found(table.LoadL, "ilLoadL")
        && found(table.OriginFunc, "ilOriginFunc")
        && found(table.SaveL, "ilSaveL")
        && found(table.TexImage, "ilTexImage")
        && found(table.TypeFromExt, "ilTypeFromExt");
    if (!complete) {
        Application::logError(L"Unable to load the image library %S: a call is missing", imageLibraryName);
        ::dlclose(library);
        // The partly filled table may point into the library just closed, so a fresh one is
        // returned in its place.
        return ImageLibrary();
    }
    // Kept loaded for the rest of the run: images may be made until the end.
    return table;
}

// The table is made once, by the first caller, while other threads wait for it. A failed load is
// remembered too: later calls get the stubs without another attempt.
const ImageLibrary& il()
{
    static const ImageLibrary library = [] {
        ImageLibrary loaded = loadImageLibrary();
        loaded.Init();
        // Bottom-up rows whatever the file stores, so pixels go to GL as they are.
        loaded.Enable(IL_ORIGIN_SET);
        // Names the origin that the enabled IL_ORIGIN_SET then enforces; the one has no effect
        // without the other.
        loaded.OriginFunc(IL_ORIGIN_LOWER_LEFT);
        loaded.Enable(IL_FILE_OVERWRITE);
        // ClearImage fills with this colour, so cleared images are transparent black.
        loaded.ClearColour(0, 0, 0, 0);
        return loaded;
    }();
    return library;
}

// The 0 for other formats does not reach the library, because define refuses them first by their
// channel count.
ILenum formatToIL(int format)
{
    switch (format) {
    case Image::kRGB: return IL_RGB;
    case Image::kRGBA: return IL_RGBA;
    case Image::kAlpha: return IL_ALPHA;
    default: return 0;
    }
}

ILenum typeToIL(int type)
{
    switch (type) {
    case Image::kUnsignedByte: return IL_UNSIGNED_BYTE;
    case Image::kUnsignedShort: return IL_UNSIGNED_SHORT;
    case Image::kUnsignedInt: return IL_UNSIGNED_INT;
    case Image::kHalfFloat: return IL_HALF;
    case Image::kFloat: return IL_FLOAT;
    case Image::kDouble: return IL_DOUBLE;
    default: return 0;
    }
}

/// Pixel bytes of a shape, or 0 when that is above the limit (or a size is 0).
std::uint64_t checkedBytes(std::uint64_t width, std::uint64_t height, std::uint64_t depth, std::uint64_t pixelBytes)
{
    if (width == 0 || height == 0 || depth == 0 || pixelBytes == 0)
        return 0;
    // Each factor is below 2^32 and the limit below 2^31, so stopping early avoids overflow.
    std::uint64_t bytes = pixelBytes;
    // For 100 x 50 x 1 pixels of 4 bytes the product runs 4, 400, 20000, 20000. The test comes
    // after each factor, so no multiply starts from a value above the limit.
    for (std::uint64_t factor : {width, height, depth}) {
        bytes *= factor;
        if (bytes > Image::kMaxBytes)
            return 0;
    }
    return bytes;
}

/// A loaded image's data must be exactly what its shape says, within the limit.
bool loadedShapeIsSound()
{
    // Asks about the bound image, so the caller must have bound the one it loaded. With the stubs
    // every answer is 0 and the result is false.
    const auto width = std::uint64_t(il().GetInteger(IL_IMAGE_WIDTH));
    const auto height = std::uint64_t(il().GetInteger(IL_IMAGE_HEIGHT));
    const auto depth = std::uint64_t(il().GetInteger(IL_IMAGE_DEPTH));
    const auto pixelBytes = std::uint64_t(il().GetInteger(IL_IMAGE_BYTES_PER_PIXEL));
    const std::uint64_t bytes = checkedBytes(width, height, depth, pixelBytes);
    return bytes != 0 && bytes == std::uint64_t(il().GetInteger(IL_IMAGE_SIZE_OF_DATA)) && il().GetData() != nullptr;
}

// These four put a number together byte by byte, so neither the host's byte order nor the
// alignment of p matters. Bytes 0x34, 0x12 give 0x1234 in le16 and 0x3412 in be16. The caller must
// have checked that the bytes are there.
std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]); }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
std::uint32_t be32(const std::uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

struct PictureSize
{
    // Depth starts at 1 because most of the headers read here describe a flat picture and leave it
    // alone.
    std::uint64_t width = 0, height = 0, depth = 1;
    /// A run-length bitmap that claims top-down rows: the format has none, and the library
    /// reads its height as a huge unsigned one.
    bool topDownRunLength = false;
};

// The size a file's header claims, read the way the library will read it (by the type it
// was given), so nothing it is handed can make it allocate more than the program uses.
// False for a header too short or of a type whose size cannot be read here.
bool readPictureSize(ILenum type, const std::uint8_t* b, std::size_t n, PictureSize& size)
{
    // Each case first checks that the header reaches the last byte it reads; for PNG the height
    // occupies bytes 20 to 23, hence 24.
    switch (type) {
    case IL_PNG:
        // The header chunk must come first: after the 8-byte signature and a 4-byte length its
        // name stands at offset 12.
        if (n < 24 || std::memcmp(b + 12, "IHDR", 4) != 0)
            return false;
        size.width = be32(b + 16), size.height = be32(b + 20);
        return true;
    case IL_TGA:
        if (n < 18)
            return false;
        size.width = le16(b + 12), size.height = le16(b + 14);
        return true;
    case IL_BMP:
        if (n < 26)
            return false;
        if (le32(b + 14) == 12) { // the old header: 16-bit sizes
            size.width = le16(b + 18), size.height = le16(b + 20);
        } else {
            // Rows may run top down: a negative height.
            const std::int32_t height = std::int32_t(le32(b + 22));
            // Widened to 64 bits before abs, since -2147483648 has no positive 32-bit counterpart.
            size.width = std::uint64_t(std::abs(std::int64_t(std::int32_t(le32(b + 18)))));
            size.height = std::uint64_t(std::abs(std::int64_t(height)));
            if (height < 0) {
                // The compression field ends at byte 33 and matters only for top-down rows, so the
                // longer header is demanded only here.
                if (n < 34)
                    return false;
                const std::uint32_t compression = le32(b + 30);
                size.topDownRunLength = compression == 1 || compression == 2; // RLE8, RLE4
            }
        }
        return true;
    case IL_GIF:
        if (n < 10)
            return false;
        size.width = le16(b + 6), size.height = le16(b + 8);
        return true;
    case IL_DDS:
        if (n < 28)
            return false;
        // This header stores the height before the width.
        size.height = le32(b + 12), size.width = le32(b + 16);
        if ((le32(b + 8) & 0x800000u) != 0) // a volume
            size.depth = std::max<std::uint64_t>(le32(b + 24), 1);
        return true;
    case IL_PCX: {
        if (n < 12)
            return false;
        const std::uint32_t xMin = le16(b + 4), yMin = le16(b + 6), xMax = le16(b + 8), yMax = le16(b + 10);
        // Tested before subtracting: the values are unsigned, and a reversed pair would wrap to a
        // huge size.
        if (xMax < xMin || yMax < yMin)
            return false;
        // Both corners belong to the picture, so 0 to 319 makes 320 columns.
        size.width = xMax - xMin + 1, size.height = yMax - yMin + 1;
        return true;
    }
    case IL_PSD:
        if (n < 22)
            return false;
        size.height = be32(b + 14), size.width = be32(b + 18);
        return true;
    case IL_SGI:
        if (n < 12)
            return false;
        size.width = be16(b + 6), size.height = be16(b + 8), size.depth = 1;
        return true;
    case IL_JPG:
        // The first start-of-frame marker holds the size; the markers before it say their length.
        for (std::size_t at = 2; at + 9 <= n;) {
            // A segment must start with 0xFF; anything else means the chain of lengths has been
            // lost, and the size cannot be trusted.
            if (b[at] != 0xFF)
                return false;
            const std::uint8_t marker = b[at + 1];
            // Start-of-frame markers lie in 0xC0 to 0xCF, but 0xC4 (Huffman tables), 0xC8
            // (reserved) and 0xCC (arithmetic coding) share that range and carry no size.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                // The marker takes 2 bytes, the length 2 and the sample precision 1, which puts
                // the height at 5 and the width at 7. The loop condition guarantees those 9 bytes.
                size.height = be16(b + at + 5), size.width = be16(b + at + 7);
                return true;
            }
            // The length counts its own two bytes but not the marker: a segment at 2 with length
            // 16 is followed by one at 20. The step is at least 2, so the loop ends.
            at += 2 + be16(b + at + 2);
        }
        return false;
    // load refuses whatever ends here, so a new file type needs a case of its own before it can be
    // read.
    default:
        return false;
    }
}

} // namespace

// A result of 0 marks a format that images cannot be created in; define and the one-dimensional
// constructor rely on it.
unsigned Image::channelsOf(int format)
{
    switch (format) {
    case kRGB: return 3;
    case kRGBA: return 4;
    case kAlpha: return 1;
    default: return 0;
    }
}

unsigned Image::bytesPerChannelOf(int type)
{
    switch (type) {
    case kUnsignedByte: return 1;
    case kUnsignedShort: return 2;
    case kUnsignedInt: return 4;
    case kHalfFloat: return 2;
    case kFloat: return 4;
    case kDouble: return 8;
    default: return 0;
    }
}

Image::Image()
{
    il().GenImages(1, &m_name);
}

// Delegates first to get a name of its own, then copies the other's pixels into it, so the two
// images share nothing.
Image::Image(const Image& other) : Image()
{
    bind();
    il().CopyImage(other.m_name);
}

// An unsupported format is passed over silently here, whereas the constructors below hand it to
// define, which logs it.
Image::Image(unsigned width, PixelFormat format, PixelDataType type) : Image()
{
    if (channelsOf(format) != 0)
        init(format, type, width, 1, 1);
}

Image::Image(unsigned width, unsigned height, PixelFormat format, PixelDataType type) : Image()
{
    init(format, type, width, height, 1);
}

Image::Image(unsigned width, unsigned height, unsigned depth, PixelFormat format, PixelDataType type) : Image()
{
    init(format, type, width, height, depth);
}

// CopyImage writes into the bound image, so this one is bound first; assigning an image to itself
// does nothing.
Image& Image::operator=(const Image& other)
{
    if (this != &other) {
        bind();
        il().CopyImage(other.m_name);
    }
    return *this;
}

Image::~Image()
{
    if (m_name != 0)
        il().DeleteImages(1, &m_name);
}

// The binding belongs to the library and is shared by all Image objects, so using another image in
// between changes it. It is const because the object itself does not change.
void Image::bind() const
{
    il().BindImage(m_name);
}

// A file that is missing, empty, too large or unreadable is turned away before the image is bound,
// so the earlier pixels stay. Refusals after that point replace them with an empty image.
Status Image::load(const String& path)
{
    const std::string file = KVutils::wideToUtf8(path);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // Limits the buffer allocated next and, as the limit is below 2^31, lets the size be cast to
    // ILuint without loss.
    if (error || size == 0 || size > kMaxBytes) {
        Application::logError(L"Unable to load image \"%s\": missing, empty or too large", path.c_str());
        return Status::kFail;
    }
    std::vector<char> bytes(std::size_t(size), 0);
    std::ifstream in(file, std::ios::binary);
    if (!in.read(bytes.data(), std::streamsize(size))) {
        Application::logError(L"Unable to read image \"%s\"", path.c_str());
        return Status::kFail;
    }
    bind();
    // Every refusal leaves an empty image, never half-read pixels.
    const auto refuse = [&](const std::wstring& reason) {
        // Redefining the image as one pixel drops whatever a failed decode left behind; ClearImage
        // then zeroes that pixel.
        il().TexImage(1, 1, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, nullptr);
        il().ClearImage();
        // The library queues its errors, so they are drained until none is left and a later call
        // does not meet old ones. The stub answers "no error" at once, which ends the loop.
        while (il().GetError() != IL_NO_ERROR) {}
        Application::logError(L"Unable to load image \"%s\": %s", path.c_str(), reason.c_str());
        return Status::kFail;
    };
    // The file name decides, and the contents are examined only when its extension is unknown. The
    // same type then goes to readPictureSize and LoadL, so both read the header in the same way.
    ILenum type = il().TypeFromExt(file.c_str());
    if (type == IL_TYPE_UNKNOWN)
        type = il().DetermineTypeL(bytes.data(), ILuint(size));
    if (type == IL_TYPE_UNKNOWN)
        return refuse(L"not an image of a known type, or broken");
    // The library sizes its pixels from the header alone: a few bytes can claim gigabytes.
    PictureSize claimed;
    if (!readPictureSize(type, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), claimed))
        return refuse(L"a picture type or header whose size cannot be read");
    if (claimed.topDownRunLength)
        return refuse(L"a run-length bitmap with top-down rows (a negative height)");
    // The sides are tested before the product, so the multiplication sees only factors already
    // limited. A picture may pass on every side and still have too many pixels.
    if (claimed.width == 0 || claimed.height == 0 || claimed.width > kMaxSide || claimed.height > kMaxSide ||
        claimed.depth > kMaxSide || claimed.width * claimed.height * claimed.depth > kMaxPixels)
        return refuse(KVutils::formatString(L"%llu x %llu x %llu pixels, larger than the program uses (%u a side)",
                                            static_cast<unsigned long long>(claimed.width),
                                            static_cast<unsigned long long>(claimed.height),
                                            static_cast<unsigned long long>(claimed.depth), kMaxSide));
    // The header was only a claim, so the decoded image is measured again. The shape is looked at
    // only after a successful load.
    if (il().LoadL(type, bytes.data(), ILuint(size)) != IL_TRUE || !loadedShapeIsSound())
        return refuse(L"not an image of a known type, or broken");
    return Status::kSuccess;
}

// Encodes into memory before opening the output, so an image that cannot be encoded does not
// disturb a file already at that path.
Status Image::save(const String& path) const
{
    const std::string file = KVutils::wideToUtf8(path);
    bind();
    const ILenum type = il().TypeFromExt(file.c_str());
    // A null buffer asks only for the size needed. An unknown extension gives 0, which skips the
    // second call and ends in the refusal below.
    const ILuint size = type == IL_TYPE_UNKNOWN ? 0 : il().SaveL(type, nullptr, 0);
    std::vector<std::uint8_t> bytes(size);
    const ILuint written = size == 0 ? 0 : il().SaveL(type, bytes.data(), size);
    if (written == 0 || written > size) {
        while (il().GetError() != IL_NO_ERROR) {}
        Application::logError(L"Unable to save image \"%s\": no image type of that name, or the image cannot be written as one",
                              path.c_str());
        return Status::kFail;
    }
    KVutils::FileOutputStream out(path);
    if (!out.write(bytes.data(), written) || !out.close()) {
        Application::logError(L"Unable to save image \"%s\": %S", path.c_str(), out.errorText().c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Image::PixelFormat Image::getPixelFormat() const
{
    bind();
    switch (il().GetInteger(IL_IMAGE_FORMAT)) {
    case IL_RGB: return kRGB;
    case IL_RGBA: return kRGBA;
    case IL_ALPHA: return kAlpha;
    // Formats such as palette or luminance end here. They count as 0 channels, so getBytesPerPixel
    // returns 0 and resize is refused.
    default: return kOtherFormat;
    }
}

Image::PixelDataType Image::getPixelDataType() const
{
    bind();
    switch (il().GetInteger(IL_IMAGE_TYPE)) {
    // Signed and unsigned types of one width are reported alike, so resizing a signed image
    // redefines it as unsigned.
    case IL_BYTE:
    case IL_UNSIGNED_BYTE: return kUnsignedByte;
    case IL_SHORT:
    case IL_UNSIGNED_SHORT: return kUnsignedShort;
    case IL_INT:
    case IL_UNSIGNED_INT: return kUnsignedInt;
    case IL_HALF: return kHalfFloat;
    case IL_FLOAT: return kFloat;
    case IL_DOUBLE: return kDouble;
    default: return kOtherType;
    }
}

unsigned Image::getBytesPerPixel() const
{
    // An RGBA image of floats gives 4 x 4 = 16, an RGB image of half floats 2 x 3 = 6.
    return bytesPerChannelOf(getPixelDataType()) * channelsOf(getPixelFormat());
}

unsigned Image::getWidth() const
{
    bind();
    return unsigned(il().GetInteger(IL_IMAGE_WIDTH));
}

unsigned Image::getHeight() const
{
    bind();
    return unsigned(il().GetInteger(IL_IMAGE_HEIGHT));
}

unsigned Image::getDepth() const
{
    bind();
    return unsigned(il().GetInteger(IL_IMAGE_DEPTH));
}

std::size_t Image::getDataSize() const
{
    bind();
    // Without pixels the size is reported as 0, whatever the library would answer for it.
    return il().GetData() != nullptr ? std::size_t(il().GetInteger(IL_IMAGE_SIZE_OF_DATA)) : 0;
}

// Replaces the pixels of this image. With null data the new pixels have no set content, so init
// and resize clear them afterwards. Both refusals come before the library is called, so a bad
// format or shape leaves the old pixels in place.
Status Image::define(PixelFormat format, PixelDataType type, unsigned width, unsigned height, unsigned depth,
                     const void* data)
{
    const unsigned channels = channelsOf(format);
    const unsigned channelBytes = bytesPerChannelOf(type);
    if (channels == 0 || channelBytes == 0) {
        Application::logError(L"Image format %d or pixel type %d is not one an image can hold", int(format), int(type));
        return Status::kFail;
    }
    // A 64 x 64 x 1 RGBA image of half floats needs 4 x 2 x 4096 = 32768 bytes. A zero side also
    // yields 0 and is refused.
    if (checkedBytes(width, height, depth, channels * channelBytes) == 0) {
        Application::logError(L"Image of %u x %u x %u pixels refused: empty or too large", width, height, depth);
        return Status::kFail;
    }
    bind();
    // The cast is needed because the library's parameter is not const, though it only copies from
    // the data.
    if (il().TexImage(width, height, depth, ILubyte(channels), formatToIL(format), typeToIL(type),
                   const_cast<void*>(data)) != IL_TRUE) {
        while (il().GetError() != IL_NO_ERROR) {}
        Application::logError(L"Unable to allocate an image of %u x %u x %u pixels", width, height, depth);
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status Image::init(PixelFormat format, PixelDataType type, unsigned width, unsigned height, unsigned depth)
{
    // A width or height of 0 is raised to 1, but depth is passed as it is, so a depth of 0 is
    // refused by define.
    const Status status = define(format, type, width < 1 ? 1 : width, height < 1 ? 1 : height, depth, nullptr);
    if (status == Status::kSuccess)
        il().ClearImage();
    return status;
}

// In the overloads taking data the pointer's type selects the channel type. The array must hold
// width x height x depth pixels without padding, and sizes of 0 are refused, not raised to 1.
Status Image::init(const std::uint8_t* data, PixelFormat format, unsigned width, unsigned height, unsigned depth)
{
    if (data == nullptr)
        return Status::kFail;
    return define(format, kUnsignedByte, width, height, depth, data);
}

Status Image::init(const std::uint16_t* data, PixelFormat format, unsigned width, unsigned height, unsigned depth)
{
    if (data == nullptr)
        return Status::kFail;
    return define(format, kUnsignedShort, width, height, depth, data);
}

Status Image::init(const float* data, PixelFormat format, unsigned width, unsigned height, unsigned depth)
{
    if (data == nullptr)
        return Status::kFail;
    return define(format, kFloat, width, height, depth, data);
}

// Keeps the format and channel type but not the picture: the new pixels are cleared, not scaled
// from the old ones. Both are read before define replaces the image.
Status Image::resize(unsigned width, unsigned height, unsigned depth)
{
    if (m_name == 0)
        return Status::kFail;
    const Status status = define(getPixelFormat(), getPixelDataType(), width, height, depth, nullptr);
    if (status == Status::kSuccess)
        il().ClearImage();
    return status;
}

// The pointer leads into the library's own storage, so the caller must not free it, and must fetch
// it again after load, init, resize or assignment. It addresses raw bytes whatever the channel
// type, and is null when the library could not be loaded.
std::uint8_t* Image::asUint8()
{
    bind();
    return il().GetData();
}

const std::uint8_t* Image::asUint8() const
{
    bind();
    return il().GetData();
}

} // namespace kvx
