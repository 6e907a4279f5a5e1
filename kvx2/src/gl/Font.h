#pragma once

// Text drawn into the frame buffer as bitmaps: at creation a font face at one size becomes
// four blocks of display lists (normal, bold, italic, bold italic) of the character codes 32
// to 255; drawing calls one list per character at the current raster position. Only the
// device makes, shares and deletes fonts.

#include "kvx2/src/KVX2Export.h"
#include "kvx2/src/gl/Types.h"
#include "platform/kvx2foundation/Maths.h"
#include "platform/kvx2foundation/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvx::gl {

class KVX2_API Font
{
public:
    enum Style : unsigned { kNormal = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };
    /// Character codes of each style's block: 32 to 255.
    static constexpr int kFirstCode = 32;
    static constexpr int kNumCodes = 224;

    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const String& getFontName() const { return m_record.faceName; }
    unsigned getFontSize() const { return m_record.size; }
    /// 2 bytes per character of the face name + 64.
    std::size_t getMemoryUsage() const { return 2 * m_record.faceName.size() + 64; }

    void setPosition2D(int x, int y) const;
    void setPosition2D(float x, float y) const;
    void setPosition3D(const Vector3& position) const;
    /// Red, green and blue of the text drawn after the next raster-position call.
    void setColour(const Colour& colour) const;
    /// Draws the text where the raster position is, advancing it; a style above 3 draws as 0.
    void renderText(const String& text, unsigned style) const;

    /// The character codes renderText draws for a text: the low byte of each of the first
    /// 256 UTF-16 code units, up to the first zero byte, without the codes below 32 (which
    /// have no list of their own).
    static std::string characterCodes(const String& text);
    /// The first display list of a style's block.
    unsigned firstList(unsigned style) const { return m_record.firstList[style > 3 ? 0 : style]; }

private:
    friend class DeviceImpl;
    Font(const String& faceName, unsigned size, Device* device);
    ~Font();

    struct Record
    {
        unsigned firstList[4] = {0, 0, 0, 0};
        String faceName;
        unsigned size = 0;
    };

    Record m_record;
    Device* m_device = nullptr;
    int m_refCount = 1; // fonts are shared: the last destroy deletes
};

} // namespace kvx::gl
