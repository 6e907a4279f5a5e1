// The layout manager on a real frame: files on disk, switching, recording, the layout
// operations and the window side (placement, floating, pane closing).

#include "tests/framework/app/LayoutFixture.h"

#include "tools/layout-defaults/DefaultLayout.h"

#include "framework/app/LayoutDocking.h"

#include "platform/kvdatabase/XmlIO.h"
#include "platform/kvutils/FileStream.h"
#include "tests/support/FullDisk.h"

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/stopwatch.h>

namespace layouttest {
namespace {

using ORV::LayoutManager;

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read at once.
    std::ofstream(path, std::ios::binary) << text;
}

// Level and whole text must match exactly, so rewording a message in the manager means changing
// the expected text here as well.
bool logged(const LayoutLogger& logger, int level, const std::wstring& text)
{
    for (const auto& [at, message] : logger.messages)
        if (at == level && message == text)
            return true;
    return false;
}

class LayoutManagerTest : public LayoutFixture
{
protected:
    /// Viewport, Log and Watch registered; Log and Watch share a floating notebook.
    void registerThree()
    {
        addPanel("Viewport", *wxBLUE);
        addPanel("Log", *wxGREEN);
        addPanel("Watch", *wxRED);
        manager->showWindow("Viewport", true, nullptr);
        manager->setWindowCentered("Viewport");
        // Watch is registered but not shown here, so tests can show it later to make a change. As
        // no layout exists in a fresh folder, the first recorded change creates "New Layout",
        // which many tests then find as the current one.
        manager->showWindow("Log", true, nullptr);
    }
};

TEST_F(LayoutManagerTest, FirstRunCopiesTheDefaultsFlatWithTheCurrentLayoutFile)
{
    writeText(defaultsDir() / "Default.xml", "<a/>");
    writeText(defaultsDir() / "more" / "Extra.xml", "<b/>");
    writeText(defaultsDir() / "more" / "notes.txt", "not a layout");
    writeText(defaultsDir() / "CurrentLayout.txt", "Extra\n");
    // Passing false leaves out loadLayouts(), so the copying is seen to happen while the manager
    // is built and initialised. It also lets the test use "<a/>" as a file, which need not be a
    // real layout.
    openManager(false);

    EXPECT_EQ(fileText(userDir() / "Default.xml"), "<a/>");
    EXPECT_EQ(fileText(userDir() / "Extra.xml"), "<b/>");
    EXPECT_FALSE(fs::exists(userDir() / "notes.txt"));
    EXPECT_EQ(currentFileText(), "Extra\n");
    EXPECT_TRUE(logged(logger, 0, L"No user layouts found. Copying default layouts."));
    const std::wstring copying = L"Copying default layout '" + (defaultsDir() / "Default.xml").wstring() + L"' to '" +
                                 ORV::getUserLayoutsDir().ToStdWstring() + L"'.";
    EXPECT_TRUE(logged(logger, 0, copying));

    // Once the folder holds anything, nothing is copied again.
    fs::remove(userDir() / "Default.xml");
    logger.messages.clear();
    openManager(false);
    // Extra.xml and CurrentLayout.txt are still in the folder, so it is not a first run any more
    // and the removed default stays away.
    EXPECT_FALSE(fs::exists(userDir() / "Default.xml"));
    EXPECT_TRUE(logger.messages.empty());
}

TEST_F(LayoutManagerTest, FirstRunWithoutDefaultsSaysSo)
{
    openManager();
    EXPECT_TRUE(logged(logger, 0, L"No default layouts found."));
    EXPECT_EQ(manager->getLayoutCount(), 0);
}

TEST_F(LayoutManagerTest, TheShippedDefaultLayoutIsTheGeneratorsAndLoads)
{
    const fs::path shipped = fs::path(QSCOPE_LAYOUT_DEFAULTS_DIR) / "Default.xml";
    // Compares the generator's text with the shipped file byte for byte. A change to the builder
    // or to the XML writer therefore fails here until the file is generated again.
    EXPECT_EQ(db::SaverXML::toText(*layoutdefaults::buildDefaultLayout(), L"Layouts", 5), fileText(shipped))
        << "run tools/layout-defaults/generate.sh";
    EXPECT_EQ(fileText(fs::path(QSCOPE_LAYOUT_DEFAULTS_DIR) / "CurrentLayout.txt"), "Default\n");

    fs::create_directories(defaultsDir());
    fs::copy(QSCOPE_LAYOUT_DEFAULTS_DIR, defaultsDir(), fs::copy_options::recursive);
    openManager();
    EXPECT_EQ(manager->getCurrentLayout(), "Default");
    // The layout is loaded before any window exists. Registering a window is enough to place it
    // where the current layout lists it; no showWindow() call is needed.
    for (const std::wstring& name : layoutdefaults::defaultWindowNames())
        addPanel(name);
    EXPECT_TRUE(manager->isWindowCentered("Viewport"));
    EXPECT_EQ(manager->getPaneInfoForWindow("Agent Control")->dock_direction, wxAUI_DOCK_TOP);
    EXPECT_EQ(manager->getPaneInfoForWindow("Inspector")->dock_direction, wxAUI_DOCK_RIGHT);
    EXPECT_EQ(manager->getPaneInfoForWindow("Session")->dock_direction, wxAUI_DOCK_LEFT);
    // Both have panes of their own: the two pointers would be equal if they shared one notebook.
    EXPECT_NE(manager->getPaneInfoForWindow("Session"), manager->getPaneInfoForWindow("Environment"));
    EXPECT_EQ(tabsWith("Log"), (std::vector<wxString>{"Network", "Log", "Watch", "Console", "Packet Debugger",
                                                      "Storage Debugger"}));
    EXPECT_FALSE(manager->isWindowFloating("Log"));
}

// A window hidden and shown again goes back to the pane it left, in its tab place, or to a
// pane docked as its own was; once the arrangement is another layout's, it floats.
TEST_F(LayoutManagerTest, AHiddenWindowShownAgainReturnsToItsPlace)
{
    fs::create_directories(defaultsDir());
    fs::copy(QSCOPE_LAYOUT_DEFAULTS_DIR, defaultsDir(), fs::copy_options::recursive);
    openManager();
    for (const std::wstring& name : layoutdefaults::defaultWindowNames())
        addPanel(name);
    // Update() lays the panes out, so that the rectangle taken next is the real one to compare
    // with after hiding and showing.
    manager->getDockingManager()->Update();
    const wxRect inspector = manager->getWindow("Inspector")->GetScreenRect();

    for (const char* name : {"Watch", "Inspector"}) {
        manager->showWindow(name, false, nullptr);
        wxbase::pump();
        EXPECT_FALSE(manager->isWindowShown(name)) << name;
    }
    // Inspector was alone in its pane, so hiding it removed the pane. Showing it again has to make
    // a new pane with the old docking.
    EXPECT_EQ(manager->getPaneInfoForWindow("Inspector"), nullptr);
    // Log and its neighbours shift while Watch is away.
    manager->showWindow("Log", false, nullptr);
    // Watch comes back while Log is still hidden, so its old tab number alone would not do. Watch
    // has to land between Network and Console, and Log then has to go in before Watch.
    for (const char* name : {"Watch", "Inspector", "Log"})
        manager->showWindow(name, true, nullptr);
    EXPECT_EQ(tabsWith("Log"), (std::vector<wxString>{"Network", "Log", "Watch", "Console", "Packet Debugger",
                                                      "Storage Debugger"}));
    EXPECT_FALSE(manager->isWindowFloating("Inspector"));
    EXPECT_EQ(manager->getPaneInfoForWindow("Inspector")->dock_direction, wxAUI_DOCK_RIGHT);
    // The same rectangle means that the dock's size came back too, not just its side.
    EXPECT_EQ(manager->getWindow("Inspector")->GetScreenRect(), inspector);
    // The layout has them where they are now.
    EXPECT_NE(fileText(layoutFile("Default")).find("value=\"Inspector\""), std::string::npos);

    manager->showWindow("Watch", false, nullptr);
    manager->saveNewLayout("Other", false);
    ASSERT_TRUE(manager->switchToLayout("Other", true));
    manager->showWindow("Watch", true, nullptr);
    // Watch was hidden while Default was current. Its remembered place belongs to that
    // arrangement, so under Other it floats instead.
    EXPECT_TRUE(manager->isWindowFloating("Watch"));
}

TEST_F(LayoutManagerTest, RecordingWithoutALayoutCreatesNewLayoutAndSavesIt)
{
    openManager();
    // One list takes all three kinds of call as text, so the test can check their order against
    // each other and not just that they came.
    struct Order : ORV::LayoutObserver
    {
        std::vector<std::string> heard;
        void onLayoutCreated(const wxString& name) override { heard.push_back("created " + name.ToStdString()); }
        void onLayoutSwitched(const wxString&, const wxString& name) override
        {
            heard.push_back("switched " + name.ToStdString());
        }
        void onCurrentLayoutChanged() override { heard.push_back("changed"); }
    } order;
    manager->observers.add(&order);
    addPanel("Log");
    manager->showWindow("Log", true, nullptr);
    // The observer is a local and the manager lives on until TearDown, so it must be taken out
    // before the test ends.
    manager->observers.remove(&order);

    // Just the first three calls are fixed: creation, then the switch, then the change. Further
    // changes may follow, so the rest of the list is left open.
    ASSERT_GE(order.heard.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(order.heard.begin(), order.heard.begin() + 3),
              (std::vector<std::string>{"created New Layout", "switched New Layout", "changed"}));
    EXPECT_EQ(manager->getCurrentLayout(), "New Layout");
    EXPECT_EQ(currentFileText(), "New Layout\n");
    EXPECT_NE(fileText(layoutFile("New Layout")).find("value=\"Log\""), std::string::npos);
    EXPECT_TRUE(manager->isWindowFloating("Log"));
    EXPECT_EQ(manager->getPaneInfoForWindow("Log")->floating_pos, wxPoint(500, 200));
}

TEST_F(LayoutManagerTest, SaveSwitchAndSwitchBackRestoreTheSamePanes)
{
    openManager();
    registerThree();
    // Saving under a new name does not make that layout current, so the test has to switch to it
    // before its changes count for Alpha.
    EXPECT_EQ(manager->saveNewLayout("Alpha", false), "Alpha");
    ASSERT_TRUE(manager->switchToLayout("Alpha", true));
    const wxString alphaPerspective = manager->getDockingManager()->SavePerspective();

    // A change in the unlocked layout goes to its file at once.
    manager->showWindow("Log", false, nullptr);
    // An unlocked layout is saved with the change itself, so the file has already lost Log and
    // memory and disk agree in the next check.
    EXPECT_EQ(fileText(layoutFile("Alpha")).find("value=\"Log\""), std::string::npos);
    EXPECT_FALSE(manager->hasLayoutChanged("Alpha"));
    const wxString withoutLog = manager->getDockingManager()->SavePerspective();
    EXPECT_NE(withoutLog, alphaPerspective);

    ASSERT_TRUE(manager->switchToLayout("New Layout", true));
    // Log was hidden while Alpha was current, so New Layout still shows it.
    EXPECT_TRUE(manager->isWindowShown("Log"));
    EXPECT_EQ(currentFileText(), "New Layout\n");
    ASSERT_TRUE(manager->switchToLayout("Alpha", true));
    EXPECT_FALSE(manager->isWindowShown("Log"));
    EXPECT_TRUE(manager->isWindowCentered("Viewport"));
    // Comparing the whole perspective text covers pane names, docking and sizes, not just which
    // windows are shown.
    EXPECT_EQ(manager->getDockingManager()->SavePerspective(), withoutLog);

    // The same name in other letters reloads the layout; the exact name does nothing.
    EXPECT_TRUE(manager->switchToLayout("Alpha", true));
    EXPECT_TRUE(manager->switchToLayout("ALPHA", true));
    // The reload takes over the letters it was asked for, so the current name is now "ALPHA"
    // although the layout was saved as "Alpha".
    EXPECT_EQ(manager->getCurrentLayout(), "ALPHA");
    EXPECT_FALSE(manager->isWindowShown("Log"));

    // The empty name hides everything and leaves no pane.
    EXPECT_TRUE(manager->switchToLayout("", true));
    EXPECT_FALSE(manager->isWindowShown("Viewport"));
    EXPECT_EQ(manager->getDockingManager()->GetAllPanes().GetCount(), 0u);
}

// The current-layout file is written (a new file renamed into place) only when it does not
// already hold exactly the name and its line break.
TEST_F(LayoutManagerTest, TheCurrentLayoutFileIsRewrittenOnlyWhenItSaysOtherwise)
{
    openManager();
    const fs::path file = userDir() / "CurrentLayout.txt";
    // The inode number tells the two outcomes apart. A new file renamed into place has another
    // inode, while a file left alone keeps its own; writeText() writes in place before the first
    // look, so it does not disturb the comparison.
    auto identity = [&file] {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    // Pairs the text already in the file with whether it must be replaced. A missing line break,
    // an extra line or another letter case all count as different; just the exact "Alpha\n" is
    // left alone.
    const std::pair<std::string, bool> cases[] = {
        {"Alpha\n", false}, {"Alpha\nBeta\n", true}, {"Alpha", true}, {"Alph\n", true}, {"alpha\n", true}, {"", true}};
    for (const auto& [held, rewritten] : cases) {
        writeText(file, held);
        const ino_t before = identity();
        ASSERT_TRUE(ORV::writeCurrentLayoutName("Alpha"));
        EXPECT_EQ(currentFileText(), "Alpha\n") << held;
        EXPECT_EQ(identity() != before, rewritten) << held;
    }
    // With no file at all there is nothing to compare, and the name must still be written.
    fs::remove(file);
    ASSERT_TRUE(ORV::writeCurrentLayoutName("Alpha"));
    EXPECT_EQ(currentFileText(), "Alpha\n");
}

TEST_F(LayoutManagerTest, LockedLayoutKeepsChangesUntilUpdatedOrReverted)
{
    openManager();
    registerThree();
    // The second argument locks the new layout, which shows up in the file as the Locked value
    // checked below.
    manager->saveNewLayout("Fixed", true);
    ASSERT_TRUE(manager->switchToLayout("Fixed", true));
    const std::string saved = fileText(layoutFile("Fixed"));
    EXPECT_NE(saved.find("name=\"Locked\" value=\"true\""), std::string::npos);

    manager->showWindow("Watch", true, nullptr);
    // In a locked layout the change lives in memory alone: it is reported as changed while the
    // file keeps its old text.
    EXPECT_TRUE(manager->hasLayoutChanged("Fixed"));
    EXPECT_EQ(fileText(layoutFile("Fixed")), saved);

    // Reverting takes the saved arrangement back, so Watch disappears and the layout no longer
    // counts as changed.
    manager->revertLayout("Fixed");
    EXPECT_FALSE(manager->isWindowShown("Watch"));
    EXPECT_FALSE(manager->hasLayoutChanged("Fixed"));

    manager->showWindow("Watch", true, nullptr);
    // This is the explicit step that writes a locked layout; from here on the file includes Watch.
    manager->updateLayout("Fixed");
    EXPECT_FALSE(manager->hasLayoutChanged("Fixed"));
    EXPECT_NE(fileText(layoutFile("Fixed")).find("value=\"Watch\""), std::string::npos);

    // Undo and redo rebuild the panes; a locked layout's file waits for an update.
    const std::string updated = fileText(layoutFile("Fixed"));
    ASSERT_TRUE(manager->canUndoLayoutChange());
    EXPECT_TRUE(manager->undoLayoutChange());
    EXPECT_FALSE(manager->isWindowShown("Watch"));
    // Undo took Watch off the screen, yet the file still holds the updated arrangement.
    EXPECT_EQ(fileText(layoutFile("Fixed")), updated);
    ASSERT_TRUE(manager->canRedoLayoutChange());
    EXPECT_TRUE(manager->redoLayoutChange());
    EXPECT_TRUE(manager->isWindowShown("Watch"));

    // A switch away drops the unsaved state; unlocking saves what memory holds.
    manager->showWindow("Watch", false, nullptr);
    EXPECT_TRUE(manager->hasLayoutChanged("Fixed"));
    manager->switchToLayout("New Layout", true);
    EXPECT_FALSE(manager->hasLayoutChanged("Fixed"));
    // Unlocking writes the layout at once, without a separate update or save.
    manager->lockLayout("Fixed", false);
    EXPECT_NE(fileText(layoutFile("Fixed")).find("name=\"Locked\" value=\"false\""), std::string::npos);
}

TEST_F(LayoutManagerTest, UndoInAnUnlockedLayoutSavesAndAnEmptyChangeAddsNoStep)
{
    openManager();
    registerThree();
    // If an undo is offered it must succeed. When none is offered the second half is not
    // evaluated, so undoLayoutChange() is not called at all.
    EXPECT_FALSE(manager->canUndoLayoutChange() && !manager->undoLayoutChange());
    manager->showWindow("Watch", true, nullptr);
    ASSERT_NE(fileText(layoutFile("New Layout")).find("value=\"Watch\""), std::string::npos);
    manager->undoLayoutChange();
    EXPECT_FALSE(manager->isWindowShown("Watch"));
    // In an unlocked layout an undo is saved like any other change, so Watch leaves the file as
    // well as the screen.
    EXPECT_EQ(fileText(layoutFile("New Layout")).find("value=\"Watch\""), std::string::npos);
    manager->redoLayoutChange();
    EXPECT_TRUE(manager->isWindowShown("Watch"));

    // Recording the same arrangement again leaves the undo history as it was.
    manager->saveCurrentLayout();
    EXPECT_TRUE(manager->canUndoLayoutChange());
    EXPECT_FALSE(manager->canRedoLayoutChange());

    manager->switchToLayout("", true);
    // The empty name means no current layout, and with it there is no history to step back
    // through.
    EXPECT_FALSE(manager->undoLayoutChange());
    EXPECT_FALSE(manager->canUndoLayoutChange());
}

TEST_F(LayoutManagerTest, CopyRenameAndDeleteActOnTheFiles)
{
    openManager();
    registerThree();
    manager->saveNewLayout("Alpha", true);
    manager->switchToLayout("Alpha", true);

    // The source is found whatever its letter case. An empty new name asks for one made from the
    // source's own spelling, "Alpha" with a 1 added, and the copy takes over the lock.
    EXPECT_EQ(manager->copyLayout("alpha", ""), "Alpha1");
    EXPECT_TRUE(fs::exists(layoutFile("Alpha1")));
    EXPECT_TRUE(manager->isLayoutLocked("Alpha1"));
    EXPECT_EQ(manager->copyLayout("Nothing", "X"), "");

    // Names are unique ignoring case, and never reach another path.
    EXPECT_EQ(manager->saveNewLayout("ALPHA", false), "ALPHA2");
    EXPECT_EQ(manager->saveNewLayout("../evil", false), "");
    EXPECT_EQ(manager->saveNewLayout(".hidden", false), "");
    // The wanted name differs from the existing "Alpha" in letter case alone, so it is taken.
    // Renaming a layout to exactly its own name, a few lines below, is accepted.
    EXPECT_FALSE(manager->renameLayout("Alpha1", "alpha"));
    EXPECT_FALSE(manager->renameLayout("Alpha1", "a/b"));
    EXPECT_FALSE(manager->renameLayout("Alpha1", ""));
    EXPECT_TRUE(manager->renameLayout("Alpha1", "Alpha1"));

    ASSERT_TRUE(manager->renameLayout("Alpha", "Beta"));
    EXPECT_FALSE(fs::exists(layoutFile("Alpha")));
    EXPECT_TRUE(fs::exists(layoutFile("Beta")));
    // Alpha was the current layout, so the rename has to carry over to the current name and to the
    // current-layout file; otherwise the next start would look for a name that is gone.
    EXPECT_EQ(manager->getCurrentLayout(), "Beta");
    EXPECT_EQ(currentFileText(), "Beta\n");

    // A rename only in letter case keeps the file.
    ASSERT_TRUE(manager->renameLayout("Beta", "BETA"));
    EXPECT_TRUE(fs::exists(layoutFile("BETA")));

    // A rename whose save fails changes nothing.
    fs::create_directories(layoutFile("Gamma") / "blocker");
    const std::vector<wxString> before = manager->getLayouts();
    EXPECT_FALSE(manager->renameLayout("BETA", "Gamma"));
    EXPECT_EQ(manager->getLayouts(), before);
    EXPECT_EQ(manager->getCurrentLayout(), "BETA");
    EXPECT_EQ(currentFileText(), "BETA\n");
    EXPECT_TRUE(fs::exists(layoutFile("BETA")));

    // Deleting the current layout switches to the first one left.
    EXPECT_TRUE(manager->deleteLayout("beta"));
    EXPECT_FALSE(fs::exists(layoutFile("BETA")));
    EXPECT_EQ(manager->getCurrentLayout(), manager->getLayouts().front());
    // The layout is already gone, so a second delete reports failure and logs it under the name it
    // was asked for.
    EXPECT_FALSE(manager->deleteLayout("BETA"));
    EXPECT_TRUE(logged(logger, 2, L"Failed to delete layout 'BETA'. Layout not found."));

    EXPECT_TRUE(manager->deleteAllLayouts());
    EXPECT_EQ(manager->getLayoutCount(), 0);
    // No layout is left, so the file holds the empty name and its line break.
    EXPECT_EQ(currentFileText(), "\n");
    EXPECT_EQ(manager->getDockingManager()->GetAllPanes().GetCount(), 0u);
}

TEST_F(LayoutManagerTest, ClearLayoutsKeepsTheFiles)
{
    openManager();
    registerThree();
    manager->saveNewLayout("Alpha", false);
    // Forgets the layouts in memory and the current name, whereas deleteAllLayouts() also empties
    // the stored current name.
    manager->clearLayouts();
    EXPECT_EQ(manager->getLayoutCount(), 0);
    EXPECT_EQ(manager->getCurrentLayout(), "");
    EXPECT_TRUE(fs::exists(layoutFile("Alpha")));
    EXPECT_TRUE(fs::exists(layoutFile("New Layout")));
}

TEST_F(LayoutManagerTest, ACorruptLayoutFileIsSkippedLoggedAndLeftAlone)
{
    openManager();
    registerThree();
    manager->saveNewLayout("Good", false);
    closeManager();
    writeText(layoutFile("Broken"), "<Layouts format=\"kvdatabase\"><Node");
    // One byte over the size limit, so the length alone is enough to have it refused.
    writeText(layoutFile("Huge"), std::string(LayoutManager::MaxLayoutFileSize + 1, ' '));
    // This file and the one below hold valid layout text. Their leading dot and their subfolder
    // are what keep them out of the list.
    writeText(userDir() / ".Hidden.xml", fileText(layoutFile("Good")));
    writeText(userDir() / "sub" / "Deep.xml", fileText(layoutFile("Good")));
    writeText(userDir() / "CurrentLayout.txt", "Good\n");

    openManager();
    EXPECT_EQ(manager->getLayouts(), (std::vector<wxString>{"Good", "New Layout"}));
    EXPECT_EQ(manager->getCurrentLayout(), "Good");
    EXPECT_TRUE(logged(logger, 2, L"Failed to load layout file '" + layoutFile("Broken").wstring() + L"'."));
    EXPECT_TRUE(logged(logger, 2, L"Failed to load layout file '" + layoutFile("Huge").wstring() + L"'."));
    // Broken is not the current layout, so its file stays where it is under its own name. The next
    // test covers the current one, whose file is moved aside.
    EXPECT_EQ(fileText(layoutFile("Broken")), "<Layouts format=\"kvdatabase\"><Node");
}

// The current layout's damaged file is kept aside and the default layout goes on under its
// name, so the user's next changes are saved where they were; without a readable default the
// arrangement as it stands is that layout.
TEST_F(LayoutManagerTest, ADamagedCurrentLayoutIsKeptAsideAndTheDefaultTakesItsName)
{
    openManager();
    registerThree();
    manager->saveNewLayout("Shipped", false);
    closeManager();
    // Takes real layout text from the manager to serve as the default later, then removes it from
    // the user's folder so that it appears under the name Mine alone.
    const std::string shipped = fileText(layoutFile("Shipped"));
    fs::remove(layoutFile("Shipped"));
    const std::string damaged = "<Layouts format=\"kvdatabase\"><Node";
    for (const bool withDefault : {true, false}) {
        SCOPED_TRACE(withDefault ? "with a default layout" : "without one");
        fs::remove_all(defaultsDir());
        if (withDefault) {
            writeText(defaultsDir() / "Shipped.xml", shipped);
            writeText(defaultsDir() / "CurrentLayout.txt", "Shipped\n");
        }
        // Removes the copy kept aside in the round before, so that the search further down can
        // find just the one made in this round.
        for (const auto& entry : fs::directory_iterator(userDir()))
            if (entry.path().filename().string().rfind("Mine.xml.corrupt-", 0) == 0)
                fs::remove(entry.path());
        writeText(layoutFile("Mine"), damaged);
        writeText(userDir() / "CurrentLayout.txt", "Mine\n");
        logger.messages.clear();

        openManager();
        EXPECT_EQ(manager->getCurrentLayout(), "Mine");
        // Shipped is not listed: its content goes on as Mine. New Layout comes from the file that
        // registerThree() left behind.
        EXPECT_EQ(manager->getLayouts(), (std::vector<wxString>{"Mine", "New Layout"}));
        EXPECT_EQ(currentFileText(), "Mine\n");
        fs::path aside;
        for (const auto& entry : fs::directory_iterator(userDir()))
            if (entry.path().filename().string().rfind("Mine.xml.corrupt-", 0) == 0)
                aside = entry.path();
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(fileText(aside), damaged);
        EXPECT_TRUE(logged(logger, 1, L"The layout file '" + layoutFile("Mine").wstring() + L"' cannot be read; it was moved to '" +
                                          aside.wstring() + L"' and the default layout goes on under its name."));
        addPanel("Viewport");
        addPanel("Log");
        // The default layout has Viewport in the centre. Without a default nothing places it
        // there, so the expected value follows the round.
        EXPECT_EQ(manager->isWindowCentered("Viewport"), withDefault) << "placed as the default layout has it";
        manager->showWindow("Log", true, nullptr);
        EXPECT_NE(fileText(layoutFile("Mine")).find("value=\"Log\""), std::string::npos) << "changes save under the name";
        closeManager();
    }
}

// A full configuration folder at start-up: the layout the current-layout file names is shown
// without writing the file again; another layout that must be chosen is shown although its
// name cannot be written; no change makes a new layout because a write failed; one box says
// why nothing is saved.
TEST_F(LayoutManagerTest, AFullFolderAtStartUpShowsTheLayoutAndMakesNoNewOnes)
{
    openManager();
    registerThree();
    ASSERT_EQ(manager->saveNewLayout("Alpha", false), "Alpha");
    ASSERT_TRUE(manager->switchToLayout("Alpha", true));
    closeManager();
    // Alpha exists and is shown as named. Missing names no layout, so another has to be chosen,
    // and that is Alpha, the first one in the list.
    const struct
    {
        const char* named;
        wxString shown;
    } cases[] = {{"Alpha\n", "Alpha"}, {"Missing\n", "Alpha"}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.named);
        writeText(userDir() / "CurrentLayout.txt", testCase.named);
        boxes.clear();
        {
            // Writes fail just inside this block. The checks come after it, when the disk works
            // again, and look at what the failed writes left behind.
            testsupport::FullDisk full;
            openManager();
            addPanel("Viewport");
            addPanel("Log");
            addPanel("Watch");
            manager->showWindow("Watch", true, nullptr);
            manager->showWindow("Log", false, nullptr);
            manager->showWindow("Log", true, nullptr);
        }
        EXPECT_EQ(manager->getCurrentLayout(), testCase.shown);
        EXPECT_TRUE(manager->isWindowCentered("Viewport"));
        EXPECT_EQ(manager->getLayouts(), (std::vector<wxString>{"Alpha", "New Layout"}));
        // Even where Alpha replaced Missing on the screen, the file still has the old name,
        // because the new one could not be written.
        EXPECT_EQ(currentFileText(), testCase.named);
        // Several changes failed to save above, yet the user is told once per run of the manager.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].StartsWith("Settings cannot be saved: ")) << boxes[0];
        EXPECT_NE(boxes[0].Find("File too large"), wxNOT_FOUND) << boxes[0];
        closeManager();
    }

    // With no layout at all, the first change makes one, and it stays the one.
    for (const char* name : {"Alpha", "New Layout"})
        fs::remove(layoutFile(name));
    {
        testsupport::FullDisk full;
        openManager();
        addPanel("Log");
        manager->showWindow("Log", true, nullptr);
        // The layout made by the change before has no file. These further changes must go on in it
        // instead of creating a second layout after each failed save.
        manager->setWindowFloating("Log");
        manager->showWindow("Log", false, nullptr);
        manager->showWindow("Log", true, nullptr);
    }
    EXPECT_EQ(manager->getLayouts(), (std::vector<wxString>{"New Layout"}));
    EXPECT_EQ(manager->getCurrentLayout(), "New Layout");
    // A user's switch still needs its name written.
    {
        testsupport::FullDisk full;
        // The letter case differs, so this counts as a real switch and not as a call that does
        // nothing. It has to write the name, cannot, and is refused.
        EXPECT_FALSE(manager->switchToLayout("new layout", true));
    }
    EXPECT_EQ(manager->getCurrentLayout(), "New Layout");
}

// A file with two panes of one name starts: the first pane stays, the later one is skipped
// with a warning.
TEST_F(LayoutManagerTest, ALaterPaneOfTheSameNameIsSkipped)
{
    auto layout = std::make_unique<LayoutData::LayoutDB>(L"Twice");
    for (const wchar_t* window : {L"A", L"B"}) {
        // Both rounds use the name pane1, which makes the clash: the first pane lists A and the
        // second lists B.
        auto* pane = new LayoutData::Pane(L"pane1", nullptr, 0);
        auto* record = new LayoutData::Window();
        record->displayName() = window;
        pane->windows().add(record);
        layout->panes().add(pane);
    }
    // Describes pane1 once, with dir=5, the wxAUI number for the centre. That is why A is expected
    // to be centred at the end.
    layout->auiPerspectiveString() = L"layout2|name=pane1;caption=;state=2044;dir=5;layer=0;row=0;pos=0;prop=100000;"
                                     L"bestw=-1;besth=-1;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;"
                                     L"floath=-1|";
    // The folder is made and filled before the first manager exists, so this does not count as a
    // first run. With no current-layout file, the single layout found is the one shown.
    fs::create_directories(userDir());
    ASSERT_TRUE(LayoutManager::writeLayoutFile(*layout, wxString(layoutFile("Twice").wstring())));
    openManager();
    EXPECT_EQ(manager->getCurrentLayout(), "Twice");
    EXPECT_TRUE(logged(logger, 1, L"Layout 'Twice' holds a second pane named 'pane1'; the first one is kept."));
    addPanel("A");
    EXPECT_EQ(manager->getDockingManager()->GetAllPanes().GetCount(), 1u);
    EXPECT_TRUE(manager->isWindowCentered("A"));
}

TEST_F(LayoutManagerTest, ASwitchToAnUnreadableFileKeepsThePreviousLayout)
{
    openManager();
    registerThree();
    manager->saveNewLayout("Other", false);
    fs::remove(layoutFile("Other"));
    // Other is still known in memory, but a switch reads the layout from disk, so the missing file
    // makes it fail. A name that is not known at all is refused further down with another message.
    EXPECT_FALSE(manager->switchToLayout("Other", true));
    EXPECT_TRUE(logged(logger, 2, L"Failed to load layout 'Other' from disk when switching layout."));
    EXPECT_EQ(manager->getCurrentLayout(), "New Layout");
    EXPECT_EQ(currentFileText(), "New Layout\n");
    EXPECT_FALSE(manager->switchToLayout("Missing", true));
    EXPECT_TRUE(logged(logger, 2, L"Failed to switch to layout 'Missing'."));
}

// On a full disk nothing claims success: the switch is refused (the next start would show
// another layout) and the failed saves are logged with the system's reason.
TEST_F(LayoutManagerTest, AFullDiskFailsSwitchesAndSavesAndSaysSo)
{
    openManager();
    registerThree();
    ASSERT_EQ(manager->saveNewLayout("Alpha", false), "Alpha");
    ASSERT_TRUE(manager->switchToLayout("New Layout", true));
    const std::string alphaFile = fileText(layoutFile("Alpha"));
    {
        testsupport::FullDisk full;
        EXPECT_FALSE(manager->switchToLayout("Alpha", true));
        EXPECT_FALSE(manager->saveCurrentLayout());
        // The lock cannot be saved, so it must not stay in memory either; the layout is expected
        // to be unlocked afterwards.
        manager->lockLayout("Alpha", true);
    }
    EXPECT_EQ(manager->getCurrentLayout(), "New Layout");
    EXPECT_EQ(currentFileText(), "New Layout\n");
    EXPECT_EQ(fileText(layoutFile("Alpha")), alphaFile);
    EXPECT_FALSE(manager->isLayoutLocked("Alpha"));
    EXPECT_TRUE(logged(logger, 2, L"Failed to switch to layout 'Alpha'."));
    int reasons = 0;
    for (const auto& [level, message] : logger.messages)
        reasons += level == 2 && message.find(L"LayoutManager:: Failed to write") == 0 &&
                   message.find(L"File too large") != std::wstring::npos;
    EXPECT_EQ(reasons, 3); // the name, the current layout, the locked one
    // The same switch works once the disk does, so the refusal left nothing behind that would
    // block it.
    EXPECT_TRUE(manager->switchToLayout("Alpha", true));
}

// The parent saves a layout, a child saving it again is killed after writing the temporary
// file and before the rename: the parent's file must still be whole.
void killBeforeRename(const char*)
{
    // SIGKILL cannot be caught, so no destructor or cleanup runs and the temporary file stays
    // behind, as after a real crash.
    std::raise(SIGKILL);
}

TEST_F(LayoutManagerTest, ASaveKilledBeforeTheRenameLeavesThePreviousFile)
{
    openManager();
    registerThree();
    manager->saveNewLayout("Kept", false);
    const std::string before = fileText(layoutFile("Kept"));
    ASSERT_FALSE(before.empty());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook is set after the fork, so it exists in the child's memory alone and the
        // parent's own saves are not affected.
        KVutils::FileOutputStream::setBeforeRenameHook(&killBeforeRename);
        manager->lockLayout("Kept", true);
        // Reached just when the hook did not fire. _exit() keeps the child from running the rest
        // of the tests or the parent's cleanup, and the parent then sees a normal exit, which
        // fails the signal check.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(fileText(layoutFile("Kept")), before);

    // The temporary file the child left is not a layout, and the layout still loads.
    openManager();
    // The two are Kept and New Layout. The lock was set in the child's copy of the manager and
    // never reached the file, so Kept loads unlocked.
    EXPECT_EQ(manager->getLayoutCount(), 2);
    EXPECT_FALSE(manager->isLayoutLocked("Kept"));
}

TEST_F(LayoutManagerTest, PlacementFollowsTheLayoutsTabOrderAndSelection)
{
    // A layout with one pane listing A, B, C with C selected; B is never registered.
    auto layout = std::make_unique<LayoutData::LayoutDB>(L"Tabs");
    auto* pane = new LayoutData::Pane(L"pane7", nullptr, 0);
    layout->panes().add(pane);
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
        auto* window = new LayoutData::Window();
        window->displayName() = name;
        pane->windows().add(window);
    }
    // Counts from 0 in the stored list A, B, C, so 2 means C. As B never arrives, C ends up as tab
    // 1, which is the selection checked below.
    pane->activeWindow() = 2;
    layout->auiPerspectiveString() = L"layout2|name=pane7;caption=;state=2044;dir=5;layer=0;row=0;pos=0;prop=100000;"
                                     L"bestw=-1;besth=-1;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=-1;"
                                     L"floath=-1|";
    fs::create_directories(userDir());
    ASSERT_TRUE(LayoutManager::writeLayoutFile(*layout, wxString(layoutFile("Tabs").wstring())));
    openManager();
    // C is registered before A on purpose: the tabs must follow the layout's order and not the
    // order of arrival. Z is in no pane of the layout, so it must stay hidden.
    addPanel("C");
    addPanel("A");
    addPanel("Z");
    EXPECT_EQ(tabsWith("A"), (std::vector<wxString>{"A", "C"}));
    EXPECT_EQ(manager->getNotebookOfWindow(manager->getWindow("C"))->GetSelection(), 1);
    EXPECT_FALSE(manager->isWindowShown("Z"));
    EXPECT_TRUE(manager->isWindowCentered("A"));
}

TEST_F(LayoutManagerTest, RegistryNamesAndRefusals)
{
    openManager();
    // An empty name is replaced by "Unnamed", and a number is added when that is taken, so the
    // second panel becomes "Unnamed1".
    wxWindow* first = addPanel("");
    wxWindow* second = addPanel("");
    EXPECT_EQ(manager->getWindowName(first), "Unnamed");
    EXPECT_EQ(manager->getWindowName(second), "Unnamed1");
    wxWindow* log = addPanel("Log");
    // A window can be registered once. A second call is refused under a new name as well as under
    // its own.
    EXPECT_FALSE(manager->addWindow(log, "Log Again"));
    EXPECT_FALSE(manager->addWindow(log, "Log"));
    // The names come back sorted, although Log was registered last.
    EXPECT_EQ(manager->getWindows(), (std::vector<wxString>{"Log", "Unnamed", "Unnamed1"}));

    EXPECT_EQ(manager->showWindow("Nobody", true, nullptr), nullptr);
    EXPECT_TRUE(logged(logger, 1, L"LayoutManager::showWindow() failed. Window not under layout manager's control"));
    auto* stranger = new wxPanel(frame);
    EXPECT_FALSE(manager->removeWindow(stranger));
    EXPECT_TRUE(manager->removeWindow(log));
    EXPECT_EQ(manager->getWindow("Log"), nullptr);
}

TEST_F(LayoutManagerTest, FloatingPanesCascadeAndClosingTheLastTabRemovesThePane)
{
    openManager();
    addPanel("One");
    addPanel("Two");
    manager->showWindow("One", true, nullptr);
    manager->showWindow("Two", true, nullptr);
    // Panes are named by number from pane0 on, in the order in which they are made.
    EXPECT_EQ(manager->getPaneInfoForWindow("One")->name, "pane0");
    EXPECT_EQ(manager->getPaneInfoForWindow("Two")->name, "pane1");
    // The first floating pane opens at (500, 200), and the next is moved on by 20 and 45 so that
    // it does not cover the first: 500 + 20 = 520 and 200 + 45 = 245.
    EXPECT_EQ(manager->getPaneInfoForWindow("Two")->floating_pos, wxPoint(520, 245));
    EXPECT_EQ(manager->getPaneInfoForWindow("One")->floating_size, wxSize(300, 500));

    // The pane's close button hides its windows instead of closing anything itself.
    wxAuiManagerEvent close(wxEVT_AUI_PANE_CLOSE);
    close.SetPane(manager->getPaneInfoForWindow("Two"));
    manager->getDockingManager()->ProcessEvent(close);
    // The veto keeps wxAUI from closing the pane itself; by then the layout manager has hidden the
    // window and taken the pane away.
    EXPECT_TRUE(close.GetVeto());
    EXPECT_FALSE(manager->isWindowShown("Two"));
    // Back under the main frame, the window survives when its emptied notebook is destroyed.
    EXPECT_EQ(manager->getWindow("Two")->GetParent(), frame);
    EXPECT_FALSE(manager->getDockingManager()->GetPane("pane1").IsOk());
    EXPECT_EQ(manager->getDockingManager()->GetAllPanes().GetCount(), 1u);
    wxbase::pump(); // the emptied notebook goes at idle

    // Docking as main window moves the other centre pane to the left.
    manager->showWindow("Two", true, nullptr);
    // One takes the centre first, then Two does the same. The centre has room for one of them, so
    // One must move to the left and gain the caption and gripper that a centre pane goes without.
    manager->setWindowDocked("One");
    manager->setWindowCentered("One");
    manager->setWindowDocked("Two");
    manager->setWindowCentered("Two");
    EXPECT_TRUE(manager->isWindowCentered("Two"));
    EXPECT_EQ(manager->getPaneInfoForWindow("One")->dock_direction, wxAUI_DOCK_LEFT);
    EXPECT_TRUE(manager->getPaneInfoForWindow("One")->HasCaption());
    EXPECT_TRUE(manager->getNotebookOfWindow(manager->getWindow("One"))->isGripperShown());
    EXPECT_FALSE(manager->getNotebookOfWindow(manager->getWindow("Two"))->isGripperShown());
}

TEST_F(LayoutManagerTest, PropertiesAreTypedDynamicAttributesOfTheCurrentLayout)
{
    openManager();
    float f = 0;
    // Properties belong to the current layout, and before any window is shown there is none, so
    // the call is refused.
    EXPECT_FALSE(manager->setFloatProperty("Sash", 1.0f));
    registerThree();
    EXPECT_TRUE(manager->setIntProperty("Count", 3));
    // Count was stored as an int. Reading it as a float fails instead of converting.
    EXPECT_FALSE(manager->getFloatProperty("Count", f));
    int i = 0;
    EXPECT_TRUE(manager->getIntProperty("Count", i));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(manager->setStringProperty("Text", "hello"));
    // Setting a property marks even an unlocked layout as changed without writing it, unlike
    // showing or hiding a window. It takes the explicit save that follows.
    EXPECT_TRUE(manager->hasLayoutChanged("New Layout"));
    EXPECT_TRUE(manager->saveCurrentLayout());
    // Leaving the layout and coming back reads it from disk, so the text found afterwards must
    // have been in the file.
    manager->switchToLayout("", true);
    manager->switchToLayout("New Layout", true);
    wxString text;
    EXPECT_TRUE(manager->getStringProperty("Text", text));
    EXPECT_EQ(text, "hello");
}

} // namespace
TEST_F(LayoutManagerTest, MovingAFloatingPaneIsRecordedOnceItSettles)
{
    openManager();
    addPanel("Log");
    manager->showWindow("Log", true, nullptr);
    // Lets the events of showing the pane pass before the observer is added, so that they are not
    // counted as moves.
    wxbase::pump();
    struct Count : ORV::LayoutObserver
    {
        int changes = 0;
        void onCurrentLayoutChanged() override { ++changes; }
    } count;
    manager->observers.add(&count);
    wxWindow* floating = wxGetTopLevelParent(manager->getWindow("Log"));
    ASSERT_NE(floating, frame);
    for (int step = 1; step <= 5; ++step) {
        floating->Move(600 + step * 10, 250);
        wxbase::pump();
    }
    // Five moves have passed and nothing is recorded yet: recording waits until the pane has been
    // still for the settle time.
    EXPECT_EQ(count.changes, 0);
    wxStopWatch watch;
    while (count.changes == 0 && watch.Time() < 3000) {
        wxbase::pump();
        wxMilliSleep(20);
    }
    // Waits for twice the settle time after the first record. If the moves had each set off a
    // record of their own, the others would arrive in this time and the count would pass 1.
    wxMilliSleep(2 * ORV::LayoutDockingManager::FloatingSettleMilliseconds);
    wxbase::pump();
    EXPECT_EQ(count.changes, 1);
    manager->observers.remove(&count);
}

TEST_F(LayoutManagerTest, NotebooksClosedByARebuildAreDestroyed)
{
    openManager();
    registerThree();
    manager->saveNewLayout("Alpha", false);
    // Looks at the frame's direct children alone, so notebooks inside floating frames are not
    // counted.
    auto notebooks = [this] {
        int found = 0;
        for (wxWindow* child : frame->GetChildren())
            found += dynamic_cast<ORV::KVAuiNotebook*>(child) != nullptr ? 1 : 0;
        return found;
    };
    // Three rounds of two switches rebuild the panes six times. Notebooks left over from a rebuild
    // would still be children of the frame and raise the count above the one that holds Viewport.
    for (int i = 0; i < 3; ++i) {
        manager->switchToLayout("Alpha", true);
        manager->switchToLayout("New Layout", true);
    }
    wxbase::pump();
    // Docked notebooks are the frame's children; the floating one sits in its own frame.
    EXPECT_EQ(notebooks(), 1);
}

// Dock sizes saved in a large window, restored into a smaller one: the docks across a
// direction shrink together until the centre has a third; hidden and floating panes take no
// room; a window not sized yet changes nothing.
TEST(FitPerspective, TheCentreKeepsAThirdOfEachDirection)
{
    auto pane = [](const char* name, int direction, int layer, bool hidden = false, bool floating = false) {
        // Adds bit 2 for a hidden pane and bit 1 for a floating one to a common base state.
        const unsigned state = 2099196u | (hidden ? 2u : 0u) | (floating ? 1u : 0u);
        return wxString::Format("name=%s;caption=;state=%u;dir=%d;layer=%d;row=0;pos=0;prop=100000;bestw=300;besth=300",
                                name, state, direction, layer);
    };
    auto perspective = [&](bool rightHidden, bool bottomFloating) {
        // The directions are wxAUI's: 1 top, 2 right, 3 bottom, 4 left, 5 centre. A dock_size
        // entry names direction, layer and row, so dock_size(4,1,0) belongs to the left pane in
        // layer 1.
        return "layout2|" + pane("centre", 5, 0) + "|" + pane("top", 1, 2) + "|" + pane("left", 4, 1) + "|" +
               pane("right", 2, 1, rightHidden) + "|" + pane("bottom", 3, 0, false, bottomFloating) +
               "|dock_size(1,2,0)=64|dock_size(4,1,0)=450|dock_size(2,1,0)=500|dock_size(3,0,0)=450|";
    };
    auto dockSize = [](const wxString& text, const char* dock) {
        const int at = text.Find(wxString("dock_size(") + dock + ")=");
        // Stays -1 when the entry is missing. No case expects that value, so a lost entry fails
        // the test.
        long size = -1;
        if (at != wxNOT_FOUND)
            text.Mid(std::size_t(at)).AfterFirst('=').BeforeFirst('|').ToLong(&size);
        return size;
    };
    struct Case
    {
        const char* what;
        wxSize area;
        bool rightHidden, bottomFloating;
        long top, left, right, bottom;
    };
    // The sizes fit two thirds of the area less 5, the last argument below, for each dock. Width
    // 1000: 666 - 10 = 656 for 450 + 500 = 950, so left gets 450 * 656 / 950 = 310 and right 345.
    // Height 700: 466 - 10 = 456 for 64 + 450 = 514, giving 56 and 399. Fractions are dropped.
    const Case cases[] = {
        {"room enough", wxSize(1600, 1000), false, false, 64, 450, 500, 450},
        {"narrower", wxSize(1000, 1000), false, false, 64, 310, 345, 450},
        {"narrower and lower", wxSize(1000, 700), false, false, 56, 310, 345, 399},
        {"a hidden dock takes no room", wxSize(1000, 1000), true, false, 64, 450, 500, 450},
        {"a floating pane takes no room", wxSize(1600, 600), false, true, 64, 450, 500, 450},
        {"not sized yet", wxSize(20, 20), false, false, 64, 450, 500, 450},
    };
    for (const Case& c : cases) {
        const wxString stored = perspective(c.rightHidden, c.bottomFloating);
        const wxString fitted = ORV::fitPerspectiveToArea(stored, c.area, 5);
        EXPECT_EQ(dockSize(fitted, "1,2,0"), c.top) << c.what;
        EXPECT_EQ(dockSize(fitted, "4,1,0"), c.left) << c.what;
        EXPECT_EQ(dockSize(fitted, "2,1,0"), c.right) << c.what;
        EXPECT_EQ(dockSize(fitted, "3,0,0"), c.bottom) << c.what;
        // Everything but the sizes is as stored.
        EXPECT_EQ(fitted.BeforeFirst('d'), stored.BeforeFirst('d')) << c.what;
    }
}

// A layout saved on a large monitor and opened in a smaller window: the viewport gets a third
// of the window each way, the file keeps its sizes, and a larger window gets them back.
TEST_F(LayoutManagerTest, ALayoutRestoredIntoASmallerWindowLeavesTheCentreAThird)
{
    fs::create_directories(defaultsDir());
    fs::copy(QSCOPE_LAYOUT_DEFAULTS_DIR, defaultsDir(), fs::copy_options::recursive);
    openManager();
    std::string big = fileText(layoutFile("Default"));
    // Enlarges three stored dock sizes by replacing their text. The assertion stops the test if
    // the shipped layout no longer has the sizes on the left, as the file would then not be the
    // one meant here.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"dock_size(4,1,0)=260", "dock_size(4,1,0)=450"},
                                   {"dock_size(2,1,0)=300", "dock_size(2,1,0)=500"},
                                   {"dock_size(3,0,0)=300", "dock_size(3,0,0)=480"}}) {
        const auto at = big.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        big.replace(at, from.size(), to);
    }
    writeText(layoutFile("Big"), big);
    auto resize = [&](const wxSize& size) {
        frame->SetClientSize(size);
        // The window system may apply a new size late, so this pumps events until it has arrived,
        // for at most 100 waits of 10 ms.
        for (int i = 0; i < 100 && frame->GetClientSize() != size; ++i) {
            wxbase::pump();
            wxMilliSleep(10);
        }
        wxbase::pump();
    };
    resize(wxSize(1000, 700));
    // Big.xml was written while a manager was already open, so a new one is opened to find it, now
    // in the smaller frame.
    openManager();
    for (const std::wstring& name : layoutdefaults::defaultWindowNames())
        addPanel(name);
    ASSERT_TRUE(manager->switchToLayout("Big", false));
    wxbase::pump();
    // The centre pane: its caption and the notebook that holds the viewport.
    const wxRect viewport = panels["Viewport"]->GetParent()->GetScreenRect();
    const int caption = manager->getDockingManager()->GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE);
    // A third of 1000 is 333 and a third of 700 is 233; the 10 leaves room for borders and sashes.
    EXPECT_GE(viewport.width, 1000 / 3 - 10);
    EXPECT_GE(viewport.height + caption, 700 / 3 - 10);
    // The sizes were reduced on the screen alone. Had they been saved, the larger window below
    // could not get the old ones back.
    EXPECT_EQ(fileText(layoutFile("Big")), big);

    resize(wxSize(1700, 1100));
    // In 1700 the left and right docks, 450 + 500 = 950, leave 750 for the centre, more than its
    // third of 566. So Inspector gets its stored 500 again, give or take the borders.
    EXPECT_NEAR(panels["Inspector"]->GetSize().x, 500, 12);
    EXPECT_EQ(fileText(layoutFile("Big")), big);
}

} // namespace layouttest
