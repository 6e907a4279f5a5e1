/*
 * Fixes the keys by which colours are looked up: a group and an item name together select one
 * colour of the active scheme, and sharing the constants keeps callers spelling them alike. The
 * default table supplies colours for such keys, while the GUI services list refers to items by
 * pointer. Its order is significant, because ColourManager hands colours to the services by index;
 * moving an entry would recolour the wrong element.
 */
#pragma once

// The display items every window asks the colour scheme for, by group and item name,
// and the built-in table of their default colours.

#include "framework/app/ORVCoreExport.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace ORV {

// These strings are defined in a source file, so their text must not be read while other files'
// static objects are being constructed. Taking a reference then is fine, as the editor colour
// tables do.
ORVCORE_API extern const wxString DEFAULT_COLOUR_SCHEME_NAME;
ORVCORE_API extern const wxString APPLICATION_GROUP;
// The group ColourManager uses for all its lookups when styling text and script controls.
ORVCORE_API extern const wxString SCRIPT_EDITORS_GROUP;
/// Number of custom colours of the colour picker.
inline constexpr int SWATCH_CUSTOM_COLOUR_COUNT = 16;

// Item names.
ORVCORE_API extern const wxString EDITABLE_TEXT;
ORVCORE_API extern const wxString EDITABLE_BACKGROUND;
ORVCORE_API extern const wxString EDITABLE_SELECTED_TEXT;
ORVCORE_API extern const wxString EDITABLE_SELECTED_BACKGROUND;
ORVCORE_API extern const wxString EDITABLE_HEADER_TEXT;
ORVCORE_API extern const wxString EDITABLE_HEADER_BACKGROUND;
ORVCORE_API extern const wxString EDITABLE_CONTROL_EDGES;
ORVCORE_API extern const wxString EDITABLE_NO_COMMONALITY_BACKGROUND;
ORVCORE_API extern const wxString EDITABLE_ERROR_BACKGROUND;
ORVCORE_API extern const wxString EDITABLE_FOCUS;
ORVCORE_API extern const wxString EDITABLE_SELECTED_UNFOCUSED;
ORVCORE_API extern const wxString EDITABLE_SELECTED_UNFOCUSED_TEXT;
ORVCORE_API extern const wxString EDITABLE_SCROLLBAR;
ORVCORE_API extern const wxString STANDARD_TEXT;
ORVCORE_API extern const wxString STANDARD_BACKGROUND;
ORVCORE_API extern const wxString STANDARD_SELECTED_TEXT;
ORVCORE_API extern const wxString STANDARD_SELECTED_BACKGROUND;
ORVCORE_API extern const wxString STANDARD_FOCUS;
ORVCORE_API extern const wxString HIGHLIGHT_DEBUG_TEXT;
ORVCORE_API extern const wxString HIGHLIGHT_ERROR_TEXT;
ORVCORE_API extern const wxString HIGHLIGHT_STANDARD_OUT_TEXT;
ORVCORE_API extern const wxString HIGHLIGHT_WARNING_TEXT;
// ColourManager looks up the names from here on in SCRIPT_EDITORS_GROUP. The text colour of that
// group has no constant here.
ORVCORE_API extern const wxString SCRIPT_EDITOR_BRACE_HIGHLIGHT;
ORVCORE_API extern const wxString SCRIPT_EDITOR_BACKGROUND;
ORVCORE_API extern const wxString SCRIPT_EDITOR_SELECTED_TEXT;
ORVCORE_API extern const wxString SCRIPT_EDITOR_SELECTED_BACKGROUND;
ORVCORE_API extern const wxString SCRIPT_EDITOR_MARGIN_BACKGROUND;
// Replaces the ordinary editor background when initEditor is told that the data is mixed.
ORVCORE_API extern const wxString SCRIPT_EDITOR_NO_COMMONALITY_BACKGROUND;
// Each Lua item feeds one lexer setter; a new one has no effect on a control until it gets a row
// in luaColours.
ORVCORE_API extern const wxString SCRIPT_EDITOR_LUA_IDENTIFIER;
ORVCORE_API extern const wxString SCRIPT_EDITOR_LUA_COMMENT;
ORVCORE_API extern const wxString SCRIPT_EDITOR_LUA_COMMENT_BLOCK;
ORVCORE_API extern const wxString SCRIPT_EDITOR_LUA_LITERAL_STRING;
ORVCORE_API extern const wxString SCRIPT_EDITOR_LUA_RESERVED_WORD;
ORVCORE_API extern const wxString SCRIPT_EDITOR_LUA_STRING;
ORVCORE_API extern const wxString SCRIPT_EDITOR_LUA_NUMBER;
ORVCORE_API extern const wxString SCRIPT_EDITOR_LUA_OPERATOR;
// The Python items work the same way through pythonColours, and this one feeds the lexer's default
// style.
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_TEXT;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_COMMENT;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_NUMBER;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_STRING;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_CHARACTER;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_RESERVED_WORD;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_TRIPLE;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_TRIPLEDOUBLE;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_CLASSNAME;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_DEFNAME;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_OPERATOR;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_IDENTIFIER;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_COMMENTBLOCK;
ORVCORE_API extern const wxString SCRIPT_EDITOR_PYTHON_STRINGEOL;
// Call tip colours are set on plain text controls too, not just on those with a lexer.
ORVCORE_API extern const wxString SCRIPT_EDITOR_CALLTIPS_BACKGROUND;
ORVCORE_API extern const wxString SCRIPT_EDITOR_CALLTIPS_FOREGROUND;
ORVCORE_API extern const wxString SCRIPT_EDITOR_CALLTIPS_HIGHLIGHT;

/// One default display item.
struct ORVCORE_API DisplayItemData
{
    // Lookups pass the group along with the name, so a name need only be distinct within its
    // group.
    wxString group;
    wxString name;
    // Channels run from 0 to 255, with no alpha.
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

/// A scheme to add.
struct ORVCORE_API ColourSchemeData
{
    wxString name;
};

/// The 55 default items, in creation order.
ORVCORE_API std::span<const DisplayItemData> defaultDisplayItems();

/// The "Application" items whose active-scheme colours go to the GUI services, in order
/// (index i feeds GUI services colour i; "Control Scrollbar" feeds two).
ORVCORE_API std::span<const wxString* const> guiServicesColourItems();

} // namespace ORV
