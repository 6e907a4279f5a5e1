#pragma once

// The framework's named XPM pictures and the helpers that move XPM pictures between C
// arrays, wxWidgets icons and Lua tables (one text per line, from index 1).

#include "framework/app/IconPictures.h"
#include "framework/app/ORVCoreExport.h"

class wxIcon;

namespace LuaPlus {
class LuaObject;
class LuaState;
} // namespace LuaPlus

namespace ORV::Icons {

/// New XPM lines from a Lua list of more than two strings, each character narrowed to its
/// low byte; null for anything else, and (logged as a warning) when the list holds another
/// number of lines than its header asks for or a pixel line is shorter than the width, so
/// no reader of the lines passes their end. Release with freeXPMdata.
ORVCORE_API char** createXPMdataFromLua(LuaPlus::LuaObject& table);
/// A new copy of a picture's lines; null unless its header reads as four numbers with
/// width, height and colour count non-zero.
ORVCORE_API char** copyXPMdata(const char* const* picture);
/// Releases lines made above; false (nothing freed) when the header is not valid.
ORVCORE_API bool freeXPMdata(char** picture);
/// The icon drawn by XPM lines in a Lua list; false (icon untouched) when they draw none.
ORVCORE_API bool createIconFromLuaXPM(LuaPlus::LuaObject& table, wxIcon& icon);
/// Makes `table` a new table of `state` holding the picture's lines at 1..n; false for a
/// null picture or state or a header that is not valid.
ORVCORE_API bool assignXPMdataToLuaTable(const char* const* picture, LuaPlus::LuaObject& table, LuaPlus::LuaState* state);

} // namespace ORV::Icons
