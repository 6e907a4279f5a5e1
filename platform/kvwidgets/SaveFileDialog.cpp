/*
 * Asks the user for a path to save to, either through a replaceable handler or through the
 * toolkit's file dialog. Both routes feed the same last steps: the chosen filter's extension is
 * added to a bare name, an existing file is confirmed if the request wants that, and only then are
 * the results handed out. The handler is shared by all callers, so replacing it changes every
 * later request.
 */
#include "platform/kvwidgets/SaveFileDialog.h"

#include "platform/kvwidgets/KVMessageBox.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>

namespace kvui {

namespace {

// Built on first use. While it holds no function, the toolkit dialog is shown.
SaveFileDialogHandler& handler()
{
    static SaveFileDialogHandler installed;
    return installed;
}

// The patterns of filter `index`: a wildcard is "description|patterns|description|patterns...",
// or patterns alone.
wxString patternsOf(const wxString& wildcard, int index)
{
    if (index < 0)
        return wxString();
    // Empty fields are kept so descriptions and patterns stay paired: in "Text|*.txt|All|*", index
    // 1 reads parts[3], "*".
    const wxArrayString parts = wxStringTokenize(wildcard, "|", wxTOKEN_RET_EMPTY_ALL);
    if (parts.size() == 1)
        return index == 0 ? parts[0] : wxString();
    const size_t at = size_t(index) * 2 + 1;
    return at < parts.size() ? parts[at] : wxString();
}

} // namespace

wxString getWildcardExtension(const wxString& wildcard, int index)
{
    // Only the first pattern counts: "*.jpg;*.jpeg" gives "jpg".
    wxString pattern = patternsOf(wildcard, index).BeforeFirst(';');
    pattern.Trim(true).Trim(false);
    if (!pattern.StartsWith("*."))
        return wxString();
    const wxString extension = pattern.Mid(2);
    // "*.*" leaves "*", which is no extension to add.
    if (extension.empty() || extension.find_first_of("*?[]") != wxString::npos)
        return wxString();
    return extension;
}

wxString addWildcardExtension(const wxString& path, const wxString& wildcard, int filterIndex)
{
    const wxString extension = getWildcardExtension(wildcard, filterIndex);
    if (extension.empty() || path.empty())
        return path;
    // Only the file name counts: a dot in a folder's name is no extension, nor is the dot
    // that starts a hidden file's name.
    const wxString name = path.AfterLast('/');
    // Searching from 1 lets ".profile" gain an extension, while "a.b" and "a." stay as typed.
    if (name.empty() || name.find('.', 1) != wxString::npos)
        return path;
    return path + "." + extension;
}

void setSaveFileDialogHandler(SaveFileDialogHandler replacement)
{
    handler() = std::move(replacement);
}

bool showSaveFileDialog(const SaveFileDialogRequest& request, wxString& path, int* chosenFilter)
{
    path.clear();
    wxString typed;
    int filterIndex = request.filterIndex;
    if (handler()) {
        if (!handler()(request, typed, filterIndex))
            return false;
    } else {
        // No toolkit overwrite prompt: it would ask about the name before its extension.
        wxFileDialog dialog(request.parent, request.title, request.folder, wxEmptyString, request.wildcard, wxFD_SAVE);
        // A name with a slash is set as a whole path; a bare one keeps the request's folder.
        if (request.fileName.find('/') != wxString::npos)
            dialog.SetPath(request.fileName);
        else
            dialog.SetFilename(request.fileName);
        dialog.SetFilterIndex(request.filterIndex);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        typed = dialog.GetPath();
        filterIndex = dialog.GetFilterIndex();
    }
    // A handler that succeeds with an empty path counts as cancelled.
    if (typed.empty())
        return false;
    const wxString chosen = addWildcardExtension(typed, request.wildcard, filterIndex);
    if (request.confirmOverwrite && wxFileName::FileExists(chosen)) {
        const wxString caption = wxTheApp != nullptr ? wxTheApp->GetAppDisplayName() : wxString();
        const wxString question =
            wxString::Format("'%s' already exists. Do you want to overwrite it?", wxFileName(chosen).GetFullName());
        if (KVMessageBox(question, caption, wxOK | wxCANCEL | wxCENTRE, request.parent) != wxOK)
            return false;
    }
    // On every false return path stays empty and chosenFilter is untouched.
    path = chosen;
    if (chosenFilter != nullptr)
        *chosenFilter = filterIndex;
    return true;
}

} // namespace kvui
