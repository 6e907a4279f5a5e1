/*
 * Converts XPM pictures between Lua tables, heap-allocated line arrays and wxIcon. An array
 * carries no length of its own: each function works out the line count from the header in the
 * first line, which is why Lua input is checked against its header before an array is made. Arrays
 * from createXPMdataFromLua and copyXPMdata belong to the caller, who gives them back through
 * freeXPMdata.
 */
#include "framework/app/Icons.h"

#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "platform/luaplus/LuaObject.h"

#include <wx/icon.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ORV::Icons {

namespace {

struct Header
{
    unsigned width = 0, height = 0, colours = 0, charsPerPixel = 0;
    /// Lines the picture has: header, colours, pixel rows.
    std::size_t lineCount() const { return std::size_t(colours) + height + 1; }
};

bool readHeader(const char* line, Header& header)
{
    // Needs all four numbers; text after them is ignored.
    return line != nullptr
           && std::sscanf(line, "%u %u %u %u", &header.width, &header.height, &header.colours, &header.charsPerPixel) == 4
           && header.width != 0 && header.height != 0 && header.colours != 0;
}

char* copyLine(const char* line)
{
    const std::size_t length = std::strlen(line);
    char* copy = new char[length + 1];
    std::memcpy(copy, line, length + 1);
    return copy;
}

// Allocates the array and each line with new[], which freeXPMdata undoes in the same shape.
char** toArray(const std::vector<std::string>& lines)
{
    char** array = new char*[lines.size()];
    for (std::size_t i = 0; i < lines.size(); ++i)
        array[i] = copyLine(lines[i].c_str());
    return array;
}

void refuse(const wchar_t* format, std::size_t a, std::size_t b)
{
    if (gORV.logger != nullptr)
        gORV.logger->logf(KVutils::BasicLogger::Warning, format, int(a), int(b));
}

} // namespace

char** createXPMdataFromLua(LuaPlus::LuaObject& table)
{
    // The smallest picture has three lines: header, one colour and one pixel row.
    if (!table.IsTable() || table.GetCount() <= 2)
        return nullptr;
    const int count = table.GetCount();
    std::vector<std::string> lines;
    lines.reserve(std::size_t(count));
    for (int i = 1; i <= count; ++i) {
        const LuaPlus::LuaObject entry = table[i];
        if (!entry.IsString())
            return nullptr;
        std::string line;
        // Keeps the low byte of each wide character, as XPM lines are plain char strings.
        for (wchar_t ch : entry.GetString())
            line.push_back(char(static_cast<unsigned char>(ch & 0xFF)));
        lines.push_back(std::move(line));
    }
    // Readers take the line count from the header, so it must match what is there.
    Header header;
    if (!readHeader(lines[0].c_str(), header))
        return nullptr;
    if (header.lineCount() != lines.size()) {
        refuse(L"Icons:: XPM data from Lua has %d lines, its header asks for %d", lines.size(), header.lineCount());
        return nullptr;
    }
    // With width 16 and 2 characters per pixel a row needs 32 characters; longer rows are
    // accepted.
    const std::size_t rowLength = std::size_t(header.width) * header.charsPerPixel;
    // Pixel rows are the last lines: with 20 lines and height 16 they start at index 4. The
    // message reports row + 1, the Lua index.
    for (std::size_t row = lines.size() - header.height; row < lines.size(); ++row) {
        if (lines[row].size() < rowLength) {
            refuse(L"Icons:: XPM line %d from Lua is shorter than the %d characters its header asks for", row + 1, rowLength);
            return nullptr;
        }
    }
    return toArray(lines);
}

char** copyXPMdata(const char* const* picture)
{
    Header header;
    if (picture == nullptr || !readHeader(picture[0], header))
        return nullptr;
    std::vector<std::string> lines;
    lines.reserve(header.lineCount());
    for (std::size_t i = 0; i < header.lineCount(); ++i)
        lines.emplace_back(picture[i] != nullptr ? picture[i] : "");
    return toArray(lines);
}

bool freeXPMdata(char** picture)
{
    Header header;
    // The header is read before the loop, which frees the line it stands in. It must still be the
    // one the array was made with, as it decides how many lines are deleted; if it cannot be read,
    // nothing is freed.
    if (picture == nullptr || !readHeader(picture[0], header))
        return false;
    for (std::size_t i = 0; i < header.lineCount(); ++i)
        delete[] picture[i];
    delete[] picture;
    return true;
}

bool createIconFromLuaXPM(LuaPlus::LuaObject& table, wxIcon& icon)
{
    char** lines = createXPMdataFromLua(table);
    if (lines == nullptr)
        return false;
    const wxIcon made(lines);
    // The icon has built its own image from the lines by now, so they can go whether or not it
    // turned out valid.
    freeXPMdata(lines);
    if (!made.IsOk())
        return false;
    // Assigned last, so the caller's icon is unchanged on failure.
    icon = made;
    return true;
}

bool assignXPMdataToLuaTable(const char* const* picture, LuaPlus::LuaObject& table, LuaPlus::LuaState* state)
{
    Header header;
    if (picture == nullptr || state == nullptr || !readHeader(picture[0], header))
        return false;
    table.AssignNewTable(state, int(header.lineCount()));
    // Lua counts from 1, so the header in picture[0] lands at index 1.
    for (std::size_t i = 0; i < header.lineCount(); ++i)
        table.SetString(lua_Integer(i + 1), wxString(picture[i]).wc_str());
    return true;
}

} // namespace ORV::Icons
