#pragma once

// A complete main frame for hosts that do not build theirs from Lua: fixed File, Edit and
// Help menus, a tool-bar row, the area a docked layout fills, and a status row with the
// progress bar the window manager reports to.

#include "framework/app/ORVBasicFrame.h"

#include <wx/accel.h>

#include <memory>
#include <vector>

namespace kvui {
class KVMenuBarFocusHelper;
class KVProgressBar;
class Menu;
class MenuBar;
class Panel;
class PanelBuilder;
} // namespace kvui

namespace ORV {

class LayoutManager;

class ORVCORE_API ORVFrame : public ORVBasicFrame
{
public:
    /// The global state the menu-bar focus helper takes in the window manager.
    static constexpr unsigned focusHelperState = 0;

    explicit ORVFrame(ORVCommonApp* app);
    ~ORVFrame() override;

    // Building, in this order: ids, window hierarchy, menus, layout manager, event
    // handlers, accelerators (the menus before the accelerators).
    /// Takes the four command ids: quit, about, run script, edit colours.
    virtual void initDynamicMenuIDs();
    /// A panel holding, top to bottom, the tool-bar row, the layout area and the status row.
    virtual void buildWindowHierarchy(kvui::PanelBuilder& builder);
    /// "&File", "&Edit", "&Window", "&Layout" (when made), "&Help"; makes the menu-bar focus
    /// helper the window manager's current global state.
    virtual void initMenuBar();
    /// Adds nothing; hosts add their buttons to the row.
    virtual void initToolBar(kvui::PanelBuilder& builder);
    /// The script entry and the progress bar, which goes to the window manager.
    virtual void initStatusBar(kvui::PanelBuilder& builder);
    /// Hands the layout area to the layout manager and loads the layouts (when there is one).
    virtual void initLayoutManager();
    virtual void initEventHandlers();
    /// Gathers the menus' accelerators into `list` and gives the frame that table.
    virtual void initAccelerators(std::vector<wxAcceleratorEntry>& list);
    /// Shows the colour editor, made on first use.
    virtual void showColourEditorDialog();

    virtual void onQuit(wxCommandEvent& event);
    virtual void onAbout(wxCommandEvent& event);
    virtual void onRunScript(wxCommandEvent& event);
    virtual void onEditColours(wxCommandEvent& event);
    /// Tells the application, then lets the frame close.
    void onClose(wxCloseEvent& event) override;

    int getQuitId() const { return m_quitId; }
    int getAboutId() const { return m_aboutId; }
    int getRunScriptId() const { return m_runScriptId; }
    int getEditColoursId() const { return m_editColoursId; }
    kvui::Panel* getLayoutHost() const { return m_layoutHost; }
    wxWindow* getColourEditor() const { return m_colourEditor; }
    wxWindow* getScriptEntry() const { return m_scriptEntry; }
    kvui::KVProgressBar* getProgressBar() const { return m_progressBar; }
    LayoutManager* getLayoutManager() const { return m_layoutManager; }

protected:
    /// Made with the frame, deleted with it.
    LayoutManager* m_layoutManager = nullptr;
    kvui::Panel* m_layoutHost = nullptr;
    /// The colour editor dialog (made on first use) and the one-line script entry.
    wxWindow* m_colourEditor = nullptr;
    wxWindow* m_scriptEntry = nullptr;
    kvui::KVProgressBar* m_progressBar = nullptr;
    // The menu bar owns its menus once they are appended.
    kvui::MenuBar* m_menuBar = nullptr;
    kvui::Menu* m_fileMenu = nullptr;
    kvui::Menu* m_windowMenu = nullptr;
    kvui::Menu* m_layoutMenu = nullptr;
    kvui::Menu* m_editMenu = nullptr;
    kvui::Menu* m_helpMenu = nullptr;
    int m_runScriptId = wxID_NONE;
    int m_quitId = wxID_NONE;
    int m_aboutId = wxID_NONE;
    int m_editColoursId = wxID_NONE;

private:
    std::unique_ptr<kvui::KVMenuBarFocusHelper> m_focusHelper;
};

} // namespace ORV
