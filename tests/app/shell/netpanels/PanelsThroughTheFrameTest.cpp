// The three panels in the main frame's layout over the simulated runtime: the network log
// sends the transmission choice to the runtime once connected and whenever it changes; a
// capture with a frame damaged on purpose lists in the packet debugger with the damaged
// packet as an item, and the tool keeps decoding.

#include "tests/app/shell/netpanels/PanelShots.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/support/DecodingSession.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/TempDir.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeConnectionObserver.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeLuaAPI.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeNetLogPanel.h"
#include "app/shell/qScopePacketDebugger.h"
#include "app/shell/qScopeSessionPanel.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvlua/LuaClass.h"
#include "platform/kvlua/LuaUIManager.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/TreeControl.h"
#include "tools/runtime-sim/SimServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using netpanelstest::pumpUntil;
using netpanelstest::saveShot;

// Lets the test wait for the end of a connection: pumpUntil polls done, which onDisconnected sets.
// The hub keeps a pointer to this object, so the test takes it off the hub before the scope ends;
// locals die in reverse order, which puts this object's end before the context's.
struct Disconnected final : qScopeConnectionObserver
{
    virtual ~Disconnected() = default;
    void onConnecting() override {}
    void onConnected() override {}
    void onDisconnected() override { done = true; }
    bool done = false;
};

// Setting a wxWidgets check box from code sends no wxEVT_CHECKBOX, so the event is built and
// processed by hand to run the panel's handler. A new wxCommandEvent carries the integer 0, which
// reads as "not checked" and fits an untick; ticking through the same path would also need
// SetInt(1).
void untick(kvui::KVCheckBox* box)
{
    box->SetValue(false);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
}

template <typename Panel>
Panel* panelAt(const wchar_t* path)
{
    // The order of the tests matters: the node is asked for once the path is valid, and its window
    // once the node exists. A window of another type gives null through dynamic_cast, so the
    // callers' ASSERT_NE covers a wrong panel as well as an absent one.
    const kvlua::LuaUIPath at(path);
    return at.isValid() && at.getNode() != nullptr ? dynamic_cast<Panel*>(at.getNode()->getWindow()) : nullptr;
}

// Compares column 0 of the root's direct children and returns the first match, or null if there is
// none; packets nested below a frame are not searched. The tree must have a root.
kvui::TreeItem* frameItem(kvui::TreeControl* tree, const wxString& name)
{
    kvui::TreeItem* root = tree->getRoot();
    for (std::size_t i = 0; i < root->getChildCount(); ++i)
        if (root->getChild(i)->getText(0) == name)
            return root->getChild(i);
    return nullptr;
}

TEST(PanelsThroughTheFrame, TheRuntimeGetsTheChoiceAndADamagedFrameIsListedNotFatal)
{
    // Comes before anything is created, so a machine without a display skips with no thread or
    // environment variable left behind.
    if (!testsupport::startGui())
        GTEST_SKIP() << "needs a display (xvfb-run)";
    testsupport::TempDir temp;
    // temp is declared before workingFolder and therefore destroyed after it: the process has left
    // the folder by the time the folder's owner goes.
    setenv("TMPDIR", temp.path().c_str(), 1);
    // Without a layout folder the frame's layout manager writes its files into the working
    // folder: that is the test's own folder while it runs.
    struct WorkingFolder {
        // The default initialiser runs before the constructor's body, so this holds the folder
        // from before the change and the destructor can go back to it.
        std::filesystem::path previous = std::filesystem::current_path();
        explicit WorkingFolder(const std::filesystem::path& to) { std::filesystem::current_path(to); }
        ~WorkingFolder() { std::filesystem::current_path(previous); }
    } workingFolder(temp.path());

    kvxtest::HostFolders folders;
    kvxtest::HostLogger logger;
    kvxtest::RunningHost host(folders, logger);
    ORV::ScriptManager scripts;
    scripts.Init();
    // Both managers work on the script manager's Lua state, so Init() comes first. They are ended
    // in the opposite order at the bottom of the test.
    ASSERT_TRUE(kvlua::LuaClassManager::init(scripts.getLuaState()));
    ASSERT_TRUE(kvlua::LuaUIManager::init(scripts.getLuaState()));

    runtimesim::SimOptions sim;
    // The same scene options later feed simulatorFrames, so the damaged capture is made from the
    // scene that the server streamed.
    sim.scene.seed = 5;
    sim.scene.agents = 2;
    sim.rate = 0;
    sim.frames = 100000;
    runtimesim::SimServer server(sim, [](const std::string&) {});
    std::string error;
    // Port 0 asks the system for a free port. The number is known once listen has succeeded, which
    // is why port() is read for the environment variable afterwards.
    ASSERT_TRUE(server.listen(0, error)) << error;
    // Written by the test's thread and read by the serving one, hence atomic.
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.serveOne(stop); });
    setenv("QSCOPE_RUNTIME_PORT", std::to_string(server.port()).c_str(), 1);

    {
        // This block ends the context and the Lua API object before the managers they were built
        // beside are terminated.
        qScopeAppContext context(scripts.getLuaState());
        Disconnected disconnected;
        context.hub->addConnectionObserver(&disconnected);
        qScopeLuaAPI api(scripts.getLuaState());
        qScopeFrame* frame = createMainFrame(nullptr);
        ASSERT_NE(frame, nullptr);
        // The two Lua functions have to exist before buildUI runs. The names given to addWindow
        // become the last part of the paths looked up below, as in MainFrame/Network.
        scripts.doString(L"function createStaticUI(f) return true end"
                         L" function createLayoutUI(f) f:addWindow('Network') f:addWindow('PacketDebugger')"
                         L" f:addWindow('Session') return true end");
        ASSERT_TRUE(frame->buildUI());
        ASSERT_NE(gSessionPanel, nullptr);
        gSessionPanel->addPages();
        auto* network = panelAt<qScopeNetLogPanel>(L"MainFrame/Network");
        auto* debugger = panelAt<qScopePacketDebugger>(L"MainFrame/PacketDebugger");
        ASSERT_NE(network, nullptr);
        ASSERT_NE(debugger, nullptr);
        EXPECT_EQ(network, gNetLog);
        EXPECT_TRUE(qScopeNetLog::hasOutput());
        frame->SetSize(0, 0, 1200, 900);
        frame->Show();
        pumpUntil([&] { return frame->IsShownOnScreen(); }, 5);
        qScopeConnection& connection = *context.connection;

        // Chosen before connecting: only stored; connecting sends it.
        untick(network->transmissionBox(0));
        EXPECT_TRUE(connection.queue().empty());
        // The same command event serves twice: processed while closed it opens the connection, and
        // processed again further down it ends it.
        wxCommandEvent f5(wxEVT_MENU, frame->acceleratorId(0));
        frame->GetEventHandler()->ProcessEvent(f5);
        ASSERT_TRUE(connection.isOpen());
        // A box's index is its bit in the flags. With box 0 unticked, bit 0 is clear and the rest
        // are set: 0xFFFFFFFF - 0x1 = 0xFFFFFFFE.
        EXPECT_TRUE(pumpUntil([&] { return server.streamFlags() == 0xFFFFFFFEu; }, 20)) << std::hex << server.streamFlags();
        // Changed while connected: sent at once.
        untick(network->transmissionBox(7));
        // Bit 7 is 0x80, so clearing it as well gives 0xFFFFFFFE - 0x80 = 0xFFFFFF7E. The earlier
        // choice has to survive the second one.
        EXPECT_TRUE(pumpUntil([&] { return server.streamFlags() == 0xFFFFFF7Eu; }, 20)) << std::hex << server.streamFlags();
        EXPECT_TRUE(pumpUntil([&] { return connection.netBuffer().lastReadableFrame() >= 40; }, 60));
        frame->GetEventHandler()->ProcessEvent(f5);
        EXPECT_TRUE(pumpUntil([&] { return disconnected.done; }, 30));

        // A capture whose frame 6 holds a packet announcing 3 bytes after its first packet.
        std::vector<decodingtest::Bytes> frames = decodingtest::simulatorFrames(sim.scene, 12);
        decodingtest::Bytes& damaged = frames[6];
        // Bytes 4 and 5 of a packet hold its size, high byte first. The first packet starts at
        // byte 0, so its size is also the offset of the second: bytes 0x01 and 0x20 would put it
        // at 288.
        const std::size_t second = std::size_t((damaged[4] << 8) | damaged[5]);
        // Guards the two writes below, which reach second + 5.
        ASSERT_LT(second + 6, damaged.size());
        // The second packet now claims 3 bytes, less than the 6 it takes to reach the end of its
        // own size field, so no reader can step over it to a third packet.
        damaged[second + 4] = 0;
        damaged[second + 5] = 3;
        KVutils::MemoryStream stream;
        KVutils::MemoryStreamWriter writer(stream);
        decodingtest::writeCapture(frames, writer);
        KVutils::MemoryStreamReader reader(stream);
        std::wstring loadError;
        ASSERT_TRUE(connection.netBuffer().load(reader, &loadError)) << KVutils::wideToUtf8(loadError);
        EXPECT_GT(gSessionPanel->strings()->list()->getItemCount(), 0);

        // The range may run past the capture: 100 is asked for and 12 frames are there.
        ASSERT_TRUE(debugger->decodeRange(0, 100));
        kvui::TreeControl* tree = debugger->tree();
        EXPECT_EQ(tree->getRoot()->getChildCount(), 12u); // frames 0 to 11; the last is not listed
        kvui::TreeItem* item = frameItem(tree, L"Frame 6");
        ASSERT_NE(item, nullptr);
        // One item for the intact first packet and one for the damage; nothing after the damaged
        // size can be split into packets.
        ASSERT_EQ(item->getChildCount(), 2u);
        EXPECT_EQ(item->getChild(1)->getText(0), wxString::Format(L"*error* malformed packet at byte %u", unsigned(second)));
        // The error item accounts for the rest of the frame. In a frame of 500 bytes with the
        // damage at 288 it would show 212.
        EXPECT_EQ(item->getChild(1)->getText(1), wxString::Format(L"%u", unsigned(damaged.size() - second)));
        // The error item is not counted as a packet.
        EXPECT_EQ(item->getText(2), L"1 pk");
        kvui::TreeItem* whole = frameItem(tree, L"Frame 7");
        ASSERT_NE(whole, nullptr);
        EXPECT_GT(whole->getChildCount(), 10u);
        EXPECT_EQ(debugger->progressBar()->getValue(), 0);

        // The tool keeps running: the damaged frame fails alone and the next one decodes.
        qScopeNetPlayback& playback = connection.playback();
        // Frame 6 is selected first on purpose: lastDecodedFrame reaching 7 shows that the failure
        // left the playback usable.
        playback.onFrameSelected(6);
        playback.onFrameSelected(7);
        EXPECT_EQ(playback.lastDecodedFrame, 7);

        tree->expand(item);
        tree->EnsureVisible(item->getChild(1));
        frame->SendSizeEvent();
        // The layout settles through events, so the pictures wait for the debugger to get a real
        // width. The result is not checked because only the pictures depend on it.
        pumpUntil([&] { return debugger->GetSize().x > 100; }, 5);
        saveShot(frame, "/tmp/netlog-e2e-frame.png");
        saveShot(debugger, "/tmp/netlog-packet-debugger.png");

        // A reset while a run yields to the windows empties the tree and ends the run.
        debugger->CallAfter([&connection] { connection.netBuffer().reset(); });
        // CallAfter merely queues the reset, so it runs when decodeRange processes events partway;
        // the false result is how the caller learns that the run was cut short.
        EXPECT_FALSE(debugger->decodeRange(0, 100));
        EXPECT_EQ(tree->getRoot()->getChildCount(), 0u);
        EXPECT_TRUE(debugger->decodeRange(0, 100)); // an empty capture lists nothing
        EXPECT_EQ(tree->getRoot()->getChildCount(), 0u);

        context.hub->removeConnectionObserver(&disconnected);
        // wxWidgets defers the deletion of a top-level window, so events are pumped before
        // checking that the log's output went away with its panel.
        frame->Destroy();
        testsupport::pump();
        EXPECT_FALSE(qScopeNetLog::hasOutput());
    }
    // Set before join, so that the serving thread is told to finish before the test waits for it.
    stop = true;
    serving.join();
    unsetenv("QSCOPE_RUNTIME_PORT");
    kvlua::LuaUIManager::term();
    kvlua::LuaClassManager::term();
}

} // namespace
