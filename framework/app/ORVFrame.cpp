/*
 * Builds a main frame in separate steps, each leaving ids or pointers that later ones use. The ids
 * feed the menus and the event bindings, buildWindowHierarchy makes the panel that
 * initLayoutManager hands on, and initMenuBar makes the bar whose accelerators are gathered last.
 * The window, script and environment managers are reached through gORV, and work that needs a
 * missing one is left out. What is registered with the window manager here is withdrawn in the
 * destructor, because it points into this frame.
 */
#include "framework/app/ORVFrame.h"

#include "framework/app/EnvData.h"
#include "framework/app/LayoutManager.h"
#include "framework/app/LayoutMenus.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "framework/scripting/ColourEditor.h"
#include "framework/scripting/ScriptManager.h"
#include "framework/scripting/SimpleScriptEntryPanel.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/GuiController.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/Menu.h"
#include "platform/kvwidgets/PanelBuilder.h"
#include "platform/kvwidgets/Window.h"

#include <wx/filedlg.h>

namespace ORV {

// The layout manager exists from construction on, so initMenuBar can pass it to the Window and
// Layout menus before initLayoutManager gives it a panel.
ORVFrame::ORVFrame(ORVCommonApp* app) : ORVBasicFrame(app), m_layoutManager(new LayoutManager()) {}

ORVFrame::~ORVFrame()
{
    // The manage dialog observes the layout manager, so it goes first; the menus go with
    // the menu bar later and no longer touch the manager then.
    if (auto* layoutMenu = dynamic_cast<ORVLayoutMenu*>(m_layoutMenu))
        layoutMenu->closeManageLayoutsDialog();
    delete m_layoutManager;
    m_layoutManager = nullptr;
    // The window manager must not offer events to a helper that is gone.
    if (m_focusHelper && gORV.windowManager != nullptr)
        if (kvui::GuiController* controller = gORV.windowManager->getGlobalController())
            controller->unregisterState(focusHelperState);
    // The bar is a child window and dies with the frame, so the window manager has to let go of
    // its pointer first. A null bar means none was handed over.
    if (gORV.windowManager != nullptr && m_progressBar != nullptr)
        gORV.windowManager->setStatusProgressBar(nullptr);
}

void ORVFrame::initDynamicMenuIDs()
{
    // Until this runs the ids are wxID_NONE, so it has to come before the menus and the event
    // bindings, which both take the ids by value.
    m_quitId = wxWindow::NewControlId();
    m_aboutId = wxWindow::NewControlId();
    m_runScriptId = wxWindow::NewControlId();
    m_editColoursId = wxWindow::NewControlId();
}

void ORVFrame::buildWindowHierarchy(kvui::PanelBuilder& builder)
{
    // The menu bar is the frame's own on this toolkit, so it heads the window, not the panel.
    auto* panel = new kvui::Panel(builder.getParent(), wxID_ANY);
    builder.add(panel, 1, wxEXPAND);
    kvui::PanelBuilder inner(panel, wxVERTICAL);
    inner.beginHorizontal(0, wxEXPAND);
    // The row is opened and closed around this call, so an override only has to add its controls
    // to the builder.
    initToolBar(inner);
    inner.end();
    // The tool-bar and status rows have proportion 0 and this panel 1, so it takes all the height
    // they leave.
    m_layoutHost = new kvui::Panel(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), "LayoutHost");
    inner.add(m_layoutHost, 1, wxEXPAND);
    initStatusBar(inner);
    inner.finish();
}

void ORVFrame::initToolBar(kvui::PanelBuilder&) {}

void ORVFrame::initStatusBar(kvui::PanelBuilder& builder)
{
    builder.beginHorizontal(0, wxEXPAND);
    auto* entry = new SimpleScriptEntryPanel(200, false);
    entry->Create(builder.getParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(),
                  "SimpleScriptEntryPanel");
    m_scriptEntry = entry;
    // The entry and the progress bar both have proportion 1 and so share the row's width equally.
    builder.add(m_scriptEntry, 1, wxEXPAND);
    m_progressBar = new kvui::KVProgressBar(builder.getParent(), wxID_ANY);
    m_progressBar->setRange(100);
    builder.add(m_progressBar, 1, wxEXPAND);
    builder.end();
    if (gORV.windowManager != nullptr)
        gORV.windowManager->setStatusProgressBar(m_progressBar);
}

void ORVFrame::initMenuBar()
{
    m_menuBar = new kvui::MenuBar();
    m_fileMenu = new kvui::Menu();
    m_fileMenu->add("E&xit", m_quitId);
    m_editMenu = new kvui::Menu();
    m_editMenu->add("&Colours", m_editColoursId, true);
    m_helpMenu = new kvui::Menu();
    m_helpMenu->add("&About...", m_aboutId);
    if (m_layoutManager != nullptr) {
        m_windowMenu = new ORVWindowMenu(m_layoutManager, this, nullptr);
        m_layoutMenu = new ORVLayoutMenu(m_layoutManager, this);
    }

    m_menuBar->Append(m_fileMenu, "&File");
    m_menuBar->Append(m_editMenu, "&Edit");
    if (m_windowMenu != nullptr)
        m_menuBar->Append(m_windowMenu, "&Window");
    if (m_layoutMenu != nullptr)
        m_menuBar->Append(m_layoutMenu, "&Layout");
    m_menuBar->Append(m_helpMenu, "&Help");
    // The frame owns the bar from here on, and through it the menus appended above.
    SetMenuBar(m_menuBar);

    if (gORV.windowManager != nullptr) {
        // The window manager gets a raw pointer while m_focusHelper keeps ownership, which is why
        // the destructor unregisters the state. The helper is registered first, so that the number
        // made current on the last line already has a state behind it.
        m_focusHelper = std::make_unique<kvui::KVMenuBarFocusHelper>(this);
        gORV.windowManager->registerGlobalState(focusHelperState, m_focusHelper.get());
        gORV.windowManager->setCurrentGlobalState(focusHelperState, nullptr);
    }
}

void ORVFrame::initLayoutManager()
{
    // Without the panel from buildWindowHierarchy this returns quietly and no layouts are loaded,
    // so a call made too early has to be repeated.
    if (m_layoutManager == nullptr || m_layoutHost == nullptr)
        return;
    m_layoutManager->init(m_layoutHost);
    m_layoutManager->loadLayouts();
}

void ORVFrame::initEventHandlers()
{
    // If the ids were still wxID_NONE here, ids taken later would reach none of these handlers.
    Bind(wxEVT_MENU, &ORVFrame::onQuit, this, m_quitId);
    Bind(wxEVT_MENU, &ORVFrame::onAbout, this, m_aboutId);
    Bind(wxEVT_MENU, &ORVFrame::onRunScript, this, m_runScriptId);
    Bind(wxEVT_MENU, &ORVFrame::onEditColours, this, m_editColoursId);
}

void ORVFrame::initAccelerators(std::vector<wxAcceleratorEntry>& list)
{
    if (m_menuBar != nullptr)
        m_menuBar->initAccelerators(list);
    // An empty list leaves the frame's present accelerator table in place.
    if (!list.empty())
        SetAcceleratorTable(wxAcceleratorTable(int(list.size()), list.data()));
}

void ORVFrame::showColourEditorDialog()
{
    // The dialog is a child of the frame, which destroys it; later calls show the same one again.
    if (m_colourEditor == nullptr) {
        auto* dialog = new ModelessColourEditor();
        dialog->Create(this, wxID_ANY, "Colours", wxDefaultPosition, wxSize(340, 540));
        m_colourEditor = dialog;
    }
    m_colourEditor->Show();
}

void ORVFrame::onQuit(wxCommandEvent&)
{
    // Sends a close event, so quitting from the menu takes the same path through onClose as
    // closing the window. False means the close may be vetoed.
    Close(false);
}

void ORVFrame::onAbout(wxCommandEvent&)
{
    // Without environment data the name is empty and the box reads just "This is ".
    const wxString name = gORV.envData != nullptr ? gORV.envData->getAppDisplayName() : wxString();
    kvui::KVMessageBox(wxEmptyString, "This is " + name, wxOK);
}

void ORVFrame::onRunScript(wxCommandEvent&)
{
    const wxString folder = gORV.envData != nullptr ? gORV.envData->getAppScriptsDir() : wxString();
    wxFileDialog dialog(this, "Select script to run", folder, wxEmptyString, "*");
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (gORV.scriptManager != nullptr)
        gORV.scriptManager->doFile(dialog.GetPath());
}

void ORVFrame::onEditColours(wxCommandEvent&)
{
    showColourEditorDialog();
}

void ORVFrame::onClose(wxCloseEvent& event)
{
    // Tearing the frame down is not a change of the layout.
    if (m_layoutManager != nullptr)
        m_layoutManager->stopRecordingLayoutChanges();
    ORVBasicFrame::onClose(event);
}

} // namespace ORV
