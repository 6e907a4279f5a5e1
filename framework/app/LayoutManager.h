#pragma once

// The docking manager of a main frame. Windows are registered under unique names and shown
// as tabs of notebooks inside docking panes; named layouts record which panes exist, which
// windows each holds, the selected tabs, the docking perspective, a locked flag and free-form
// properties. While recording, every change of the arrangement goes into the current layout:
// an unlocked layout is saved at once, a locked one keeps it as an unsaved change.

#include "framework/app/LayoutData.h"
#include "framework/app/ObserverManager.h"
#include "framework/app/ORVCoreExport.h"

#include "platform/kvwidgets/Controls.h"

#include <wx/aui/aui.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class wxAuiNotebook;

namespace ORV {

class KVAuiDockArt;
class KVAuiTabArt;
class KVAuiNotebook;
class LayoutDockingManager;

/// Hears the layout manager's changes; every operation does nothing unless overridden.
class ORVCORE_API LayoutObserver
{
public:
    // Virtual only so that observers of any shape build without warnings.
    virtual ~LayoutObserver() = default;
    LayoutObserver() = default;
    LayoutObserver(const LayoutObserver&) = default;
    LayoutObserver& operator=(const LayoutObserver&) = default;

    virtual void onLayoutWindowAdded(wxWindow* window, const wxString& name);
    virtual void onLayoutWindowRemoved(wxWindow* window, const wxString& name);
    virtual void onLayoutWindowShown(wxWindow* window, const wxString& name, bool shown);
    virtual void onLayoutCreated(const wxString& name);
    virtual void onLayoutDeleted(const wxString& name);
    virtual void onLayoutRenamed(const wxString& oldName, const wxString& newName);
    virtual void onLayoutSwitched(const wxString& oldName, const wxString& newName);
    virtual void onLayoutLocked(const wxString& name, bool locked);
    virtual void onCurrentLayoutChanged();
};

/// The folder of the user's layout files (ends with a separator).
ORVCORE_API wxString getUserLayoutsDir();
/// The folder of the shipped default layouts (ends with a separator).
ORVCORE_API wxString getDefaultLayoutsDir();
ORVCORE_API wxString getCurrentLayoutFilePath();
/// The first line of the current-layout file; empty when it cannot be read.
ORVCORE_API wxString readCurrentLayoutName();
/// False when the name could not be written (logged with the reason, which also goes to
/// reason when given).
ORVCORE_API bool writeCurrentLayoutName(const wxString& name, std::string* reason = nullptr);
/// A name that can be a file's base name in the layouts folder: not empty, no "/", "\" or
/// NUL, no leading ".".
ORVCORE_API bool isSafeLayoutName(const wxString& name);

class ORVCORE_API LayoutManager : public wxEvtHandler
{
public:
    /// One named layout held in memory.
    struct ORVCORE_API Layout
    {
        Layout(LayoutData::LayoutDB* database, const wxString& name, bool locked);
        ~Layout();
        Layout(const Layout&) = delete;
        Layout& operator=(const Layout&) = delete;

        /// The layout's file in the user layouts folder.
        wxString getFilename() const;

        LayoutData::LayoutDB* db;
        wxString name;
        bool locked;
    };

    /// Layout files larger than this are not read.
    static constexpr std::size_t MaxLayoutFileSize = 4 * 1024 * 1024;

    LayoutManager();
    ~LayoutManager() override;
    LayoutManager(const LayoutManager&) = delete;
    LayoutManager& operator=(const LayoutManager&) = delete;

    ObserverManager<LayoutObserver> observers;

    void init(wxWindow* managedWindow);
    void term();
    void loadLayouts();
    void startRecordingLayoutChanges() { m_recording = true; }
    void stopRecordingLayoutChanges() { m_recording = false; }
    bool isRecordingLayoutChanges() const { return m_recording; }

    // Layouts.
    wxString getCurrentLayout() const { return m_currentLayout; }
    std::vector<wxString> getLayouts() const;
    int getLayoutCount() const { return static_cast<int>(m_layouts.size()); }
    bool hasLayoutChanged(const wxString& name) const;
    bool isLayoutLocked(const wxString& name) const;
    bool canUndoLayoutChange() const;
    bool canRedoLayoutChange() const;
    wxWindow* getManagedWindow() const;
    wxAuiManager* getDockingManager() const;
    /// Expires when the manager is destroyed, for observers that may outlive it.
    std::weak_ptr<const bool> lifetime() const { return m_lifetime; }

    /// A user's switch: refused (false, logged) when the choice cannot be written down.
    bool switchToLayout(const wxString& name, bool removeEmptyPanes);
    bool saveCurrentLayout();
    wxString saveNewLayout(const wxString& name, bool locked);
    wxString copyLayout(const wxString& source, const wxString& newName);
    bool renameLayout(const wxString& oldName, const wxString& newName);
    void updateLayout(const wxString& name);
    void revertLayout(const wxString& name);
    void lockLayout(const wxString& name, bool locked);
    bool deleteLayout(const wxString& name);
    bool deleteAllLayouts();
    bool deleteAllUnlockedLayouts();
    void clearLayouts();
    bool undoLayoutChange();
    bool redoLayoutChange();

    // Properties of the current layout.
    bool getFloatProperty(const wxString& name, float& value) const;
    bool getIntProperty(const wxString& name, int& value) const;
    bool getBoolProperty(const wxString& name, bool& value) const;
    bool getStringProperty(const wxString& name, wxString& value) const;
    bool setFloatProperty(const wxString& name, float value);
    bool setIntProperty(const wxString& name, int value);
    bool setBoolProperty(const wxString& name, bool value);
    bool setStringProperty(const wxString& name, const wxString& value);

    /// Writes a layout database as a layout file (through a temporary file and a rename).
    /// False on failure (logged with the reason, which also goes to reason when given).
    static bool writeLayoutFile(LayoutData::LayoutDB& database, const wxString& path, std::string* reason = nullptr);

    // Names.
    static wxString getLegalLayoutNameCharacters();
    kvui::KVSimpleTextCtrlValidator getLayoutNameValidator() const;

    // Windows.
    bool addWindow(wxWindow* window, const wxString& name);
    bool removeWindow(wxWindow* window);
    /// Takes a registered window out of the layout and destroys it where it is: its tab
    /// goes, but it is neither hidden nor moved first (a GL canvas must keep its native
    /// window until it is destroyed). False, and nothing destroyed, for a window the
    /// manager does not hold.
    bool destroyWindow(wxWindow* window);
    wxWindow* showWindow(const wxString& name, bool show, wxAuiPaneInfo* paneInfo);
    wxWindow* getWindow(const wxString& name) const;
    wxString getWindowName(wxWindow* window) const;
    std::vector<wxString> getWindows() const;
    bool isWindowShown(const wxString& name) const;
    wxAuiPaneInfo* getPaneInfoForWindow(const wxString& name) const;
    bool isWindowFloating(const wxString& name) const;
    bool isWindowDockable(const wxString& name) const;
    bool isWindowCentered(const wxString& name) const;
    void setWindowCentered(const wxString& name);
    void setWindowDocked(const wxString& name);
    void setWindowDockable(const wxString& name, bool dockable);
    void setWindowFloating(const wxString& name);
    void removeEmptyPanes();
    void NotifyEvent(wxMouseEvent& event);

    /// The layout notebook that holds a window, or null.
    KVAuiNotebook* getNotebookOfWindow(wxWindow* window) const;

protected:
    friend class KVAuiNotebook;

    // Layouts.
    Layout* getLayout(const wxString& name) const;
    void addLayout(Layout* layout);
    bool doDeleteLayout(Layout* layout);
    void switchToFirstAvailableLayout();
    void buildLayoutDB(Layout* layout, const wxString& name);
    void buildAuiManagerFromLayoutDB(Layout* layout, bool removeEmptyPanes);
    void onLayoutUpdated(wxAuiManagerEvent& event);
    /// The managed window's new size: the stored arrangement is fitted to it again.
    void onManagedWindowSize(wxSizeEvent& event);
    wxString fittedPerspective(const wxString& perspective) const;
    void loadAllLayoutsFromDisk();
    void copyDefaultLayoutsOnFirstRun();

    // Files and names.
    /// False when the name could not be written (logged); the name is taken anyway.
    bool setCurrentLayoutName(const wxString& name);
    /// How a switch deals with the current-layout file.
    enum class NameFile
    {
        kMustWrite, // a user's choice: refused when it cannot be written
        kAlreadyNames, // the file already names the layout: left as it is
        kTryToWrite, // the program's own choice: applied even when it cannot be written
    };
    bool switchToLayout(const wxString& name, bool removeEmptyPanes, NameFile nameFile);
    /// Shows, the first time in this run, that settings cannot be saved and why.
    void reportUnsavable(const std::string& reason);
    /// Moves the damaged file of the current layout aside and makes that layout again, under
    /// its name, from the default layout. False when no layout could be made.
    bool replaceDamagedLayout(const wxString& name);
    bool saveLayoutToDisk(Layout* layout);
    bool loadLayoutDBFromDisk(LayoutData::LayoutDB* database, const wxString& path);
    bool loadLayoutFromDisk(const wxString& path);
    bool isLayoutNameUnique(const wxString& name) const;
    wxString makeUniqueLayoutName(const wxString& base) const;

    // Windows and panes.
    void updateFrameManager();
    void updateNotebookGrippers();
    void placeWindow(wxWindow* window, const wxString& name);
    void floatWindowInNewPane(wxWindow* window, const wxPoint& position, wxAuiPaneInfo* paneInfo);
    wxPoint findSuitableFloatingPosition(const wxAuiPaneInfo& paneInfo) const;
    wxString makeUniqueWindowName(const wxString& base) const;
    wxString makeUniquePaneName(const wxString& base) const;
    bool isPaneNameUnique(const wxString& name) const;
    bool doRemoveEmptyPanes();
    LayoutData::Window* getWindowData(const wxString& name) const;
    void onFloatingPaneClosed(wxAuiManagerEvent& event);
    void removeFromNotebook(KVAuiNotebook* notebook, wxWindow* window);
    /// Puts a hidden window back where it was hidden from, or where the current layout has
    /// it; false when neither place exists any more.
    bool showInFormerPlace(wxWindow* window, const wxString& name);
    /// Detaches a notebook's pane and destroys the notebook once the event that led here ends.
    void discardNotebook(wxWindow* notebook);

    LayoutData::LayoutDB* currentDatabase() const;

    void beginBatch() { ++m_batchDepth; }
    /// Ends one level of a batch; at depth 0 the docking manager updates.
    void endBatch();

    KVAuiDockArt* getDockArt() const { return m_dockArt.get(); }
    KVAuiTabArt* getTabArt() const { return m_tabArt.get(); }

private:
    struct BatchScope;

    /// Where a window was when it was hidden: its notebook (gone with its pane when the
    /// window was its last tab), that notebook's tabs then (the window's own included) and
    /// the pane's docking description.
    struct FormerPlace
    {
        wxWeakRef<KVAuiNotebook> notebook;
        std::vector<wxString> tabs;
        wxAuiPaneInfo paneInfo;
    };

    std::unique_ptr<LayoutDockingManager> m_dockingManager;
    std::unique_ptr<KVAuiDockArt> m_dockArt;
    std::unique_ptr<KVAuiTabArt> m_tabArt;
    std::vector<Layout*> m_layouts;
    wxString m_currentLayout;
    std::map<wxString, wxWindow*> m_windowsByName;
    std::map<wxWindow*, wxString> m_namesByWindow;
    std::map<wxString, FormerPlace> m_formerPlaces;
    int m_batchDepth = 0;
    bool m_recording = false;
    // The current layout's stored perspective and the one given to the docks, fitted to the
    // window, while the user has not changed the arrangement since it was built.
    bool m_fitting = false;
    wxString m_storedPerspective;
    wxString m_fittedPerspective;
    bool m_reportedUnsavable = false;
    std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
};

} // namespace ORV
