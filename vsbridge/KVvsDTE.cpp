#include "vsbridge/KVvsDTE.h"

#include "platform/vsautomation/EditorAutomation.h"

#include <cwchar>
#include <string>

namespace {

// Wide text (32-bit wchar_t) to the UTF-8 the file system and the editor expect.
std::string toUtf8(const wchar_t* text)
{
    std::string out;
    for (; *text != L'\0'; ++text) {
        auto c = static_cast<char32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

namespace KVvsDTE {

bool isVisualStudioRunning()
{
    return vsautomation::isEditorAvailable();
}

bool openFileAtLine(const wchar_t* path, int line)
{
    // The path comes from the game runtime over the wire: an option-like path is refused
    // rather than handed to the editor, and nothing here ever throws at the caller.
    try {
        if (path == nullptr || *path == L'\0' || *path == L'-')
            return false;
        const std::string editor = vsautomation::configuredEditor();
        if (editor.empty())
            return false;
        const auto arguments = vsautomation::editorCommandLine(editor, toUtf8(path), line);
        return !arguments.empty() && vsautomation::launchDetached(arguments);
    } catch (...) {
        return false;
    }
}

} // namespace KVvsDTE
