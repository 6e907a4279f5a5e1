/*
 * Normalises paths and strips file names by walking the text one character at a time.
 */
#include "platform/kvwidgets/FileNames.h"

namespace kvui {

wxString MakeFilenameConsistent(const wxString& path)
{
    wxString unified = path;
    unified.Replace("\\", "/");
    // Remembered because the leading slash yields an empty segment, which flush drops; for example
    // "\a\.\b//c/" becomes "/a/b/c".
    const bool absolute = unified.StartsWith("/");
    wxString result;
    wxString segment;
    auto flush = [&]() {
        // A ".." segment is kept, not resolved.
        if (segment.empty() || segment == ".") {
            segment.clear();
            return;
        }
        if (!result.empty() || absolute)
            result += "/";
        result += segment;
        segment.clear();
    };
    for (const wxUniChar c : unified) {
        if (c == '/')
            flush();
        else
            segment += c;
    }
    // The last segment has no slash after it to trigger this.
    flush();
    if (result.empty() && absolute)
        return "/";
    return result;
}

wxString RemoveIllegalCharsFromFilename(const wxString& name)
{
    static const wxString illegal = "\\/:*?\"<>|";
    wxString result;
    for (const wxUniChar c : name) {
        // Characters are dropped, not replaced, so "a:b" becomes "ab" and the result can be empty.
        if (c < 0x20 || illegal.Find(c) != wxNOT_FOUND)
            continue;
        result += c;
    }
    return result;
}

} // namespace kvui
