/*
 * Splits text into lines, lists files, finds a loaded library's path and writes debug text, each
 * as a separate call without shared state.
 */
#include "platform/kvwidgets/Helpers.h"

#include "platform/kvutils/StringConversion.h"

#include <wx/dir.h>

#include <link.h>

#include <cstdio>
#include <string>

namespace kvui {

wxArrayString BreakMultiLineStringIntoList(const wxString& text)
{
    wxArrayString lines;
    wxString line;
    for (std::size_t i = 0; i < text.length(); ++i) {
        const wxUniChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines.Add(line);
            line.clear();
            if (c == '\r' && i + 1 < text.length() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        line += c;
    }
    // Blank lines inside the text were already added at their line ends, so "a\n" gives one line
    // and "a\n\nb" gives three.
    if (!line.empty() || lines.IsEmpty())
        lines.Add(line);
    return lines;
}

wxArrayString EnumerateFilesRecursively(const wxString& folder, const wxString& pattern)
{
    wxArrayString files;
    if (wxDir::Exists(folder))
        wxDir::GetAllFiles(folder, &files, pattern, wxDIR_FILES | wxDIR_DIRS);
    files.Sort();
    return files;
}

namespace {
struct LibrarySearch
{
    std::string wanted;
    std::string found;
};

int visitLibrary(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<LibrarySearch*>(data);
    // The main program is reported with an empty name and is passed over. Returning 0 continues
    // the walk, and 1 ends it at the first match.
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
        return 0;
    const std::string path = info->dlpi_name;
    // Only the part after the last slash is compared. Without a slash the search gives npos, and
    // npos + 1 wraps to 0, so the whole name is used.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.find(search->wanted) == std::string::npos)
        return 0;
    search->found = path;
    return 1;
}
} // namespace

wxString GetDllPathname(const wxString& libraryName)
{
    if (libraryName.empty())
        return wxString();
    LibrarySearch search{libraryName.utf8_string(), {}};
    dl_iterate_phdr(&visitLibrary, &search);
    return wxString::FromUTF8(search.found);
}

void OutputDebugStringW(const wchar_t* text)
{
    if (text == nullptr)
        return;
    const std::string utf8 = KVutils::wideToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

} // namespace kvui
