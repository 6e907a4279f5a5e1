// End to end inside one process: the application context and the main frame over a running
// settings host; F5 on the frame connects to the simulated runtime, records, and F5 again
// disconnects; the capture is scanned, a frame decodes into the viewport panel of the frame's
// layout and the automatic backup is written.

#include "tests/support/GuiEnvironment.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/support/ScreenShot.h"
#include "tests/support/TempDir.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeConnectionObserver.h"
#include "app/capture/qScopeData.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeConnectRequest.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeLuaAPI.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeSCUDPanel.h"
#include "platform/kvwidgets/Controls.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvlua/LuaClass.h"
#include "platform/kvlua/LuaUIManager.h"
#include "tools/runtime-sim/SimServer.h"

#include <gmock/gmock.h>
#include <wx/textctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>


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

// A window's pixels as the X server shows them, saved for a look.
wxImage grabWindow(wxWindow* window, const char* name)
{
    return testsupport::screenshot(window, testsupport::Grab::client, wxString(QSCOPE_TEST_ARTEFACTS "/") + name);
}

// How many of the viewport's pixels in its upper half (clear of the overlay text) differ
// from its top-left corner, the background.
int pixelsOffBackground(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    const wxImage image = grabWindow(window, "qscope-e2e-viewport.png");
    const unsigned char* data = image.GetData();
    int off = 0;
    for (int y = 0; y < size.y / 2; ++y)
        for (int x = 0; x < size.x; ++x) {
            const unsigned char* p = data + (std::size_t(y) * size.x + x) * 3;
            off += std::abs(p[0] - data[0]) + std::abs(p[1] - data[1]) + std::abs(p[2] - data[2]) > 24;
        }
    return off;
}

// What each recording stands on: a running settings host, the Lua managers and the
// simulated runtime serving one connection on a free port.
class RecordingThroughTheFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::startGui())
            GTEST_SKIP() << "needs a display (xvfb-run)";
        setenv("TMPDIR", temp.path().c_str(), 1);
        qScopeNetLog::setOutput([](void*, int, const std::wstring&) {}, nullptr);
        host = std::make_unique<kvxtest::RunningHost>(folders, logger);
        scripts = std::make_unique<ORV::ScriptManager>();
        scripts->Init();
        ASSERT_TRUE(kvlua::LuaClassManager::init(scripts->getLuaState()));
        ASSERT_TRUE(kvlua::LuaUIManager::init(scripts->getLuaState()));
    }
    void TearDown() override
    {
        if (IsSkipped())
            return;
        stop = true;
        if (serving.joinable())
            serving.join();
        unsetenv("QSCOPE_RUNTIME_PORT");
        kvlua::LuaUIManager::term();
        kvlua::LuaClassManager::term();
        scripts.reset();
        host.reset();
        qScopeNetLog::setOutput(nullptr, nullptr);
    }
    void startRuntime(std::uint32_t seed, std::uint32_t agents)
    {
        runtimesim::SimOptions sim;
        sim.scene.seed = seed;
        sim.scene.agents = agents;
        sim.rate = 0; // as fast as the socket takes it
        sim.frames = 100000;
        server = std::make_unique<runtimesim::SimServer>(sim, [](const std::string&) {});
        std::string error;
        ASSERT_TRUE(server->listen(0, error)) << error;
        serving = std::thread([this] { server->serveOne(stop); });
        setenv("QSCOPE_RUNTIME_PORT", std::to_string(server->port()).c_str(), 1);
    }

    // The main frame whose layout holds the viewport; null (after a failure) when it could
    // not be built.
    qScopeFrame* frameWithViewport()
    {
        qScopeFrame* frame = createMainFrame(nullptr);
        if (frame == nullptr) {
            ADD_FAILURE() << "no main frame";
            return nullptr;
        }
        scripts->doString(L"function createStaticUI(f) return true end"
                         L" function createLayoutUI(f) f:addWindow('Viewport') return true end");
        if (!frame->buildUI() || !frame->viewport) {
            ADD_FAILURE() << "the layout made no viewport";
            frame->Destroy();
            return nullptr;
        }
        return frame;
    }

    testsupport::TempDir temp;
    kvxtest::HostFolders folders;
    kvxtest::HostLogger logger;
    std::unique_ptr<kvxtest::RunningHost> host;
    std::unique_ptr<ORV::ScriptManager> scripts;
    std::unique_ptr<runtimesim::SimServer> server;
    std::atomic<bool> stop{false};
    std::thread serving;
};

TEST_F(RecordingThroughTheFrame, F5RecordsFromTheRuntimeAndTheCaptureDecodes)
{
    startRuntime(3, 8);
    if (HasFatalFailure())
        return;

    {
        qScopeAppContext context(scripts->getLuaState());
        Disconnected disconnected;
        context.hub->addConnectionObserver(&disconnected);
        qScopeLuaAPI api(scripts->getLuaState());
        qScopeFrame* frame = createMainFrame(nullptr);
        ASSERT_NE(frame, nullptr);
        scripts->doString(L"function createStaticUI(f) return true end"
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
}

// Pixels of the console's red drawing (lit lines darken): red well above green and blue.
int redPixels(const wxImage& image)
{
    const unsigned char* data = image.GetData();
    int red = 0;
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i) {
        const unsigned char* p = data + std::size_t(i) * 3;
        red += p[0] > 60 && p[0] > 2 * p[1] + 10 && p[0] > 2 * p[2] + 10;
    }
    return red;
}

TEST_F(RecordingThroughTheFrame, TheConsoleDrawsAtEveryAgentOnEachDecodedFrame)
{
    startRuntime(5, 6);
    if (HasFatalFailure())
        return;

    {
        qScopeAppContext context(scripts->getLuaState());
        Disconnected disconnected;
        context.hub->addConnectionObserver(&disconnected);
        qScopeFrame* frame = frameWithViewport();
        ASSERT_NE(frame, nullptr);
        auto* viewport = dynamic_cast<qScopeViewportNVSG*>(kvlua::LuaUIPath(L"MainFrame/Viewport").getNode()->getWindow());
        ASSERT_NE(viewport, nullptr);
        // The console beside the main frame, made by the frame's window factory.
        auto* consoleFrame = new wxFrame(nullptr, wxID_ANY, L"SCUD");
        const LuaPlus::LuaObject none(scripts->getLuaState());
        auto* made = dynamic_cast<qScopeSCUDPanel*>(kvlua::LuaUIManager::createStockWindow(L"scud", none, consoleFrame));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(gSCUDPanel, made);
        qScopeSCUDPanel& console = *made;
        frame->SetSize(0, 0, 800, 600);
        frame->Show();
        // The console runs whether or not it is shown; it is shown for its picture at the end.
        consoleFrame->SetSize(0, 0, 460, 600);
        ASSERT_TRUE(pumpUntil([&] { return viewport->isGLInitialised(); }, 10));
        qScopeConnection& connection = *context.connection;

        // Recorded through the script interface, as the demo does.
        scripts->doString(L"connected = qscope.connect() again = qscope.connect()");
        EXPECT_EQ(scripts->getLuaState()->GetGlobal(L"connected").ToString(), L"true");
        EXPECT_EQ(scripts->getLuaState()->GetGlobal(L"again").ToString(), L"false");
        EXPECT_TRUE(pumpUntil([&] { return connection.netBuffer().lastReadableFrame() >= 300; }, 60));
        scripts->doString(L"qscope.disconnect()");
        EXPECT_TRUE(pumpUntil([&] { return disconnected.done; }, 30));
        qScopeNetPlayback& playback = connection.playback();
        ASSERT_GE(playback.decodableFrameCount(), 300);

        auto shot = [&](const char* name) {
            viewport->requestRepaint();
            viewport->canvas->Update();
            pumpUntil([] { return false; }, 1);
            return redPixels(grabWindow(viewport->canvas, name));
        };
        playback.onFrameSelected(150);
        const nvmath::Vec3f cameraBefore = viewport->model->scriptedCamera->getPosition();

        console.editor()->SetText(
            L"local tm = qStore.Query(activeAgent, \"Character/Parts/*Pelvis/WorldTM\");\n"
            L"if (tm != null) Draw.Sphere(tm, 0.6, Colours.Red);\n"
            L"moveScriptableCamera(Vector3(3, 2, 9));\n"
            L"setOnScreenText(\"pelvis circles\");\n");
        for (kvui::Button* toggle : {console.agentIterationButton()}) {
            toggle->setChecked(true);
            wxCommandEvent click(wxEVT_BUTTON, toggle->GetId());
            toggle->GetEventHandler()->ProcessEvent(click);
        }
        ASSERT_TRUE(pumpUntil([&] { return console.runner().hasScript(); }, 5));

        std::vector<nvmath::Vec3f> earlier;
        for (std::uint32_t selected : {160u, 260u}) {
            playback.onFrameSelected(selected);
            const auto& points = context.session->scriptLines.getPoints();
            ASSERT_GT(points.size(), 0u) << selected;
            std::vector<nvmath::Vec3f> now(points.begin(), points.end());
            EXPECT_NE(now, earlier) << "the circles follow the agents";
            earlier = now;
            // One plain line per agent root, no error.
            ASSERT_GT(console.outputList()->getItemCount(), 0) << selected;
            for (long item = 0; item < console.outputList()->getItemCount(); ++item)
                EXPECT_THAT(console.outputList()->getItemText(item, 0).ToStdString(), testing::StartsWith("Agent-"));
        }
        // Framed on every agent, not only the first, the red spheres show: far more red than
        // the scene has of its own (a few dozen pixels of its debug lines).
        nvmath::Vec3f centre(0, 0, 0);
        int agents = 0;
        for (const AgentRecord* agent : context.session->agents)
            if (agent != nullptr) {
                centre = centre + agent->getBoundingSphere().center;
                ++agents;
            }
        ASSERT_GT(agents, 1);
        centre = centre * (1.0f / float(agents));
        float radius = 0;
        for (const AgentRecord* agent : context.session->agents)
            if (agent != nullptr) {
                const nvmath::Sphere3f sphere = agent->getBoundingSphere();
                radius = std::max(radius, nvmath::length(sphere.center - centre) + sphere.radius);
            }
        {
            nvutil::ReadLock<nvsg::Transform> lock(*context.session->getWorldTransform());
            centre = context.session->getWorldTransform()->getMatrix().transformPoint(centre);
        }
        viewport->zoomCameraToSphere(nvmath::Sphere3f(centre, radius * 0.5f), viewport->model->defaultCamera);
        EXPECT_GT(shot("console-e2e-spheres.png"), 150);
        EXPECT_NE(viewport->model->scriptedCamera->getPosition(), cameraBefore);
        EXPECT_THAT(viewport->model->overlayText, testing::HasSubstr("pelvis circles"));
        frame->Hide();
        consoleFrame->Show();
        pumpUntil([] { return false; }, 1);
        grabWindow(consoleFrame, "console-e2e-panel.png");

        // A failing script shows its error and the tool goes on decoding.
        console.editor()->SetText(L"local v = qStore.Lookup(activeAgent, \"Nothing\");\nv.getValue();\n");
        console.compileAndRun();
        playback.onFrameSelected(270);
        EXPECT_EQ(playback.lastDecodedFrame, 270);
        ASSERT_GT(console.outputList()->getItemCount(), 1);
        EXPECT_THAT(console.outputList()->getItemText(1, 0).ToStdString(),
                    testing::StartsWith("CompiledBuffer(2) - error: "));

        context.hub->removeConnectionObserver(&disconnected);
        consoleFrame->Destroy();
        frame->Destroy();
        testsupport::pump();
    }
}

// The signal that stands for the "connect to localhost" window message connects the running
// frame's connection; sent again while connected, it leaves the connection as it is. On the
// recording, the camera keys act on the frame's viewport.
TEST_F(RecordingThroughTheFrame, TheConnectSignalRecordsAndTheCameraKeysActOnTheViewport)
{
    startRuntime(4, 3);
    if (HasFatalFailure())
        return;

    {
        qScopeAppContext context(scripts->getLuaState());
        Disconnected disconnected;
        context.hub->addConnectionObserver(&disconnected);
        qScopeFrame* frame = frameWithViewport();
        ASSERT_NE(frame, nullptr);
        qScopeViewportNVSG* viewport = frame->viewport;
        frame->SetSize(0, 0, 640, 480);
        frame->Show();
        ASSERT_TRUE(pumpUntil([&] { return viewport->isGLInitialised(); }, 10));
        qScopeConnection& connection = *context.connection;

        ASSERT_EQ(::raise(SIGUSR1), 0);
        EXPECT_TRUE(pumpUntil([&] { return connection.isOpen(); }, 10));
        EXPECT_TRUE(pumpUntil([&] { return connection.netBuffer().lastReadableFrame() >= 100; }, 60));
        ASSERT_EQ(::raise(SIGUSR1), 0);
        pumpUntil([] { return false; }, 1);
        EXPECT_TRUE(connection.isOpen());
        EXPECT_FALSE(disconnected.done);
        connection.disconnect();
        EXPECT_TRUE(pumpUntil([&] { return disconnected.done; }, 30));
        context.connection->playback().onFrameSelected(60);

        // Each key reaches its command through the frame's accelerator table.
        struct Key
        {
            int modifiers;
            int code;
            int index;
        };
        const Key keys[] = {{wxMOD_CONTROL, WXK_UP, 4}, {wxMOD_CONTROL, WXK_DOWN, 5}, {wxMOD_NONE, WXK_SPACE, 6}};
        auto press = [&](const Key& key) {
            wxKeyEvent event(wxEVT_KEY_DOWN);
            event.m_keyCode = key.code;
            event.m_controlDown = (key.modifiers & wxMOD_CONTROL) != 0;
            const int command = frame->GetAcceleratorTable()->GetCommand(event);
            EXPECT_EQ(command, frame->acceleratorId(key.index)) << key.code;
            wxCommandEvent menu(wxEVT_MENU, command);
            frame->GetEventHandler()->ProcessEvent(menu);
        };
        ViewportModel& model = *viewport->model;
        press(keys[1]);
        EXPECT_EQ(model.viewState->getCamera(), nvsg::CameraSharedPtr(model.trackingCamera));
        EXPECT_EQ(model.overlayText, "TRACKING ");
        press(keys[0]);
        EXPECT_EQ(model.viewState->getCamera(), nvsg::CameraSharedPtr(model.defaultCamera));
        EXPECT_EQ(model.overlayText, "PERSPECTIVE ");

        // Space fits the default camera to the outlined agent, and again turns the fit off.
        AgentRecord* agent = nullptr;
        for (AgentRecord* candidate : context.session->agents)
            agent = agent != nullptr ? agent : candidate;
        ASSERT_NE(agent, nullptr);
        agent->setComponentOutlined(AgentRecord::Parts, true);
        press(keys[1]);
        const nvmath::Vec3f before = model.defaultCamera->getPosition();
        press(keys[2]);
        EXPECT_TRUE(model.autoFitOutlined);
        EXPECT_EQ(model.viewState->getCamera(), nvsg::CameraSharedPtr(model.defaultCamera));
        EXPECT_EQ(model.overlayText, "PERSPECTIVE (OUTLINE FIT) ");
        EXPECT_NE(model.defaultCamera->getPosition(), before);
        press(keys[2]);
        EXPECT_FALSE(model.autoFitOutlined);
        EXPECT_EQ(model.overlayText, "PERSPECTIVE ");

        // Typed into a text field, the keys are text: the commands pass them on.
        auto* field = new wxTextCtrl(frame, wxID_ANY);
        field->SetFocus();
        ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == field; }, 5));
        const Key wordKeys[] = {{wxMOD_CONTROL, WXK_RIGHT, 2}, {wxMOD_CONTROL, WXK_LEFT, 3}};
        std::vector<Key> textKeys(std::begin(keys), std::end(keys));
        textKeys.insert(textKeys.end(), std::begin(wordKeys), std::end(wordKeys));
        for (const Key& key : textKeys) {
            wxKeyEvent typed(wxEVT_KEY_DOWN);
            typed.m_keyCode = key.code;
            typed.m_controlDown = (key.modifiers & wxMOD_CONTROL) != 0;
            wxCommandEvent menu(wxEVT_MENU, frame->GetAcceleratorTable()->GetCommand(typed));
            EXPECT_FALSE(frame->GetEventHandler()->ProcessEvent(menu)) << key.code;
        }
        EXPECT_FALSE(model.autoFitOutlined);
        EXPECT_EQ(model.viewState->getCamera(), nvsg::CameraSharedPtr(model.defaultCamera));

        context.hub->removeConnectionObserver(&disconnected);
        frame->Destroy();
        testsupport::pump();
    }
    // Without a frame the signal stays caught and asks nobody: the process lives on, and a
    // frame made later is not asked by the signals that came before it.
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &current), 0);
    EXPECT_NE(current.sa_handler, SIG_DFL);
    ASSERT_EQ(::raise(SIGUSR1), 0);
    int requests = 0;
    qScopeConnectRequest later([&] { ++requests; });
    ASSERT_TRUE(later.isListening());
    pumpUntil([] { return false; }, 1);
    EXPECT_EQ(requests, 0);
    ASSERT_EQ(::raise(SIGUSR1), 0);
    EXPECT_TRUE(pumpUntil([&] { return requests == 1; }, 10));
}

} // namespace
