#include "vsbridge/KVvsDTE.h"

#include "platform/kvutils/StringConversion.h"
#include "platform/vsautomation/EditorAutomation.h"

#include <string>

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
        const auto arguments = vsautomation::openCommandLine(KVutils::wideToUtf8(path), line);
        return !arguments.empty() && vsautomation::launchDetached(arguments);
    } catch (...) {
        return false;
    }
}

} // namespace KVvsDTE
