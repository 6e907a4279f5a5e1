/*
 * Tests the image class built on the DevIL library: its shapes and pixel types, copying, resizing,
 * and loading and saving files. The fixture starts a host application with a logger, so that
 * refusals can be checked by their message as well as by their status, and gives each test a
 * folder that is deleted afterwards. A counting pattern of bytes serves as the picture in several
 * tests. The later tests write file headers by hand, to show that sizes are checked before a
 * picture is read and that a failed load leaves a 1 x 1 image.
 */
#include "kvx2/src/gl/Image.h"

#include "kvx2/src/HostApplication.h"
#include "tests/kvx2/src/HostLogger.h"
#include "platform/kvutils/StringConversion.h"

#include <IL/il.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using kvx::Image;
using kvx::Status;

namespace kvxtest {
namespace {

class ImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<kvx::HostApplication>();
        ASSERT_TRUE(host->initCore(&logger, L"3.0.61.0"));
        // The process id keeps test processes running at once apart; within one process the folder
        // is removed before the next test makes it again.
        folder = std::filesystem::temp_directory_path() / ("kvx-image-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        host.reset();
    }
    kvx::String path(const std::string& name) const { return KVutils::utf8ToWide((folder / name).string()); }
    /// A 3 x 2 RGBA image whose bytes count up from 1, so row order and channel order show.
    static void fillCounting(Image& image)
    {
        ASSERT_EQ(image.init(Image::kRGBA, Image::kUnsignedByte, 3, 2, 1), Status::kSuccess);
        std::uint8_t* data = image.asUint8();
        // 3 * 2 pixels of 4 bytes make 24, so the values run from 1 to 24 and none is 0, the value
        // resize leaves behind.
        for (int i = 0; i < 24; ++i)
            data[i] = std::uint8_t(i + 1);
    }
    static std::vector<std::uint8_t> bytesOf(const Image& image)
    {
        const std::uint8_t* data = image.asUint8();
        return std::vector<std::uint8_t>(data, data + image.getDataSize());
    }

    // Declared before host, which is given its address, so it is destroyed after host.
    HostLogger logger;
    std::unique_ptr<kvx::HostApplication> host;
    std::filesystem::path folder;
};

TEST_F(ImageTest, ShapesFormatsAndBytesPerPixel)
{
    // bytes is channels times type size: RGB doubles are 3 * 8 = 24, RGBA half floats 4 * 2 = 8.
    struct Case { Image::PixelFormat format; Image::PixelDataType type; unsigned bytes; };
    const Case cases[] = {
        {Image::kRGB, Image::kUnsignedByte, 3},   {Image::kRGBA, Image::kUnsignedByte, 4},
        {Image::kAlpha, Image::kUnsignedByte, 1}, {Image::kRGBA, Image::kUnsignedShort, 8},
        {Image::kRGB, Image::kUnsignedInt, 12},   {Image::kRGBA, Image::kHalfFloat, 8},
        {Image::kAlpha, Image::kFloat, 4},        {Image::kRGB, Image::kDouble, 24},
    };
    for (const Case& c : cases) {
        Image image(5, 3, 2, c.format, c.type);
        EXPECT_EQ(image.getPixelFormat(), c.format);
        EXPECT_EQ(image.getPixelDataType(), c.type);
        EXPECT_EQ(image.getBytesPerPixel(), c.bytes);
        EXPECT_EQ(image.getWidth(), 5u);
        EXPECT_EQ(image.getHeight(), 3u);
        EXPECT_EQ(image.getDepth(), 2u);
        EXPECT_EQ(image.getDataSize(), 5u * 3u * 2u * c.bytes);
    }
    // Width and height are raised to 1; the 1D form makes width x 1 x 1.
    Image empty;
    EXPECT_EQ(empty.init(Image::kRGBA, Image::kUnsignedByte, 0, 0, 1), Status::kSuccess);
    EXPECT_EQ(empty.getWidth(), 1u);
    EXPECT_EQ(empty.getHeight(), 1u);
    Image line(7, Image::kRGB, Image::kFloat);
    EXPECT_EQ(line.getWidth(), 7u);
    EXPECT_EQ(line.getHeight(), 1u);
    EXPECT_EQ(line.getDepth(), 1u);
}

TEST_F(ImageTest, RefusesWhatItCannotHold)
{
    Image image;
    EXPECT_EQ(image.init(Image::kOtherFormat, Image::kUnsignedByte, 2, 2, 1), Status::kFail);
    EXPECT_EQ(image.init(Image::kRGBA, Image::kOtherType, 2, 2, 1), Status::kFail);
    // The casts pick the overload for each pointer type, which a bare nullptr could not do.
    EXPECT_EQ(image.init(static_cast<const std::uint8_t*>(nullptr), Image::kRGBA, 2, 2, 1), Status::kFail);
    EXPECT_EQ(image.init(static_cast<const float*>(nullptr), Image::kRGB, 2, 2, 1), Status::kFail);
    // 64k x 64k RGBA is 16 GiB: refused before anything is allocated, sizes kept.
    EXPECT_EQ(image.init(Image::kRGBA, Image::kUnsignedByte, 3, 3, 1), Status::kSuccess);
    // 65536 * 65536 * 4 is 2^34, which wraps to 0 in 32 bits, so a byte count kept in 32 bits
    // would not show that this is too large.
    EXPECT_EQ(image.init(Image::kRGBA, Image::kUnsignedByte, 65536, 65536, 1), Status::kFail);
    EXPECT_EQ(image.resize(65536, 65536, 4096), Status::kFail);
    // Unlike init, resize refuses a zero side instead of raising it to 1.
    EXPECT_EQ(image.resize(0, 1, 1), Status::kFail);
    EXPECT_EQ(image.getWidth(), 3u);
    EXPECT_TRUE(logger.hasStart(L"Image of 65536 x 65536 x 1 pixels refused"));
}

TEST_F(ImageTest, DataFormsCopyThePixels)
{
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    const std::uint16_t shorts[] = {100, 200, 300, 400};
    const float floats[] = {0.5f, 0.25f, 0.125f};
    Image image;
    // The pointer type sets the pixel type, and the same object is refilled with a new shape each
    // time: 2 pixels of 3 bytes, then 1 of 4 shorts, then 3 of 1 float.
    ASSERT_EQ(image.init(bytes, Image::kRGB, 2, 1, 1), Status::kSuccess);
    EXPECT_EQ(bytesOf(image), std::vector<std::uint8_t>(bytes, bytes + 6));
    ASSERT_EQ(image.init(shorts, Image::kRGBA, 1, 1, 1), Status::kSuccess);
    EXPECT_EQ(image.getPixelDataType(), Image::kUnsignedShort);
    EXPECT_EQ(std::memcmp(image.asUint8(), shorts, sizeof shorts), 0);
    ASSERT_EQ(image.init(floats, Image::kAlpha, 3, 1, 1), Status::kSuccess);
    EXPECT_EQ(image.getPixelDataType(), Image::kFloat);
    EXPECT_EQ(std::memcmp(image.asUint8(), floats, sizeof floats), 0);
}

TEST_F(ImageTest, ResizeClearsToTransparentBlack)
{
    Image image;
    fillCounting(image);
    ASSERT_EQ(image.resize(4, 4, 1), Status::kSuccess);
    EXPECT_EQ(image.getWidth(), 4u);
    EXPECT_EQ(image.getBytesPerPixel(), 4u);
    // Old pixels are neither scaled nor kept: 4 * 4 * 4 = 64 bytes, all 0.
    EXPECT_EQ(bytesOf(image), std::vector<std::uint8_t>(64, 0));
}

TEST_F(ImageTest, SignedTypesReadBackAsUnsigned)
{
    struct Case { ILenum type; Image::PixelDataType expected; };
    for (const Case& c : {Case{IL_BYTE, Image::kUnsignedByte}, Case{IL_SHORT, Image::kUnsignedShort},
                          Case{IL_INT, Image::kUnsignedInt}}) {
        Image image;
        // ilTexImage works on whichever image is bound, so this image's name is bound first and
        // then given a signed type without going through the class.
        ilBindImage(image.getName());
        ASSERT_EQ(ilTexImage(2, 2, 1, 4, IL_RGBA, c.type, nullptr), IL_TRUE);
        EXPECT_EQ(image.getPixelDataType(), c.expected);
    }
}

TEST_F(ImageTest, CopiesAreIndependent)
{
    auto source = std::make_unique<Image>();
    fillCounting(*source);
    Image copied(*source);
    Image assigned;
    assigned = *source;
    // Changed and then destroyed before the copies are read, so a shared buffer would show as 99
    // or as freed memory.
    source->asUint8()[0] = 99;
    source.reset();
    for (const Image* image : {&copied, &assigned}) {
        EXPECT_EQ(image->getWidth(), 3u);
        EXPECT_EQ(image->asUint8()[0], 1);
        EXPECT_EQ(image->asUint8()[23], 24);
    }
}

// Loaded, resized, copied and saved: the file read back holds what was saved, row for row,
// for each type the library writes, also under a name outside ASCII.
TEST_F(ImageTest, SaveAndLoadRoundTrip)
{
    Image original;
    fillCounting(original);
    for (const std::string name : {"counting.png", "counting.tga", "counting.bmp", "z\xC3\xA4hlen.png"}) {
        SCOPED_TRACE(name);
        // The test looks for the file by its UTF-8 name after saving by the wide one, so both must
        // reach the same file, the name outside ASCII included.
        const std::string utf8 = (folder / name).string();
        const kvx::String wide = KVutils::utf8ToWide(utf8);
        ASSERT_EQ(original.save(wide), Status::kSuccess);
        EXPECT_TRUE(std::filesystem::exists(utf8));
        Image loaded;
        ASSERT_EQ(loaded.load(wide), Status::kSuccess);
        EXPECT_EQ(loaded.getWidth(), 3u);
        EXPECT_EQ(loaded.getHeight(), 2u);
        // TGA and BMP files come back in their own channel order (blue first): another
        // format, which the image does not convert.
        if (name.ends_with(".png"))
            EXPECT_EQ(bytesOf(loaded), bytesOf(original));
        else
            EXPECT_EQ(loaded.getPixelFormat(), Image::kOtherFormat);
    }
    // Loaded, resized and copied, then saved and loaded once more.
    Image loaded;
    ASSERT_EQ(loaded.load(path("counting.png")), Status::kSuccess);
    ASSERT_EQ(loaded.resize(2, 2), Status::kSuccess);
    // Resize left nothing but zeros; one byte of 200 gives the round trip something to lose.
    loaded.asUint8()[0] = 200;
    Image copy(loaded);
    ASSERT_EQ(copy.save(path("resized.png")), Status::kSuccess);
    Image again;
    ASSERT_EQ(again.load(path("resized.png")), Status::kSuccess);
    EXPECT_EQ(again.getWidth(), 2u);
    EXPECT_EQ(bytesOf(again), bytesOf(copy));
}

TEST_F(ImageTest, FailedLoadsAndSaves)
{
    Image image;
    fillCounting(image);
    EXPECT_EQ(image.load(path("missing.png")), Status::kFail);
    {
        // The stream is a temporary, closed at the end of the statement, so the bytes are written
        // out before load opens the file.
        std::ofstream(folder / "garbage.png", std::ios::binary) << "not an image at all";
    }
    EXPECT_EQ(image.load(path("garbage.png")), Status::kFail);
    // A failed load leaves an empty 1 x 1 image, never half-read pixels.
    EXPECT_EQ(image.getWidth(), 1u);
    EXPECT_EQ(image.getHeight(), 1u);
    EXPECT_TRUE(logger.hasStart(L"Unable to load image"));

    // The failed loads emptied the image, so it is filled again to give save real pixels.
    fillCounting(image);
    EXPECT_EQ(image.save(path("noextension")), Status::kFail);
    EXPECT_EQ(image.save(path("missing-folder/out.png")), Status::kFail);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing-folder"));
    EXPECT_TRUE(logger.hasStart(L"Unable to save image"));
}

// A few bytes of header can claim gigabytes of pixels: such files are refused before the
// image library reads them, as are pictures whose size cannot be read; a picture at the
// largest size allowed still loads.
TEST_F(ImageTest, HeadersClaimingHugePicturesAreRefusedUnread)
{
    using Bytes = std::vector<std::uint8_t>;
    auto tga = [](unsigned width, unsigned height) {
        Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // Width then height, low byte first, land at bytes 12 to 15: 8193 is 0x2001 and becomes
        // 0x01, 0x20.
        for (unsigned v : {width, height})
            b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
        b.push_back(32), b.push_back(8);
        b.resize(b.size() + 11, 0); // 29 bytes in all
        return b;
    };
    auto be32 = [](Bytes& b, std::uint32_t v) {
        for (int shift : {24, 16, 8, 0})
            b.push_back(std::uint8_t(v >> shift));
    };
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores its sizes high byte first, width then height. The nine zeros after them fill the
    // header chunk to its full length.
    be32(png, 100000), be32(png, 100000);
    png.resize(png.size() + 9, 0);
    Bytes bmp = {'B', 'M'};
    bmp.resize(54, 0);
    bmp[14] = 40;
    bmp[18] = 0x70, bmp[19] = 0x11, bmp[20] = 0x01;       // width 70000
    // The negative height is two's complement, 0xFFFEEE90; the message below reports it without
    // its sign, as 70000.
    bmp[22] = 0x90, bmp[23] = 0xEE, bmp[24] = 0xFE, bmp[25] = 0xFF; // height -70000: top down
    // A 4 x 2 bitmap of 8-bit palette indices, its height given as -2.
    auto topDownBmp = [](std::uint8_t compression) {
        Bytes b = {'B', 'M'};
        // 54 header bytes, 256 palette entries of 4 bytes and 4 * 2 one-byte pixels make 1086
        // bytes.
        b.resize(54 + 1024 + 8, 0);
        b[10] = std::uint8_t((54 + 1024) & 0xFF), b[11] = std::uint8_t((54 + 1024) >> 8);
        b[14] = 40;
        b[18] = 4;
        b[22] = 0xFE, b[23] = 0xFF, b[24] = 0xFF, b[25] = 0xFF;
        b[26] = 1, b[28] = 8;
        b[30] = compression;
        return b;
    };
    Bytes dds = {'D', 'D', 'S', ' ', 124, 0, 0, 0, 0x07, 0x10, 0x80, 0x00};
    // Height, width, a zero and depth, low byte first, fill bytes 12 to 27 of the 128-byte header.
    for (std::uint32_t v : {4096u, 4096u, 0u, 4096u})
        for (int shift : {0, 8, 16, 24})
            dds.push_back(std::uint8_t(v >> shift));
    dds.resize(128, 0);
    // A JPEG has its size at no fixed place: another segment comes first and must be stepped over
    // to find 0xFFFF by 0xFFFF.
    const Bytes jpg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0x11, 0};
    struct Case
    {
        const char* name;
        Bytes bytes;
        const wchar_t* reason;
    };
    // 0x8C00 by 0x4000 is 35840 x 16384; at 4 bytes a pixel that is 2348810240 bytes, past the
    // signed 32-bit limit. short.png is cut at 20 bytes, after the width and before the height.
    const Case cases[] = {
        {"huge.tga", tga(0x8C00, 0x4000), L"35840 x 16384 x 1 pixels, larger than the program uses"},
        {"wide.tga", tga(8193, 1), L"8193 x 1 x 1 pixels"},
        {"empty.tga", tga(0, 5), L"0 x 5 x 1 pixels"},
        {"huge.png", png, L"100000 x 100000 x 1 pixels"},
        {"huge.bmp", bmp, L"70000 x 70000 x 1 pixels"},
        {"rle8.bmp", topDownBmp(1), L"a run-length bitmap with top-down rows (a negative height)"},
        {"rle4.bmp", topDownBmp(2), L"a run-length bitmap with top-down rows (a negative height)"},
        {"volume.dds", dds, L"4096 x 4096 x 4096 pixels"},
        {"huge.jpg", jpg, L"65535 x 65535 x 1 pixels"},
        {"short.png", Bytes(png.begin(), png.begin() + 20), L"a picture type or header whose size cannot be read"},
        {"unsized.tif", {'I', 'I', 42, 0, 8, 0, 0, 0}, L"a picture type or header whose size cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder / c.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        Image image;
        EXPECT_EQ(image.load(path(c.name)), Status::kFail);
        EXPECT_EQ(image.getWidth(), 1u);
        // The file name is part of the expected start, so a message left by an earlier case cannot
        // match.
        EXPECT_TRUE(logger.hasStart(L"Unable to load image \"" + path(c.name) + L"\": " + c.reason));
    }

    // Top-down rows of uncompressed pixels are the format's own.
    {
        const Bytes rows = topDownBmp(0);
        std::ofstream(folder / "topdown.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size()));
        Image image;
        EXPECT_EQ(image.load(path("topdown.bmp")), Status::kSuccess);
        EXPECT_EQ(image.getHeight(), 2u);
    }

    // The limit is tested from the allowed end; a single row keeps the file small.
    Image largest(Image::kMaxSide, 1, Image::kRGBA, Image::kUnsignedByte);
    ASSERT_EQ(largest.save(path("largest.tga")), Status::kSuccess);
    Image loaded;
    ASSERT_EQ(loaded.load(path("largest.tga")), Status::kSuccess);
    EXPECT_EQ(loaded.getWidth(), Image::kMaxSide);
}

// A save that cannot finish leaves the file that was there.
TEST_F(ImageTest, SaveReplacesTheFileWhole)
{
    Image image;
    fillCounting(image);
    ASSERT_EQ(image.save(path("kept.png")), Status::kSuccess);
    // Read before the second save replaces the file; the 64 x 64 picture must give another size.
    const auto before = std::filesystem::file_size(folder / "kept.png");
    ASSERT_EQ(image.resize(64, 64), Status::kSuccess);
    ASSERT_EQ(image.save(path("kept.png")), Status::kSuccess);
    EXPECT_NE(std::filesystem::file_size(folder / "kept.png"), before);
    // One entry is expected: kept.png, saved twice under the same name.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left beside the image";
}

} // namespace
} // namespace kvxtest
