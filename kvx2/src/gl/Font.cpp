/*
 * Turns an installed font face into OpenGL display lists and draws text by calling one list per
 * character. The constructor reserves a block of lists for each of four styles, finds a matching
 * file through fontconfig, and has FreeType render each character into a one-bit bitmap that is
 * compiled into its list. Drawing then needs neither library, only the list numbers. renderText
 * reduces the text to byte codes, and a code's distance from the first code selects the list
 * within the block. Creation, drawing and destruction all need a current OpenGL context.
 */
#include "kvx2/src/gl/Font.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/gl/GLInternal.h"
#include "platform/kvutils/StringConversion.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace kvx::gl {

namespace {

// The ANSI code page's characters 0x80 to 0x9F; its other codes are Latin-1. Unassigned
// codes keep their own value and draw whatever the face has there.
constexpr char32_t kAnsiHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D,
    0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0x009D, 0x017E, 0x0178};

// Code 0x80 becomes 0x20AC through the table, while 0x41 and 0xE9 pass through unchanged.
char32_t ansiToUnicode(int code)
{
    return code >= 0x80 && code < 0xA0 ? kAnsiHighControls[code - 0x80] : char32_t(code);
}

/// The installed font file that best matches a face name and style.
bool findFontFile(const String& faceName, bool bold, bool italic, std::string& file, int& index)
{
    FcPattern* pattern = FcPatternCreate();
    const std::string family = KVutils::wideToUtf8(faceName);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before the match: they apply the configured aliases and fill
    // in the properties left unset. The match is the closest font found, so its family can differ
    // from the one asked for.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* path = nullptr;
    const bool found = match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found) {
        // The path belongs to the match pattern, so it is copied before that pattern is destroyed.
        // The index selects a face in a file that holds several.
        file = reinterpret_cast<const char*>(path);
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
    }
    if (match != nullptr)
        FcPatternDestroy(match);
    return found;
}

/// One glyph as a bitmap list: rows bottom up, the raster position on the baseline at the
/// glyph's origin, advanced by the glyph's advance.
void compileGlyph(FT_Face face, unsigned list, char32_t character)
{
    // The list is opened before the glyph is loaded, so a character that fails to load still gets
    // a list, an empty one.
    glNewList(list, GL_COMPILE);
    if (FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const unsigned width = bitmap.width, rows = bitmap.rows;
        // Eight pixels share a byte and a part byte counts in full: a width of 9 gives 2 bytes.
        const unsigned rowBytes = (width + 7) / 8;
        std::vector<GLubyte> bits(std::size_t(rowBytes) * rows, 0);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO && bitmap.buffer != nullptr) {
            for (unsigned row = 0; row < rows; ++row) {
                const int pitch = bitmap.pitch;
                // The sign of the pitch tells whether the buffer starts with the top or the bottom
                // row. Either way source is the row counted from the top, and the copy below
                // stores it from the bottom, as glBitmap expects.
                const unsigned char* source =
                    pitch >= 0 ? bitmap.buffer + std::size_t(row) * unsigned(pitch)
                               : bitmap.buffer + std::size_t(rows - 1 - row) * unsigned(-pitch);
                std::copy(source, source + rowBytes, bits.begin() + std::ptrdiff_t((rows - 1 - row) * rowBytes));
            }
        }
        // FreeType gives the advance in 64ths of a pixel, so 640 means 10 pixels.
        const float advance = float(glyph->advance.x) / 64.0f;
        // With 12 rows and a top of 10, the origin lies 2 rows above the bitmap's lower edge,
        // which leaves those rows below the baseline. The bits are copied into the list while it
        // is compiled, so the local buffer may go afterwards.
        glBitmap(GLsizei(width), GLsizei(rows), float(-glyph->bitmap_left), float(int(rows) - glyph->bitmap_top),
                 advance, 0.0f, bits.empty() ? nullptr : bits.data());
    }
    glEndList();
}

/// Fills one style's block; a face that cannot be found or read leaves the lists empty.
void buildStyle(FT_Library library, const String& faceName, unsigned size, unsigned style, unsigned firstList)
{
    std::string file;
    int index = 0;
    FT_Face face = nullptr;
    const bool bold = (style & 1) != 0, italic = (style & 2) != 0;
    // The tests run in order and stop at the first failure, so a file is opened only after one was
    // found. A face opened here is closed at the end even if the size request fails.
    bool ready = library != nullptr && size > 0 && findFontFile(faceName, bold, italic, file, index)
                 && FT_New_Face(library, file.c_str(), index, &face) == 0;
    if (ready) {
        // The size is the cell height, ascent plus descent, as the face's height in pixels.
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        request.height = FT_Long(size) * 64;
        ready = FT_Request_Size(face, &request) == 0;
    }
    if (!ready)
        Application::logError(L"Font \"%s\" at size %u: no usable font file; its text draws nothing",
                              faceName.c_str(), size);
    for (int code = 0; code < Font::kNumCodes; ++code) {
        if (ready) {
            compileGlyph(face, firstList + unsigned(code), ansiToUnicode(Font::kFirstCode + code));
        } else {
            glNewList(firstList + unsigned(code), GL_COMPILE);
            glEndList();
        }
    }
    if (face != nullptr)
        FT_Done_Face(face);
}

} // namespace

Font::Font(const String& faceName, unsigned size, Device* device) : m_device(device)
{
    m_record.faceName = faceName;
    m_record.size = size;
    for (unsigned& first : m_record.firstList) {
        // glGenLists returns 0 when it cannot reserve the block. Such a style is skipped when
        // building, drawing and deleting. A block counts as one object, not as 224.
        first = glGenLists(kNumCodes);
        if (first != 0)
            detail::countGLObjects(1);
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        library = nullptr;
    // Bitmaps are unpacked with these settings while the lists are compiled: rows without padding
    // and the highest bit leftmost, as the glyph rows are laid out. The caller's own settings come
    // back with the pop.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    for (unsigned style = 0; style < 4; ++style)
        if (m_record.firstList[style] != 0)
            buildStyle(library, faceName, size, style, m_record.firstList[style]);
    glPopClientAttrib();
    if (library != nullptr)
        FT_Done_FreeType(library);
}

Font::~Font()
{
    for (unsigned first : m_record.firstList) {
        if (first == 0)
            continue;
        glDeleteLists(first, kNumCodes);
        detail::countGLObjects(-1);
    }
}

// The position goes through the current matrices. If the resulting point is clipped, the raster
// position is invalid and the text drawn from it does not appear.
void Font::setPosition2D(int x, int y) const
{
    glRasterPos2i(x, y);
}

void Font::setPosition2D(float x, float y) const
{
    glRasterPos2f(x, y);
}

void Font::setPosition3D(const Vector3& position) const
{
    glRasterPos3f(position.x, position.y, position.z);
}

void Font::setColour(const Colour& colour) const
{
    glColor3f(colour.r, colour.g, colour.b);
}

std::string Font::characterCodes(const String& text)
{
    std::string codes;
    std::size_t units = 0;
    for (wchar_t c : text) {
        // UTF-16 code units: a character beyond the BMP is a surrogate pair.
        char16_t unit[2];
        int count = 1;
        const auto value = char32_t(c);
        if (value > 0xFFFF && value <= 0x10FFFF) {
            // For 0x1F601 the remainder is 0xF601, which splits into 0xD83D and 0xDE01.
            unit[0] = char16_t(0xD800 + ((value - 0x10000) >> 10));
            unit[1] = char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
            count = 2;
        } else {
            unit[0] = char16_t(value);
        }
        for (int i = 0; i < count; ++i) {
            // Units are counted before the filter on low codes, so dropped characters use up the
            // limit of 256 too.
            if (units++ == 256)
                return codes;
            const auto byte = static_cast<unsigned char>(unit[i] & 0xFF);
            if (byte == 0)
                return codes;
            if (byte >= kFirstCode)
                codes.push_back(char(byte));
        }
    }
    return codes;
}

void Font::renderText(const String& text, unsigned style) const
{
    const std::string codes = characterCodes(text);
    if (codes.empty() || firstList(style) == 0)
        return;
    glPushAttrib(GL_LIST_BIT);
    // The base is shifted down by the first code, so that code 65 calls the list 33 places into
    // the block. The attribute push keeps the caller's list base but not the raster position,
    // which stays advanced.
    glListBase(firstList(style) - unsigned(kFirstCode));
    glCallLists(GLsizei(codes.size()), GL_UNSIGNED_BYTE, codes.data());
    glPopAttrib();
}

} // namespace kvx::gl
