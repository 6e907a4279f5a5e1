/*
 * Checks the bitmap font in two ways: its cell geometry and text preparation as plain
 * calculations, and its drawing by reading single pixels from an offscreen target. The test
 * picture gives each visible glyph its own red value, so one pixel tells which glyph was drawn
 * there. The GL context is shared between tests, so the fixture clears the target and makes a new
 * font each time, and tests delete the GL objects they add.
 */
#include "app/viewport/ScreenFont.h"

#include "platform/scenix/GLHeaders.h"
#include "tools/offscreen-gl/OffscreenGLContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>


namespace {

TEST(ScreenFont, GlyphCellsRunDownFromTheTop)
{
    struct Row
    {
        int glyph;
        float s0, t0;
    };
    // Sixteen cells per row, each 1/16 = 0.0625 wide and high, with row 0 at the top where t is
    // largest. Glyph 127 is column 15, row 7, so s0 = 15/16 = 0.9375 and t0 = 1 - 8/16 = 0.5.
    const Row rows[] = {{0, 0.0f, 0.9375f}, {15, 0.9375f, 0.9375f}, {16, 0.0f, 0.875f}, {127, 0.9375f, 0.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.glyph);
        float s0, s1, t0, t1;
        ScreenFont::glyphBounds(row.glyph, s0, s1, t0, t1);
        EXPECT_FLOAT_EQ(s0, row.s0);
        EXPECT_FLOAT_EQ(s1, row.s0 + 0.0625f);
        EXPECT_FLOAT_EQ(t0, row.t0);
        EXPECT_FLOAT_EQ(t1, row.t0 + 0.0625f);
    }
}

TEST(ScreenFont, TextIsCutAndCodesWithoutGlyphBecomeBlank)
{
    unsigned char out[ScreenFont::MaxText + 1];
    EXPECT_EQ(ScreenFont::prepareText("", out), 0);
    // Glyph 0 is code 32, so 0x9f (159) is glyph 127, the last one, and 0xa0 is the first code
    // past the font. Such codes turn into spaces instead of being dropped, which keeps the length
    // at 7.
    EXPECT_EQ(ScreenFont::prepareText("\x01 A\x9f\xa0\xff\x7f", out), 7);
    const unsigned char expected[] = {32, 32, 'A', 0x9f, 32, 32, 0x7f, 0};
    // The expected bytes include the terminating zero, so it is compared too.
    EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0);
    const std::string longText(2000, 'x');
    EXPECT_EQ(ScreenFont::prepareText(longText.c_str(), out), ScreenFont::MaxText);
    EXPECT_EQ(out[ScreenFont::MaxText], 0);
}

// A glyph picture whose cell i is filled with red 10 + i and green 200, opaque; cell 0 (the
// space) is transparent. Rows as the font expects them: the first row at t = 0.
std::vector<std::uint8_t> cellPicture()
{
    const int size = 256;
    std::vector<std::uint8_t> bgra(size * size * 4, 0);
    for (int glyph = 1; glyph < ScreenFont::GlyphCount; ++glyph) {
        const int x0 = (glyph % 16) * 16;
        // Glyph 33 is column 1, row 2: x0 = 16 and y0 = 256 - 3 * 16 = 208, which is t = 0.8125.
        const int y0 = size - (glyph / 16 + 1) * 16;
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 16; ++x) {
                std::uint8_t* p = &bgra[(y * size + x) * 4];
                // Bytes run blue, green, red, alpha. The largest red is 10 + 127 = 137, so it fits
                // a byte.
                p[0] = 0;
                p[1] = 200;
                p[2] = std::uint8_t(10 + glyph);
                p[3] = 255;
            }
    }
    return bgra;
}

struct FontFixture : testing::Test
{
    ScreenFont font;
    bool ready = false;

    void SetUp() override
    {
        offscreengl::OffscreenGLContext& gl = offscreengl::sharedContext(200, 40);
        ASSERT_TRUE(gl.ok()) << gl.error();
        // TearDown() also runs after a failed SetUp(); the flag keeps it from making GL calls
        // without a working context.
        ready = true;
        const std::vector<std::uint8_t> picture = cellPicture();
        ASSERT_TRUE(ScreenFont::create(font, picture.data(), 256, 256));
        glViewport(0, 0, 200, 40);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        if (ready)
            ScreenFont::destroy(font);
    }
    void expectPixel(int x, int y, int red, int green, int blue)
    {
        std::uint8_t p[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        EXPECT_NEAR(p[0], red, 1) << "at " << x << "," << y;
        EXPECT_NEAR(p[1], green, 1) << "at " << x << "," << y;
        EXPECT_NEAR(p[2], blue, 1) << "at " << x << "," << y;
    }
};

TEST_F(FontFixture, GlyphsStartAtTheCornerAndAdvanceTenPixels)
{
    // Text starts 4 pixels in from the left and bottom. A's cell begins at x = 4 and B's at 14, so
    // x = 9 lies in A alone and x = 22 in B. The black pixels are in the margin, above the row and
    // to the right of B, whose 16 pixels end at 30.
    ScreenFont::drawText(font, 1.0f, 200, 40, "AB", nullptr);
    glFinish();
    // "A" is glyph 33, "B" glyph 34; B's quad covers A's blank right part.
    expectPixel(4 + 5, 4 + 8, 10 + 33, 200, 0);
    expectPixel(14 + 8, 4 + 8, 10 + 34, 200, 0);
    expectPixel(2, 2, 0, 0, 0);
    expectPixel(4 + 5, 4 + 17, 0, 0, 0);
    expectPixel(14 + 18, 4 + 8, 0, 0, 0);
}

TEST_F(FontFixture, ColourModulatesAndHalvesOpacity)
{
    const float colour[] = {1.0f, 1.0f, 1.0f, 0.5f};
    ScreenFont::drawText(font, 1.0f, 200, 40, "A", colour);
    glFinish();
    // Half opacity over black gives 43 / 2 = 21 for red and 200 / 2 = 100 for green.
    expectPixel(9, 12, (10 + 33) / 2, 100, 0);
}

TEST_F(FontFixture, CodesOutsideTheFontDrawBlankNotOtherLists)
{
    // Lists that follow the font's: a code past its range would land on one of them.
    const GLuint foreign = glGenLists(256);
    for (GLuint i = 0; i < 256; ++i) {
        glNewList(foreign + i, GL_COMPILE);
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 0, 0, 1);
        glRecti(-100, -100, 400, 400);
        glEndList();
    }
    ScreenFont::drawText(font, 1.0f, 200, 40, "\x01\xc0\xff", nullptr);
    glFinish();
    // The first three are where the three characters would show, at 4 + 10 * i + 5; the last is
    // far from the text. One foreign list run by mistake would turn all of them red.
    for (int x : {9, 19, 29, 100})
        expectPixel(x, 12, 0, 0, 0);
    glDeleteLists(foreign, 256);
}

TEST_F(FontFixture, DrawingLeavesTheStateItPromises)
{
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    // Blending, texturing and depth test start out opposite to what is expected afterwards, so
    // each check shows that the call set the state even for an empty text.
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    ScreenFont::drawText(font, 1.0f, 200, 40, "", nullptr);
    expectPixel(9, 12, 0, 0, 0); // an empty text draws nothing
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), other);
    glDeleteTextures(1, &other);
}

TEST_F(FontFixture, CreateAgainReplacesTextureAndLists)
{
    const std::vector<std::uint8_t> picture = cellPicture();
    const GLuint oldTexture = font.texture;
    ScreenFont::create(font, picture.data(), 256, 256);
    // GL may hand out the freed name again, so the old name may still be a texture if it is the
    // font's new one.
    EXPECT_FALSE(glIsTexture(oldTexture) && oldTexture != font.texture);
    EXPECT_TRUE(glIsList(font.listBase));
    // TearDown() destroys the font once more, so destroy() has to accept one that is already in
    // its empty state.
    ScreenFont::destroy(font);
    EXPECT_EQ(font.listBase, 0xFFFFFFFFu);
    EXPECT_EQ(font.texture, 0u);
}

} // namespace
