#pragma once

// The application's small pictures in their fixed order. Panels and watch files refer to
// them by index, so the order is part of the watch-file format.

class wxImageList;

inline constexpr int qScopeIconCount = 192;

/// XPM data of each picture, by index.
extern const char* const* const qScopeIconPictures[qScopeIconCount];

/// Adds every picture, in index order, to a list of 16-by-16 cells.
void fillIconList(wxImageList& list);
