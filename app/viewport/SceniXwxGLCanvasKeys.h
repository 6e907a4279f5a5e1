#pragma once

// The key table of the GL canvas: one row per key the canvas tracks, in table order.

#include <array>

struct CanvasKeyRow
{
    /// The toolkit's key code.
    int keyCode;
    /// The name the row's property is looked up by.
    const char* lookupName;
    /// The row's label.
    const char* label;
};

constexpr unsigned kCanvasKeyCount = 163;
constexpr unsigned kShiftRow = 12;
constexpr unsigned kControlRow = 13;
constexpr unsigned kAltRow = 14;
constexpr unsigned kFirstDigitRow = 127;
constexpr unsigned kFirstLetterRow = 137;

/// The 163 rows. Several codes occur twice in the toolkit used (page keys, and Command
/// equal to Control): the first row with a code is the one key events find.
const std::array<CanvasKeyRow, kCanvasKeyCount>& canvasKeyTable();
