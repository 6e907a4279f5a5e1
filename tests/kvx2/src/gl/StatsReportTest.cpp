// The device statistics drawn as text: the lines and where they go, and the report drawn in
// a bitmap font, read back.

#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/Font.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace kvxtest {
namespace {

using kvx::gl::DeviceStats;
using kvx::gl::StatsLine;

// Matches by prefix: searching backwards from position 0 can succeed only at the very start of the
// text, and the first matching line wins. The pointer refers into the vector, so it lasts only as
// long as the vector stays alive and unchanged.
const StatsLine* findLine(const std::vector<StatsLine>& lines, const std::wstring& start)
{
    for (const StatsLine& line : lines)
        if (line.text.rfind(start, 0) == 0)
            return &line;
    return nullptr;
}

TEST(DeviceStatsReport, LinesTheirPlacesAndFormats)
{
    DeviceStats stats;
    stats.blendStateMemory = 1000;
    stats.fontMemory = 24;
    stats.totalMemory = 7; // stale: the report sums the figures again
    stats.maxMatrixStackDepth = 65535;
    // Larger than 4294967295, so the count must be kept and printed in 64 bits.
    stats.drawCalls = 5000000000ull;
    stats.renderTime = 1.5;
    const std::vector<StatsLine> lines = stats.reportLines();
    // reportLines() writes the new sum back into the object: 1000 + 24 gives 1024, replacing the
    // 7.
    EXPECT_EQ(stats.totalMemory, 1024u);

    struct Expected { std::wstring text; float offset; int y; bool heading; };
    // Rows are 13 apart and start over in each section: the heading is at 13, the first line at
    // 26, and the total at 13 * 13 = 169. The offset is the section's own start, shared by its
    // lines.
    const Expected expected[] = {
        {L"--------------------------------------------------  Memory usage", 0, 13, true},
        {L"blend states:         1000 bytes", 0, 26, false},
        {L"depth stencil states: 0 bytes", 0, 39, false},
        {L"total memory usage:   1024 (1.00 Kb)", 0, 169, false},
        {L"--------------------------------------------------  Matrix State", 182, 13, true},
        {L"maximum matrix stack depth:                  65535", 182, 52, false},
        {L"--------------------------------------------------  Depth Stencil State", 312, 13, true},
        {L"number setVertexLayout() calls:              0", 390, 65, false},
        {L"number of draw calls:                        5000000000", 455, 26, false},
        {L"render time (in milli-seconds):              1.500", 455, 78, false},
        {L"frames per second:                           0.000", 455, 104, false},
    };
    for (const Expected& e : expected) {
        // The lookup accepts longer lines that begin with the text, so the full comparison below
        // is what rejects trailing characters.
        const StatsLine* line = findLine(lines, e.text);
        ASSERT_NE(line, nullptr) << std::string(e.text.begin(), e.text.end());
        EXPECT_EQ(line->text, e.text);
        EXPECT_EQ(line->offset, e.offset) << std::string(e.text.begin(), e.text.end());
        EXPECT_EQ(line->x, 5);
        EXPECT_EQ(line->y, e.y) << std::string(e.text.begin(), e.text.end());
        EXPECT_EQ(line->heading, e.heading);
    }
    EXPECT_EQ(lines.front().text, expected[0].text);
    EXPECT_EQ(lines.back().text, expected[10].text);
    EXPECT_EQ(findLine(lines, L"program sets"), nullptr); // counted, not shown
}

// Rows counted from the top, as the report's places are.
class StatsReportTest : public GLPixelTargetTest
{
protected:
    static constexpr int kWidth = 420, kHeight = 600;
    StatsReportTest() : GLPixelTargetTest(kWidth, kHeight, true) {}

    void SetUp() override
    {
        GLPixelTargetTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // tested here before the device is used.
        if (HasFatalFailure())
            return;
        // Black matches neither colour counted by coloured(), so the background adds nothing.
        device->setClearColour(kvx::Colour(0, 0, 0, 1));
        device->clear(5);
    }

    /// Pixels of rows [top, bottom) counted from the top that are the heading colour and
    /// that are the text colour.
    std::pair<int, int> coloured(int top, int bottom) const
    {
        std::vector<std::uint8_t> rgba(std::size_t(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int heading = 0, text = 0;
        for (int row = top; row < bottom; ++row)
            for (int x = 0; x < kWidth; ++x) {
                // glReadPixels delivers the bottom row first, so row 0 from the top is found at
                // row 599 of the buffer.
                const std::uint8_t* p = &rgba[(std::size_t(kHeight - 1 - row) * kWidth + std::size_t(x)) * 4];
                // Glyph edges blended well towards black fall outside both ranges, so the tests
                // ask for more than 20 pixels and not for an exact number.
                heading += p[0] > 240 && p[1] > 240 && std::abs(p[2] - 128) < 4 ? 1 : 0;
                text += std::abs(p[0] - 64) < 4 && p[1] > 240 && p[2] > 240 ? 1 : 0;
            }
        return {heading, text};
    }
};

TEST_F(StatsReportTest, HeadingsAndLinesInTheirColoursAtTheirPlaces)
{
    DeviceStats stats;
    stats.renderText(nullptr);
    EXPECT_EQ(coloured(0, kHeight), std::make_pair(0, 0)) << "no font, nothing drawn";

    kvx::gl::Font* font = device->createFont(L"DejaVu Sans Mono", 10);
    ASSERT_NE(font, nullptr);
    glTranslatef(0, 10, 0); // the sections are placed from the matrix the caller left
    stats.renderText(font);
    shot("stats-report", kWidth, kHeight);
    // Each baseline sits at 10 + the section's offset + its place; glyphs rise above it.
    const auto memoryHeading = coloured(10 + 3, 10 + 14);
    EXPECT_GT(memoryHeading.first, 20);
    EXPECT_EQ(memoryHeading.second, 0);
    // Rows 27 to 36 end at the first line's baseline, 10 + 26, and begin below the heading's, so
    // no heading pixels may appear.
    const auto firstLine = coloured(10 + 17, 10 + 27);
    EXPECT_EQ(firstLine.first, 0);
    EXPECT_GT(firstLine.second, 20);
    EXPECT_GT(coloured(10 + 182 + 3, 10 + 182 + 14).first, 20) << "Matrix State heading";
    EXPECT_GT(coloured(10 + 455 + 95, 10 + 455 + 105).second, 20) << "frames per second";
    // The last baseline is 10 + 455 + 104 = 569. Counting starts at 574, which leaves room for
    // descenders such as the p in "per".
    EXPECT_EQ(coloured(10 + 455 + 109, kHeight), std::make_pair(0, 0)) << "nothing below the last line";
    // Element 13 of the column-major matrix is the y translation, so 10 means the section offsets
    // were undone.
    EXPECT_FLOAT_EQ([] { float m[16]; glGetFloatv(GL_MODELVIEW_MATRIX, m); return m[13]; }(), 10.0f)
        << "the caller's matrix is given back";
}

} // namespace
} // namespace kvxtest
