/*
 * Tests how frame buffer contents become dump files, first in memory and then on disk. The encoder
 * tests feed made-up pixel and depth arrays to the three encoders and check headers, sizes and
 * byte order. The disk tests draw a known scene, read the pixels straight from the target and
 * require the written files to hold the same data. A last test covers paths that cannot be opened.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/FrameBuffer.h"
#include "kvx2/src/gl/FrameBufferDump.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace kvx::gl;

namespace kvxtest {
namespace {

unsigned u16At(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Low byte first: 0x80 then 0x02 gives 0x0280, which is 640.
    return bytes[at] | (bytes[at + 1] << 8);
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty vector, which the comparisons on its contents
    // then reject.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(GLDumpEncoding, ColourTGAHeaderAndPixels)
{
    std::vector<std::uint8_t> rgba(640 * 480 * 4, 0);
    rgba[0] = 10, rgba[1] = 20, rgba[2] = 30, rgba[3] = 40;
    const std::vector<std::uint8_t> tga = detail::encodeColourTGA(640, 480, rgba.data());
    ASSERT_EQ(tga.size(), 18u + 640u * 480u * 4u);
    const std::uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 32, 0};
    EXPECT_EQ(std::memcmp(tga.data(), header, 18), 0);
    EXPECT_EQ(u16At(tga, 12), 0x0280u);
    // Red and blue trade places: RGBA 10, 20, 30, 40 is stored as 30, 20, 10, 40.
    EXPECT_EQ((std::vector<std::uint8_t>(tga.begin() + 18, tga.begin() + 22)), (std::vector<std::uint8_t>{30, 20, 10, 40}));
}

TEST(GLDumpEncoding, DepthTGAStretchesTheRange)
{
    // A grey is (depth - min) / (max - min) * 255 with the fraction dropped: over the range 0 to
    // 1, depth 0.5 gives 127.5 and so 127, and 0.25 gives 63.75 and so 63.
    struct Case { std::vector<float> depths; std::vector<std::uint8_t> greys; };
    const Case cases[] = {
        {{0.25f, 0.75f, 0.75f, 0.25f}, {0, 255, 255, 0}},
        {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 0}}, // an empty range is grey 0, not a division by zero
        {{0.0f, 0.5f, 1.0f, 0.25f}, {0, 127, 255, 63}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> tga = detail::encodeDepthTGA(2, 2, c.depths.data());
        ASSERT_EQ(tga.size(), 18u + 4u * 3u);
        EXPECT_EQ(tga[16], 24);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(tga[18 + i * 3], c.greys[i]) << i;
            EXPECT_EQ(tga[18 + i * 3 + 1], c.greys[i]);
            EXPECT_EQ(tga[18 + i * 3 + 2], c.greys[i]);
        }
    }
}

TEST(GLDumpEncoding, DepthRAW)
{
    std::vector<float> depths(100, 0.5f);
    // Only the last value differs, so finding it at byte 8 + 99 * 4 = 404 shows that the whole
    // array follows the two 32-bit sizes.
    depths[99] = 0.125f;
    const std::vector<std::uint8_t> raw = detail::encodeDepthRAW(10, 10, depths.data());
    ASSERT_EQ(raw.size(), 8u + 400u);
    EXPECT_EQ((std::vector<std::uint8_t>(raw.begin(), raw.begin() + 8)), (std::vector<std::uint8_t>{10, 0, 0, 0, 10, 0, 0, 0}));
    float last = 0;
    std::memcpy(&last, raw.data() + 8 + 99 * 4, 4);
    EXPECT_EQ(last, 0.125f);
}

class FrameBufferDumpTest : public GLTargetTest
{
protected:
    void SetUp() override
    {
        GLTargetTest::SetUp();
        // The process id keeps test processes running side by side out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("kvx-dump-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        GLTargetTest::TearDown();
    }
    std::string file(const std::string& name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

// What a dump file holds is what the frame buffer held, byte for byte.
TEST_F(FrameBufferDumpTest, DumpsReadBackIdentically)
{
    device->setClearColour(kvx::Colour(0, 0, 1, 1));
    device->clear(5);
    // GL writes no depth while the depth test is off, so it is on for the quad although nothing is
    // in front of it.
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 0, 0, 1);
    quad(-1, -1, 0, 0, 0.5f); // red quad at depth 0.75 over the bottom left quarter
    glDisable(GL_DEPTH_TEST);
    glFinish();
    target->unbind();

    std::vector<std::uint8_t> rgba(32 * 32 * 4);
    ASSERT_TRUE(target->getColourPixels(rgba.data()));
    std::vector<float> depths(32 * 32);
    ASSERT_TRUE(target->getDepthPixels(depths.data()));

    ASSERT_TRUE(target->writeColourTGA(file("colour.tga").c_str()));
    const std::vector<std::uint8_t> colour = readFile(file("colour.tga"));
    EXPECT_EQ(colour, detail::encodeColourTGA(32, 32, rgba.data()));
    // The first pixel is the bottom left one: red, stored blue first as 0, 0, 255, 255.
    EXPECT_EQ((std::vector<std::uint8_t>(colour.begin() + 18, colour.begin() + 22)), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(colour[18 + (31 * 32 + 31) * 4], 255); // top right is blue

    ASSERT_TRUE(target->writeDepthTGA(file("depth.tga").c_str()));
    const std::vector<std::uint8_t> grey = readFile(file("depth.tga"));
    ASSERT_EQ(grey.size(), 18u + 32u * 32u * 3u);
    // The depths present are 0.75 and 1, so the stretch maps them to 0 and 255.
    EXPECT_EQ(grey[18], 0);                           // the quad is nearest
    EXPECT_EQ(grey[18 + (31 * 32 + 31) * 3], 255);    // the cleared far plane

    ASSERT_TRUE(target->writeDepthRAW(file("depth.raw").c_str()));
    const std::vector<std::uint8_t> raw = readFile(file("depth.raw"));
    ASSERT_EQ(raw.size(), 8u + 32u * 32u * 4u);
    EXPECT_EQ(std::memcmp(raw.data() + 8, depths.data(), depths.size() * 4), 0);
    EXPECT_FLOAT_EQ(depths[0], 0.75f);
    target->bind();
}

TEST_F(FrameBufferDumpTest, UnwritablePathsFail)
{
    testing::internal::CaptureStderr();
    // The missing parent folder makes the open fail, and no writer creates it.
    const std::string path = file("missing/colour.tga");
    EXPECT_FALSE(target->writeColourTGA(path.c_str()));
    EXPECT_FALSE(target->writeDepthTGA(path.c_str()));
    EXPECT_FALSE(target->writeDepthRAW(path.c_str()));
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string line = "Unable to open TGA file for writing: \"" + path + "\"\n";
    // The same line is expected three times: the raw writer also speaks of a TGA file.
    EXPECT_EQ(printed, line + line + line);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

} // namespace
} // namespace kvxtest
