// End to end inside one process: the application context and the main frame over a running
// settings host; F5 on the frame connects to the simulated runtime, records, and F5 again
// disconnects; the capture is scanned, a frame decodes and the automatic backup is written.

#include "tests/support/GuiEnvironment.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/support/TempDir.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeConnectionObserver.h"
#include "app/capture/qScopeData.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeNetLog.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvlua/LuaClass.h"
#include "platform/kvlua/LuaUIManager.h"
#include "tools/runtime-sim/SimServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

struct Disconnected final : qScopeConnectionObserver
{
    virtual ~Disconnected() = default;
    void onConnecting() override {}
    void onConnected() override {}
    void onDisconnected() override { done = true; }
    bool done = false;
};

bool pumpUntil(const std::function<bool()>& condition, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(RecordingThroughTheFrame, F5RecordsFromTheRuntimeAndTheCaptureDecodes)
{
    if (!testsupport::startGui())
        GTEST_SKIP() << "needs a display (xvfb-run)";
    testsupport::TempDir temp;
    setenv("TMPDIR", temp.path().c_str(), 1);
    qScopeNetLog::setOutput([](void*, int, const std::wstring&) {}, nullptr);

    kvxtest::HostFolders folders;
    kvxtest::HostLogger logger;
    kvxtest::RunningHost host(folders, logger);
    ORV::ScriptManager scripts;
    scripts.Init();
    ASSERT_TRUE(kvlua::LuaClassManager::init(scripts.getLuaState()));
    ASSERT_TRUE(kvlua::LuaUIManager::init(scripts.getLuaState()));

    runtimesim::SimOptions sim;
    sim.scene.seed = 3;
    sim.scene.agents = 8;
    sim.rate = 0; // as fast as the socket takes it
    sim.frames = 100000;
    runtimesim::SimServer server(sim, [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(server.listen(0, error)) << error;
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.serveOne(stop); });
    setenv("QSCOPE_RUNTIME_PORT", std::to_string(server.port()).c_str(), 1);

    {
        qScopeAppContext context(scripts.getLuaState());
        Disconnected disconnected;
        context.hub->addConnectionObserver(&disconnected);
        qScopeFrame* frame = createMainFrame(nullptr);
        ASSERT_NE(frame, nullptr);
        qScopeConnection& connection = *context.connection;

        wxCommandEvent f5(wxEVT_MENU, frame->acceleratorId(0));
        frame->GetEventHandler()->ProcessEvent(f5);
        EXPECT_TRUE(connection.isOpen());
        EXPECT_TRUE(pumpUntil([&] { return connection.netBuffer().lastReadableFrame() >= 300; }, 60));
        frame->GetEventHandler()->ProcessEvent(f5);
        EXPECT_TRUE(pumpUntil([&] { return disconnected.done; }, 30));
        EXPECT_FALSE(connection.isOpen());

        qScopeNetPlayback& playback = connection.playback();
        EXPECT_GE(playback.decodableFrameCount(), 300);
        playback.onFrameSelected(200);
        EXPECT_EQ(playback.lastDecodedFrame, 200);
        EXPECT_TRUE(std::filesystem::exists(KVutils::wideToUtf8(qScopeNetBuffer::getAutoBackupPath())));

        context.hub->removeConnectionObserver(&disconnected);
        frame->Destroy();
        testsupport::pump();
    }
    stop = true;
    serving.join();
    unsetenv("QSCOPE_RUNTIME_PORT");
    kvlua::LuaUIManager::term();
    kvlua::LuaClassManager::term();
    qScopeNetLog::setOutput(nullptr, nullptr);
}

} // namespace
