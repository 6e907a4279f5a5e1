/*
 * Holds the button pictures as XPM text and hands out one shared icon list. The application
 * context's list is preferred; a local one is built only when there is none.
 */
#include "app/shell/qScopeAgentPictures.h"

#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeIcons.h"

#include <wx/imaglist.h>

#include <memory>

namespace {

// The first string gives width, height, number of colours and characters per pixel: 16 by 16, two
// colours, one character each. "None" makes the dots transparent.
static const char* focusXpm[] = {
"16 16 2 1",
". c None",
"# c #E0E0E0",
"................",
".......##.......",
".......##.......",
"....########....",
"...##..##..##...",
"..##...##...##..",
"..#....##....#..",
"################",
"################",
"..#....##....#..",
"..##...##...##..",
"...##..##..##...",
"....########....",
".......##.......",
".......##.......",
"................"
};

static const char* untrackedXpm[] = {
"16 16 2 1",
". c None",
"# c #A0A0A0",
"................",
"................",
"................",
".....######.....",
"...##......##...",
"..#....##....#..",
".#....####....#.",
"#....##..##....#",
"#....##..##....#",
".#....####....#.",
"..#....##....#..",
"...##......##...",
".....######.....",
"................",
"................",
"................"
};

// Same shape as untrackedXpm; only the colour of the "#" pixels differs, so the two must be edited
// together.
static const char* trackedXpm[] = {
"16 16 2 1",
". c None",
"# c #20FF40",
"................",
"................",
"................",
".....######.....",
"...##......##...",
"..#....##....#..",
".#....####....#.",
"#....##..##....#",
"#....##..##....#",
".#....####....#.",
"..#....##....#..",
"...##......##...",
".....######.....",
"................",
"................",
"................"
};

} // namespace

const char* const* agentFocusPicture() { return focusXpm; }
const char* const* agentUntrackedPicture() { return untrackedXpm; }
const char* const* agentTrackedPicture() { return trackedXpm; }

wxImageList* agentPanelIcons()
{
    if (gAppContext != nullptr && gAppContext->iconList != nullptr)
        return gAppContext->iconList;
    // Made on first use and kept until the program ends. Callers get a plain pointer and must not
    // delete it.
    static std::unique_ptr<wxImageList> own;
    if (!own) {
        own = std::make_unique<wxImageList>(16, 16, true, qScopeIconCount);
        fillIconList(*own);
    }
    return own.get();
}
