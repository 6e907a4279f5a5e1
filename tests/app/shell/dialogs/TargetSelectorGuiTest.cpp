// The target selector and its banner under the display the suite runs with, with fake kits.

#include "app/shell/dialogs/qScopeBanner.h"
#include "app/shell/dialogs/qScopeTargetSelector.h"
#include "app/shell/qScopeNetLog.h"
#include "app/src/qScopePreferences.h"
#include "platform/kvwidgets/KVListControl.h"
#include "tests/app/shell/dialogs/FakeKits.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/ScreenShot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <chrono>
#include <thread>

using namespace kittest;
using testing::Contains;
using testing::ElementsAre;

namespace {

// Collects the network log's lines for the test's lifetime.
class NetLogLines
{
public:
    // The object's own address is registered as the context, so it has to stay where it is until
    // the destructor takes it back.
    NetLogLines()
    {
        qScopeNetLog::setOutput(
            [](void* context, int, const std::wstring& line) {
                auto* self = static_cast<NetLogLines*>(context);
                // The lock lets one thread log a line while another copies the list in lines().
                const std::lock_guard<std::mutex> lock(self->m_lock);
                self->m_lines.push_back(line);
            },
            this);
    }
    // Unregistering comes before the members are destroyed; otherwise a late line would be pushed
    // into a dead vector.
    ~NetLogLines() { qScopeNetLog::setOutput(nullptr, nullptr); }
    // Returns a copy made under the lock, so a test can go through it while logging continues.
    std::vector<std::wstring> lines()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::vector<std::wstring> m_lines;
};

// The window as it is on screen, once its paints have run; also saved for looking at.
wxImage capture(wxWindow* window, const std::string& file)
{
    return testsupport::screenshot(window, testsupport::Grab::whole,
                                   wxString::FromUTF8(QSCOPE_TEST_ARTEFACTS "/targets-" + file + ".png"));
}

// Alternates between handling window events and sleeping for 10 ms, which gives background threads
// time to post results that the next round delivers. The default adds up to at least 100 ms.
void settle(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        testsupport::pump();
        wxMilliSleep(10);
    }
}

// Passes the event straight to the button's handler, so whatever the click sets off has finished
// on return. A missing button ends only this helper, not the test that called it.
void click(wxWindow* dialog, int id)
{
    auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// The log collector is a member, so it is already listening before SetUp runs and catches the
// first line a selector writes. The frame is the parent of the windows under test and must go
// before the host does.
class TargetSelectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The toolkit draws a ticked box from the system's icon theme and mime data.
        ::setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
        // Skipping here leaves out the test body, but TearDown still runs, which is why it checks
        // the frame for null.
        if (!testsupport::startGui())
            GTEST_SKIP() << "needs a display (xvfb-run)";
        host = std::make_unique<kvxtest::RunningHost>(folders, logger);
        frame = new wxFrame(nullptr, wxID_ANY, "selector test");
        frame->Show();
    }
    void TearDown() override
    {
        // Destroying a top-level window only schedules its deletion. The rounds that follow let it
        // happen while the host still exists.
        if (frame != nullptr)
            frame->Destroy();
        settle(2);
        host.reset();
    }
    // Builds, shows and lets the searches run to their end.
    qScopeTargetSelector* open(qScopeKitProviders& providers)
    {
        auto* selector = new qScopeTargetSelector(providers);
        EXPECT_TRUE(selector->build(frame));
        selector->Show();
        // At least three rounds run before isSearching() is believed, because a search that has
        // not begun yet would look finished. The cap of 200 rounds, about two seconds, keeps a
        // stuck search from hanging the suite.
        for (int i = 0; i < 200 && (i < 3 || selector->isSearching()); ++i)
            settle(1);
        // Handles events that were still queued when the search ended.
        settle(5);
        return selector;
    }

    kvxtest::HostFolders folders;
    kvxtest::HostLogger logger;
    std::unique_ptr<kvxtest::RunningHost> host;
    wxFrame* frame = nullptr;
    NetLogLines log;
};

} // namespace

TEST_F(TargetSelectorTest, WithoutKitsItIsAnAddressEntryThatStoresTheAcceptedAddress)
{
    FakeProviders providers; // as this machine: no library, no automation object
    auto* selector = open(providers);
    // The match is exact: one line for the attempt, one for its failure and nothing else.
    EXPECT_THAT(log.lines(),
                ElementsAre(L"[ PS3TMAPIx64: Binding to SN PS3 Target Manager API 1.9.0  --  PS3 SDK 410  --   "
                            L"(ProDG.dev.main#126306) ]",
                            L"[ PS3TMAPIx64: DLL was not found ]"));
    EXPECT_EQ(selector->GetTitle(), L"Target Selector");
    EXPECT_EQ(selector->GetName(), L"qScopeTargetSelector");
    // Without kits the lists are not created at all, and a label explains why.
    EXPECT_EQ(selector->getXboxList(), nullptr);
    EXPECT_EQ(selector->getPS3List(), nullptr);
    EXPECT_NE(selector->FindWindowByLabel(
                  L"No games console development kits are installed on this machine - device browsers unavailable"),
              nullptr);
    EXPECT_EQ(selector->getAddressBox()->GetValue(), L"localhost");
    EXPECT_FALSE(selector->getFinishingText()->IsShown());
    capture(selector, "selector-no-kits");

    selector->getAddressBox()->SetValue(L"10.0.0.9");
    click(selector, qScopeTargetSelector::acceptId);
    // The dialog returns the id of the button that closed it.
    EXPECT_EQ(selector->GetReturnCode(), qScopeTargetSelector::acceptId);
    EXPECT_EQ(qScopePreferences::targetIP(), L"10.0.0.9");
    selector->Destroy();
    settle(2);
    // Nothing was loaded, so nothing is unloaded.
    EXPECT_THAT(log.lines(), testing::Not(Contains(L"[ PS3TMAPIx64: Unloaded ]")));
}

TEST_F(TargetSelectorTest, ListsTheKitsRowsAndOnlyAnEnabledRowGivesItsAddress)
{
    FakeProviders providers;
    providers.ps3Result = targetmanagers::LoadResult::Bound;
    // The second kit's host is not registered with the fake resolver, so its row ends up disabled.
    providers.ps3 = std::make_unique<FakePS3>(std::vector<FakeTarget>{
        {"Reference Tool", "DECR-1400", true, "10.20.0.4", 0, {}},
        {"Lost kit", "DECR-1000", true, "lost.invalid", 0, {}},
    });
    providers.xboxConsoles = std::vector<FakeConsole>{{"jade", true, 0xac100a02, "default.xex"}, {"busy", false, 0, ""}};
    auto* selector = open(providers);
    EXPECT_THAT(log.lines(), Contains(L"[ PS3TMAPIx64: OK ]"));

    kvui::KVListControl* xbox = selector->getXboxList();
    kvui::KVListControl* ps3 = selector->getPS3List();
    ASSERT_NE(xbox, nullptr);
    ASSERT_NE(ps3, nullptr);
    // The counts include the kits that could not be reached; they are listed, not dropped.
    ASSERT_EQ(xbox->getItemCount(), 2);
    ASSERT_EQ(ps3->getItemCount(), 2);
    // Rows and columns count from 0. Column 1 holds the address or the reason there is none, and
    // column 2 of the PS3 list holds the kit's type.
    EXPECT_EQ(xbox->getItemText(0, 1), L"172.16.10.2");
    EXPECT_EQ(xbox->getItemText(1, 1), L"Could not connect");
    EXPECT_EQ(ps3->getItemText(0, 2), L"DECR-1400");
    EXPECT_EQ(ps3->getItemText(1, 1), L"Could not resolve");
    capture(selector, "selector-kits");

    // A disabled row leaves the box alone; an enabled one, chosen by a selection event, fills it.
    selector->chooseRow(xbox, 1);
    // Row 1 is the console that could not be opened. Its "Could not connect" text must not land in
    // the box as if it were an address.
    EXPECT_EQ(selector->getAddressBox()->GetValue(), L"localhost");
    // Built by hand, the event needs both the row and the list it came from, since two lists can
    // send it.
    kvui::KVListEvent selected(KVUI_EVT_LC_ITEM_SELECTED, ps3->GetId());
    selected.m_item = 0;
    selected.SetEventObject(ps3);
    ps3->GetEventHandler()->ProcessEvent(selected);
    EXPECT_EQ(selector->getAddressBox()->GetValue(), L"10.20.0.4");

    click(selector, qScopeTargetSelector::acceptId);
    EXPECT_EQ(qScopePreferences::targetIP(), L"10.20.0.4");
    // Unloading is done once, however often it is asked for.
    selector->unloadTargetManager();
    selector->unloadTargetManager();
    selector->Destroy();
    settle(2);
    // Counting after the selector is gone also covers an unload made during its destruction, so
    // three chances to unload must still leave one line.
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L"[ PS3TMAPIx64: Unloaded ]"), 1);
}

TEST_F(TargetSelectorTest, CancelWhileSearchingWaitsForTheThreadAndKeepsTheAddress)
{
    // Stores a known address first, so that an unwanted write on cancel would show.
    setPreference(L"192.168.0.2");
    FakeProviders providers;
    providers.ps3Result = targetmanagers::LoadResult::Bound;
    providers.ps3 = std::make_unique<FakePS3>(std::vector<FakeTarget>{{"Slow kit", "", true, "10.0.0.1", 0, {}}});
    // Keeps a plain pointer, so the test can still reach the fake whichever object owns it later.
    FakePS3* ps3 = providers.ps3.get();
    // Set before the selector is built, so the search thread meets the pause and is still running
    // when the test cancels.
    ps3->pauseInInfo = true;

    auto* selector = new qScopeTargetSelector(providers);
    ASSERT_TRUE(selector->build(frame));
    selector->Show();
    settle(3);
    ASSERT_TRUE(selector->isSearching());
    // An edit that cancelling must throw away: the preference stays at 192.168.0.2.
    selector->getAddressBox()->SetValue(L"10.9.9.9");

    // The kit answers a little later, while the dialog waits and shows that it does.
    bool finishingShown = false;
    // The release has to come from another thread, because the click below keeps this one busy
    // until the search has ended.
    std::thread kit([ps3] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ps3->released = true;
    });
    // Queued before the click, this runs only when events are next handled, which is while the
    // cancel handler waits. If the handler blocked without handling events, the flag would still
    // be false at the check.
    selector->CallAfter([&] { finishingShown = selector->getFinishingText()->IsShown(); });
    click(selector, qScopeTargetSelector::cancelId);
    // A thread object that is destroyed before being joined ends the whole program.
    kit.join();
    EXPECT_TRUE(finishingShown);
    EXPECT_FALSE(selector->isSearching());
    EXPECT_EQ(selector->GetReturnCode(), qScopeTargetSelector::cancelId);
    EXPECT_EQ(qScopePreferences::targetIP(), L"192.168.0.2");
    capture(selector, "selector-finishing");
    selector->Destroy();
    settle(2);
}

TEST_F(TargetSelectorTest, TheStartupCheckBoxWritesItsPreferenceAtOnce)
{
    FakeProviders providers;
    auto* selector = open(providers);
    wxCheckBox* box = nullptr;
    // Searches the selector's direct children; with several check boxes the last one would be
    // taken.
    for (wxWindow* child : selector->GetChildren())
        if (auto* check = dynamic_cast<wxCheckBox*>(child))
            box = check;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetLabel(), L"Show the Target Selector on start-up");
    EXPECT_TRUE(box->GetValue());
    // Setting the value from code sends no event, so the handler is reached by an event made by
    // hand, whose integer 0 means unticked.
    box->SetValue(false);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(0);
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
    // Neither button was pressed, so the preference must have been written by the check box event
    // itself.
    EXPECT_FALSE(qScopePreferences::showTargetSelectorAtStartup());
    selector->Destroy();
}

TEST_F(TargetSelectorTest, BannerShowsThePictureThenDotsOfThePalette)
{
    // The handler list is shared by the whole process, so the PNG handler is added only if no
    // earlier test has done so.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler());
    wxImage picture(wxString(QSCOPE_RESOURCES_DIR) + "/qScopeBanner.png", wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(picture.IsOk());
    // The banner is a child of the frame and is deleted with it, so the test does not destroy it.
    auto* banner = new qScopeBanner(frame, new wxBitmap(picture));
    EXPECT_EQ(banner->GetClassInfo()->GetClassName(), wxString(L"qScopeBanner"));
    EXPECT_EQ(banner->GetName(), L"qScopeBanner");
    EXPECT_EQ(banner->GetBestSize(), picture.GetSize());
    // With no picture to take a size from, the size passed in becomes the minimum.
    auto* empty = new qScopeBanner(frame, nullptr, wxPoint(0, 200), wxSize(30, 20));
    EXPECT_FALSE(empty->hasPicture());
    EXPECT_EQ(empty->GetMinSize(), wxSize(30, 20));

    frame->SetClientSize(picture.GetWidth(), picture.GetHeight() + 40);
    banner->SetSize(picture.GetSize());
    // What a paint draws, read back from a bitmap the same size as the window.
    auto render = [&](const std::string& file) {
        wxBitmap bitmap(banner->GetClientSize());
        {
            // The inner scope ends the drawing context before the bitmap is converted; while it is
            // selected into a context its pixels should not be read.
            wxMemoryDC memory(bitmap);
            banner->draw(memory);
        }
        wxImage image = bitmap.ConvertToImage();
        testsupport::savePng(image, wxString::FromUTF8(QSCOPE_TEST_ARTEFACTS "/targets-" + file + ".png"));
        return image;
    };
    const wxImage still = render("banner-picture");
    EXPECT_EQ(still.GetRed(5, 5), picture.GetRed(5, 5));
    EXPECT_EQ(still.GetGreen(5, 5), picture.GetGreen(5, 5));

    wxMouseEvent doubleClick(wxEVT_LEFT_DCLICK);
    doubleClick.SetEventObject(banner);
    banner->GetEventHandler()->ProcessEvent(doubleClick);
    // Steps the animation directly instead of waiting for a timer, so the number of frames is
    // fixed.
    for (int i = 0; i < 5; ++i)
        banner->animate();
    EXPECT_TRUE(banner->model().isAnimating());
    const wxImage dots = render("banner-dots");
    // The gap between dots is black; every dot centre is a palette colour.
    EXPECT_EQ(dots.GetRed(9, 9) + dots.GetGreen(9, 9) + dots.GetBlue(9, 9), 0);
    for (int c = 0; c < 5; ++c) {
        // Dots repeat every 10 pixels with their centre 4 pixels in, which gives x = 4, 14, 24, 34
        // and 44 in the second row of dots. The pixel at 9 lies between two of them.
        const int x = 10 * c + 4, y = 14;
        // Checks that each channel is one of the palette's four levels, without expecting a
        // particular colour at any dot.
        for (unsigned char channel : {dots.GetRed(x, y), dots.GetGreen(x, y), dots.GetBlue(x, y)})
            EXPECT_TRUE(channel == 40 || channel == 110 || channel == 180 || channel == 250) << int(channel);
    }
}
