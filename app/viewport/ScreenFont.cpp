/*
 * Cuts a glyph picture into display lists and draws a text by calling one list per byte. Glyph i
 * stands for character code i + 32. A list draws its quad and then shifts the modelview matrix, so
 * a run of lists lays out a line without further positioning. create has to run before any text
 * shows; after destroy the font is empty and drawText calls no lists.
 */
#include "app/viewport/ScreenFont.h"

#include "platform/scenix/GLHeaders.h"

void ScreenFont::glyphBounds(int glyph, float& s0, float& s1, float& t0, float& t1)
{
    // A cell is 1/16 of the texture, and rows count down from t = 1. Code 65 is glyph 33, so
    // column 1 and row 2: s runs from 0.0625 to 0.125 and t from 0.8125 to 0.875.
    const float cell = 0.0625f;
    s0 = cell * float(glyph % 16);
    s1 = s0 + cell;
    t1 = 1.0f - cell * float(glyph / 16);
    t0 = t1 - cell;
}

int ScreenFont::prepareText(const char* text, unsigned char* out)
{
    int n = 0;
    for (; text[n] != '\0' && n < MaxText; ++n) {
        // Plain char may be signed; without the cast, codes from 128 up would compare as negative
        // and lose their glyphs.
        const auto code = static_cast<unsigned char>(text[n]);
        // A code without a glyph would call a display list that is not the font's.
        out[n] = (code < FirstCode || code > LastCode) ? FirstCode : code;
    }
    // The loop stops at 511 at the latest, so the terminator still fits into the 512 bytes.
    out[n] = 0;
    return n;
}

void ScreenFont::destroy(ScreenFont& font)
{
    // Both handles return to their empty values below, so a repeated destroy, or one on a new
    // font, deletes nothing.
    if (font.listBase != 0xFFFFFFFFu && font.listBase > 0)
        glDeleteLists(font.listBase, GlyphCount);
    font.listBase = 0xFFFFFFFFu;
    if (font.texture != 0) {
        GLuint name = font.texture;
        glDeleteTextures(1, &name);
        font.texture = 0;
    }
}

bool ScreenFont::create(ScreenFont& font, const std::uint8_t* pixels, int width, int height)
{
    destroy(font);
    GLuint name = 0;
    glGenTextures(1, &name);
    font.texture = name;
    glActiveTexture(GL_TEXTURE0);
    GLint saved = 0;
    // The binding belongs to the active texture unit, so it is read after unit 0 is selected.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    buildGlyphLists(font);
    glBindTexture(GL_TEXTURE_2D, GLuint(saved));
    return true;
}

void ScreenFont::buildGlyphLists(ScreenFont& font)
{
    font.listBase = glGenLists(GlyphCount);
    glBindTexture(GL_TEXTURE_2D, font.texture);
    for (int i = 0; i < GlyphCount; ++i) {
        float s0, s1, t0, t1;
        glyphBounds(i, s0, s1, t0, t1);
        glNewList(font.listBase + GLuint(i), GL_COMPILE);
        glBegin(GL_QUADS);
        glTexCoord2f(s0, t0);
        glVertex2i(0, 0);
        glTexCoord2f(s1, t0);
        glVertex2i(16, 0);
        glTexCoord2f(s1, t1);
        glVertex2i(16, 16);
        glTexCoord2f(s0, t1);
        glVertex2i(0, 16);
        glEnd();
        // Glyphs advance 10 units while each quad is 16 wide: the cells' right parts are blank.
        glTranslatef(10.0f, 0.0f, 0.0f);
        glEndList();
    }
}

void ScreenFont::drawText(const ScreenFont& font, float scale, int width, int height, const char* text,
                          const float* colour)
{
    unsigned char bytes[MaxText + 1];
    const int length = text ? prepareText(text, bytes) : 0;

    glActiveTexture(GL_TEXTURE0);
    if (colour) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor4f(colour[0], colour[1], colour[2], colour[3]);
    } else {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glBindTexture(GL_TEXTURE_2D, font.texture);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, double(width), 0.0, double(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The margin is applied before the scale, so it stays 4 pixels at any size; at scale 2 a
    // character advances 20 pixels.
    glTranslatef(4.0f, 4.0f, 0.0f);
    glScalef(scale, scale, scale);

    if (length > 0 && font.listBase != 0xFFFFFFFFu) {
        // The base is shifted so that bytes can be used as they are: byte 65 calls listBase + 33.
        // Should the subtraction wrap below zero, adding the byte wraps it back.
        glListBase(font.listBase - FirstCode);
        glCallLists(length, GL_UNSIGNED_BYTE, bytes);
    }

    // Popping both matrices also undoes the shifts the glyph lists made, and the matrix mode ends
    // as modelview.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glBindTexture(GL_TEXTURE_2D, GLuint(saved));
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}
