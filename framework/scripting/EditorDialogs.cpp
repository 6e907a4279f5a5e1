/*
 * Answers a file request in one of three ways: an installed handler comes first, then the
 * project's save dialog for wxFD_SAVE, then wxFileDialog for opening. The handler is shared by the
 * whole program and stays in force until replaced. The path list is emptied at the start, so a
 * cancelled request loses its earlier contents.
 */
#include "framework/scripting/EditorDialogs.h"

#include "platform/kvwidgets/SaveFileDialog.h"

#include <wx/filedlg.h>

namespace ORV {

namespace {
FileDialogHandler& handler()
{
    // Constructed on first use, so a handler can be installed even during static initialisation.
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
    const bool save = (request.style & wxFD_SAVE) != 0;
    if (handler()) {
        if (!handler()(request, paths))
            return false;
        // An answer stands for the filter the dialog starts on.
        if (save && !paths.empty())
            paths[0] = kvui::addWildcardExtension(paths[0], request.filter, request.filterIndex);
        return true;
    }
    if (save) {
        const kvui::SaveFileDialogRequest saveRequest{.title = request.title, .folder = request.folder,
                                                      .fileName = request.path, .wildcard = request.filter,
                                                      .filterIndex = request.filterIndex};
        wxString path;
        if (!kvui::showSaveFileDialog(saveRequest, path))
            return false;
        paths.push_back(path);
        return true;
    }
    wxFileDialog dialog(nullptr, request.title, request.folder, wxEmptyString, request.filter, request.style);
    if (!request.path.empty())
        dialog.SetPath(request.path);
    dialog.SetFilterIndex(request.filterIndex);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // GetPaths is meant for dialogs with multiple selection; GetPath serves the single choice.
    if (request.style & wxFD_MULTIPLE)
        dialog.GetPaths(paths);
    else
        paths.push_back(dialog.GetPath());
    return !paths.empty();
}

} // namespace ORV
