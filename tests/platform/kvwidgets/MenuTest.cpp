/*
 * Checks the recent-file history and the menu classes through real wxMenu objects, reading back
 * labels, accelerators and reported selections. The history test writes through a FileStore and
 * then opens a second store on the same file, so what the second history lists must have come from
 * disk. The menu tests build items in memory and either send a hand-made menu event or ask the bar
 * to collect its accelerators.
 */
#include "platform/kvwidgets/Menu.h"

#include "tests/support/TempDir.h"
#include "tests/platform/kvwidgets/WxTestSupport.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>

namespace {

using namespace kvui;

// Separators are skipped, so an index into the result can be lower than the item's position in the
// menu. GetItemLabelText drops mnemonics and the accelerator part, which is why an item with the
// key F5 still reads as plain "Connect".
std::vector<wxString> menuTexts(const wxMenu& menu)
{
    std::vector<wxString> texts;
    for (const wxMenuItem* item : menu.GetMenuItems())
        if (!item->IsSeparator())
            texts.push_back(item->GetItemLabelText());
    return texts;
}

// A store over a settings file, as the program's configuration store would be adapted.
struct FileStore : KeyValueStore
{
    explicit FileStore(const wxString& file) : config(wxEmptyString, wxEmptyString, file, wxEmptyString, wxCONFIG_USE_LOCAL_FILE) {}
    bool readString(const wxString& key, wxString& out) const override { return config.Read(key, &out); }
    // The flush puts each value on disk at once, and a failed flush counts as a failed write.
    bool writeString(const wxString& key, const wxString& value) override { return config.Write(key, value) && config.Flush(); }
    mutable wxFileConfig config;
};

TEST(FileHistory, TwoMenusStayInStepAndTheHistorySurvivesARestart)
{
    testsupport::TempDir dir;
    const wxString file = (dir.path() / "settings.cfg").string();
    {
        // The scope ends the first store and history before the same file is opened again below,
        // as a restart would.
        FileStore store(file);
        FileHistory history(&store, "/RecentFiles", 3);
        wxMenu fileMenu, toolbarMenu;
        history.setMenu(&fileMenu);
        history.setMenu(&toolbarMenu);
        // With room for three, a, b and c give c, b, a. Adding b again moves it to the front
        // instead of listing it twice, giving b, c, a, and d then pushes out a, the oldest,
        // leaving d, b, c.
        for (const char* name : {"/data/a.qpk3", "/data/b.qpk3", "/data/c.qpk3", "/data/b.qpk3", "/data/d.qpk3"})
            history.addToHistory(name);
        EXPECT_EQ(history.getCount(), 3);
        EXPECT_EQ(history.getFile(0), "/data/d.qpk3");
        EXPECT_EQ(history.getFile(1), "/data/b.qpk3");
        EXPECT_EQ(history.getFile(2), "/data/c.qpk3");
        // An index past the last entry gives an empty string.
        EXPECT_EQ(history.getFile(3), "");
        EXPECT_EQ(menuTexts(fileMenu), menuTexts(toolbarMenu));
        ASSERT_EQ(menuTexts(fileMenu).size(), 3u);
        EXPECT_TRUE(menuTexts(fileMenu)[0].Contains("d.qpk3"));
        // Index 2 is c, so d and b remain, both in the menus and in what the restarted history
        // reads.
        history.removeFromHistory(2);
        EXPECT_EQ(menuTexts(toolbarMenu).size(), 2u);
    }
    FileStore store(file);
    FileHistory restarted(&store, "/RecentFiles", 3);
    ASSERT_EQ(restarted.getCount(), 2);
    EXPECT_EQ(restarted.getFile(0), "/data/d.qpk3");
    EXPECT_EQ(restarted.getFile(1), "/data/b.qpk3");
    wxMenu late;
    // A menu attached after the history was loaded is filled with the existing entries straight
    // away.
    restarted.setMenu(&late, true);
    EXPECT_EQ(menuTexts(late).size(), 2u);
    restarted.removeMenu(&late);
    // The menu ids the frame maps back to files: the newest file is wxID_FILE1 (5050 in the
    // older toolkit numbering).
    EXPECT_EQ(restarted.getBaseId(), wxID_FILE1);

    // An empty path keeps the keys at the store's own place.
    FileHistory atRoot(&store, "", 2);
    // With no path the newest file lands under the bare key "file1".
    atRoot.addToHistory("/data/e.qpk3");
    wxString stored;
    EXPECT_TRUE(store.readString("file1", stored));
    EXPECT_EQ(stored, "/data/e.qpk3");
}

struct RecordingMenu : Menu
{
    // Records the text of each chosen item, so a test can tell which item an event was mapped to.
    void onItemSelected(MenuItem* item) override { chosen.push_back(item->getText()); }
    std::vector<wxString> chosen;
};

TEST(Menu, ItemsOfEachKindAndSelectionReachTheMenu)
{
    RecordingMenu menu;
    menu.addTitle("Capture");
    MenuItem* connect = menu.add("Connect", 100, false, "F5");
    // The third argument adds the dots: the label becomes "Target...", and that is also the text
    // reported on selection.
    menu.add("Target", 101, true);
    menu.addSeparator();
    MenuItem* check = menu.addCheck("Fixed width", 102, true);
    // Allocated with new because a wxMenu deletes its submenus along with itself.
    auto* sub = new Menu();
    sub->add("Inner", 103);
    menu.addSubMenu("More", sub);

    EXPECT_EQ(menuTexts(menu), (std::vector<wxString>{"Capture", "Connect", "Target...", "Fixed width", "More"}));
    // The title is an ordinary item at position 0, only disabled.
    EXPECT_FALSE(menu.GetMenuItems()[0]->IsEnabled());
    wxAcceleratorEntry* accel = connect->GetAccel();
    ASSERT_NE(accel, nullptr);
    EXPECT_EQ(accel->GetKeyCode(), WXK_F5);
    // GetAccel returns a new object that the caller owns.
    delete accel;
    EXPECT_TRUE(check->isChecked());

    // Only the id 101 ties this event to "Target..."; no menu is opened.
    wxCommandEvent chosen(wxEVT_MENU, 101);
    chosen.SetEventObject(&menu);
    menu.ProcessEvent(chosen);
    EXPECT_EQ(menu.chosen, (std::vector<wxString>{"Target..."}));
    // The search goes down into submenus, since 103 exists only in "More".
    EXPECT_EQ(menu.findMenuItem(103)->getText(), "Inner");
}

} // namespace

namespace {

// A menu whose items exist only while it is open names its keys itself.
class KeyedMenu : public kvui::Menu
{
public:
    void onInitAccelerators(std::vector<wxAcceleratorEntry>& entries) override
    {
        entries.emplace_back(wxACCEL_CTRL | wxACCEL_SHIFT, 'Z', 41);
    }
};

TEST(MenuBar, AcceleratorsOfItemsSubMenusAndMenusThemselves)
{
    kvui::MenuBar bar;
    auto* file = new kvui::Menu();
    file->add("&Save", 10, false, "Ctrl+S");
    file->add("&Plain", 11);
    auto* sub = new kvui::Menu();
    sub->add("&Deep", 12, false, "F5");
    file->addSubMenu("&More", sub);
    bar.Append(file, "&File");
    bar.Append(new KeyedMenu(), "&Layout");
    bar.Append(new wxMenu(), "&Other"); // not ours: asked for nothing

    std::vector<wxAcceleratorEntry> entries;
    bar.initAccelerators(entries);
    // Save, Deep and the keyed menu's own entry make three, in the order of the bar with the
    // submenu's key in its parent's place. "Plain" has no key and adds nothing.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0] == wxAcceleratorEntry(wxACCEL_CTRL, 'S', 10));
    EXPECT_TRUE(entries[1] == wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F5, 12));
    EXPECT_TRUE(entries[2] == wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'Z', 41));
}

} // namespace
