// The layout manager's layouts: files, loading, switching, recording, the layout operations,
// properties, undo and redo.

#include "framework/app/LayoutManager.h"

#include "framework/app/EnvData.h"
#include "framework/app/KVAuiArt.h"
#include "framework/app/LayoutDocking.h"
#include "framework/app/LayoutNotebook.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/FrameworkLogging.h"
#include "framework/scripting/ScriptFiles.h"

#include "platform/kvutils/BasicLogger.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/Helpers.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/Window.h"

#include <wx/filename.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace ORV {

using namespace LayoutData;
using KVutils::BasicLogger;

namespace {

std::filesystem::path pathOf(const wxString& text)
{
    return scriptfiles::toPath(text.ToStdWstring());
}

// Ignores case like getLayout(). m_layouts is kept in this order, so its front is the layout shown
// when no other choice is left.
bool sortsBefore(const LayoutManager::Layout* a, const LayoutManager::Layout* b)
{
    return a->name.CmpNoCase(b->name) < 0;
}

// The attribute of a property, when it is a dynamic attribute of the asked kind.
db::Attribute* findProperty(const LayoutDB* database, const wxString& name, db::AttributeKind kind)
{
    if (database == nullptr)
        return nullptr;
    db::Attribute* attribute = database->findDynamicAttribute(name.ToStdWstring());
    // The kind test is what makes the static_cast in readProperty() and writeProperty() valid. A
    // property of the same name but another kind counts as not found.
    if (attribute == nullptr || !database->isDynamic(attribute) || attribute->getKind() != kind)
        return nullptr;
    return attribute;
}

} // namespace

// --- observer defaults -----------------------------------------------------------------

void LayoutObserver::onLayoutWindowAdded(wxWindow*, const wxString&) {}
void LayoutObserver::onLayoutWindowRemoved(wxWindow*, const wxString&) {}
void LayoutObserver::onLayoutWindowShown(wxWindow*, const wxString&, bool) {}
void LayoutObserver::onLayoutCreated(const wxString&) {}
void LayoutObserver::onLayoutDeleted(const wxString&) {}
void LayoutObserver::onLayoutRenamed(const wxString&, const wxString&) {}
void LayoutObserver::onLayoutSwitched(const wxString&, const wxString&) {}
void LayoutObserver::onLayoutLocked(const wxString&, bool) {}
void LayoutObserver::onCurrentLayoutChanged() {}

// --- folders and the current-layout file -----------------------------------------------

wxString getUserLayoutsDir()
{
    // Ends in a slash so that callers can append a file name directly. Without environment data
    // the result is empty, which copyDefaultLayoutsOnFirstRun() takes as a reason to do nothing.
    return gORV.envData != nullptr ? gORV.envData->getRoamingUserDataDir() + L"layouts/" : wxString();
}

wxString getDefaultLayoutsDir()
{
    return gORV.envData != nullptr ? gORV.envData->getAppResourcesDir() + L"defaults/layouts/" : wxString();
}

wxString getCurrentLayoutFilePath()
{
    return getUserLayoutsDir() + L"CurrentLayout.txt";
}

// Only the first line counts. A missing file and an empty first line both give an empty name,
// which loadLayouts() reads as no layout named.
wxString readCurrentLayoutName()
{
    std::ifstream file(pathOf(getCurrentLayoutFilePath()), std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line))
        return wxString();
    // The file is opened in binary mode, so a line that ends in CR LF still carries its CR here;
    // left in place, the name would match no layout.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return wxString(KVutils::utf8ToWide(line));
}

bool writeCurrentLayoutName(const wxString& name, std::string* reason)
{
    const std::string content = KVutils::wideToUtf8(name.ToStdWstring()) + "\n";
    // A file that already says so is left as it is: the write waits for the disk, and
    // start-up switches to the very layout the file names.
    {
        std::ifstream file(pathOf(getCurrentLayoutFilePath()), std::ios::binary);
        // One byte more than needed, so that a longer file is told apart from an equal one. For
        // the name Main the content is 5 bytes and the buffer 6: a file of exactly 5 bytes makes
        // the read stop short with a count of 5, while a longer one fills the buffer and is
        // rewritten.
        std::string held(content.size() + 1, '\0');
        if (file && !file.read(held.data(), std::streamsize(held.size())) && std::size_t(file.gcount()) == content.size()
            && held.compare(0, content.size(), content) == 0)
            return true;
    }
    KVutils::FileOutputStream stream(getCurrentLayoutFilePath().ToStdWstring(), 0, 1, nullptr);
    const bool written = stream.write(content);
    // close() stands first in the test so that it runs even after a failed write, and an error
    // that shows only on closing counts as a failure too.
    if (!stream.close() || !written) {
        frameworklog::logf(BasicLogger::Error, L"LayoutManager:: Failed to write the current layout's name: %s",
                           KVutils::utf8ToWide(stream.errorText()).c_str());
        if (reason != nullptr)
            *reason = stream.errorText();
        return false;
    }
    return true;
}

// A layout name becomes a file name in the user's folder. A separator would point into another
// folder, and a file with a leading dot would be passed over by loadAllLayoutsFromDisk(). This is
// wider than the characters getLayoutNameValidator() accepts, so files named by other means still
// load.
bool isSafeLayoutName(const wxString& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    for (wxUniChar c : name)
        if (c == '/' || c == '\\' || c == 0)
            return false;
    return true;
}

// --- records ---------------------------------------------------------------------------

LayoutManager::Layout::Layout(LayoutDB* database, const wxString& layoutName, bool isLocked)
    : db(database), name(layoutName), locked(isLocked)
{
}

// The record owns its database: whoever constructs a Layout hands the pointer over and must not
// delete it.
LayoutManager::Layout::~Layout()
{
    delete db;
}

// The path follows from the name, so changing the name redirects every later save; renameLayout()
// therefore takes the old path before it sets the new name.
wxString LayoutManager::Layout::getFilename() const
{
    return getUserLayoutsDir() + name + L".xml";
}

// --- construction ----------------------------------------------------------------------

LayoutManager::LayoutManager()
    : m_dockingManager(std::make_unique<LayoutDockingManager>(wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_RECTANGLE_HINT)),
      m_dockArt(std::make_unique<KVAuiDockArt>()), m_tabArt(std::make_unique<KVAuiTabArt>())
{
    // The docking manager owns what it is given, so it gets a copy.
    m_dockingManager->SetArtProvider(m_dockArt->Clone());
    copyDefaultLayoutsOnFirstRun();
}

// Only frees the records. Nothing is saved here, so changes to a locked layout that were held in
// memory are gone.
LayoutManager::~LayoutManager()
{
    for (Layout* layout : m_layouts)
        delete layout;
    m_layouts.clear();
}

// Must be matched by term(). Layout updates and settled floating panes share one handler, because
// both mean that the user's arrangement has to be recorded.
void LayoutManager::init(wxWindow* managedWindow)
{
    m_dockingManager->SetManagedWindow(managedWindow);
    m_dockingManager->Bind(wxEVT_AUI_LAYOUT_UPDATED, &LayoutManager::onLayoutUpdated, this);
    m_dockingManager->Bind(wxEVT_AUI_FLOATING_PANE_RESIZED, &LayoutManager::onLayoutUpdated, this);
    m_dockingManager->Bind(wxEVT_AUI_PANE_CLOSE, &LayoutManager::onFloatingPaneClosed, this);
    // The docking manager handles the managed window's events before the window does.
    m_dockingManager->Bind(wxEVT_SIZE, &LayoutManager::onManagedWindowSize, this);
}

void LayoutManager::term()
{
    // The same four bindings as in init(). They go before UnInit(), so an event sent while the
    // docking manager lets go of the window no longer reaches the handlers here.
    m_dockingManager->Unbind(wxEVT_AUI_LAYOUT_UPDATED, &LayoutManager::onLayoutUpdated, this);
    m_dockingManager->Unbind(wxEVT_AUI_FLOATING_PANE_RESIZED, &LayoutManager::onLayoutUpdated, this);
    m_dockingManager->Unbind(wxEVT_AUI_PANE_CLOSE, &LayoutManager::onFloatingPaneClosed, this);
    m_dockingManager->Unbind(wxEVT_SIZE, &LayoutManager::onManagedWindowSize, this);
    m_dockingManager->UnInit();
}

wxWindow* LayoutManager::getManagedWindow() const
{
    return m_dockingManager->GetManagedWindow();
}

wxAuiManager* LayoutManager::getDockingManager() const
{
    return m_dockingManager.get();
}

// The first run is recognised by an empty user folder, not by a stored flag: one entry of any kind
// stops the copy, and a user who empties the folder gets the defaults again.
void LayoutManager::copyDefaultLayoutsOnFirstRun()
{
    const wxString userDir = getUserLayoutsDir();
    if (userDir.empty())
        return;
    std::error_code error;
    const std::filesystem::path userPath = pathOf(userDir);
    if (!std::filesystem::exists(userPath, error))
        std::filesystem::create_directory(userPath, error); // a failure shows in what follows
    // For a folder that cannot be read the iterator equals the end iterator, just as for an empty
    // one; the error, tested after the iterator is made, tells the two apart.
    if (std::filesystem::directory_iterator(userPath, error) != std::filesystem::directory_iterator() || error)
        return;

    frameworklog::log(BasicLogger::Info, L"No user layouts found. Copying default layouts.");
    const wxString defaultsDir = getDefaultLayoutsDir();
    const wxArrayString defaults = kvui::EnumerateFilesRecursively(defaultsDir, "*.xml");
    if (defaults.empty())
        frameworklog::log(BasicLogger::Info, L"No default layouts found.");
    for (const wxString& source : defaults) {
        frameworklog::logf(BasicLogger::Info, L"Copying default layout '%s' to '%s'.", source.wc_str(), userDir.wc_str());
        const std::filesystem::path from = pathOf(source);
        // The search goes into subfolders, but only the file name is kept, so the copies all land
        // directly in the user folder, the one place loadAllLayoutsFromDisk() looks.
        if (!scriptfiles::copyOver(from, userPath / from.filename()))
            frameworklog::logf(BasicLogger::Error, L"Failed to copy default layout '%s'", source.wc_str());
    }
    // Copied separately because the search above takes only .xml files. Defaults without this file
    // are no error: loadLayouts() then shows the first layout.
    const wxString currentSource = defaultsDir + L"CurrentLayout.txt";
    if (std::filesystem::is_regular_file(pathOf(currentSource), error) &&
        !scriptfiles::copyOver(pathOf(currentSource), pathOf(getCurrentLayoutFilePath())))
        frameworklog::logf(BasicLogger::Error, L"Failed to copy current layout file '%s'", currentSource.wc_str());
}

// --- files -----------------------------------------------------------------------------

bool LayoutManager::setCurrentLayoutName(const wxString& name)
{
    // The name changes in memory even when the write fails. switchToLayout() relies on the result
    // to put the old name back when the choice must reach the disk.
    m_currentLayout = name;
    std::string reason;
    if (writeCurrentLayoutName(name, &reason))
        return true;
    reportUnsavable(reason);
    return false;
}

void LayoutManager::reportUnsavable(const std::string& reason)
{
    // A full or read-only folder fails every write that follows: one box says it.
    if (m_reportedUnsavable)
        return;
    // Set before the box opens, because events still run while it is up and another save may fail
    // in the meantime.
    m_reportedUnsavable = true;
    kvui::KVMessageBox("Settings cannot be saved: " + wxString::FromUTF8(reason), "qScope", wxOK | wxICON_ERROR,
                       getManagedWindow());
}

bool LayoutManager::writeLayoutFile(LayoutDB& database, const wxString& path, std::string* reason)
{
    // The stream writes beside the file and renames over it: a failed save keeps the old file.
    KVutils::FileOutputStream stream(path.ToStdWstring(), 0, 1, nullptr);
    db::SaverXML saver(stream, L"Layouts", 0, 5);
    // The saver is closed before the stream it writes to. Both the save and the closing of the
    // stream must succeed, since an error may show only when the last data goes out.
    const bool saved = saver.save(database);
    saver.close();
    if (!stream.close() || !saved) {
        frameworklog::logf(BasicLogger::Error, L"LayoutManager:: Failed to write layout file '%s': %s", path.wc_str(),
                           KVutils::utf8ToWide(stream.errorText()).c_str());
        if (reason != nullptr)
            *reason = stream.errorText();
        return false;
    }
    return true;
}

bool LayoutManager::saveLayoutToDisk(Layout* layout)
{
    if (layout == nullptr || !isSafeLayoutName(layout->name))
        return false;
    // The record's flag is the one that counts while the program runs; it is copied into the
    // database just before writing so that the file agrees with it. lockLayout() depends on this.
    layout->db->locked() = layout->locked;
    std::string reason;
    if (!writeLayoutFile(*layout->db, layout->getFilename(), &reason)) {
        reportUnsavable(reason);
        return false;
    }
    // Moved only after a successful write, so hasLayoutChanged() goes on reporting changes that
    // have not reached the file.
    layout->db->setCheckpoint();
    return true;
}

bool LayoutManager::loadLayoutDBFromDisk(LayoutDB* database, const wxString& path)
{
    std::error_code error;
    // The size is asked for before the file is opened: a missing file and one above
    // MaxLayoutFileSize both end here, before any parsing.
    const auto size = std::filesystem::file_size(pathOf(path), error);
    if (error || size > MaxLayoutFileSize)
        return false;
    KVutils::FileInputStream stream(path.ToStdWstring(), 0, nullptr);
    if (!stream.isOk())
        return false;
    LayoutLoader loader(stream, 0, nullptr, database);
    return loader.load(*database);
}

bool LayoutManager::loadLayoutFromDisk(const wxString& path)
{
    auto database = std::make_unique<LayoutDB>();
    if (!loadLayoutDBFromDisk(database.get(), path))
        return false;
    // Filling the database must not count as a user's change: without this, undo could take a
    // freshly loaded layout back to an empty one.
    database->clearUndoHistory();
    database->setCheckpoint();
    // The file name decides the layout's name, not the name stored inside: "layouts/Main View.xml"
    // is the layout "Main View", even if the file was copied or renamed by hand.
    const wxString name = wxFileName(path).GetName();
    // Two files whose names differ only in case would share every lookup: the first stays.
    if (!isSafeLayoutName(name) || getLayout(name) != nullptr)
        return false;
    // Read before release() empties the pointer; within one argument list the order of the two
    // would not be fixed.
    const bool locked = database->locked();
    addLayout(new Layout(database.release(), name, locked));
    observers.notify(&LayoutObserver::onLayoutCreated, name);
    return true;
}

void LayoutManager::loadAllLayoutsFromDisk()
{
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // With the error code passed in, a missing folder gives an empty loop instead of an exception,
    // and no layouts are loaded.
    for (const auto& entry : std::filesystem::directory_iterator(pathOf(getUserLayoutsDir()), error)) {
        const std::filesystem::path& path = entry.path();
        const std::string file = path.filename().string();
        if (entry.is_regular_file(error) && path.extension() == ".xml" && !file.empty() && file[0] != '.')
            files.push_back(path);
    }
    // Directory order is not defined. Sorting makes it predictable which of two files differing
    // only in case is kept: "Main.xml" comes before "main.xml", and loadLayoutFromDisk() then
    // refuses the second. One refused or unreadable file does not stop the others.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        const wxString path(scriptfiles::fromPath(file));
        if (!loadLayoutFromDisk(path))
            frameworklog::logf(BasicLogger::Error, L"Failed to load layout file '%s'.", path.wc_str());
    }
}

// --- names -----------------------------------------------------------------------------

wxString LayoutManager::getLegalLayoutNameCharacters()
{
    return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_ ";
}

// The taken names are those at the time of the call, so a validator kept for longer does not know
// layouts added since.
kvui::KVSimpleTextCtrlValidator LayoutManager::getLayoutNameValidator() const
{
    kvui::KVSimpleTextCtrlValidator validator(wxFILTER_EXCLUDE_LIST | wxFILTER_INCLUDE_CHAR_LIST | wxFILTER_EMPTY);
    wxArrayString invalid;
    for (const Layout* layout : m_layouts)
        invalid.Add(layout->name);
    invalid.Add(wxString());
    validator.setInvalidStrings(invalid);
    validator.setValidCharacters(getLegalLayoutNameCharacters());
    return validator;
}

bool LayoutManager::isLayoutNameUnique(const wxString& name) const
{
    // Ignoring case: lookups ignore it, and so may the file system.
    return getLayout(name) == nullptr;
}

wxString LayoutManager::makeUniqueLayoutName(const wxString& base) const
{
    // A free name comes back as it is, so passing a name through here twice changes nothing;
    // onLayoutUpdated() and saveNewLayout() do just that.
    wxString candidate = base;
    while (!isLayoutNameUnique(candidate))
        candidate = scriptfiles::incrementNumericSuffix(candidate.ToStdWstring());
    return candidate;
}

// --- queries ---------------------------------------------------------------------------

LayoutManager::Layout* LayoutManager::getLayout(const wxString& name) const
{
    for (Layout* layout : m_layouts)
        if (layout->name.CmpNoCase(name) == 0)
            return layout;
    return nullptr;
}

std::vector<wxString> LayoutManager::getLayouts() const
{
    std::vector<wxString> names;
    for (const Layout* layout : m_layouts)
        names.push_back(layout->name);
    return names;
}

bool LayoutManager::hasLayoutChanged(const wxString& name) const
{
    const Layout* layout = getLayout(name);
    return layout != nullptr && layout->db->changedSinceCheckpoint();
}

bool LayoutManager::isLayoutLocked(const wxString& name) const
{
    const Layout* layout = getLayout(name);
    return layout != nullptr && layout->locked;
}

bool LayoutManager::canUndoLayoutChange() const
{
    // An empty current name stands for no layout shown; the other functions on the current layout
    // make the same test.
    const Layout* layout = m_currentLayout.empty() ? nullptr : getLayout(m_currentLayout);
    return layout != nullptr && layout->db->canUndo();
}

bool LayoutManager::canRedoLayoutChange() const
{
    const Layout* layout = m_currentLayout.empty() ? nullptr : getLayout(m_currentLayout);
    return layout != nullptr && layout->db->canRedo();
}

// Takes ownership of the record. The caller must have made sure that its name is free, as nothing
// is checked here.
void LayoutManager::addLayout(Layout* layout)
{
    m_layouts.push_back(layout);
    std::stable_sort(m_layouts.begin(), m_layouts.end(), sortsBefore);
}

// --- building and rebuilding -----------------------------------------------------------

void LayoutManager::buildLayoutDB(Layout* layout, const wxString& name)
{
    // Records what is on screen, the reverse of buildAuiManagerFromLayoutDB(). Only the database
    // in memory changes; writing the file is left to the caller.
    LayoutDB& database = *layout->db;
    {
        // Clearing and refilling the panes is grouped into one block, so a single undo takes back
        // the whole change instead of stopping at a half-filled database.
        db::ChangeBlock block(database, 1, L"build layoutdb");
        database.panes().clear();
        database.setName(name.ToStdWstring());
        database.auiPerspectiveString() = m_dockingManager->SavePerspective().ToStdWstring();
        wxAuiPaneInfoArray& panes = m_dockingManager->GetAllPanes();
        for (size_t i = 0; i < panes.GetCount(); ++i) {
            auto* pane = new Pane(panes[i].name.ToStdWstring(), nullptr, 0);
            database.panes().add(pane);
            // A pane whose window is not one of our notebooks is still recorded by name, but
            // without windows.
            auto* notebook = dynamic_cast<KVAuiNotebook*>(panes[i].window);
            if (notebook == nullptr)
                continue;
            for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
                auto* window = new Window();
                window->displayName() = getWindowName(notebook->GetPage(page)).ToStdWstring();
                pane->windows().add(window);
            }
            // A lone page is stored as index 0 whatever the notebook reports as its selection.
            pane->activeWindow() = notebook->GetPageCount() == 1 ? 0 : notebook->GetSelection();
        }
    }
    // A block that changed nothing leaves no undo step in the database library: an
    // unchanged arrangement needs no clean-up here.
}

// Rebuilds the screen in a fixed order: free the windows, discard the old notebooks, create the
// named panes, load the perspective, then place the windows. A null layout skips the two middle
// steps, so that only the windows are placed.
void LayoutManager::buildAuiManagerFromLayoutDB(Layout* layout, bool removeEmptyPanes)
{
    wxWindow* managed = getManagedWindow();
    // The places windows were hidden from belong to the arrangement that goes now.
    m_formerPlaces.clear();
    {
        kvui::WindowFreezer freezer(managed);
        // The windows are pages of notebooks that are about to go, and a wx parent destroys its
        // children. Moving them to the managed window first keeps them alive for the new
        // arrangement.
        for (const auto& [name, window] : m_windowsByName)
            if (window->GetParent() != managed) {
                window->Hide();
                window->Reparent(managed);
            }
        // A copy of the array, because discarding notebooks may change the docking manager's own
        // list during the loop.
        wxAuiPaneInfoArray panes = m_dockingManager->GetAllPanes();
        for (size_t i = 0; i < panes.GetCount(); ++i)
            discardNotebook(panes[i].window);

        if (layout != nullptr) {
            for (size_t i = 0; i < layout->db->panes().size(); ++i) {
                const wxString paneName(layout->db->pane(i).getName());
                // The docking manager takes one pane of a name; a file may hold more.
                if (m_dockingManager->GetPane(paneName).IsOk()) {
                    frameworklog::logf(BasicLogger::Warning,
                                       L"Layout '%s' holds a second pane named '%s'; the first one is kept.",
                                       layout->name.wc_str(), paneName.wc_str());
                    continue;
                }
                // The panes must exist before the perspective is loaded: LoadPerspective() applies
                // the saved places to panes it finds by name and does not create any.
                auto* notebook = new KVAuiNotebook(this, paneName);
                wxAuiPaneInfo info;
                info.Name(paneName).CaptionVisible(true);
                m_dockingManager->AddPane(notebook, info);
            }
            // Sizes saved in a larger window must not crush the centre pane in this one; what
            // is stored stays as it was until the user changes the arrangement.
            m_storedPerspective = wxString(layout->db->auiPerspectiveString().get());
            // Both texts are kept: the stored one as the source for later fits, the fitted one to
            // notice when a new window size calls for a different result. While m_fitting is set,
            // onManagedWindowSize() repeats the fit.
            m_fittedPerspective = fittedPerspective(m_storedPerspective);
            m_fitting = true;
            if (!m_dockingManager->LoadPerspective(m_fittedPerspective, false))
                frameworklog::logf(BasicLogger::Error, L"LoadPerspective() failed for layout '%s'.", layout->name.wc_str());
        } else {
            m_fitting = false;
        }
        // Done after the notebooks and the perspective are in place, so that each window can go to
        // the pane the layout gives it.
        for (const auto& [name, window] : m_windowsByName)
            placeWindow(window, name);
        if (removeEmptyPanes)
            doRemoveEmptyPanes();
    }
    // A rebuild is never recorded as a user change.
    const bool connected = m_dockingManager->Unbind(wxEVT_AUI_LAYOUT_UPDATED, &LayoutManager::onLayoutUpdated, this);
    // Inside a batch the screen is not laid out here, so several rebuilds do not each cost a full
    // update.
    if (m_batchDepth == 0)
        m_dockingManager->Update();
    updateNotebookGrippers();
    // Bound again only if it was bound before; otherwise a rebuild outside init() and term() would
    // leave a handler behind, or a second binding would record each change twice.
    if (connected)
        m_dockingManager->Bind(wxEVT_AUI_LAYOUT_UPDATED, &LayoutManager::onLayoutUpdated, this);
}

// --- switching and recording -----------------------------------------------------------

bool LayoutManager::switchToLayout(const wxString& name, bool removeEmptyPanes)
{
    return switchToLayout(name, removeEmptyPanes, NameFile::kMustWrite);
}

bool LayoutManager::switchToLayout(const wxString& name, bool removeEmptyPanes, NameFile nameFile)
{
    // Asking for the layout already shown does nothing, so it neither reads the file again nor
    // drops changes held in memory; revertLayout() is the way to do that.
    if (name == m_currentLayout)
        return true;
    // Changes to a locked layout are held only in memory. Leaving it moves the checkpoint, so it
    // no longer counts as changed, and switching back reads its file again.
    if (Layout* current = getLayout(m_currentLayout); current != nullptr && !m_currentLayout.empty())
        current->db->setCheckpoint();
    Layout* layout = nullptr;
    // An empty name is a valid request to show no layout. An unknown one fails here, before
    // anything has been changed on screen or in the current-layout file.
    if (!name.empty()) {
        layout = getLayout(name);
        if (layout == nullptr) {
            frameworklog::logf(BasicLogger::Error, L"Failed to switch to layout '%s'.", name.wc_str());
            return false;
        }
    }
    const wxString oldName = m_currentLayout;
    // A user's choice must reach the disk, or the next start would show another layout. The
    // program's own choice is shown even when it cannot be written: unshown, the panes would
    // float about with no layout to record them.
    if (nameFile == NameFile::kAlreadyNames)
        m_currentLayout = name;
    else if (!setCurrentLayoutName(name) && nameFile == NameFile::kMustWrite) {
        m_currentLayout = oldName;
        frameworklog::logf(BasicLogger::Error, L"Failed to switch to layout '%s'.", name.wc_str());
        return false;
    }
    std::error_code error;
    // The program's own new layout whose file could not be written is shown as it is held.
    const bool unwritten = nameFile == NameFile::kTryToWrite && layout != nullptr &&
                           !std::filesystem::exists(pathOf(layout->getFilename()), error);
    if (layout != nullptr && !unwritten) {
        // A read that finds the content unchanged leaves no undo step.
        if (!loadLayoutDBFromDisk(layout->db, layout->getFilename())) {
            frameworklog::logf(BasicLogger::Error, L"Failed to load layout '%s' from disk when switching layout.",
                               name.wc_str());
            // The panes still show the old layout: keep its name, so the next recorded change
            // is not saved over the layout that could not be read.
            if (nameFile == NameFile::kAlreadyNames)
                m_currentLayout = oldName;
            else
                setCurrentLayoutName(oldName);
            return false;
        }
        // The file may have changed since it was first loaded, so its locked flag replaces the one
        // in the record.
        layout->locked = layout->db->locked();
        layout->db->setCheckpoint();
    }
    buildAuiManagerFromLayoutDB(layout, removeEmptyPanes);
    // Sent after the rebuild, so observers already find the new panes and the new current name.
    observers.notify(&LayoutObserver::onLayoutSwitched, oldName, m_currentLayout);
    updateNotebookGrippers();
    return true;
}

// With no layouts left the empty name is passed on, which rebuilds the panes without a layout.
void LayoutManager::switchToFirstAvailableLayout()
{
    switchToLayout(m_layouts.empty() ? wxString() : m_layouts.front()->name, true);
}

void LayoutManager::loadLayouts()
{
    // Recording is off while layouts load, so that events from setting up the screen are not taken
    // for a user's change and saved over a layout.
    m_recording = false;
    loadAllLayoutsFromDisk();
    const wxString named = readCurrentLayoutName();
    // The lookup ignores case, but the file counts as naming the layout only on an exact match. If
    // it says "main" and the layout is "Main", the layout is shown and the file is written again
    // with the layout's spelling.
    Layout* layout = named.empty() ? nullptr : getLayout(named);
    // A current layout whose file is there but cannot be read is made again, under its name.
    std::error_code error;
    if (layout == nullptr && isSafeLayoutName(named) &&
        std::filesystem::is_regular_file(pathOf(getUserLayoutsDir() + named + L".xml"), error) &&
        replaceDamagedLayout(named))
        layout = getLayout(named);
    // The file names the layout shown: it is not written again, so a start with a full disk
    // shows it all the same.
    if (layout != nullptr && layout->name == named)
        switchToLayout(layout->name, false, NameFile::kAlreadyNames);
    else if (layout != nullptr)
        switchToLayout(layout->name, false, NameFile::kTryToWrite);
    else if (!m_layouts.empty())
        switchToLayout(m_layouts.front()->name, false, NameFile::kTryToWrite);
    // If there was no layout to show, the current name is still empty, and the user's first change
    // makes onLayoutUpdated() create one.
    m_recording = true;
}

wxString LayoutManager::fittedPerspective(const wxString& perspective) const
{
    wxAuiDockArt* art = m_dockingManager->GetArtProvider();
    // Without an art provider 4 and 1 are used, which gives each dock an overhead of 4 + 2 * 1 =
    // 6.
    const int sash = art != nullptr ? art->GetMetric(wxAUI_DOCKART_SASH_SIZE) : 4;
    const int border = art != nullptr ? art->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE) : 1;
    wxWindow* managed = getManagedWindow();
    return managed != nullptr ? fitPerspectiveToArea(perspective, managed->GetClientSize(), sash + 2 * border)
                              : perspective;
}

void LayoutManager::onManagedWindowSize(wxSizeEvent& event)
{
    // Skipped first, so that the docking manager's own size handling runs whichever way this
    // function returns.
    event.Skip();
    if (!m_fitting || m_batchDepth > 0 || m_storedPerspective.empty())
        return;
    // Fitted from the stored text, not from the last fit, so sizes come back when the window
    // grows. With an overhead of 6, a left dock of 600 shrinks to 527 in a window 800 wide and is
    // 600 again at 1600.
    const wxString fitted = fittedPerspective(m_storedPerspective);
    if (fitted == m_fittedPerspective)
        return;
    m_fittedPerspective = fitted;
    m_dockingManager->LoadPerspective(fitted, false);
    // Not a user change: nothing is recorded.
    m_dockingManager->Update();
}

bool LayoutManager::replaceDamagedLayout(const wxString& name)
{
    const wxString path = getUserLayoutsDir() + name + L".xml";
    const wxString aside = path + KVutils::damagedCopySuffix();
    std::error_code error;
    // Moved rather than overwritten, so the user's unreadable file is kept. If the move fails
    // nothing is replaced, and loadLayouts() goes on to the first layout it could load.
    std::filesystem::rename(pathOf(path), pathOf(aside), error);
    if (error) {
        frameworklog::logf(BasicLogger::Error, L"The damaged layout file '%s' cannot be moved aside: %s", path.wc_str(),
                           KVutils::utf8ToWide(error.message()).c_str());
        return false;
    }
    frameworklog::logf(BasicLogger::Warning,
                       L"The layout file '%s' cannot be read; it was moved to '%s' and the default layout goes on "
                       L"under its name.",
                       path.wc_str(), aside.wc_str());
    // The default layout is the one the shipped current-layout file names, else the first.
    auto database = std::make_unique<LayoutDB>(name.ToStdWstring());
    const wxString defaultsDir = getDefaultLayoutsDir();
    wxString source;
    {
        std::ifstream file(pathOf(defaultsDir + L"CurrentLayout.txt"), std::ios::binary);
        std::string line;
        if (file && std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            source = defaultsDir + wxString(KVutils::utf8ToWide(line)) + L".xml";
        }
    }
    if (source.empty() || !loadLayoutDBFromDisk(database.get(), source)) {
        const wxArrayString defaults = kvui::EnumerateFilesRecursively(defaultsDir, "*.xml");
        // Each attempt starts with a fresh database, so nothing read from a default that failed
        // halfway is mixed into the next. If every attempt fails, the database stays empty and is
        // filled from the screen below.
        database = std::make_unique<LayoutDB>(name.ToStdWstring());
        if (defaults.empty() || !loadLayoutDBFromDisk(database.get(), defaults[0]))
            database = std::make_unique<LayoutDB>(name.ToStdWstring());
    }
    {
        db::ChangeBlock block(*database, 1, L"name the default layout");
        // A default file brings its own name along; the replacement has to carry the name of the
        // layout it stands in for.
        database->setName(name.ToStdWstring());
    }
    database->clearUndoHistory();
    const bool locked = database->locked();
    auto* layout = new Layout(database.release(), name, locked);
    if (layout->db->panes().size() == 0)
        buildLayoutDB(layout, name); // no default layout could be read: the arrangement as it is
    saveLayoutToDisk(layout);
    // Cleared once more because buildLayoutDB() may have added an undo step. The replacement
    // starts unchanged and with nothing to undo.
    layout->db->clearUndoHistory();
    layout->db->setCheckpoint();
    addLayout(layout);
    observers.notify(&LayoutObserver::onLayoutCreated, name);
    return true;
}

void LayoutManager::onLayoutUpdated(wxAuiManagerEvent&)
{
    // Reached after each update and each finished drag. What follows depends on the current
    // layout: none leads to a new one, a locked one is recorded in memory only, and an unlocked
    // one is saved at once.
    if (!m_recording)
        return;
    // The user changed the arrangement: from now on it is theirs as it is.
    m_fitting = false;
    if (m_currentLayout.empty()) {
        // Made current even when its name cannot be written, so a failed write never makes
        // another new layout at the next change.
        const wxString name = saveNewLayout(makeUniqueLayoutName("New Layout"), false);
        switchToLayout(name, true, NameFile::kTryToWrite);
    } else if (Layout* layout = getLayout(m_currentLayout); layout != nullptr && layout->locked) {
        // The file is left alone, but the change is recorded, so undo works and hasLayoutChanged()
        // reports it. updateLayout() writes it later, or revertLayout() drops it.
        buildLayoutDB(layout, m_currentLayout);
    } else {
        saveCurrentLayout();
    }
    observers.notify(&LayoutObserver::onCurrentLayoutChanged);
}

// --- layout operations -----------------------------------------------------------------

bool LayoutManager::saveCurrentLayout()
{
    Layout* layout = m_currentLayout.empty() ? nullptr : getLayout(m_currentLayout);
    if (layout == nullptr)
        return false;
    buildLayoutDB(layout, m_currentLayout);
    if (!saveLayoutToDisk(layout)) {
        frameworklog::log(BasicLogger::Error, L"Failed to save layout to disk in LayoutManager::saveCurrentLayout().");
        return false;
    }
    return true;
}

// Returns the name actually used, which differs from the requested one if that was taken. An empty
// result means the name was refused. The new layout is not made current here.
wxString LayoutManager::saveNewLayout(const wxString& requested, bool locked)
{
    if (!isSafeLayoutName(requested)) {
        frameworklog::logf(BasicLogger::Warning, L"Refused layout name '%s': it cannot name a layout file.",
                           requested.wc_str());
        return wxString();
    }
    const wxString name = makeUniqueLayoutName(requested);
    Layout* current = m_currentLayout.empty() ? nullptr : getLayout(m_currentLayout);
    Layout* layout = nullptr;
    if (current != nullptr) {
        // With a layout shown, its database is copied, so properties stored as dynamic attributes
        // come along. Without one, or if no copy can be made, the panes on screen are recorded
        // into an empty database.
        if (auto* copy = dynamic_cast<LayoutDB*>(current->db->makeCopy(name.ToStdWstring())))
            layout = new Layout(copy, name, locked);
    }
    if (layout == nullptr) {
        layout = new Layout(new LayoutDB(name.ToStdWstring()), name, locked);
        buildLayoutDB(layout, name);
    }
    // A failed write is only logged: the layout is still added and its name returned, and
    // onLayoutUpdated() can show it from memory.
    if (!saveLayoutToDisk(layout))
        frameworklog::logf(BasicLogger::Error, L"Failed to save layout '%s' in LayoutManager::saveNewLayout().",
                           name.wc_str());
    // The copying or building is not a user's change; undo in the new layout must not go back past
    // its creation.
    layout->db->clearUndoHistory();
    addLayout(layout);
    observers.notify(&LayoutObserver::onLayoutCreated, name);
    return name;
}

wxString LayoutManager::copyLayout(const wxString& sourceName, const wxString& newName)
{
    Layout* source = getLayout(sourceName);
    if (source == nullptr) {
        frameworklog::logf(BasicLogger::Error, L"Failed to copy layout '%s'.", sourceName.wc_str());
        return wxString();
    }
    // Without a new name the source's own is used. It is always taken, by the source itself, so
    // makeUniqueLayoutName() gives the copy another one.
    const wxString requested = newName.empty() ? source->name : newName;
    if (!isSafeLayoutName(requested)) {
        frameworklog::logf(BasicLogger::Warning, L"Refused layout name '%s': it cannot name a layout file.",
                           requested.wc_str());
        return wxString();
    }
    const wxString name = makeUniqueLayoutName(requested);
    auto* copy = dynamic_cast<LayoutDB*>(source->db->makeCopy(name.ToStdWstring()));
    if (copy == nullptr)
        return wxString();
    copy->clearUndoHistory();
    // The copy takes over the source's locked state, unlike in saveNewLayout(), where the caller
    // chooses.
    auto* layout = new Layout(copy, name, source->locked);
    addLayout(layout);
    if (!saveLayoutToDisk(layout))
        frameworklog::log(BasicLogger::Error, L"Failed to save layout to disk in LayoutManager::copyLayout().");
    observers.notify(&LayoutObserver::onLayoutCreated, name);
    return name;
}

// Changes the name in memory, saves under the new path and only then removes the old file, so a
// failed save leaves the layout on disk under its old name.
bool LayoutManager::renameLayout(const wxString& oldName, const wxString& newName)
{
    Layout* layout = getLayout(oldName);
    if (layout == nullptr || newName.empty())
        return false;
    if (oldName == newName)
        return true;
    // Another layout of that name (in any case) would share its file or its lookups.
    if (!isSafeLayoutName(newName) || (getLayout(newName) != nullptr && getLayout(newName) != layout))
        return false;

    const wxString oldFile = layout->getFilename();
    const wxString previousName = layout->name;
    const wxString previousCurrent = m_currentLayout;
    // The new name can move the layout within the sorted list; the saved order lets a failed
    // rename put everything back without sorting again.
    const std::vector<Layout*> previousOrder = m_layouts;
    layout->name = newName;
    std::stable_sort(m_layouts.begin(), m_layouts.end(), sortsBefore);
    if (m_currentLayout == oldName)
        setCurrentLayoutName(newName);

    if (!saveLayoutToDisk(layout)) {
        // Nothing on disk changed: undo the rename in memory too.
        layout->name = previousName;
        m_layouts = previousOrder;
        if (m_currentLayout != previousCurrent)
            setCurrentLayoutName(previousCurrent);
        return false;
    }
    // Only a different path is deleted: a change of letter case alone may name the same file.
    if (layout->getFilename() != oldFile) {
        std::error_code error;
        const std::filesystem::path oldPath = pathOf(oldFile), newPath = pathOf(layout->getFilename());
        // Where the file system ignores case, "Main.xml" and "main.xml" are one file, and removing
        // the old path would delete what was just saved.
        if (!std::filesystem::equivalent(oldPath, newPath, error))
            std::filesystem::remove(oldPath, error);
    }
    observers.notify(&LayoutObserver::onLayoutRenamed, oldName, newName);
    return true;
}

// Writes the database as it is held, without recording the panes first. For a locked layout this
// is the step that puts changes held in memory into its file.
void LayoutManager::updateLayout(const wxString& name)
{
    Layout* layout = getLayout(name);
    if (layout == nullptr)
        return;
    saveLayoutToDisk(layout);
    observers.notify(&LayoutObserver::onCurrentLayoutChanged);
}

void LayoutManager::revertLayout(const wxString& name)
{
    Layout* layout = getLayout(name);
    // Only a locked layout has an older state to return to: changes to an unlocked one are written
    // as they happen.
    if (layout == nullptr || !layout->locked)
        return;
    loadLayoutDBFromDisk(layout->db, layout->getFilename());
    layout->locked = layout->db->locked();
    layout->db->setCheckpoint();
    buildAuiManagerFromLayoutDB(layout, true);
    observers.notify(&LayoutObserver::onCurrentLayoutChanged);
}

void LayoutManager::lockLayout(const wxString& name, bool locked)
{
    Layout* layout = getLayout(name);
    if (layout == nullptr)
        return;
    const bool before = layout->locked;
    // Set before the save, which copies it into the file. The save writes the whole database, so
    // changes held in memory for a locked layout go to disk along with the flag.
    layout->locked = locked;
    if (!saveLayoutToDisk(layout)) {
        layout->locked = before; // the file still says the old state
        return;
    }
    observers.notify(&LayoutObserver::onLayoutLocked, layout->name, locked);
}

bool LayoutManager::doDeleteLayout(Layout* layout)
{
    if (layout == nullptr)
        return false;
    // Taken off the list before observers hear of it, so a query from a handler no longer finds
    // it. The record itself lives until the end, since its name and path are still needed.
    m_layouts.erase(std::remove(m_layouts.begin(), m_layouts.end(), layout), m_layouts.end());
    observers.notify(&LayoutObserver::onLayoutDeleted, layout->name);
    std::error_code error;
    std::filesystem::remove(pathOf(layout->getFilename()), error);
    delete layout;
    return true;
}

bool LayoutManager::deleteLayout(const wxString& name)
{
    Layout* layout = getLayout(name);
    if (layout == nullptr) {
        frameworklog::logf(BasicLogger::Error, L"Failed to delete layout '%s'. Layout not found.", name.wc_str());
        return false;
    }
    // Decided before the record is freed. Both spellings are compared because the current name may
    // differ in case from the layout's own. The switch comes last, when the deleted layout can no
    // longer be picked.
    const bool wasCurrent = layout->name == m_currentLayout || name == m_currentLayout;
    doDeleteLayout(layout);
    if (wasCurrent)
        switchToFirstAvailableLayout();
    return true;
}

bool LayoutManager::deleteAllLayouts()
{
    // Works on a copy of the list, as each deletion removes an entry from m_layouts. Locked
    // layouts go too.
    const std::vector<Layout*> all = m_layouts;
    for (Layout* layout : all)
        doDeleteLayout(layout);
    switchToFirstAvailableLayout();
    return true;
}

bool LayoutManager::deleteAllUnlockedLayouts()
{
    const std::vector<Layout*> all = m_layouts;
    bool currentGone = false;
    for (Layout* layout : all)
        if (!layout->locked) {
            // Noted before the deletion frees the record. A single switch after the loop avoids
            // showing a layout that is about to be deleted itself.
            currentGone = currentGone || layout->name == m_currentLayout;
            doDeleteLayout(layout);
        }
    if (currentGone)
        switchToFirstAvailableLayout();
    return true;
}

void LayoutManager::clearLayouts()
{
    // Files and panes stay as they are: only the records go.
    for (const wxString& name : getLayouts())
        observers.notify(&LayoutObserver::onLayoutDeleted, name);
    for (Layout* layout : m_layouts)
        delete layout;
    m_layouts.clear();
    // Cleared in memory only: the current-layout file keeps its entry, so a later loadLayouts()
    // can show the same layout again.
    m_currentLayout.clear();
}

bool LayoutManager::undoLayoutChange()
{
    Layout* layout = m_currentLayout.empty() ? nullptr : getLayout(m_currentLayout);
    if (layout == nullptr)
        return false;
    // Having nothing to undo counts as success; false means only that there is no current layout.
    if (!layout->db->canUndo())
        return true;
    layout->db->undo();
    // The database goes back first and the panes are rebuilt from it. The rebuild is not recorded,
    // so it adds no new step and the change can still be redone.
    buildAuiManagerFromLayoutDB(layout, true);
    if (!layout->locked)
        saveLayoutToDisk(layout);
    observers.notify(&LayoutObserver::onCurrentLayoutChanged);
    return true;
}

bool LayoutManager::redoLayoutChange()
{
    Layout* layout = m_currentLayout.empty() ? nullptr : getLayout(m_currentLayout);
    if (layout == nullptr)
        return false;
    if (!layout->db->canRedo())
        return true;
    layout->db->redo();
    buildAuiManagerFromLayoutDB(layout, true);
    // As with undo, only an unlocked layout is written; a locked one keeps the result in memory.
    if (!layout->locked)
        saveLayoutToDisk(layout);
    observers.notify(&LayoutObserver::onCurrentLayoutChanged);
    return true;
}

// --- properties ------------------------------------------------------------------------

LayoutDB* LayoutManager::currentDatabase() const
{
    const Layout* layout = m_currentLayout.empty() ? nullptr : getLayout(m_currentLayout);
    return layout != nullptr ? layout->db : nullptr;
}

namespace {

template <typename A, db::AttributeKind Kind, typename T>
bool readProperty(const LayoutDB* database, const wxString& name, T& value)
{
    // The attribute class and the kind must belong together, as the cast rests on the kind that
    // findProperty() checked. The caller's value is left untouched when the property is missing.
    auto* attribute = static_cast<A*>(findProperty(database, name, Kind));
    if (attribute == nullptr)
        return false;
    value = attribute->get();
    return true;
}

// Adds the property with the value as its default when it is missing, then sets it.
template <typename A, db::AttributeKind Kind, typename T, typename Add>
bool writeProperty(LayoutDB* database, const wxString& name, const T& value, Add add)
{
    if (database == nullptr)
        return false;
    auto* attribute = static_cast<A*>(findProperty(database, name, Kind));
    if (attribute == nullptr)
        attribute = add(*database, name.ToStdWstring());
    if (attribute == nullptr)
        return false;
    // Changes only the database in memory: no file is written and no observer is told, so the
    // value reaches the disk with the layout's next save.
    attribute->set(value);
    return true;
}

} // namespace

bool LayoutManager::getFloatProperty(const wxString& name, float& value) const
{
    return readProperty<db::FloatAttribute, db::AttributeKind::Float>(currentDatabase(), name, value);
}

bool LayoutManager::getIntProperty(const wxString& name, int& value) const
{
    return readProperty<db::IntAttribute, db::AttributeKind::Int>(currentDatabase(), name, value);
}

bool LayoutManager::getBoolProperty(const wxString& name, bool& value) const
{
    return readProperty<db::BoolAttribute, db::AttributeKind::Bool>(currentDatabase(), name, value);
}

bool LayoutManager::getStringProperty(const wxString& name, wxString& value) const
{
    // Read into the attribute's own text type first, then converted; the caller's string changes
    // only on success.
    std::wstring text;
    if (!readProperty<db::StringAttribute, db::AttributeKind::String>(currentDatabase(), name, text))
        return false;
    value = text;
    return true;
}

bool LayoutManager::setFloatProperty(const wxString& name, float value)
{
    return writeProperty<db::FloatAttribute, db::AttributeKind::Float>(
        currentDatabase(), name, value, [value](LayoutDB& database, const std::wstring& key) {
            // The limits span the whole range, so no value is cut off. For float the lower end is
            // lowest(), since min() is the smallest positive number.
            return database.addDynamicFloat(key, value, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
        });
}

bool LayoutManager::setIntProperty(const wxString& name, int value)
{
    return writeProperty<db::IntAttribute, db::AttributeKind::Int>(
        currentDatabase(), name, value, [value](LayoutDB& database, const std::wstring& key) {
            return database.addDynamicInt(key, value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        });
}

bool LayoutManager::setBoolProperty(const wxString& name, bool value)
{
    return writeProperty<db::BoolAttribute, db::AttributeKind::Bool>(
        currentDatabase(), name, value,
        [value](LayoutDB& database, const std::wstring& key) { return database.addDynamicBool(key, value); });
}

bool LayoutManager::setStringProperty(const wxString& name, const wxString& value)
{
    // Converted once for both adding and setting. The lambda may hold it by reference because it
    // is called only before writeProperty() returns.
    const std::wstring text = value.ToStdWstring();
    return writeProperty<db::StringAttribute, db::AttributeKind::String>(
        currentDatabase(), name, text,
        [&text](LayoutDB& database, const std::wstring& key) { return database.addDynamicString(key, text); });
}

} // namespace ORV
