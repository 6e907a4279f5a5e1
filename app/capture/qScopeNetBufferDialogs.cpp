// The frame store's file dialogs and the merge report: the user-facing half of capture files.

#include "app/capture/qScopeNetBuffer.h"

#include "app/capture/CaptureLog.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeShellServices.h"
#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvutils/Format.h"
#include "platform/kvwidgets/SaveFileDialog.h"

#include <wx/filedlg.h>

#include <memory>

namespace {

// The wildcard has a description before the bar and the pattern after it. Both dialogs use this
// one constant, so a saved file also shows up in the load dialog.
const wchar_t* const captureFilter = L"qScope3 Buffers (*.qpk3)|*.qpk3";

// Yields an empty name while envData is not set, so the dialogs do not depend on it.
wxString documentsFolder()
{
    return ORV::gORV.envData != nullptr ? ORV::gORV.envData->getCommonDocumentsDir() : wxString();
}

} // namespace

// False covers both a cancelled dialog and a failed save. Only a finished save shows the message.
bool qScopeNetBuffer::showSaveDialog(wxWindow* parent, bool slice)
{
    const kvui::SaveFileDialogRequest request{.parent = parent, .title = L"Save Network Buffer...",
                                              .folder = documentsFolder(), .wildcard = captureFilter,
                                              .confirmOverwrite = true};
    wxString chosen;
    if (!kvui::showSaveFileDialog(request, chosen))
        return false;
    // Created after the dialog has closed, so the busy state covers the saving and ends at
    // whichever return is taken.
    qScopeBusyScope busy;
    // The pair -1, -1 asks saveFile for the whole capture, and it stays that way unless a usable
    // slice is found below.
    std::int32_t first = -1, last = -1;
    if (slice) {
        int start = 0, end = 0;
        qScopeShellServices::get().getSelectedSlice(start, end);
        // A slice counts only when both ends are set and differ; otherwise the whole capture is
        // saved. The ends may come in either order, since saveFile sorts them: 40 and 12 save
        // frames 12 to 40.
        if (start != 0 && end != 0 && start != end) {
            first = start;
            last = end;
        }
    }
    const std::wstring path = chosen.ToStdWstring();
    if (!saveFile(path, first, last))
        return false;
    qScopeShellServices::get().showMessage(
        KVutils::formatString(L"Successfully saved network buffer to '%s'", path.c_str()), true);
    return true;
}

bool qScopeNetBuffer::showLoadDialog(wxWindow* parent)
{
    wxFileDialog dialog(parent, L"Load Network Buffer...", documentsFolder(), wxEmptyString, captureFilter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    qScopeBusyScope busy;
    const std::wstring path = dialog.GetPath().ToStdWstring();
    const bool loaded = loadFile(path);
    // A file that failed to load is kept out of the recent list.
    if (loaded)
        qScopeShellServices::get().addRecentFile(path);
    return loaded;
}

// Stops at the first file that fails, so B is not tried when A cannot be loaded. Both stores are
// freed on return.
bool runMergeOperation(const std::wstring& pathA, const std::wstring& pathB)
{
    // Detached stores: loading them never touches the live capture, its observers or the title.
    auto first = std::make_unique<qScopeNetBuffer>(true);
    auto second = std::make_unique<qScopeNetBuffer>(true);
    for (auto [store, path] : {std::pair{first.get(), &pathA}, std::pair{second.get(), &pathB}}) {
        if (!store->loadFile(*path)) {
            qScopeNetLog::print(2, L"[MERGE] could not load file '%s'", path->c_str());
            return false;
        }
    }
    qScopeNetLog::print(0, L"%s", std::wstring(79, L'-').c_str());
    qScopeNetLog::print(1, L"QPK3 Merge Operation");
    // The smaller of slots and frames is what the ring can still hold: 12000 frames recorded into
    // 10000 slots are reported as 10000.
    for (qScopeNetBuffer* store : {first.get(), second.get()})
        qScopeNetLog::print(0, store == first.get() ? L"Buffer A : %i frames, %u bytes, %u packets"
                                                     : L"Buffer B : %i frames, %u bytes, %u packets",
                            std::min(store->slotCount(), store->frameCount()), store->memoryTotal(),
                            store->packetCount());
    qScopeNetLog::print(0, L"");
    return true;
}
