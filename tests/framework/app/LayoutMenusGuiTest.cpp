// The layout and window menus, the pane menu, the manage-layouts dialog, the splitter
// synchroniser and the dock and tab art, on real windows.

#include "tests/framework/app/LayoutFixture.h"
#include "tests/framework/app/PopupOnScreen.h"
#include "tests/support/ScreenShot.h"

#include "framework/app/KVAuiArt.h"
#include "framework/app/KVSplitterLayoutSynchroniser.h"
#include "framework/app/LayoutMenus.h"
#include "framework/app/ManageLayoutsDialog.h"

#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/luaplus/LuaState.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <memory>

namespace layouttest {
namespace {

/// The labels of a menu's items, "-" for separators, with sub-menus as "label>" followed by
/// their items and "<".
std::vector<std::string> labelsOf(const wxMenu& menu)
{
    // The menu tree is flattened in depth-first order so that one vector comparison covers the
    // nesting too. A menu holding a sub-menu "Tools" with the item "Log" gives "Tools>", "Log",
    // "<". GetItemLabelText drops mnemonics and accelerator text, so expected labels are written
    // without "&" or shortcut keys.
    std::vector<std::string> labels;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) {
            labels.push_back("-");
            continue;
        }
        labels.push_back(item->GetItemLabelText().utf8_string() + (item->GetSubMenu() != nullptr ? ">" : ""));
        if (item->GetSubMenu() != nullptr) {
            for (const std::string& inner : labelsOf(*item->GetSubMenu()))
                labels.push_back(inner);
            labels.push_back("<");
        }
    }
    return labels;
}

// Looks at the top level only; an item inside a sub-menu has to be searched for in that sub-menu.
// The result is null when no label matches or when the item found is not a kvui::MenuItem, and the
// tests use it unchecked, so the label passed in must exist.
kvui::MenuItem* itemLabelled(const wxMenu& menu, const wxString& label)
{
    for (wxMenuItem* item : menu.GetMenuItems())
        if (item->GetItemLabelText() == label)
            return dynamic_cast<kvui::MenuItem*>(item);
    return nullptr;
}

class LayoutMenusTest : public LayoutFixture
{
protected:
    void TearDown() override
    {
        // The handler is global and a test may have installed a lambda that refers to its own
        // local variables. It has to go before the next test could raise a message box.
        kvui::setMessageBoxHandler(nullptr);
        LayoutFixture::TearDown();
    }

    // Needs openManager first, because it works on the manager. Only Viewport ends up shown,
    // docked in the centre; Log, Watch and Console are registered but hidden, so that showing one
    // of them is a layout change a test can make.
    void registerWindows()
    {
        for (const char* name : {"Viewport", "Log", "Watch", "Console"})
            addPanel(name);
        manager->showWindow("Viewport", true, nullptr);
        manager->setWindowDocked("Viewport");
        manager->setWindowCentered("Viewport");
    }
};

TEST_F(LayoutMenusTest, LayoutMenuListsLayoutsAndEnablesUpdateOnlyForChangedLockedLayouts)
{
    openManager();
    {
        // No layout has been saved yet, so the list starts with the separator that otherwise
        // divides the layouts from the fixed commands. The menu is filled by onPoppedUp, which
        // stands in for the toolkit's open event.
        ORV::ORVLayoutMenu empty(manager.get(), frame);
        empty.onPoppedUp();
        EXPECT_EQ(labelsOf(empty), (std::vector<std::string>{"-", "Manage Layouts...", "Save Layout As...", "-",
                                                             "Update Layout", "Revert Layout", "-", "Undo", "Redo", "-",
                                                             "Full Screen"}));
        EXPECT_FALSE(itemLabelled(empty, "Update Layout")->IsEnabled());
        EXPECT_FALSE(itemLabelled(empty, "Full Screen")->IsChecked());
    }
    registerWindows();
    // Saving "Fixed" as locked does not switch to it: the manager stays on "New Layout", which
    // takes the change made next.
    manager->saveNewLayout("Fixed", true);
    ORV::ORVLayoutMenu menu(manager.get(), frame);

    // An unlocked layout that changed: still disabled (its changes are saved already).
    manager->showWindow("Log", true, nullptr);
    menu.onPoppedUp();
    // The layouts are listed by name ahead of the first separator, and a locked one carries a
    // suffix with two spaces before it. Lookups by label must include that suffix.
    EXPECT_EQ(labelsOf(menu)[0], "Fixed  (locked)");
    EXPECT_EQ(labelsOf(menu)[1], "New Layout");
    EXPECT_TRUE(itemLabelled(menu, "New Layout")->IsChecked());
    EXPECT_FALSE(itemLabelled(menu, "Update Layout")->IsEnabled());
    EXPECT_TRUE(itemLabelled(menu, "Undo")->IsEnabled());

    // Choosing a layout item switches to it; a change makes update and revert available.
    menu.onItemSelected(itemLabelled(menu, L"Fixed  (locked)"));
    // The manager reports the bare name, so the "  (locked)" suffix belongs to the label alone and
    // must not reach switchToLayout.
    EXPECT_EQ(manager->getCurrentLayout(), "Fixed");
    // A change under a locked layout is held back instead of being saved, which is the state in
    // which both update and revert have something to do.
    manager->showWindow("Watch", true, nullptr);
    menu.onPoppedUp();
    EXPECT_TRUE(itemLabelled(menu, "Update Layout")->IsEnabled());
    EXPECT_TRUE(itemLabelled(menu, "Revert Layout")->IsEnabled());

    // The fixed items run through the frame's menu events.
    wxCommandEvent revert(wxEVT_MENU, menu.revertId());
    frame->ProcessWindowEvent(revert);
    // "Fixed" was saved while Watch was hidden, so going back to the saved state hides Watch again
    // and leaves no difference to report.
    EXPECT_FALSE(manager->isWindowShown("Watch"));
    EXPECT_FALSE(manager->hasLayoutChanged("Fixed"));
    EXPECT_EQ(menu.getAccelerators().size(), 5u);
}

TEST_F(LayoutMenusTest, WindowMenuFollowsTheLuaDescription)
{
    openManager();
    registerWindows();
    manager->showWindow("Log", true, nullptr);
    LuaPlus::LuaState* lua = LuaPlus::LuaState::Create();
    struct Case
    {
        const wchar_t* description;
        std::vector<std::string> labels;
    };
    // A nil description gives one flat list by name. A string followed by a table makes a titled
    // sub-menu, a string alone a window item, and a nested table without a title puts its items
    // straight into the same menu. Windows the description leaves out are gathered under "Other
    // Windows", which is absent when all four are named, as in the fourth case. The 42 in the last
    // case is neither a string nor a table and adds no item.
    const std::vector<Case> cases = {
        {L"return nil", {"Console", "Log", "Viewport", "Watch"}},
        {L"return {'Tools', {'Log', 'Watch'}}",
         {"Tools>", "Log", "Watch", "<", "-", "Other Windows>", "Console", "Viewport", "<"}},
        {L"return {'Log', 'Watch'}", {"Log", "Watch", "-", "Other Windows>", "Console", "Viewport", "<"}},
        {L"return {{'Console', 'Log'}, {'Viewport', 'Watch'}}", {"Console", "Log", "Viewport", "Watch"}},
        {L"return {{'', {'Log'}}, {'Watch'}, 42}", {"Watch", "-", "Other Windows>", "Console", "Log", "Viewport", "<"}},
    };
    for (const Case& c : cases) {
        // Each description is the body of a Lua function that is called at once, so a case may use
        // local variables and loops before its return. A result of 0 means that the chunk compiled
        // and ran, without which the global read next would be stale.
        ASSERT_EQ(lua->DoString((std::wstring(L"description = (function() ") + c.description + L" end)()").c_str()), 0);
        LuaPlus::LuaObject description = lua->GetGlobals()[L"description"];
        ORV::ORVWindowMenu menu(manager.get(), frame, &description);
        menu.onPoppedUp();
        EXPECT_EQ(labelsOf(menu), c.labels) << std::string(wxString(c.description).ToStdString());
        // Drops the reference to the table once the menu is done with it. The menu was given a
        // pointer to this object, so it must not be popped up again after this.
        description = LuaPlus::LuaObject();
    }

    // Items are checked for shown windows; choosing one in a sub-menu shows or hides it.
    ASSERT_EQ(lua->DoString(L"description = {'Tools', {'Log', 'Watch'}}"), 0);
    {
        // The enclosing block ends the menu and the LuaObject before the state is destroyed below;
        // a LuaObject must not outlive its LuaState.
        LuaPlus::LuaObject description = lua->GetGlobals()[L"description"];
        ORV::ORVWindowMenu menu(manager.get(), frame, &description);
        menu.onPoppedUp();
        // The first is "Tools" and the second is "Other Windows", which takes Console and Viewport
        // because the description does not name them.
        ASSERT_EQ(menu.getSubMenus().size(), 2u);
        ORV::ORVWindowSubMenu* tools = menu.getSubMenus()[0];
        EXPECT_TRUE(itemLabelled(*tools, "Log")->IsChecked());
        kvui::MenuItem* watch = itemLabelled(*tools, "Watch");
        EXPECT_FALSE(watch->IsChecked());
        // A real click toggles a check item before its event goes out, so the tick is set by hand
        // before the selection is reported.
        watch->Check(true);
        tools->onItemSelected(watch);
        EXPECT_TRUE(manager->isWindowShown("Watch"));
    }
    LuaPlus::LuaState::Destroy(lua);
}

// A description that holds itself, or nests past the limit, builds what it can and logs why.
TEST_F(LayoutMenusTest, WindowMenuStopsAtATableOnItsOwnPathAndAtTheDepthLimit)
{
    openManager();
    registerWindows();
    LuaPlus::LuaState* lua = LuaPlus::LuaState::Create();
    struct Case
    {
        const wchar_t* description;
        std::vector<std::string> labels;
        // Part of the message that must be logged as an error, or null when the case is well
        // formed.
        const wchar_t* error;
    };
    // In the first case the table's one entry is itself, so nothing is built and all four windows
    // fall to "Other Windows". In the second, Log is built before the way back to the outer table
    // is cut off. In the last, 'Log' sits inside 41 tables and the returned one, 42 levels against
    // a limit of 32, so it is never reached and appears under "Other Windows", while its shallow
    // neighbour 'Watch' is still built.
    const std::vector<Case> cases = {
        {L"local t = {} t[1] = t return t", {"-", "Other Windows>", "Console", "Log", "Viewport", "Watch", "<"},
         L"contains itself"},
        {L"local t = {'Tools', {{'Log'}}} t[2][2] = t return t",
         {"Tools>", "Log", "<", "-", "Other Windows>", "Console", "Viewport", "Watch", "<"}, L"contains itself"},
        // The same table twice side by side is no cycle.
        {L"local w = {'Watch'} return {w, w}", {"Watch", "Watch", "-", "Other Windows>", "Console", "Log", "Viewport", "<"},
         nullptr},
        {L"local t = {'Log'} for i = 1, 40 do t = {t} end return {t, {'Watch'}}",
         {"Watch", "-", "Other Windows>", "Console", "Log", "Viewport", "<"}, L"nests deeper than 32 levels"},
    };
    for (const Case& c : cases) {
        const std::string name = wxString(c.description).utf8_string();
        // Messages of the previous case would otherwise satisfy the search for this one.
        logger.messages.clear();
        ASSERT_EQ(lua->DoString((std::wstring(L"description = (function() ") + c.description + L" end)()").c_str()), 0);
        LuaPlus::LuaObject description = lua->GetGlobals()[L"description"];
        ORV::ORVWindowMenu menu(manager.get(), frame, &description);
        menu.onPoppedUp();
        EXPECT_EQ(labelsOf(menu), c.labels) << name;
        // The null test on the expected text has to stand before find, which needs a real string.
        const bool logged = std::any_of(logger.messages.begin(), logger.messages.end(), [&](const auto& message) {
            return message.first == KVutils::BasicLogger::Error && c.error != nullptr
                   && message.second.find(c.error) != std::wstring::npos;
        });
        EXPECT_EQ(logged, c.error != nullptr) << name;
        description = LuaPlus::LuaObject();
    }
    LuaPlus::LuaState::Destroy(lua);
}

TEST_F(LayoutMenusTest, PaneMenuNamesTheTabAndFitsThePane)
{
    openManager();
    registerWindows();
    manager->showWindow("Log", true, nullptr);
    ORV::KVAuiNotebook* floating = manager->getNotebookOfWindow(manager->getWindow("Log"));
    // Log is tab 0 and Watch becomes tab 1 of the same floating notebook, so the index given to
    // makePaneMenu decides which window a command concerns.
    floating->AddPage(manager->getWindow("Watch"), "Watch");
    ORV::KVAuiNotebook* centre = manager->getNotebookOfWindow(manager->getWindow("Viewport"));

    // The caller owns the menu that makePaneMenu returns, hence the unique_ptr and the reset for
    // each new one.
    std::unique_ptr<kvui::PopupMenu> menu(floating->makePaneMenu(0));
    EXPECT_EQ(labelsOf(*menu), (std::vector<std::string>{"Close Log", "-", "Docking", "-", "Dock As Main Window", "-",
                                                         "Undo Layout Change"}));
    EXPECT_TRUE(itemLabelled(*menu, "Docking")->IsChecked());
    menu.reset(centre->makePaneMenu(0));
    EXPECT_EQ(labelsOf(*menu), (std::vector<std::string>{"Float", "Close", "-", "Undo Layout Change"}));

    // Float takes the tab out into a pane of its own; close hides it.
    menu.reset(floating->makePaneMenu(1));
    // runPaneCommand takes no tab; it works on the one the last makePaneMenu call named, here tab
    // 1. "Docking" starts out ticked, so running it switches docking off for Watch and leaves Log
    // alone.
    floating->runPaneCommand(floating->dockingId());
    EXPECT_FALSE(manager->isWindowDockable("Watch"));
    menu.reset(centre->makePaneMenu(0));
    centre->runPaneCommand(centre->floatId());
    EXPECT_TRUE(manager->isWindowFloating("Viewport"));
    // Floating moved Viewport into another notebook, so the notebook has to be looked up again;
    // the one held in centre no longer contains the window.
    ORV::KVAuiNotebook* own = manager->getNotebookOfWindow(manager->getWindow("Viewport"));
    menu.reset(own->makePaneMenu(0));
    own->runPaneCommand(own->closeId());
    EXPECT_FALSE(manager->isWindowShown("Viewport"));
    wxbase::pump();
}

TEST_F(LayoutMenusTest, ManageDialogRowsButtonsAndDeletion)
{
    openManager();
    registerWindows();
    manager->saveNewLayout("Fixed", true);
    manager->saveNewLayout("Spare", false);
    auto* dialog = new ORV::ManageLayoutsDialog(manager.get(), frame, wxID_ANY, "Layouts");
    kvui::KVListControl* list = dialog->getList();
    // The two layouts saved here and "New Layout", in order of name. The columns are the name,
    // whether it is current, the locked tick box and whether it has changes.
    ASSERT_EQ(list->getItemCount(), 3);
    EXPECT_EQ(list->getItemText(0, 0), "Fixed");
    EXPECT_EQ(list->getItemText(1, 1), "Yes");
    EXPECT_TRUE(list->isItemChecked(0, 2));
    EXPECT_EQ(list->getItemText(0, 3), "No");

    // Only the current layout selected: no deleting, and no question.
    int asked = 0;
    // Counts the questions and answers yes to each, so a deletion that goes ahead shows up both in
    // the count and in the list of layouts.
    kvui::setMessageBoxHandler([&asked](const wxString&, const wxString& caption, long) {
        ++asked;
        EXPECT_EQ(caption, "Delete Layouts");
        return wxYES;
    });
    list->selectItem(dialog->findRow("New Layout"));
    dialog->updateUI();
    EXPECT_FALSE(dialog->getDeleteButton()->IsEnabled());
    EXPECT_TRUE(dialog->getSwitchButton()->IsEnabled());
    // Called directly although the button is disabled: the method itself must refuse the current
    // layout, before it asks anything.
    dialog->deleteSelectedLayouts();
    EXPECT_EQ(asked, 0);

    // With another row it deletes only the other one.
    list->selectItem(dialog->findRow("Spare"));
    dialog->updateUI();
    EXPECT_TRUE(dialog->getDeleteButton()->IsEnabled());
    EXPECT_FALSE(dialog->getRenameButton()->IsEnabled());
    dialog->deleteSelectedLayouts();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(manager->getLayouts(), (std::vector<wxString>{"Fixed", "New Layout"}));
    EXPECT_FALSE(fs::exists(layoutFile("Spare")));
    EXPECT_EQ(list->getItemCount(), 2);

    // A locked layout with changes offers update and revert.
    manager->switchToLayout("Fixed", true);
    manager->showWindow("Console", true, nullptr);
    list->clearSelection();
    list->selectItem(dialog->findRow("Fixed"));
    dialog->updateUI();
    EXPECT_EQ(list->getItemText(dialog->findRow("Fixed"), 3), "Yes");
    EXPECT_TRUE(dialog->getUpdateButton()->IsEnabled());

    // Unticking "Locked" saves the layout unlocked.
    const long fixed = dialog->findRow("Fixed");
    list->setItemChecked(fixed, 2, false);
    // The tick box event is built by hand, and m_item and m_column tell the handler which row and
    // which box it concerns. Setting the tick beforehand gives the list the state it would have
    // after a click.
    kvui::KVListEvent toggle(KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, list->GetId());
    toggle.SetEventObject(list);
    toggle.m_item = fixed;
    toggle.m_column = 2;
    list->HandleWindowEvent(toggle);
    EXPECT_FALSE(manager->isLayoutLocked("Fixed"));
    // Reading the file proves that the unlocking was written at once and not just kept in memory.
    EXPECT_NE(fileText(layoutFile("Fixed")).find("name=\"Locked\" value=\"false\""), std::string::npos);

    // Rename in place: a taken name keeps the box, a free one renames.
    list->clearSelection();
    list->selectItem(dialog->findRow("Fixed"));
    dialog->showInPlaceRenameTextBox(dialog->findRow("Fixed"));
    ASSERT_NE(list->getPopupWidget(), nullptr);
    // The rename box is the list's popup widget, and the text as typed travels in the event's
    // string. The first Enter names an existing layout, so the box must survive for another try.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, list->getPopupWidget()->GetId());
    enter.SetEventObject(list->getPopupWidget());
    enter.SetString("New Layout");
    list->getPopupWidget()->HandleWindowEvent(enter);
    EXPECT_NE(list->getPopupWidget(), nullptr);
    enter.SetString("Renamed");
    list->getPopupWidget()->HandleWindowEvent(enter);
    wxbase::pump();
    // The list is ordered by name, so the renamed layout moves from the first row to the second.
    // That is why rows are looked up with findRow each time and not remembered.
    EXPECT_EQ(manager->getLayouts(), (std::vector<wxString>{"New Layout", "Renamed"}));
    EXPECT_GE(dialog->findRow("Renamed"), 0);

    // Deleting every layout leaves an empty list and no selection to make.
    manager->deleteAllLayouts();
    // The dialog is not told directly: its list follows the manager's own notification of the
    // deletion.
    EXPECT_EQ(list->getItemCount(), 0);
    // Destroy puts off the deletion of a top-level window until the event loop is idle, so the
    // pump completes it while the manager is still alive.
    dialog->Destroy();
    wxbase::pump();
}

TEST_F(LayoutMenusTest, SplitterSashIsALayoutProperty)
{
    openManager();
    registerWindows();
    auto* splitter = new kvui::KVSplitter(frame, wxID_ANY, true, wxDefaultPosition, wxSize(400, 300));
    splitter->split(new wxPanel(splitter), new wxPanel(splitter), true, 100);
    {
        // The splitter starts at 100 and the layout has no sash stored yet, so the default of 150
        // is applied on construction. The enclosing block ends the synchroniser before the
        // splitter it points to is destroyed.
        ORV::KVSplitterLayoutSynchroniser sync(manager.get(), "Split", splitter, 150.0f);
        EXPECT_EQ(splitter->getSashPosition(), 150);
        splitter->setSashPosition(120);
        // The event stands in for the end of a user's drag. The synchroniser stores the position
        // under its name plus "Sash", here "SplitSash", and the unlocked layout is written to disk
        // straight away.
        kvui::KVSplitterEvent moved(KVUI_EVT_SPLITTER_SASH_POS_CHANGED, splitter->GetId());
        moved.SetEventObject(splitter);
        splitter->HandleWindowEvent(moved);
        EXPECT_NE(fileText(layoutFile("New Layout")).find("name=\"SplitSash\" value=\"120\""), std::string::npos);

        manager->saveNewLayout("Plain", false);
        // A layout without the property puts the sash at the default.
        manager->switchToLayout("", true);
        // 90 is neither the stored 120 nor the default 150, so a switch that failed to move the
        // sash would be noticed.
        splitter->setSashPosition(90);
        manager->switchToLayout("New Layout", true);
        EXPECT_EQ(splitter->getSashPosition(), 120);
        manager->switchToLayout("", true);
        EXPECT_EQ(splitter->getSashPosition(), 150);
    }
    splitter->Destroy();
}

TEST_F(LayoutMenusTest, ArtMetricsTabSizesAndButtons)
{
    openManager();
    ORV::KVAuiDockArt dock;
    EXPECT_EQ(dock.GetMetric(wxAUI_DOCKART_PANE_BUTTON_SIZE), 14);
    EXPECT_EQ(dock.GetMetric(wxAUI_DOCKART_SASH_SIZE), 3);
    EXPECT_EQ(dock.GetMetric(wxAUI_DOCKART_CAPTION_SIZE), 0);
    // An id the art does not know gives 0.
    EXPECT_EQ(dock.GetMetric(99), 0);

    ORV::KVAuiTabArt art;
    wxBitmap canvas(200, 40);
    // The bitmap is declared before the DC so that it outlives it; a bitmap must stay valid while
    // it is selected into a memory DC.
    wxMemoryDC dc(canvas);
    int extent = 0;
    const wxSize empty = art.GetTabSize(dc, frame, "", wxBitmapBundle(), true, 0, &extent);
    // The tab is drawn 23 wide, but the extent, which is the step to the next tab, is 22, so
    // neighbouring tabs share one pixel column.
    EXPECT_EQ(empty.x, 23);
    EXPECT_EQ(extent, 22);
    // Active and inactive tabs measure the same, so selecting a tab does not shift the others. The
    // extent pointer may be null.
    EXPECT_EQ(art.GetTabSize(dc, frame, "Log", wxBitmapBundle(), true, 0, nullptr),
              art.GetTabSize(dc, frame, "Log", wxBitmapBundle(), false, 0, nullptr));

    // Filled with a recognisable rectangle to show that DrawButton leaves the output alone for
    // button id 102.
    wxRect out(1, 2, 3, 4);
    art.DrawButton(dc, frame, wxRect(0, 0, 40, 20), 102, 0, wxRIGHT, &out);
    EXPECT_EQ(out, wxRect(1, 2, 3, 4));
    wxRect normal, pressed;
    art.DrawButton(dc, frame, wxRect(0, 0, 40, 20), wxAUI_BUTTON_CLOSE, 0, wxRIGHT, &normal);
    art.DrawButton(dc, frame, wxRect(0, 0, 40, 20), wxAUI_BUTTON_CLOSE, wxAUI_BUTTON_STATE_PRESSED, wxRIGHT, &pressed);
    EXPECT_EQ(pressed, normal);
    // A 16 by 16 button aligned right in a width of 40 starts at 40 - 16 = 24. It sits at the top
    // of the rectangle, not centred in the height of 20, and pressing it does not move it.
    EXPECT_EQ(normal, wxRect(24, 0, 16, 16));

    // The buttons follow a colour-scheme change without a new art object.
    kvui::GUIServices& services = kvui::GUIServices::get();
    // The colours live in a shared service, so the old value is kept and put back at the end for
    // the tests that follow.
    const wxColour before = services.getColour(kvui::GUIServices::WindowBackground);
    const wxImage oldClose = art.getButtonBitmap(wxAUI_BUTTON_CLOSE, false).ConvertToImage();
    services.setColour(kvui::GUIServices::WindowBackground, wxColour(250, 0, 0));
    services.update();
    // The art keeps its button bitmaps between calls, so it has to be told after the service has
    // taken up the new colour; told earlier, it would draw with the old one.
    art.onColourSchemeChanged();
    const wxImage newClose = art.getButtonBitmap(wxAUI_BUTTON_CLOSE, false).ConvertToImage();
    EXPECT_NE(oldClose.GetRed(3, 4), newClose.GetRed(3, 4));

    // A copy (each notebook and tab strip takes one) draws in the colours of the moment,
    // whether or not the original has been told of a change yet.
    const auto closeOf = [](wxAuiTabArt* copy) {
        // Clone returns the base type, and the cast holds because the object cloned is a
        // KVAuiTabArt.
        return static_cast<ORV::KVAuiTabArt*>(copy)->getButtonBitmap(wxAUI_BUTTON_CLOSE, false).ConvertToImage();
    };
    std::unique_ptr<wxAuiTabArt> sameColours(art.Clone());
    const wxImage copiedClose = closeOf(sameColours.get());
    EXPECT_EQ(copiedClose.GetRed(3, 4), newClose.GetRed(3, 4));
    EXPECT_EQ(copiedClose.GetBlue(3, 4), newClose.GetBlue(3, 4));
    services.setColour(kvui::GUIServices::WindowBackground, wxColour(0, 0, 250));
    services.update();
    // The original is deliberately not told of the second change. The background's blue went from
    // 0 to 250, so a clone that merely copied the old bitmaps would still match newClose here.
    std::unique_ptr<wxAuiTabArt> laterColours(art.Clone());
    EXPECT_NE(closeOf(laterColours.get()).GetBlue(3, 4), newClose.GetBlue(3, 4));
    services.setColour(kvui::GUIServices::WindowBackground, before);
    services.update();
}

/// An open menu as the screen shows it.
struct PopupOnScreen
{
    wxRect rect; ///< empty when no menu opened
    wxImage image;
};

/// The menu that shows once the toolkit has drawn it.
PopupOnScreen shownMenu()
{
    PopupOnScreen popup;
    for (int i = 0; i < 100 && popup.rect.IsEmpty(); ++i) {
        wxbase::pump();
        wxMilliSleep(10);
        popup.rect = findPopupOnScreen();
    }
    if (popup.rect.IsEmpty())
        return popup;
    // A little longer, for its first paint.
    for (int i = 0; i < 20; ++i) {
        wxbase::pump();
        wxMilliSleep(10);
    }
    // Looked up again, because the menu may have moved or changed size while it was being painted.
    popup.rect = findPopupOnScreen();
    popup.image = testsupport::grabScreen(popup.rect);
    return popup;
}

/// The rows of an image that hold more than one colour (a drawn item, not its background).
int rowsWithContent(const wxImage& image)
{
    int rows = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 1; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) != image.GetRed(0, y) || image.GetGreen(x, y) != image.GetGreen(0, y)) {
                ++rows;
                break;
            }
    return rows;
}

// The toolkit measures a menu-bar menu before its open event, so the items a menu would
// make there must exist already: the first opening shows every item, as the second does.
TEST_F(LayoutMenusTest, MenusShowAllTheirItemsTheFirstTimeTheyOpen)
{
    openManager(false);
    auto* bar = new wxMenuBar();
    // Made before the windows and layouts exist, as the start-up script makes them.
    auto* windows = new ORV::ORVWindowMenu(manager.get(), frame, nullptr);
    auto* layouts = new ORV::ORVLayoutMenu(manager.get(), frame);
    bar->Append(windows, "&Window");
    bar->Append(layouts, "&Layout");
    frame->SetMenuBar(bar);
    for (const char* name : {"Agent Control", "Console", "Environment", "Inspector", "Packet Debugger",
                             "Storage Debugger", "Viewport", "Watch"})
        addPanel(name);
    // Both menus are already in the bar by now, so they have to take up the panels and layouts as
    // they arrive and not wait to be popped up.
    manager->loadLayouts();
    manager->saveNewLayout("Debugging the rig", false);
    manager->saveNewLayout("Second", false);
    frame->Raise();
    wxbase::pump();
    // No popup may be open beforehand, or shownMenu would take it for the menu under test.
    ASSERT_TRUE(findPopupOnScreen().IsEmpty());

    wxUIActionSimulator simulator;
    const wxRect barRect = bar->GetScreenRect();
    // Uses real mouse and key input, because calling onPoppedUp directly would bypass the
    // toolkit's measuring, which is what this test is about. The point 20 pixels from the left
    // edge lies on the first title, "Window".
    auto openBoth = [&]() {
        simulator.MouseMove(barRect.GetPosition() + wxPoint(20, barRect.height / 2));
        for (int i = 0; i < 10; ++i) {
            wxbase::pump();
            wxMilliSleep(10);
        }
        simulator.MouseClick();
        const PopupOnScreen window = shownMenu();
        simulator.Char(WXK_RIGHT); // the next menu of the bar: Layout
        const PopupOnScreen layout = shownMenu();
        // Two Escapes, each followed by a pump, leave the menu and then the menu bar, so that the
        // second round starts from the same state as the first.
        simulator.Char(WXK_ESCAPE);
        wxbase::pump();
        simulator.Char(WXK_ESCAPE);
        wxbase::pump();
        return std::pair{window, layout};
    };
    const auto [firstWindow, firstLayout] = openBoth();
    const auto [secondWindow, secondLayout] = openBoth();
    // The pictures are saved before the assertions so that a failing run leaves them behind as
    // well.
    if (const char* folder = std::getenv("LAYOUT_SCREENSHOT_DIR")) {
        testsupport::savePng(firstWindow.image, wxString(folder) + "/window-menu-first.png");
        testsupport::savePng(firstLayout.image, wxString(folder) + "/layout-menu-first.png");
    }

    ASSERT_FALSE(firstWindow.rect.IsEmpty());
    ASSERT_FALSE(firstLayout.rect.IsEmpty());
    EXPECT_EQ(firstWindow.rect.GetSize(), secondWindow.rect.GetSize());
    EXPECT_EQ(firstLayout.rect.GetSize(), secondLayout.rect.GetSize());
    // Eight windows, and two layouts above seven commands, each as high as a text line at
    // least and drawn, as wide as the longest label.
    wxClientDC dc(frame);
    // Measured in the default GUI font, as an estimate of the text size in the menus, and not in
    // the font the frame happens to use.
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    EXPECT_GE(firstWindow.rect.height, 8 * dc.GetCharHeight());
    EXPECT_GE(firstWindow.rect.width, dc.GetTextExtent("Storage Debugger").x);
    // Only half the text height is asked for, since the gaps between lines and above short letters
    // are plain background. With a character height of 16, that is 64 rows.
    EXPECT_GE(rowsWithContent(firstWindow.image), 8 * dc.GetCharHeight() / 2);
    EXPECT_GE(firstLayout.rect.height, 9 * dc.GetCharHeight());
    EXPECT_GE(firstLayout.rect.width, dc.GetTextExtent("Debugging the rig").x);
    // Taking the bar off the frame passes ownership back, so it is deleted here, along with its
    // menus, while the manager they point to still exists.
    frame->SetMenuBar(nullptr);
    delete bar;
}

// A floating pane, a notebook of three tabs and the centre pane, read back from the screen.
TEST_F(LayoutMenusTest, ScreenshotOfPanesAndTabs)
{
    openManager();
    // Each panel has a colour of its own, so a single pixel tells which one is visible at a place.
    addPanel("Viewport", wxColour(40, 60, 160));
    addPanel("Log", wxColour(60, 150, 60));
    addPanel("Watch", wxColour(150, 60, 60));
    addPanel("Console", wxColour(150, 150, 60));
    addPanel("Inspector", wxColour(120, 60, 150));
    manager->showWindow("Viewport", true, nullptr);
    manager->setWindowDocked("Viewport");
    manager->setWindowCentered("Viewport");
    manager->showWindow("Log", true, nullptr);
    ORV::KVAuiNotebook* bottom = manager->getNotebookOfWindow(manager->getWindow("Log"));
    bottom->AddPage(manager->getWindow("Watch"), "Watch");
    bottom->AddPage(manager->getWindow("Console"), "Console");
    // Changes to a pane's info take effect only at the Update call below. Log's pane holds all
    // three tabs, so docking it moves Watch and Console too.
    manager->getPaneInfoForWindow("Log")->Dock().Bottom().BestSize(600, 200);
    manager->showWindow("Inspector", true, nullptr);
    manager->getDockingManager()->Update();
    // Without a window manager the last raised window is on top.
    frame->Raise();
    // Inspector floats in a frame of its own, and that frame is raised after the main one so that
    // it is not covered in the picture.
    wxGetTopLevelParent(manager->getWindow("Inspector"))->Raise();
    for (int i = 0; i < 30; ++i) {
        wxbase::pump();
        wxMilliSleep(10);
    }

    // The whole screen, so the floating pane's own frame is in it too.
    const wxImage image = testsupport::grabScreen(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
    // The capture starts at the screen's origin, so screen coordinates serve directly as image
    // coordinates. The offset of 20 keeps the sample clear of borders.
    const wxPoint centre = manager->getWindow("Viewport")->GetScreenPosition() + wxPoint(20, 20);
    EXPECT_EQ(wxColour(image.GetRed(centre.x, centre.y), image.GetGreen(centre.x, centre.y),
                       image.GetBlue(centre.x, centre.y)),
              wxColour(40, 60, 160));
    const wxPoint floating = manager->getWindow("Inspector")->GetScreenPosition() + wxPoint(20, 20);
    EXPECT_EQ(wxColour(image.GetRed(floating.x, floating.y), image.GetGreen(floating.x, floating.y),
                       image.GetBlue(floating.x, floating.y)),
              wxColour(120, 60, 150));
    EXPECT_EQ(bottom->GetPageCount(), 3u);
    EXPECT_TRUE(manager->isWindowFloating("Inspector"));
    if (const char* folder = std::getenv("LAYOUT_SCREENSHOT_DIR")) {
        EXPECT_TRUE(testsupport::savePng(image, wxString(folder) + "/layout-screen.png"));
    }
}

} // namespace
} // namespace layouttest
