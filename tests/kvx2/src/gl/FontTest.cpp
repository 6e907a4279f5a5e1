/*
 * Checks text in two ways: as the list of glyph codes a string turns into, and as pixels drawn by
 * bitmap fonts. The pixel tests go through one helper that clears, draws white text on black and
 * reads the whole target back as a mask of lit pixels, so two drawings can be compared for
 * equality. The last test follows how the device shares fonts between callers, counts them and
 * accounts for their memory.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/Font.h"

#include <string>
#include <vector>

using kvx::gl::Font;

namespace kvxtest {
namespace {

TEST(GLFontText, CharacterCodes)
{
    struct Case { kvx::String text; std::string codes; };
    const Case cases[] = {
        {L"AB", "AB"},
        {L"A\u0100B", "A"},                 // low byte 0 ends the text
        {L"\u00E9", "\xE9"},                // é is glyph 233
        {L"\u01E9", "\xE9"},                // above U+00FF: the glyph of the low byte
        {L"\x01" L"A\x1F", "A"},            // no lists below 32
        {kvx::String(1, wchar_t(0x1F600)), "\x3D"},       // a surrogate pair D83D DE00; DE00 ends it
    };
    for (const Case& c : cases)
        EXPECT_EQ(Font::characterCodes(c.text), c.codes);
    EXPECT_EQ(Font::characterCodes(kvx::String(300, L'x')).size(), 256u);
}

class FontTest : public GLPixelTargetTest
{
protected:
    static constexpr int kWidth = 160, kHeight = 48;
    FontTest() : GLPixelTargetTest(kWidth, kHeight, false) {}

    void SetUp() override
    {
        // A fatal failure in the base set-up returns from that function alone, so it has to be
        // checked for before device is used.
        GLPixelTargetTest::SetUp();
        if (HasFatalFailure())
            return;
        font = device->createFont(L"DejaVu Sans", 16);
        ASSERT_NE(font, nullptr);
    }

    struct Drawn
    {
        std::vector<std::uint8_t> lit; // 1 where the text drew
        // The bounds start outside the image on the wrong side, so the first lit pixel replaces
        // all four; with nothing lit, count stays 0 and minX stays above maxX.
        int count = 0, minX = kWidth, minY = kHeight, maxX = -1, maxY = -1;
        float endX = 0;                // raster position after the text
        // Compares where pixels are lit, so the same word drawn elsewhere is different; endX is
        // not part of it.
        bool operator==(const Drawn& o) const { return lit == o.lit; }
    };

    Drawn draw(const kvx::String& text, unsigned style, int x = 10, int y = 20)
    {
        device->setClearColour(kvx::Colour(0, 0, 0, 1));
        device->clear(5);
        // GL takes the raster colour when the raster position is set, so the colour has to be set
        // first.
        font->setColour(kvx::Colour(1, 1, 1));
        font->setPosition2D(x, y);
        font->renderText(text, style);
        Drawn drawn;
        float raster[4] = {};
        glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
        drawn.endX = raster[0];
        std::vector<std::uint8_t> rgba(kWidth * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        drawn.lit.resize(kWidth * kHeight);
        for (int py = 0; py < kHeight; ++py)
            for (int px = 0; px < kWidth; ++px) {
                // White on black makes the red byte enough; 128 is the cut between lit and dark.
                if (rgba[(py * kWidth + px) * 4] < 128)
                    continue;
                drawn.lit[py * kWidth + px] = 1;
                ++drawn.count;
                drawn.minX = std::min(drawn.minX, px);
                drawn.maxX = std::max(drawn.maxX, px);
                drawn.minY = std::min(drawn.minY, py);
                drawn.maxY = std::max(drawn.maxY, py);
            }
        return drawn;
    }

    Font* font = nullptr;
};

// Text sits on the baseline at the raster position and stays within the cell height.
TEST_F(FontTest, DrawsAtTheRasterPosition)
{
    const Drawn hello = draw(L"Hello", Font::kNormal);
    shot("font-hello", kWidth, kHeight);
    EXPECT_GT(hello.count, 40);
    EXPECT_GE(hello.minX, 10);
    EXPECT_LE(hello.minX, 13);
    EXPECT_GE(hello.minY, 19); // no descenders in "Hello"
    EXPECT_LE(hello.minY, 21);
    EXPECT_LE(hello.maxY, 20 + 16);
    EXPECT_GT(hello.endX, float(hello.maxX)); // each bitmap advances the position
    const Drawn moved = draw(L"Hello", Font::kNormal, 60, 5);
    // The move is from (10, 20) to (60, 5), so the bounds shift by 50 and -15 while the number of
    // lit pixels stays the same.
    EXPECT_EQ(moved.minX - hello.minX, 50);
    EXPECT_EQ(moved.minY - hello.minY, -15);
    EXPECT_EQ(moved.count, hello.count);
}

TEST_F(FontTest, StylesAndCharacters)
{
    const Drawn normal = draw(L"Style", Font::kNormal);
    const Drawn bold = draw(L"Style", Font::kBold);
    const Drawn italic = draw(L"Style", Font::kItalic);
    const Drawn boldItalic = draw(L"Style \u00E9\u00DF\u20AC", Font::kBoldItalic);
    shot("font-bold-italic", kWidth, kHeight);
    EXPECT_GT(bold.count, normal.count);
    EXPECT_FALSE(italic == normal);
    EXPECT_GT(boldItalic.maxX, bold.maxX);
    EXPECT_TRUE(draw(L"Style", 7) == normal);
    EXPECT_TRUE(draw(L"A\u0100B", 0) == draw(L"A", 0));
    EXPECT_TRUE(draw(L"\u01E9", 0) == draw(L"\u00E9", 0));
    EXPECT_FALSE(draw(L"\u00E9", 0) == draw(L"e", 0));
    EXPECT_TRUE(draw(L"\x01" L"A", 0) == draw(L"A", 0));
    // Only the first 256 characters move the raster position.
    EXPECT_FLOAT_EQ(draw(kvx::String(300, L'.'), 0, 0, 5).endX, draw(kvx::String(256, L'.'), 0, 0, 5).endX);
    EXPECT_EQ(draw(L"", 0).count, 0);
}

TEST_F(FontTest, FontsAreSharedByExactNameAndSize)
{
    // Asking again for the same name and size gives the same object and adds a holder, which is
    // why two destroyFont calls are needed further down.
    EXPECT_EQ(device->createFont(L"DejaVu Sans", 16), font);
    EXPECT_NE(device->createFont(L"dejavu sans", 16), font);
    EXPECT_NE(device->createFont(L"DejaVu Sans", 12), font);
    EXPECT_EQ(device->getNumFonts(), 3u);
    EXPECT_EQ(font->getFontName(), L"DejaVu Sans");
    EXPECT_EQ(font->getFontSize(), 16u);
    const std::uint64_t memory = device->getCurrentStats().fontMemory;
    Font* arial = device->createFont(L"Arial", 10); // any face name finds an installed face
    EXPECT_EQ(arial->getMemoryUsage(), 74u);
    EXPECT_EQ(device->getCurrentStats().fontMemory, memory + 74 + sizeof(Font));
    // Worked out now, since font can no longer be asked once its last holder has let go.
    const std::uint64_t ownMemory = font->getMemoryUsage() + sizeof(Font);
    // A font handed out twice stays until both have given it back.
    device->destroyFont(font);
    EXPECT_EQ(device->getFont(0), font);
    EXPECT_GT(draw(L"still here", 0).count, 0);
    device->destroyFont(font);
    EXPECT_NE(device->getFont(0), font);
    // Three before Arial, four with it, three again after the shared font goes.
    EXPECT_EQ(device->getNumFonts(), 3u);
    device->destroyFont(arial);
    // Arial's 74 + sizeof(Font) went in and came out again, so the net change since the snapshot
    // is the shared font's own share.
    EXPECT_EQ(device->getCurrentStats().fontMemory, memory - ownMemory);
    font = nullptr;
}

} // namespace
} // namespace kvxtest
