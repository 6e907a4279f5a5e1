/*
 * Turns XPM text into an image with a small decoder and hands whatever that refuses to the
 * toolkit's reader. The decoder reads the header, then fills a table from key to colour, picks a
 * mask colour if the picture has transparent pixels, and finally writes the pixels row by row. A
 * refusal at any stage is not an error for the caller, because pictureImage then starts over with
 * wxImage.
 */
#include "platform/kvwidgets/Pictures.h"

#include "platform/kvutils/StringConversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kvui {

namespace {

// Negative, so it cannot be confused with a colour, which lies between 0 and 0xFFFFFF.
constexpr int kNone = -1;

// " c #RRGGBB" or " c None" after the key and nothing after it: kNone, the colour as
// 0xRRGGBB, or -2 for what the toolkit's reader has to handle.
int colourSpec(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text++ != 'c' || (*text != ' ' && *text != '\t'))
        return -2;
    while (*text == ' ' || *text == '\t')
        ++text;
    int colour = 0;
    if (std::strncmp(text, "None", 4) == 0) {
        colour = kNone;
        text += 4;
    } else if (*text == '#') {
        ++text;
        for (int digit = 0; digit < 6; ++digit, ++text) {
            const int value = KVutils::hexDigitValue(*text);
            if (value < 0)
                return -2;
            // Each digit shifts the value by four bits: "#0000FF" stays 0 for four digits, then
            // becomes 15 and 15 * 16 + 15 = 255.
            colour = colour * 16 + value;
        }
    } else {
        return -2;
    }
    // Text left over, as in "None" followed by more characters or a seventh digit, sends the
    // picture to the toolkit's reader.
    return *text == '\0' ? colour : -2;
}

bool decode(const char* const* xpm, wxImage& image)
{
    unsigned width = 0, height = 0, colours = 0, charsPerPixel = 0;
    if (std::sscanf(xpm[0], "%u %u %u %u", &width, &height, &colours, &charsPerPixel) != 4 || width == 0 ||
        height == 0 || colours == 0 || width > 4096 || height > 4096 || charsPerPixel < 1 || charsPerPixel > 2)
        return false;
    // Index by the key's characters; -2 marks a key the picture does not define.
    std::vector<int> byKey(charsPerPixel == 1 ? 256 : 65536, -2);
    std::vector<int> palette;
    int previous = 0;
    bool hasNone = false;
    for (unsigned entry = 0; entry < colours; ++entry) {
        const char* line = xpm[1 + entry];
        // Makes sure the key's characters exist before they are read below.
        if (line == nullptr || std::strlen(line) < charsPerPixel + 5)
            return false;
        unsigned key = static_cast<unsigned char>(line[0]);
        // The first character goes in the high byte: "ab" gives 97 * 256 + 98 = 24930, within the
        // table's 65536 entries.
        if (charsPerPixel == 2)
            key = key << 8 | static_cast<unsigned char>(line[1]);
        const int colour = colourSpec(line + charsPerPixel);
        // A key defined twice is refused rather than letting one entry win.
        if (colour == -2 || byKey[key] != -2)
            return false;
        byKey[key] = colour;
        // The toolkit's reader counts a "None" entry as the colour of the entry before it
        // (black for the first) when it looks for a free mask colour.
        if (colour == kNone)
            hasNone = true;
        else
            previous = colour;
        palette.push_back(previous);
    }
    // Takes the lowest value missing from the palette. For "None" followed by "#FFFFFF" the
    // palette holds 0 and 0xFFFFFF, so the mask is 1 and no opaque pixel turns transparent.
    int mask = 0;
    while (hasNone && std::find(palette.begin(), palette.end(), mask) != palette.end())
        ++mask;
    // The pixels are not cleared first, since the loop writes all of them or gives up on the
    // image.
    image.Create(int(width), int(height), false);
    unsigned char* out = image.GetData();
    for (unsigned row = 0; row < height; ++row) {
        const char* line = xpm[1 + colours + row];
        if (line == nullptr || std::strlen(line) < std::size_t(width) * charsPerPixel)
            return false;
        for (unsigned column = 0; column < width; ++column) {
            unsigned key = static_cast<unsigned char>(*line++);
            if (charsPerPixel == 2)
                key = key << 8 | static_cast<unsigned char>(*line++);
            int colour = byKey[key];
            if (colour == -2)
                return false;
            if (colour == kNone)
                colour = mask;
            *out++ = static_cast<unsigned char>(colour >> 16);
            *out++ = static_cast<unsigned char>(colour >> 8);
            *out++ = static_cast<unsigned char>(colour);
        }
    }
    if (hasNone)
        image.SetMaskColour(static_cast<unsigned char>(mask >> 16), static_cast<unsigned char>(mask >> 8),
                            static_cast<unsigned char>(mask));
    return true;
}

} // namespace

wxImage pictureImage(const char* const* xpm)
{
    wxImage image;
    // A partly filled image from a failed decode is dropped here.
    if (xpm != nullptr && xpm[0] != nullptr && decode(xpm, image))
        return image;
    return wxImage(xpm);
}

wxBitmap pictureBitmap(const char* const* xpm)
{
    return wxBitmap(pictureImage(xpm));
}

} // namespace kvui
