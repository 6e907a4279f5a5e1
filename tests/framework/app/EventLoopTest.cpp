// The host's wiring in a real event loop, without a display: every idle event runs the
// window manager's idle queue, and messages a worker logs arrive through the loop.

#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "tests/framework/app/EnvTestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Ends the loop it runs in.
class LoopExit : public ORV::IdleEventHandler
{
public:
    explicit LoopExit(wxEventLoopBase& loop)
        : m_loop(loop)
    {
    }
    void onIdle(void*) override { m_loop.ScheduleExit(); }

private:
    wxEventLoopBase& m_loop;
};

TEST(EventLoop, WorkerMessagesAndIdleWorkRunOnTheLoopThread)
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    ASSERT_NE(app, nullptr);
    std::unique_ptr<wxEventLoopBase> loop(app->GetTraits()->CreateEventLoop());
    ASSERT_NE(loop, nullptr);

    testsupport::TempDir folder("loop");
    ORV::Logger logger;
    logger.setFilename(wxString((folder.path() / "log.txt").wstring()));
    logger.enableLogging(ORV::Logger::LogToFile);
    ORV::WindowManager manager;
    ORV::gORV.windowManager = &manager;
    const auto onIdle = [&manager](wxIdleEvent& event) {
        manager.callIdleHandlers();
        event.Skip();
    };
    app->Bind(wxEVT_IDLE, onIdle);
    // A loop that never idles still ends: a queued event stops it after a few seconds.
    const auto onTimeout = [&loop](wxThreadEvent&) { loop->ScheduleExit(1); };
    app->Bind(wxEVT_THREAD, onTimeout);

    LoopExit exit(*loop);
    std::atomic<bool> done{false};
    // The worker is done before the loop starts: what it posted waits for the loop.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            logger.logf(ORV::Logger::Info, L"worker %d", i);
        manager.addIdleEvent(&exit, nullptr);
    });
    worker.join();
    EXPECT_EQ(envtest::readFile(folder.path() / "log.txt"), "");
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            app->QueueEvent(new wxThreadEvent());
            loop->WakeUp(); // this loop is not the application's main loop, which wxWakeUpIdle wakes
        }
    });
    // What posting does to the application's main loop: wake it, so it goes idle once more.
    loop->WakeUp();
    const int result = loop->Run();
    done = true;
    watchdog.join();
    app->Unbind(wxEVT_IDLE, onIdle);
    app->Unbind(wxEVT_THREAD, onTimeout);
    ORV::gORV.windowManager = nullptr;

    EXPECT_EQ(result, 0); // ended by the idle handler, not by the watchdog
    const std::string text = envtest::readFile(folder.path() / "log.txt");
    const std::size_t first = text.find("worker 0");
    const std::size_t last = text.find("worker 2");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(last, std::string::npos) << text;
    EXPECT_LT(first, text.find("worker 1"));
    EXPECT_LT(text.find("worker 1"), last);
}

} // namespace
