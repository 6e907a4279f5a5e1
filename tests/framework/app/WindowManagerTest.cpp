/*
 * Checks the window manager's event registry, counted event blocking, idle queue and global event
 * states without opening a window. The fixture publishes its own manager in the global for the
 * length of each test, because event blockers and the destructors of idle handlers are given no
 * manager and must reach it that way. Observers and handlers write what they hear into vectors of
 * strings, so order and number of calls are compared in one go. They are locals of the test body
 * and are gone before the global is cleared.
 */
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "platform/kvwidgets/GuiController.h"
#include "platform/kvwidgets/Events.h"

#include <gtest/gtest.h>

#include <wx/event.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

class WindowManagerTest : public testing::Test
{
protected:
    void SetUp() override { ORV::gORV.windowManager = &m_manager; }
    void TearDown() override { ORV::gORV.windowManager = nullptr; }

    ORV::WindowManager m_manager;
};

// Event type numbers are handed out at run time, so the expected texts are built from the type too
// and not written as fixed numbers.
struct RecordingObserver : ORV::EventInfoWxObserver
{
    void onWxEventBlocked(int type, bool blocked) override { heard.push_back((blocked ? "block " : "unblock ") + std::to_string(type)); }
    void onWxEventLoggingEnabled(int type, bool enabled) override { heard.push_back((enabled ? "log " : "nolog ") + std::to_string(type)); }
    std::vector<std::string> heard;
};

TEST_F(WindowManagerTest, RegistryHoldsTheNamedTypesInTypeOrder)
{
    std::vector<ORV::EventInfoWx*> registered;
    m_manager.getRegisteredWxEvents(registered);
    EXPECT_EQ(registered.size(), 88u);
    // Comparing each type with the one before it by a strict less-than proves both the order and
    // that no type is listed twice.
    for (std::size_t i = 1; i < registered.size(); ++i)
        EXPECT_LT(registered[i - 1]->getType(), registered[i]->getType());

    const struct
    {
        int type;
        const wchar_t* name;
    } samples[] = {{wxEVT_PAINT, L"wxEVT_PAINT"}, {wxEVT_COMMAND_MENU_SELECTED, L"wxEVT_COMMAND_MENU_SELECTED"},
        {KVUI_EVT_LC_ITEM_SELECTED, L"KVUI_EVT_LC_ITEM_SELECTED"}, {wxEVT_CHILD_FOCUS, L"wxEVT_CHILD_FOCUS"}};
    for (const auto& sample : samples) {
        const ORV::EventInfoWx* info = m_manager.lookupWxEventInfo(sample.type);
        ASSERT_NE(info, nullptr) << sample.name;
        EXPECT_EQ(info->getName(), sample.name);
        EXPECT_FALSE(info->isBlocked());
        EXPECT_FALSE(info->shouldLog());
    }

    // Types outside the registry's range give null, on either side of it, and can't be registered.
    // Registering a known type again succeeds and replaces its name.
    EXPECT_EQ(m_manager.lookupWxEventInfo(wxEVT_FIRST + 2000), nullptr);
    EXPECT_EQ(m_manager.lookupWxEventInfo(wxEVT_FIRST - 1), nullptr);
    EXPECT_FALSE(m_manager.registerWxEvent(wxEVT_FIRST + 2000, L"outside"));
    EXPECT_TRUE(m_manager.registerWxEvent(wxEVT_PAINT, L"repainted"));
    EXPECT_EQ(m_manager.lookupWxEventInfo(wxEVT_PAINT)->getName(), L"repainted");
}

// Blocking is counted; observers hear only the first block and the last unblock, and
// every logging change.
TEST_F(WindowManagerTest, BlockingAndLoggingTable)
{
    // If the second registration counted, each change would be heard twice and the comparisons
    // below would fail.
    RecordingObserver observer;
    m_manager.registerEventInfoWxObserver(&observer);
    m_manager.registerEventInfoWxObserver(&observer); // no duplicates
    const int type = wxEVT_LEFT_DOWN;
    const std::string t = std::to_string(type);

    struct Step
    {
        std::function<void()> action;
        bool blocked;
        std::vector<std::string> heard;
    };
    // The rows build on each other and must stay in this order. The block count after the first
    // seven is 0, 1, 2, 1, 2, 1, 0, so observers hear only the second and the seventh. The last
    // row goes to 1 and back to 0 within the blocker's scope, which gives both texts.
    const std::vector<Step> steps = {
        {[&] { m_manager.blockWxEvent(type, false); }, false, {}},           // unblocking at 0 does nothing
        {[&] { m_manager.blockWxEvent(type, true); }, true, {"block " + t}},
        {[&] { m_manager.blockWxEvent(type, true); }, true, {}},
        {[&] { m_manager.unblockAllWxEvents(); }, true, {}},                  // lowers by one only
        {[&] { m_manager.blockWxEvent(type, true); }, true, {}},
        {[&] { m_manager.blockWxEvent(type, false); }, true, {}},
        {[&] { m_manager.blockWxEvent(type, false); }, false, {"unblock " + t}},
        {[&] { m_manager.enableWxEventLogging(type, true); }, false, {"log " + t}},
        {[&] { m_manager.enableWxEventLogging(type, true); }, false, {"log " + t}}, // told even when unchanged
        {[&] { m_manager.blockWxEvent(wxEVT_FIRST + 1999, true); }, false, {}},      // unregistered: nothing
        {[&] { ORV::wxGlobalEventBlocker blocker(type); EXPECT_TRUE(m_manager.lookupWxEventInfo(type)->isBlocked()); },
            false, {"block " + t, "unblock " + t}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        observer.heard.clear();
        steps[i].action();
        EXPECT_EQ(m_manager.lookupWxEventInfo(type)->isBlocked(), steps[i].blocked) << "step " << i;
        EXPECT_EQ(observer.heard, steps[i].heard) << "step " << i;
    }
    EXPECT_TRUE(m_manager.lookupWxEventInfo(type)->shouldLog());

    // One notice comes for each of the 88 registered types. The count staying at 88 after the
    // later block shows that an unregistered observer hears nothing more.
    observer.heard.clear();
    m_manager.logAllWxEvents(false);
    EXPECT_EQ(observer.heard.size(), 88u);
    m_manager.unregisterEventInfoWxObserver(&observer);
    m_manager.blockWxEvent(type, true);
    EXPECT_EQ(observer.heard.size(), 88u);
}

// Records each call; an optional action runs inside onIdle.
class Recorder : public ORV::IdleEventHandler
{
public:
    Recorder(std::vector<std::string>& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    // The data must be null or a zero-terminated string, which is added after a colon, as in
    // "a:2". The name is logged before the action runs, so anything the action triggers appears
    // after it.
    void onIdle(void* data) override
    {
        m_log.push_back(m_name + (data != nullptr ? ":" + std::string(static_cast<const char*>(data)) : ""));
        if (action)
            action();
    }
    std::function<void()> action;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST_F(WindowManagerTest, IdleHandlersRunOncePerAdditionInOrder)
{
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b");
    char first[] = "1", second[] = "2";
    m_manager.addIdleEvent(&a, first);
    m_manager.addIdleEvent(&b, nullptr);
    m_manager.addIdleEvent(&a, second); // one entry per handler, with the latest data, moved last
    m_manager.callIdleHandlers();
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a:2"}));
    // Handlers leave the queue once called, so a second pass with nothing added changes nothing.
    m_manager.callIdleHandlers();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(WindowManagerTest, HandlersQueuedDuringAPassRunAtTheNextOne)
{
    std::vector<std::string> log;
    Recorder self(log, "self"), other(log, "other");
    int rounds = 0;
    // The first round queues self and other while self is running. Both must wait: the first pass
    // logs self alone, the second self and other, and the third finds an empty queue because the
    // counter stops further additions.
    self.action = [&] {
        if (rounds++ == 0) {
            m_manager.addIdleEvent(&self, nullptr);
            m_manager.addIdleEvent(&other, nullptr);
        }
        m_manager.callIdleHandlers(); // re-entered: returns at once
    };
    m_manager.addIdleEvent(&self, nullptr);
    m_manager.callIdleHandlers();
    EXPECT_EQ(log, (std::vector<std::string>{"self"}));
    m_manager.callIdleHandlers();
    EXPECT_EQ(log, (std::vector<std::string>{"self", "self", "other"}));
    m_manager.callIdleHandlers();
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(WindowManagerTest, RemovedAndDestroyedHandlersAreNotCalled)
{
    std::vector<std::string> log;
    Recorder remover(log, "remover"), removed(log, "removed");
    auto* doomed = new Recorder(log, "doomed");
    // The handler removed here is already part of the running pass and must still be left out.
    // This action may run only once, since a second run would delete the same object again.
    remover.action = [&] {
        m_manager.removeIdleEvents(&removed);
        m_manager.addIdleEvent(doomed, nullptr);
        delete doomed; // its destructor takes it out of the queue again
    };
    m_manager.addIdleEvent(&remover, nullptr);
    m_manager.addIdleEvent(&removed, nullptr);
    m_manager.callIdleHandlers();
    m_manager.callIdleHandlers();
    EXPECT_EQ(log, (std::vector<std::string>{"remover"}));

    {
        // Leaving the block destroys the handler while it is queued; the next pass would call a
        // dead object if its destructor did not remove it.
        Recorder shortLived(log, "short");
        m_manager.addIdleEvent(&shortLived, nullptr);
    }
    m_manager.callIdleHandlers();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(WindowManagerTest, HandlersMayBeQueuedFromOtherThreads)
{
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Recorder>> handlers;
    for (int i = 0; i < 4; ++i)
        handlers.push_back(std::make_unique<Recorder>(log, std::to_string(i)));
    std::vector<std::thread> threads;
    // Each thread gets its own handler pointer by value. The vector is not changed while the
    // threads run, so the pointers stay valid.
    for (auto& handler : handlers)
        threads.emplace_back([&, h = handler.get()] {
            for (int n = 0; n < 100; ++n)
                m_manager.addIdleEvent(h, nullptr);
        });
    // All threads end before the pass, so the unlocked log is written by this thread alone. The
    // 400 additions come down to 4 calls, one per handler; their order depends on the threads and
    // is not checked.
    for (auto& thread : threads)
        thread.join();
    m_manager.callIdleHandlers();
    EXPECT_EQ(log.size(), 4u);
}

// Returning true consumes the event, and the manager passes that answer on to its caller.
struct ConsumingState : kvui::FSMState
{
    bool onEvent(wxEvent& event) override { return event.GetEventType() == wxEVT_MENU_OPEN; }
};

TEST_F(WindowManagerTest, GlobalStatesMayConsumeEvents)
{
    wxMenuEvent open(wxEVT_MENU_OPEN);
    wxCommandEvent other(wxEVT_COMMAND_BUTTON_CLICKED);
    EXPECT_FALSE(m_manager.onGlobalEvent(open)); // no state yet
    ConsumingState state;
    // An id can be taken only once, and only a registered id can become current, which is why 5 is
    // refused.
    EXPECT_TRUE(m_manager.registerGlobalState(0, &state));
    EXPECT_FALSE(m_manager.registerGlobalState(0, &state));
    EXPECT_FALSE(m_manager.setCurrentGlobalState(5, nullptr));
    EXPECT_TRUE(m_manager.setCurrentGlobalState(0, nullptr));
    EXPECT_TRUE(m_manager.onGlobalEvent(open));
    EXPECT_FALSE(m_manager.onGlobalEvent(other));
    EXPECT_EQ(m_manager.getGlobalController()->getName(), L"GlobalController");
}

} // namespace
