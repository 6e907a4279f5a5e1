#include "framework/scripting/EditorDialogs.h"

#include <wx/filedlg.h>

namespace ORV {

namespace {
FileDialogHandler& handler()
{
    static FileDialogHandler installed;
    return installed;
}
} // namespace

void setFileDialogHandler(FileDialogHandler replacement)
{
    handler() = std::move(replacement);
}

bool runFileDialog(const FileDialogRequest& request, wxArrayString& paths)
{
    paths.clear();
    if (handler())
        return handler()(request, paths);
    wxFileDialog dialog(nullptr, request.title, request.folder, wxEmptyString, request.filter, request.style);
    if (!request.path.empty())
        dialog.SetPath(request.path);
    dialog.SetFilterIndex(request.filterIndex);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    if (request.style & wxFD_MULTIPLE)
        dialog.GetPaths(paths);
    else
        paths.push_back(dialog.GetPath());
    return !paths.empty();
}

} // namespace ORV
