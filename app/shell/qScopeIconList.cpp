#include "app/shell/qScopeIcons.h"

#include "platform/kvutils/StringConversion.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imaglist.h>

#include <cstdio>
#include <utility>

namespace {

// The colour the toolkit's own XPM reader gives the clear pixels of these pictures (and then
// names as the mask); a picture that uses it itself goes through that reader instead.
constexpr unsigned char clearRed = 0, clearGreen = 0, clearBlue = 1;

bool isNone(const char* text)
{
    const char* none = "none";
    for (int i = 0; i < 4; ++i)
        if (text[i] == 0 || (text[i] | 0x20) != none[i])
            return false;
    return text[4] == 0 || text[4] == ' ' || text[4] == '\t';
}

// Reads the pictures' own form of XPM (one character a pixel, colours "#rrggbb" or "None"),
// giving what the toolkit's reader gives, at a fraction of its cost: that reader converts
// every line to wide text. False for any other form, which the caller hands to the toolkit.
bool readPlainXpm(const char* const* xpm, wxImage& image)
{
    int width = 0, height = 0, colours = 0, perPixel = 0;
    if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 || perPixel != 1 || width <= 0
        || height <= 0 || colours <= 0 || colours > 256)
        return false;
    struct Colour
    {
        unsigned char r, g, b;
        bool clear;
        bool known;
    };
    Colour table[256] = {};
    bool anyClear = false;
    for (int i = 0; i < colours; ++i) {
        const char* line = xpm[1 + i];
        const auto key = static_cast<unsigned char>(line[0]);
        if (key == 0)
            return false;
        const char* p = line + 1;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (p[0] != 'c' || (p[1] != ' ' && p[1] != '\t'))
            return false;
        p += 2;
        while (*p == ' ' || *p == '\t')
            ++p;
        Colour& colour = table[key];
        if (isNone(p)) {
            colour = {clearRed, clearGreen, clearBlue, true, true};
            anyClear = true;
            continue;
        }
        if (p[0] != '#')
            return false;
        int channel[3];
        for (int c = 0; c < 3; ++c) {
            const int high = KVutils::hexDigitValue(p[1 + 2 * c]), low = KVutils::hexDigitValue(p[2 + 2 * c]);
            if (high < 0 || low < 0)
                return false;
            channel[c] = high * 16 + low;
        }
        if (p[7] != 0 && p[7] != ' ' && p[7] != '\t')
            return false;
        if (channel[0] == clearRed && channel[1] == clearGreen && channel[2] == clearBlue)
            return false;
        colour = {static_cast<unsigned char>(channel[0]), static_cast<unsigned char>(channel[1]),
                  static_cast<unsigned char>(channel[2]), false, true};
    }
    wxImage result(width, height, false);
    unsigned char* out = result.GetData();
    for (int y = 0; y < height; ++y) {
        const char* row = xpm[1 + colours + y];
        for (int x = 0; x < width; ++x) {
            const Colour& colour = table[static_cast<unsigned char>(row[x])];
            if (!colour.known)
                return false; // also the end of a short row
            *out++ = colour.r;
            *out++ = colour.g;
            *out++ = colour.b;
        }
    }
    if (anyClear)
        result.SetMaskColour(clearRed, clearGreen, clearBlue);
    image = std::move(result);
    return true;
}

} // namespace

void fillIconList(wxImageList& list)
{
    // The list's cells are 16 by 16: smaller pictures are centred on a clear cell,
    // larger ones scaled down, so every index keeps its place.
    for (int i = 0; i < qScopeIconCount; ++i) {
        wxImage image;
        if (!readPlainXpm(qScopeIconPictures[i], image))
            image = wxImage(qScopeIconPictures[i]);
        if (!image.HasAlpha())
            image.InitAlpha();
        const wxSize size = image.GetSize();
        if (size.x > 16 || size.y > 16)
            image.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
        else if (size != wxSize(16, 16))
            image.Resize(wxSize(16, 16), wxPoint((16 - size.x) / 2, (16 - size.y) / 2));
        list.Add(wxBitmap(image));
    }
}
