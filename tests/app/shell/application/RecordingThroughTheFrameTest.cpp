// End to end inside one process: the application context and the main frame over a running
// settings host; F5 on the frame connects to the simulated runtime, records, and F5 again
// disconnects; the capture is scanned, a frame decodes into the viewport panel of the frame's
// layout and the automatic backup is written.

#include "tests/support/GuiEnvironment.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/support/TempDir.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeConnectionObserver.h"
#include "app/capture/qScopeData.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeLuaAPI.h"
#include "app/viewport/qScopeViewportNVSG.h"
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

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

namespace {

struct Disconnected final : qScopeConnectionObserver
{
    virtual ~Disconnected() = default;
    void onConnecting() override {}
    void onConnected() override {}
    void onDisconnected() override { done = true; }
    bool done = false;
};

using testsupport::pumpUntil;

// The viewport's pixels as the X server shows them, and how many of those in its upper
// half (clear of the overlay text) differ from its top-left corner, the background.
int pixelsOffBackground(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    wxBitmap shot(size);
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
    memory.SelectObject(wxNullBitmap);
    const wxImage image = shot.ConvertToImage();
    image.SaveFile("/tmp/qscope-e2e-viewport.png", wxBITMAP_TYPE_PNG);
    const unsigned char* data = image.GetData();
    int off = 0;
    for (int y = 0; y < size.y / 2; ++y)
        for (int x = 0; x < size.x; ++x) {
            const unsigned char* p = data + (std::size_t(y) * size.x + x) * 3;
            off += std::abs(p[0] - data[0]) + std::abs(p[1] - data[1]) + std::abs(p[2] - data[2]) > 24;
        }
    return off;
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
        qScopeLuaAPI api(scripts.getLuaState());
        qScopeFrame* frame = createMainFrame(nullptr);
        ASSERT_NE(frame, nullptr);
        scripts.doString(L"function createStaticUI(f) return true end"
                         L" function createLayoutUI(f) f:addWindow('Viewport') return true end");
        ASSERT_TRUE(frame->buildUI());
        const kvlua::LuaUIPath viewportPath(L"MainFrame/Viewport");
        ASSERT_TRUE(viewportPath.isValid());
        auto* viewport = dynamic_cast<qScopeViewportNVSG*>(viewportPath.getNode()->getWindow());
        ASSERT_NE(viewport, nullptr);
        frame->SetSize(0, 0, 640, 480);
        frame->Show();
        ASSERT_TRUE(pumpUntil([&] { return viewport->isGLInitialised(); }, 10));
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
        viewport->requestRepaint();
        viewport->canvas->Update();
        pumpUntil([] { return false; }, 1);
        EXPECT_GT(pixelsOffBackground(viewport->canvas), 500) << "the viewport shows only its background";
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
