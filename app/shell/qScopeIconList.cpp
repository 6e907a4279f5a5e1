#include "app/shell/qScopeIcons.h"

#include "platform/kvwidgets/Pictures.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imaglist.h>

void fillIconList(wxImageList& list)
{
    // The list's cells are 16 by 16: smaller pictures are centred on a clear cell,
    // larger ones scaled down, so every index keeps its place.
    for (int i = 0; i < qScopeIconCount; ++i) {
        wxImage image = kvui::pictureImage(qScopeIconPictures[i]);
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
