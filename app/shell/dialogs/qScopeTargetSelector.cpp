/*
 * Lets the user type a target address or pick one from the kits that background searches find. The
 * constructor binds the PlayStation library, build() probes which kits are present and lays out
 * the controls, and startSearches() runs one thread for each available kind of kit. The threads
 * leave the controls alone: they queue rows and their end with CallAfter, and the dialog's own
 * thread fills the lists. Accept, Cancel and the close box go through finishSearches() before
 * endDialog(), because the threads hold raw pointers into the dialog.
 */
#include "app/shell/dialogs/qScopeTargetSelector.h"

#include "app/capture/qScopeConnection.h"
#include "app/shell/dialogs/qScopeBanner.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeNetLog.h"
#include "app/src/qScopePreferences.h"
#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/PanelBuilder.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/utils.h>

namespace {

const char* const targetManagerLibrary = "PS3TMAPIx64.dll";
// The columns added in build() take 200 + 150 + 340 = 690 pixels, 5 less than this width.
const wxSize kitListSize(695, 120);

} // namespace

std::unique_ptr<targetmanagers::PS3TargetManager> qScopeKitProviders::loadPS3TargetManager(
    targetmanagers::LoadResult& result)
{
    return targetmanagers::loadPS3TargetManager(targetManagerLibrary, result);
}

std::unique_ptr<targetmanagers::XboxDevKit> qScopeKitProviders::createXboxDevKit()
{
    return targetmanagers::createXboxDevKit();
}

bool qScopeKitProviders::resolveHost(const std::string& host, std::uint32_t& address)
{
    return qScopeTargetSearch::resolveHost(host, address);
}

qScopeKitProviders& qScopeKitProviders::system()
{
    // Made on the first call and kept until the program ends, so the reference a selector stores
    // by default stays valid for its whole life.
    static qScopeKitProviders providers;
    return providers;
}

// One search thread with its stop flag. The thread only reads its kit and posts rows.
struct qScopeTargetSelector::Search
{
    // Set by finishSearches() and read by the search between kit calls; atomic because two threads
    // share it.
    std::atomic<bool> stop{false};
    // True from construction, so isSearching() already holds before the new thread gets to run.
    // The thread clears it as its last step.
    std::atomic<bool> running{true};
    // Must be joined before the Search is destroyed, since destroying a joinable std::thread
    // terminates the program.
    std::thread thread;
};

qScopeTargetSelector::qScopeTargetSelector(qScopeKitProviders& providers)
    : m_providers(providers), m_disabledRow(std::make_unique<kvui::KVColumnItemAttr>(wxColour(128, 128, 128)))
{
    const wxBusyCursor busy;
    qScopeNetLog::print(0, L"[ PS3TMAPIx64: Binding to SN PS3 Target Manager API %i.%i.%i  --  PS3 SDK %i  --  %S ]", 1, 9,
                        0, 410, " (ProDG.dev.main#126306)");
    // Starting from NotFound means a provider that leaves the result untouched is treated as a
    // missing library.
    targetmanagers::LoadResult result = targetmanagers::LoadResult::NotFound;
    m_ps3 = m_providers.loadPS3TargetManager(result);
    // Both failures drop the manager, so later code needs no more than a null test to know whether
    // the library can be used.
    switch (result) {
    case targetmanagers::LoadResult::NotFound:
        qScopeNetLog::print(0, L"[ PS3TMAPIx64: DLL was not found ]");
        m_ps3.reset();
        break;
    case targetmanagers::LoadResult::Incomplete:
        qScopeNetLog::print(0, L"[ PS3TMAPIx64: Loaded DLL, could not bind to all functions! ]");
        qScopeNetLog::print(0, L"[ PS3TMAPIx64: Unloaded ]");
        m_ps3.reset();
        break;
    case targetmanagers::LoadResult::Bound:
        if (m_ps3 != nullptr)
            qScopeNetLog::print(0, L"[ PS3TMAPIx64: OK ]");
        break;
    }
}

qScopeTargetSelector::~qScopeTargetSelector()
{
    // No thread may outlive the dialog it posts to.
    finishSearches();
    // This returns early when no manager was bound, which is why the destructor finishes the
    // searches itself first: an Xbox thread may be running without the PlayStation library.
    unloadTargetManager();
}

void qScopeTargetSelector::unloadTargetManager()
{
    if (m_ps3 == nullptr)
        return;
    // The PlayStation search calls the library until it ends.
    finishSearches();
    if (m_ps3->isLoaded()) {
        qScopeNetLog::print(0, L"[ PS3TMAPIx64: Unloaded ]");
        m_ps3->unload();
    }
    // Dropping the manager is what turns later calls into no-ops.
    m_ps3.reset();
}

bool qScopeTargetSelector::build(wxWindow* parent)
{
    if (!Create(parent, wxID_ANY, L"Target Selector", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                L"qScopeTargetSelector"))
        return false;

    // The object is a probe and is gone after this test; the search thread creates its own.
    if (auto kit = m_providers.createXboxDevKit())
        m_xboxAvailable = true;
    // Opening and closing communications proves that the library works. searchPS3Targets() opens
    // them again for the search itself.
    if (m_ps3 != nullptr && m_ps3->isLoaded() && m_ps3->initTargetComms() >= 0) {
        m_ps3->closeTargetComms();
        m_ps3Available = true;
    }
    const bool anyKit = m_xboxAvailable || m_ps3Available;

    kvui::PanelBuilder builder(this);
    builder.beginVertical(1, wxEXPAND);

    // Stays null when there is no environment data, no file or a failed load; the banner is then
    // made without a picture.
    wxBitmap* picture = nullptr;
    if (ORV::gORV.envData != nullptr) {
        const wxString file = ORV::gORV.envData->getAppResourcesDir() + L"/qScopeBanner.png";
        wxImage image;
        if (wxFileName::FileExists(file) && image.LoadFile(file, wxBITMAP_TYPE_PNG))
            picture = new wxBitmap(image);
    }
    // Created at the default size, so the layout gives it the picture's size.
    m_banner = new qScopeBanner(this, picture);
    builder.add(m_banner, 0, 0);
    builder.addSpacer(2);

    if (anyKit) {
        builder.addStaticText(L"Choose a discovered console or manually enter an IP address below", 0, 0, 0);
        builder.addSpacer(6);
    } else {
        builder.addStaticText(L"No games console development kits are installed on this machine - device browsers unavailable",
                              0, 0, 0);
        builder.addSpacer(10);
    }
    // The list and bar pointers are references to the dialog's members, so each call fills in the
    // pair that addRow() and searchEnded() use later.
    auto addKitList = [&](const wchar_t* kit, const wchar_t* address, const wchar_t* info,
                          kvui::KVListControl*& list, kvui::KVBusyBar*& bar) {
        list = new kvui::KVListControl(this, wxID_ANY, wxDefaultPosition, kitListSize);
        list->SetMinSize(kitListSize);
        list->addColumn(kit, 200);
        list->addColumn(address, 150);
        list->addColumn(info, 340);
        builder.add(list, 0, wxEXPAND);
        bar = new kvui::KVBusyBar(this, wxID_ANY);
        bar->SetName(L"KVBusyBar");
        bar->start(20);
        builder.add(bar, 0, wxEXPAND);
        // The handler outlives this call, so it captures a copy of the pointer.
        kvui::KVListControl* created = list;
        list->Bind(KVUI_EVT_LC_ITEM_SELECTED, [this, created](kvui::KVListEvent& event) {
            chooseRow(created, event.GetIndex());
        });
    };
    if (m_xboxAvailable)
        addKitList(L"Xbox 360", L"Title IP", L"Process Info", m_xboxList, m_xboxBusy);
    if (m_ps3Available)
        addKitList(L"PlayStation 3", L"Debug IP", L"Machine Info", m_ps3List, m_ps3Busy);
    if (anyKit)
        builder.addSpacer(8);

    builder.beginHorizontal(0, wxEXPAND);
    builder.addStaticText(L" Target IP Address: ");
    builder.addSpacer(4);
    m_address = new wxTextCtrl(this, wxID_ANY, wxString(qScopePreferences::targetIP()), wxDefaultPosition,
                               wxSize(150, -1));
    builder.add(m_address, 1, wxEXPAND);
    builder.addSpacer(32);
    m_finishing = builder.addStaticText(L"Please Wait, Finishing Searches...", 1);
    m_finishing->Hide();
    builder.end();

    builder.addSpacer(16);
    builder.beginHorizontal(0, wxEXPAND);
    builder.addSpacer(4);
    m_startup = new wxCheckBox(this, wxID_ANY, L"Show the Target Selector on start-up");
    m_startup->SetValue(qScopePreferences::showTargetSelectorAtStartup());
    builder.add(m_startup, 0, wxALIGN_CENTER_VERTICAL);
    builder.addStretchSpacer();
    auto* acceptAndLoad = new wxButton(this, wxID_ANY, L"Accept && Load QPK3...");
    builder.add(acceptAndLoad, 0, 0);
    builder.addStretchSpacer();
    m_accept = new wxButton(this, acceptId, L"Accept", wxDefaultPosition, wxSize(74, -1));
    m_cancel = new wxButton(this, cancelId, L"Cancel", wxDefaultPosition, wxSize(74, -1));
    builder.add(m_accept, 0, 0);
    builder.add(m_cancel, 0, 0);
    builder.end();
    builder.end();
    builder.finish();
    Fit();

    m_accept->Bind(wxEVT_BUTTON, &qScopeTargetSelector::onAccept, this);
    m_cancel->Bind(wxEVT_BUTTON, &qScopeTargetSelector::onCancel, this);
    acceptAndLoad->Bind(wxEVT_BUTTON, &qScopeTargetSelector::onAcceptAndLoad, this);
    m_startup->Bind(wxEVT_CHECKBOX, &qScopeTargetSelector::onStartupCheck, this);
    // The close box and Escape end the dialog as Cancel does, after the searches.
    Bind(wxEVT_CLOSE_WINDOW, &qScopeTargetSelector::onClose, this);
    SetEscapeId(cancelId);
    SetAffirmativeId(acceptId);

    Centre(wxBOTH);
    // The searches start once the dialog is up and its first events have run.
    CallAfter([this] { startSearches(); });
    return true;
}

void qScopeTargetSelector::startSearches()
{
    // The null test keeps a second call from starting another thread for the same kit.
    if (m_xboxAvailable && m_xboxSearch == nullptr) {
        m_xboxSearch = std::make_unique<Search>();
        // The thread gets a raw pointer to its Search; finishSearches() joins before it resets the
        // owner, so the pointer holds for the whole run.
        m_xboxSearch->thread = std::thread([this, search = m_xboxSearch.get()] {
            if (auto kit = m_providers.createXboxDevKit())
                qScopeTargetSearch::searchXboxConsoles(*kit, search->stop, [this](const qScopeKitRow& row) {
                    // The row is copied into the queued call, because the search's own row is gone
                    // by the time the dialog handles it.
                    CallAfter([this, row] { addRow(m_xboxList, row); });
                });
            CallAfter([this] { searchEnded(m_xboxBusy); });
            // Cleared after the last CallAfter, so whoever sees false knows the thread will queue
            // nothing more.
            search->running = false;
        });
    }
    // The manager is tested again because unloadTargetManager() may have run between build() and
    // this queued call.
    if (m_ps3Available && m_ps3Search == nullptr && m_ps3 != nullptr) {
        m_ps3Search = std::make_unique<Search>();
        m_ps3Search->thread = std::thread([this, search = m_ps3Search.get(), manager = m_ps3.get()] {
            qScopeTargetSearch::searchPS3Targets(
                *manager, search->stop,
                [this](const std::string& host, std::uint32_t& address) { return m_providers.resolveHost(host, address); },
                [this](const qScopeKitRow& row) { CallAfter([this, row] { addRow(m_ps3List, row); }); });
            CallAfter([this] { searchEnded(m_ps3Busy); });
            search->running = false;
        });
    }
}

bool qScopeTargetSelector::isSearching() const
{
    // A Search object stays after its thread has ended, until finishSearches() removes it, so the
    // flag decides and not the pointer.
    return (m_xboxSearch != nullptr && m_xboxSearch->running) || (m_ps3Search != nullptr && m_ps3Search->running);
}

wxWindow* qScopeTargetSelector::getFinishingText() const
{
    return m_finishing;
}

void qScopeTargetSelector::addRow(kvui::KVListControl* list, const qScopeKitRow& row)
{
    if (list == nullptr)
        return;
    // The item data 1 marks a row that chooseRow() accepts; 0 marks one it ignores.
    const long item = list->addItem(row.name, row.enabled ? 1 : 0);
    list->setItemText(item, 1, row.address);
    list->setItemText(item, 2, row.info);
    if (!row.enabled)
        list->setItemAttr(item, m_disabledRow.get());
}

void qScopeTargetSelector::searchEnded(kvui::KVBusyBar* bar)
{
    if (bar == nullptr)
        return;
    bar->stop();
    bar->Enable(false);
}

void qScopeTargetSelector::finishSearches()
{
    // Makes repeated calls harmless, as when a button handler has finished the searches and the
    // destructor asks again.
    if (m_xboxSearch == nullptr && m_ps3Search == nullptr)
        return;
    {
        const wxBusyCursor busy;
        if (m_finishing != nullptr) {
            m_finishing->Show();
            Layout();
        }
        // Events run during the wait below, so these controls are disabled first; otherwise a
        // second click could start another handler in the middle of this one.
        for (wxWindow* control : {static_cast<wxWindow*>(m_accept), static_cast<wxWindow*>(m_cancel),
                                  static_cast<wxWindow*>(m_address)})
            if (control != nullptr)
                control->Enable(false);
        if (m_xboxSearch != nullptr && m_xboxList != nullptr)
            m_xboxList->Enable(false);
        if (m_ps3Search != nullptr && m_ps3List != nullptr)
            m_ps3List->Enable(false);
        // Both flags are set before either thread is waited for, so the two searches wind down
        // side by side.
        for (Search* search : {m_xboxSearch.get(), m_ps3Search.get()})
            if (search != nullptr)
                search->stop = true;
        // Each thread checks its flag between kit calls, so the wait stays short; events
        // keep running meanwhile so the dialog paints.
        for (Search* search : {m_xboxSearch.get(), m_ps3Search.get()}) {
            if (search == nullptr)
                continue;
            while (search->running) {
                // Passing true makes a nested Yield return quietly instead of raising an
                // assertion.
                if (wxTheApp != nullptr)
                    wxTheApp->Yield(true);
                wxMilliSleep(2);
            }
            // The thread has cleared its flag and has nothing left to do, so the join returns
            // almost at once.
            search->thread.join();
        }
    }
    m_xboxSearch.reset();
    m_ps3Search.reset();
    // The queued searchEnded() calls may not have run yet, so the bars are stopped here as well.
    for (kvui::KVBusyBar* bar : {m_xboxBusy, m_ps3Busy})
        if (bar != nullptr)
            bar->stop();
}

void qScopeTargetSelector::endDialog(int code)
{
    // EndModal is valid only for a dialog shown modally; a modeless one keeps the code for its
    // caller and is hidden.
    if (IsModal())
        EndModal(code);
    else {
        SetReturnCode(code);
        Hide();
    }
}

void qScopeTargetSelector::storeAddress()
{
    setPreference(m_address->GetValue().wc_str());
}

void qScopeTargetSelector::onAccept(wxCommandEvent&)
{
    // Stored before the wait, so events handled during it cannot change which address is kept.
    storeAddress();
    finishSearches();
    endDialog(acceptId);
}

void qScopeTargetSelector::onCancel(wxCommandEvent&)
{
    finishSearches();
    endDialog(cancelId);
}

void qScopeTargetSelector::onClose(wxCloseEvent&)
{
    // The event is not skipped, so the default close handling does not run and the dialog ends
    // with the Cancel code.
    finishSearches();
    endDialog(cancelId);
}

void qScopeTargetSelector::onAcceptAndLoad(wxCommandEvent&)
{
    storeAddress();
    finishSearches();
    endDialog(acceptId);
    // The selector has already ended, so the load dialog takes the main frame as its parent.
    if (gAppContext != nullptr && gAppContext->connection != nullptr)
        gAppContext->connection->netBuffer().showLoadDialog(gMainFrame);
}

void qScopeTargetSelector::onStartupCheck(wxCommandEvent& event)
{
    // Takes effect at the click, so Cancel does not undo it.
    setPreference(qScopePreferences::kShowTargetSelectorAtStartup, event.IsChecked());
}

void qScopeTargetSelector::chooseRow(kvui::KVListControl* list, long item)
{
    if (list == nullptr || item < 0 || item >= list->getItemCount())
        return;
    // A kit that could not be reached is listed but cannot be chosen.
    if (list->getItemIntData(item) == 1)
        m_address->SetValue(list->getItemText(item, 1));
}
