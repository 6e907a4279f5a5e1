/*
 * Checks how the hub delivers notifications while its observer lists change underneath it.
 * Recorders write every call into one shared log, so the tests compare the order across observers,
 * and each recorder can run an action in the middle of a call to add, remove or notify again.
 * Together the cases fix the rules: removal takes effect at once, an addition waits for the next
 * pass, and a nested pass leaves the outer one intact. The hub also publishes itself through a
 * global pointer for as long as it lives.
 */
#include "app/capture/ObserverHub.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One log for all recorders, because separate logs would lose the order between observers. It
// outlives a single test, so the fixture clears it in SetUp.
std::vector<std::string> g_calls;

// A playback observer that records its calls and can act inside one.
class Recorder : public qScopePlaybackObserver
{
public:
    explicit Recorder(std::string name) : m_name(std::move(name)) {}
    virtual ~Recorder() = default;
    void onFrameBegin(std::uint32_t) override { record("begin"); }
    void onFrameDecoded(std::uint32_t) override { record("decoded"); }
    void onFrameDecodedLate(std::uint32_t) override { record("late"); }

    // Runs after every recorded callback, whichever of the three it was. A frame-decoded
    // notification therefore runs it twice per recorder, and actions must tolerate being repeated.
    std::function<void()> action;

private:
    // The call is logged before the action runs, so the log shows this call ahead of anything a
    // nested notification adds.
    void record(const char* what)
    {
        g_calls.push_back(m_name + ":" + what);
        if (action)
            action();
    }
    std::string m_name;
};

// Every overload is overridden and notes its level, so a message is counted whichever one the code
// under test picks. The narrow overload drops its text, and logf keeps the format string without
// expanding its arguments.
class CountingLogger : public KVutils::BasicLogger
{
public:
    void log(int level, const char*) override { levels.push_back(level); }
    void log(int level, const wchar_t* text) override
    {
        levels.push_back(level);
        last = text;
    }
    void log(int level, const std::wstring& text) override { log(level, text.c_str()); }
    void logf(int level, const wchar_t* format, ...) override { log(level, format); }
    std::vector<int> levels;
    std::wstring last;
};

// Members are destroyed in reverse order, so the recorders go before the hub. A hub being
// destroyed must therefore not call the observers still registered with it.
class ObserverHubTest : public testing::Test
{
protected:
    void SetUp() override { g_calls.clear(); }
    ObserverHub hub;
    Recorder a{"A"}, b{"B"}, c{"C"};
};

} // namespace

// Everyone hears "decoded" before anyone hears "late", so a late handler can rely on all
// first-pass handlers having finished. Calling both methods on A and then both on B would break
// that.
TEST_F(ObserverHubTest, FrameDecodedRunsTwoWholePasses)
{
    hub.addPlaybackObserver(&a);
    hub.addPlaybackObserver(&b);
    hub.notifyFrameDecoded(5);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:decoded", "B:decoded", "A:late", "B:late"}));
    EXPECT_EQ(g_observerHub, &hub);
}

// Erasing B's entry in the middle of the pass would shift C into its place and skip it. C must
// still be called in the first pass, and B must be gone from the second pass and from the count.
TEST_F(ObserverHubTest, SelfRemovalInsideANotification)
{
    hub.addPlaybackObserver(&a);
    hub.addPlaybackObserver(&b);
    hub.addPlaybackObserver(&c);
    b.action = [&] { hub.removePlaybackObserver(&b); };
    hub.notifyFrameBegin(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:begin", "B:begin", "C:begin"}));
    g_calls.clear();
    hub.notifyFrameBegin(2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:begin", "C:begin"}));
    EXPECT_EQ(hub.playbackObservers.size(), 2u);
}

// Removal takes effect immediately, even for an observer whose turn in the running pass is still
// to come. The caller may thus destroy the observer right after removing it.
TEST_F(ObserverHubTest, RemovingALaterObserverSkipsIt)
{
    hub.addPlaybackObserver(&a);
    hub.addPlaybackObserver(&b);
    a.action = [&] { hub.removePlaybackObserver(&b); };
    hub.notifyFrameBegin(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:begin"}));
}

// The new observer isn't reached by the pass that added it, and adding it twice within the pass
// must still give one registration, so the duplicate check has to cover additions that are
// waiting.
TEST_F(ObserverHubTest, AdditionsInsideANotificationWaitForTheNextOne)
{
    hub.addPlaybackObserver(&a);
    a.action = [&] {
        hub.addPlaybackObserver(&c);
        hub.addPlaybackObserver(&c);
        hub.addPlaybackObserver(&a); // already registered: still one registration
    };
    hub.notifyFrameBegin(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:begin"}));
    a.action = nullptr;
    g_calls.clear();
    hub.notifyFrameBegin(2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:begin", "C:begin"}));
    // An observer added in the first frame-decoded pass hears the second pass.
    g_calls.clear();
    // The action runs again in A's late call, when B is already registered, so B still hears
    // "late" once. The two passes count as separate notifications for additions, which is why B
    // misses "decoded" but gets "late".
    a.action = [&] { hub.addPlaybackObserver(&b); };
    hub.notifyFrameDecoded(3);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:decoded", "C:decoded", "A:late", "C:late", "B:late"}));
}

// The removal must also find an addition that is still waiting; otherwise B would turn up in the
// second notification.
TEST_F(ObserverHubTest, AddedThenRemovedInsideANotificationIsNeverCalled)
{
    hub.addPlaybackObserver(&a);
    a.action = [&] {
        hub.addPlaybackObserver(&b);
        hub.removePlaybackObserver(&b);
    };
    hub.notifyFrameBegin(1);
    a.action = nullptr;
    hub.notifyFrameBegin(2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:begin", "A:begin"}));
}

// Adding a duplicate is silent, while removing an unknown observer changes nothing and logs one
// message at level 1. The single entry in the level list proves both.
TEST(ObserverManager, DuplicatesAndUnknownRemovals)
{
    CountingLogger logger;
    ObserverManager<qScopePlaybackObserver> withLogger(&logger);
    Recorder a{"A"}, b{"B"};
    withLogger.add(&a);
    withLogger.add(&a);
    EXPECT_EQ(withLogger.size(), 1u);
    withLogger.remove(&b);
    EXPECT_EQ(withLogger.size(), 1u);
    EXPECT_EQ(logger.levels, std::vector<int>{1});
    EXPECT_EQ(logger.last, L"Observer not found in ObserverManager::remove()");

    ObserverManager<qScopePlaybackObserver> silent;
    silent.remove(&b); // no logger: nothing to report
    EXPECT_EQ(silent.size(), 0u);
}

// One object sits in four separate lists, each reached through its own base class. The null
// arguments are passed straight through, since these handlers don't look at them. The call list
// ends with "scene" because the object left the connection list before onDisconnected was sent.
TEST(ObserverHub, EveryListReachesItsObservers)
{
    struct All : qScopeConnectionObserver, qScopeNetBufferObserver, qScopeTimelineObserver, qScopeScenegraphObserver
    {
        virtual ~All() = default;
        void onConnecting() override { calls.push_back("connecting"); }
        void onConnected() override { calls.push_back("connected"); }
        void onDisconnected() override { calls.push_back("disconnected"); }
        void onBufferReset(qScopeNetBuffer*) override { calls.push_back("reset"); }
        void onBufferLoaded(qScopeNetBuffer*) override { calls.push_back("loaded"); }
        void onBufferChanged(qScopeNetBuffer*) override { calls.push_back("changed"); }
        void onFrameSelected(std::uint32_t frame) override { calls.push_back("frame " + std::to_string(frame)); }
        void onSelection(const nvsg::Path*, bool shift, bool control, bool alt) override
        {
            calls.push_back(std::string("selection ") + (shift ? "S" : "-") + (control ? "C" : "-") + (alt ? "A" : "-"));
        }
        void onTrackingTarget(const nvsg::Path*) override { calls.push_back("tracking"); }
        void onSceneChanged(nvsg::Node*) override { calls.push_back("scene"); }
        std::vector<std::string> calls;
    } all;
    {
        ObserverHub hub;
        hub.addConnectionObserver(&all);
        hub.addNetBufferObserver(&all);
        hub.addTimelineObserver(&all);
        hub.addScenegraphObserver(&all);
        hub.notifyConnection(&qScopeConnectionObserver::onConnecting);
        hub.notifyConnection(&qScopeConnectionObserver::onConnected);
        hub.notifyNetBufferReset(nullptr);
        hub.notifyNetBufferLoaded(nullptr);
        hub.notifyNetBufferChanged(nullptr);
        hub.notifyTimelineFrame(42);
        hub.notifySelection(nullptr, true, false, true);
        hub.notifyTrackingTarget(nullptr);
        hub.notifySceneChanged(nullptr);
        hub.removeConnectionObserver(&all);
        hub.notifyConnection(&qScopeConnectionObserver::onDisconnected);
    }
    EXPECT_EQ(g_observerHub, nullptr);
    EXPECT_EQ(all.calls, (std::vector<std::string>{"connecting", "connected", "reset", "loaded", "changed", "frame 42",
                                                   "selection S-A", "tracking", "scene"}));
}

// The log holds A from the outer pass, then B and C from the inner pass, then B and C from the
// outer one. If the inner pass closed up A's empty slot when it ended, the outer pass would
// continue at a shifted index and miss B. The tidying has to wait for the outermost pass, after
// which two observers remain and the flag is down again.
TEST_F(ObserverHubTest, ANestedNotificationOfTheSameListKeepsTheOuterPassWhole)
{
    hub.addPlaybackObserver(&a);
    hub.addPlaybackObserver(&b);
    hub.addPlaybackObserver(&c);
    bool nested = false;
    a.action = [&] {
        // The guard stops endless recursion should A be called again by the notification it sends
        // itself.
        if (nested)
            return;
        nested = true;
        hub.removePlaybackObserver(&a);
        hub.notifyFrameBegin(2); // A's slot is empty now: B and C hear the inner pass
    };
    hub.notifyFrameBegin(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:begin", "B:begin", "C:begin", "B:begin", "C:begin"}));
    EXPECT_EQ(hub.playbackObservers.size(), 2u);
    EXPECT_FALSE(hub.playbackObservers.notifyingFlag);
}
