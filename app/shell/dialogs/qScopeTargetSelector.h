#pragma once

// The "Target Selector" dialog: the address of the runtime to connect to, with the console
// development kits found by two search threads listed for choosing. Accepting stores the
// address as the preference "qScope-TargetIP"; the dialog does not connect.

#include "app/shell/dialogs/qScopeTargetSearch.h"
#include "platform/kvwidgets/Window.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <atomic>
#include <memory>
#include <thread>

namespace kvui {
class KVBusyBar;
class KVListControl;
class KVListEvent;
class KVStaticText;
struct KVColumnItemAttr;
} // namespace kvui
class qScopeBanner;
class wxButton;

/// Where the selector finds the kits; tests give it fakes.
class qScopeKitProviders
{
public:
    virtual ~qScopeKitProviders() = default;
    virtual std::unique_ptr<targetmanagers::PS3TargetManager> loadPS3TargetManager(targetmanagers::LoadResult& result);
    virtual std::unique_ptr<targetmanagers::XboxDevKit> createXboxDevKit();
    virtual bool resolveHost(const std::string& host, std::uint32_t& address);

    /// The machine's own kits (none are installed on this system).
    static qScopeKitProviders& system();
};

class qScopeTargetSelector : public kvui::Dialog
{
public:
    static constexpr int acceptId = 5100;
    static constexpr int cancelId = 5101;

    /// Binds the target-manager library (its outcome goes to the network log).
    explicit qScopeTargetSelector(qScopeKitProviders& providers = qScopeKitProviders::system());
    /// Finishes the searches and unloads the library.
    ~qScopeTargetSelector() override;

    /// Builds the dialog over `parent`, centres it and queues the start of the searches for
    /// when it is up. False when the window cannot be made.
    bool build(wxWindow* parent);

    /// Unloads the target-manager library once ("[ PS3TMAPIx64: Unloaded ]"); later calls
    /// do nothing.
    void unloadTargetManager();
    /// Stops both searches and waits for their threads, letting events run meanwhile.
    void finishSearches();
    bool isSearching() const;

    bool isXboxAvailable() const { return m_xboxAvailable; }
    bool isPS3Available() const { return m_ps3Available; }
    kvui::KVListControl* getXboxList() const { return m_xboxList; }
    kvui::KVListControl* getPS3List() const { return m_ps3List; }
    wxTextCtrl* getAddressBox() const { return m_address; }
    wxWindow* getFinishingText() const;
    qScopeBanner* getBanner() const { return m_banner; }
    /// What selecting a row does: an enabled row's address replaces the address box's text.
    void chooseRow(kvui::KVListControl* list, long item);

private:
    struct Search;

    void startSearches();
    void addRow(kvui::KVListControl* list, const qScopeKitRow& row);
    void searchEnded(kvui::KVBusyBar* bar);
    void endDialog(int code);
    void storeAddress();
    void onAccept(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onAcceptAndLoad(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void onStartupCheck(wxCommandEvent& event);

    qScopeKitProviders& m_providers;
    std::unique_ptr<targetmanagers::PS3TargetManager> m_ps3;
    bool m_ps3Available = false;
    bool m_xboxAvailable = false;
    std::unique_ptr<Search> m_xboxSearch;
    std::unique_ptr<Search> m_ps3Search;

    qScopeBanner* m_banner = nullptr;
    kvui::KVListControl* m_xboxList = nullptr;
    kvui::KVListControl* m_ps3List = nullptr;
    kvui::KVBusyBar* m_xboxBusy = nullptr;
    kvui::KVBusyBar* m_ps3Busy = nullptr;
    wxTextCtrl* m_address = nullptr;
    kvui::KVStaticText* m_finishing = nullptr;
    wxCheckBox* m_startup = nullptr;
    wxButton* m_accept = nullptr;
    wxButton* m_cancel = nullptr;
    std::unique_ptr<kvui::KVColumnItemAttr> m_disabledRow;
};
