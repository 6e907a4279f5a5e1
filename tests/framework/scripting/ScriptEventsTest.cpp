/*
 * Tests the manager's named events: creating one, adding and removing Lua handlers, and
 * broadcasting values to them. An event has to exist before a handler can be added, and creating
 * it again empties it. The handlers append to Lua tables, so a test can read afterwards which ones
 * ran, in what order and with which arguments, while the broadcast's own result and the log show
 * how return values and errors were treated. The later tests change the handler list, first
 * between broadcasts and then from within a running handler.
 */
#include "tests/framework/scripting/ScriptingTestSupport.h"

using namespace scriptingtest;
using Level = KVutils::BasicLogger::Level;

using ScriptEventsTest = ScriptingTest;

TEST_F(ScriptEventsTest, PlainHandlerResultsDecideTheBroadcast)
{
    // One broadcast to the handlers listed in a single string, separated by bars, with the
    // expected result and whether an odd return value is logged.
    struct Case {
        const wchar_t* handlers; // Lua bodies, one handler each
        bool result;
        bool unknownLogged;
    };
    // With no handler the result is true. A lone false gives false, a true after it turns the
    // result to true, and a nil after it changes nothing. The number 5 counts as false and is
    // logged. A handler that raises an error is logged and does not keep the next one from
    // running.
    const Case cases[] = {
        {L"return false", false, false},
        {L"return false|return true", true, false},
        {L"return false|return nil", false, false},
        {L"return 5", false, true},
        {L"return 5|return true", true, true},
        {L"error('handler failed')|return false", false, false},
        {L"", true, false},
    };
    for (const Case& c : cases) {
        logger.messages.clear();
        // Creating the event again drops the handlers of the previous case.
        manager->createEvent(L"E");
        const bool failing = std::wstring(c.handlers).find(L"error(") != std::wstring::npos;
        std::wstring bodies = c.handlers;
        int n = 0;
        while (!bodies.empty()) {
            const std::size_t bar = bodies.find(L'|');
            const std::wstring body = bodies.substr(0, bar);
            // The end has to be tested apart: npos + 1 wraps to 0, which would give back the whole
            // string and loop forever. "return false|return true" becomes the bodies of h1 and h2.
            bodies = bar == std::wstring::npos ? L"" : bodies.substr(bar + 1);
            const std::wstring name = L"h" + std::to_wstring(++n);
            manager->doString((L"function " + name + L"() " + body + L" end").c_str());
            manager->addFunctionToEvent(L"E", name.c_str());
        }
        EXPECT_EQ(manager->callEventTableC(L"E", L"p"), c.result) << c.handlers;
        EXPECT_EQ(logger.contains(Level::Error, L"Unknown return value in event handler function"), c.unknownLogged)
            << c.handlers;
        EXPECT_EQ(logger.contains(Level::Error, L"handler failed"), failing) << c.handlers;
    }
}

TEST_F(ScriptEventsTest, MethodHandlersRetryWithNumbersAndNeverDecide)
{
    manager->doString(LR"(
        calls = {}
        M = {}
        function M.on(self, value)
            calls[#calls + 1] = tostring(value)
            if type(value) ~= 'number' then error('wants a number') end
            if value == 0 then error('second failure') end
            return false
        end)");
    manager->createEvent(L"E");
    EXPECT_EQ(manager->addFunctionToEvent(L"E", L"M", L"on"), 1);
    // A handler takes two places in the list, so the first has index 1 and the second 3. Adding
    // the same method again is allowed and makes it run twice.
    EXPECT_EQ(manager->addFunctionToEvent(L"E", L"M", L"on"), 3);
    EXPECT_TRUE(manager->callEventTableC(L"E", L"42")); // the method's false changes nothing
    // The string "42" makes the method fail, so it is called again with the number 42. Two
    // registrations with two calls each give four entries.
    EXPECT_EQ(eval(L"return table.concat(calls, ',')"), L"42,42,42,42");
    EXPECT_FALSE(logger.contains(Level::Error, L"wants a number"));

    manager->doString(L"calls = {}");
    EXPECT_TRUE(manager->callEventTableC(L"E", L"letters"));
    // Text that is no number is retried as 0. Only the error of the second attempt is logged; the
    // first one is dropped.
    EXPECT_EQ(eval(L"return table.concat(calls, ',')"), L"letters,0,letters,0");
    EXPECT_FALSE(logger.contains(Level::Error, L"wants a number"));
    EXPECT_TRUE(logger.contains(Level::Error, L"second failure"));
}

TEST_F(ScriptEventsTest, ParameterForms)
{
    manager->doString(LR"(
        seen = {}
        function record(...) seen[#seen + 1] = table.concat({...}, '|') end
        M = {}
        function M.record(self, ...) seen[#seen + 1] = (self == M and 'M:' or '?:') .. table.concat({...}, '|') end)");
    manager->createEvent(L"E");
    manager->addFunctionToEvent(L"E", L"record");
    manager->addFunctionToEvent(L"E", L"M", L"record");
    // Each broadcast reaches the plain function first and the method second, as they were added.
    // The integer arrives as 7 and the float as text with six decimals, 0.500000.
    manager->callEventTable(std::wstring(L"E"), 7);
    manager->callEventTable(std::wstring(L"E"), 0.5f);
    manager->callEventTable(L"E", L"a", L"b");
    manager->callEventTable(L"E", L"a", L"b", L"c");
    LuaPlus::LuaObject value;
    value.AssignString(manager->getLuaState(), L"\u00fcber");
    manager->callEventTable(L"E", value);
    EXPECT_EQ(eval(L"return table.concat(seen, ' ')"),
              L"7 M:7 0.500000 M:0.500000 a|b M:a|b a|b|c M:a|b|c \u00fcber M:\u00fcber");
}

TEST_F(ScriptEventsTest, MissingEventsAndHandlers)
{
    manager->doString(L"function f() end; T = { m = 1 }");
    EXPECT_EQ(manager->addFunctionToEvent(L"NONE", L"f"), -1);
    manager->createEvent(L"E");
    EXPECT_EQ(manager->addFunctionToEvent(L"E", L"nofunction"), -1);
    // T.m exists but holds a number, so it is refused like a missing function or table.
    EXPECT_EQ(manager->addFunctionToEvent(L"E", L"T", L"m"), -1);
    EXPECT_EQ(manager->addFunctionToEvent(L"E", L"NoTable", L"m"), -1);
    // The refused attempts used up no place, so the first valid handler still gets index 1.
    EXPECT_EQ(manager->addFunctionToEvent(L"E", L"f"), 1);
    EXPECT_EQ(manager->addFunctionToEvent(L"E", L"f"), 3);
    EXPECT_TRUE(manager->callEventTableC(L"NONE", L"x"));
    manager->removeFunctionFromEvent(L"NONE", 1); // nothing happens

    manager->doString(L"function no() return false end");
    manager->addFunctionToEvent(L"E", L"no");
    EXPECT_FALSE(manager->callEventTableC(L"E", L""));
    manager->createEvent(L"E"); // discards the handlers
    EXPECT_TRUE(manager->callEventTableC(L"E", L""));

    manager->doString(L"called = false; function mark() called = true end");
    manager->addFunctionToEvent(L"E", L"mark");
    // Scripts can overwrite the global that holds the events. Broadcasting then acts as if there
    // were no handler, and removal does nothing.
    manager->doString(L"saved = EVENTS; EVENTS = 5");
    EXPECT_TRUE(manager->callEventTableC(L"E", L""));
    manager->removeFunctionFromEvent(L"E", 1);
    manager->doString(L"EVENTS = saved");
    // Still false after the table is back, so mark did not run while EVENTS was a number.
    EXPECT_EQ(eval(L"return called"), L"false");
}

TEST_F(ScriptEventsTest, RemovalKeepsLaterIndicesRight)
{
    manager->doString(LR"(
        log = {}
        function a() log[#log + 1] = 'a' end
        function b() log[#log + 1] = 'b' end
        function c() log[#log + 1] = 'c' end)");
    manager->createEvent(L"E");
    const int ia = manager->addFunctionToEvent(L"E", L"a");
    const int ib = manager->addFunctionToEvent(L"E", L"b");
    const int ic = manager->addFunctionToEvent(L"E", L"c");
    manager->removeFunctionFromEvent(L"E", ia);
    // The three indices are 1, 3 and 5. Had the first removal closed the gap, c would have moved
    // to 3 and index 5 would miss it; instead removal leaves the place empty.
    manager->removeFunctionFromEvent(L"E", ic); // an index handed out before the first removal
    manager->callEventTableC(L"E", L"");
    EXPECT_EQ(eval(L"return table.concat(log)"), L"b");
    manager->removeFunctionFromEvent(L"E", ib);
    manager->doString(L"log = {}");
    manager->callEventTableC(L"E", L"");
    EXPECT_EQ(eval(L"return table.concat(log)"), L"");
    // Removed pairs at the end are dropped, so the list does not grow with churn.
    EXPECT_EQ(manager->addFunctionToEvent(L"E", L"a"), 1);
}

TEST_F(ScriptEventsTest, RemovalDuringBroadcastWaitsForTheOutermost)
{
    // first removes second twice to show that a repeated removal is harmless, then starts a nested
    // broadcast whose end must not trigger the clean-up while the outer walk is still going on.
    manager->doString(LR"(
        log = {}
        function first()
            log[#log + 1] = 'first'
            removeSecond()
            removeSecond()
            app.event('INNER', '')
        end
        function second() log[#log + 1] = 'second' end
        function inner() log[#log + 1] = 'inner' end)");
    struct Remover {
        ORV::ScriptManager* manager;
        int index = 0;
        void remove() { manager->removeFunctionFromEvent(L"E", index); }
    } remover{manager.get()};
    // The index is filled in after registration and still takes effect, so Lua works on this
    // object and not on a copy. It has to live as long as scripts may call it.
    manager->getLuaState()->GetGlobals().RegisterDirect(L"removeSecond", remover, &Remover::remove);
    manager->createEvent(L"E");
    manager->createEvent(L"INNER");
    manager->addFunctionToEvent(L"INNER", L"inner");
    manager->addFunctionToEvent(L"E", L"first");
    remover.index = manager->addFunctionToEvent(L"E", L"second");
    manager->callEventTableC(L"E", L"");
    // The removed handler still runs in this walk, even after a nested broadcast ended.
    EXPECT_EQ(eval(L"return table.concat(log, ',')"), L"first,inner,second");
    manager->doString(L"log = {}");
    manager->callEventTableC(L"E", L"");
    // By now the removal is complete, and first asking for it again changes nothing.
    EXPECT_EQ(eval(L"return table.concat(log, ',')"), L"first,inner");
}

TEST_F(ScriptEventsTest, HandlerAddedDuringWalkRuns)
{
    manager->doString(LR"(
        log = {}
        function late() log[#log + 1] = 'late' end
        function adder() log[#log + 1] = 'adder'; addLate() end)");
    struct Adder {
        ORV::ScriptManager* manager;
        bool done = false;
        void add()
        {
            // The flag keeps repeated calls from adding the handler again in later broadcasts.
            if (!done)
                manager->addFunctionToEvent(L"E", L"late");
            done = true;
        }
    } adder{manager.get()};
    manager->getLuaState()->GetGlobals().RegisterDirect(L"addLate", adder, &Adder::add);
    manager->createEvent(L"E");
    manager->addFunctionToEvent(L"E", L"adder");
    manager->callEventTableC(L"E", L"");
    // The walk must notice that the list has grown; a length taken at the start would leave out
    // late.
    EXPECT_EQ(eval(L"return table.concat(log, ',')"), L"adder,late");
}
