#pragma once

// A bitmap font for short overlay texts in window pixels: 128 glyphs in a 16 x 16 grid of
// one texture, one display list per glyph. Needs the viewport's GL context to be current.

#include <cstdint>

struct ScreenFont
{
    /// First of the 128 glyph lists; all bits set when there are none.
    std::uint32_t listBase = 0xFFFFFFFFu;
    /// GL texture of the glyph picture; 0 when there is none.
    std::uint32_t texture = 0;

    /// First and last character codes with a glyph.
    static constexpr unsigned char FirstCode = 32;
    static constexpr unsigned char LastCode = 159;
    static constexpr int GlyphCount = 128;
    /// The longest text drawn; the rest is cut.
    static constexpr int MaxText = 511;

    /// (Re)builds the texture and the glyph lists from width x height BGRA texels, the first
    /// row at t = 0. Always true.
    static bool create(ScreenFont& font, const std::uint8_t* pixels, int width, int height);
    static void buildGlyphLists(ScreenFont& font);
    /// Draws text 4 pixels from the bottom-left corner of a width x height viewport, 10 units
    /// a character at scale 1. colour (RGBA) modulates the glyphs; without it they show their
    /// own colours. Leaves depth testing on, blending and texturing off, the binding as found.
    static void drawText(const ScreenFont& font, float scale, int width, int height, const char* text,
                         const float* colour);
    /// Deletes the lists and the texture.
    static void destroy(ScreenFont& font);

    /// Texture bounds of glyph i: s0, s1 and t0 (lower), t1.
    static void glyphBounds(int glyph, float& s0, float& s1, float& t0, float& t1);
    /// Copies at most MaxText bytes of text into out (MaxText + 1 bytes), codes without a
    /// glyph replaced by the blank one; answers the length.
    static int prepareText(const char* text, unsigned char* out);
};
