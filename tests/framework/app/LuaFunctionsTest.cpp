// The app functions of the environment, the logger and the window manager, in the shared
// Lua state of a script manager set up as the host sets it up.

#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/WindowManager.h"
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/framework/app/EnvTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The tests run small Lua chunks in the state of a real script manager and compare the text of
// their first result with what the C++ objects hold. The base fixture publishes an auto-complete
// manager and a script manager in the global ORV::gORV, and the derived fixtures add the object
// under test, so their SetUp calls the base one first. eval carries a chunk into Lua and brings
// back its result or error message, and raisesBadArgument builds on it. The logger exit test uses
// no fixture, because it deletes the managers itself in a chosen order.
class LuaFunctionsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This manager is published before app functions are registered, because their help texts
        // also land in its DefaultAutoCompleteAPI dictionary, where QueriesAndHelp looks one up.
        m_autoComplete = std::make_unique<ORV::AutoCompleteManager>();
        ORV::gORV.autoCompleteManager = m_autoComplete.get();
        m_scripts = std::make_unique<ORV::ScriptManager>();
        m_scripts->Init();
        ORV::gORV.scriptManager = m_scripts.get();
    }
    void TearDown() override
    {
        // The globals are emptied while both managers still live, so gORV never points at a
        // deleted one; then they go in the reverse of the order in SetUp.
        ORV::gORV = ORV::ORVglobals();
        m_scripts.reset();
        m_autoComplete.reset();
    }

    // Runs a chunk and gives its first result through tostring, or "error: " and the message.
    std::wstring eval(const std::wstring& code)
    {
        LuaPlus::LuaState* state = m_scripts->getLuaState();
        lua_State* L = state->GetCState();
        // Lua gets UTF-8 bytes with an explicit length, and the mode "t" below accepts source text
        // only, not precompiled chunks.
        const std::string text = KVutils::wideToUtf8(code);
        std::wstring result;
        // The chunk runs only if it compiled. A failure of either step leaves a message on top of
        // the stack, and a run leaves exactly one result there, nil if the chunk returned nothing,
        // so index -1 is valid in both branches.
        if (luaL_loadbufferx(L, text.data(), text.size(), "test", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            result = L"error: " + LuaPlus::LuaObject(state, -1).ToString();
        else
            result = LuaPlus::LuaObject(state, -1).ToString();
        // Emptying the stack keeps calls independent of each other, while Lua globals survive, so
        // one eval can define a function that a later one uses.
        lua_settop(L, 0);
        return result;
    }
    bool raisesBadArgument(const std::wstring& code)
    {
        const std::wstring result = eval(code);
        // rfind from position 0 can match only at the very start, so this is a prefix test. A
        // chunk that fails for another reason has the prefix but not the wording of an argument
        // error, and gives false.
        return result.rfind(L"error: ", 0) == 0 && result.find(L"bad argument") != std::wstring::npos;
    }

    testsupport::TempDir m_tree{"lua"};
    std::unique_ptr<ORV::AutoCompleteManager> m_autoComplete;
    std::unique_ptr<ORV::ScriptManager> m_scripts;
};

class EnvLuaTest : public LuaFunctionsTest
{
protected:
    void SetUp() override
    {
        LuaFunctionsTest::SetUp();
        envtest::touch(m_tree.path() / ".pulse.properties");
        // The configuration folder is moved into the temporary tree before the environment is
        // made, so the values written by the tests stay out of the user's own configuration.
        setenv("XDG_CONFIG_HOME", (m_tree.path() / "config").c_str(), 1);
        m_env = envtest::makeEnv(m_tree.path() / "bin" / "qScope3", buildStampBlock(), {L"qScope3", L"-nosplash"});
        ORV::gORV.envData = m_env.get();
        // This comes last because the app functions go into the Lua state of the script manager
        // that the base SetUp published.
        m_env->initLua();
    }
    void TearDown() override
    {
        // The environment goes while the script manager that holds its functions still lives.
        m_env.reset();
        LuaFunctionsTest::TearDown();
    }

    std::unique_ptr<ORV::EnvData> m_env;
};

TEST_F(EnvLuaTest, ConfigurationValuesKeepTheirTypes)
{
    // written is the text of writeConfig's own result, and type is the number configGetType then
    // reports: 1 for a string, 2 for a boolean, 3 for an integer and 4 for a float.
    struct Case
    {
        const wchar_t* write;
        const wchar_t* written;
        int type;
        const wchar_t* readBack;
    };
    // All rows write the same key, so their order matters: the table row stores nothing and reads
    // back the false of the row before it, still type 2. 2^40 is a float in Lua, and as a power of
    // two it survives single precision exactly, while 0.1 does not.
    const Case cases[] = {
        {L"app.writeConfig('n', 2)", L"true", 3, L"integer 2"},
        {L"app.writeConfig('n', 2.5)", L"true", 4, L"float 2.5"},
        {L"app.writeConfig('n', 0.1)", L"true", 4, L"float 0.10000000149012"}, // kept at single precision
        {L"app.writeConfig('n', 2^40)", L"true", 4, L"float 1099511627776.0"},
        {L"app.writeConfig('n', 'text')", L"true", 1, L"string text"},
        {L"app.writeConfig('n', false)", L"true", 2, L"boolean false"},
        {L"app.writeConfig('n', {})", L"false", 2, L"boolean false"}, // a table writes nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval(std::wstring(L"return ") + c.write), c.written) << c.write;
        EXPECT_EQ(m_env->configGetType(L"n"), c.type) << c.write;
        // math.type gives nil for anything but a number, so type(v) steps in: 2 reads as "integer
        // 2" and false as "boolean false".
        EXPECT_EQ(eval(L"local v = app.readConfig('n') return (math.type(v) or type(v)) .. ' ' .. tostring(v)"), c.readBack)
            << c.write;
    }
    EXPECT_EQ(eval(L"return app.readConfig('missing')"), L"nil");
    EXPECT_TRUE(raisesBadArgument(L"return app.readConfig(5)"));
    EXPECT_TRUE(raisesBadArgument(L"return app.writeConfig(nil, 1)"));
}

TEST_F(EnvLuaTest, QueriesAndHelp)
{
    // Asking twice about one option leaves a single entry in the list; the chunk below puts the
    // count before the name, 1 and nosplash.
    EXPECT_TRUE(m_env->isCmdLineOptSet(L"nosplash"));
    EXPECT_TRUE(m_env->isCmdLineOptSet(L"nosplash"));
    EXPECT_EQ(eval(L"local t = app.getCmdLineChecks() return #t .. t[1]"), L"1nosplash");
    EXPECT_EQ(eval(L"return app.getVersion()"), L"3.0.61");
    EXPECT_EQ(eval(L"return app.isDevBuild()"), L"true");
    EXPECT_EQ(eval(L"return app.isDebugBuild()"), L"false");
    EXPECT_EQ(eval(L"return app.getAppResourcesDir()"), m_env->getAppResourcesDir().ToStdWstring());
    EXPECT_EQ(eval(L"return app.getCodebaseRootDir()"), m_env->getRootDir().ToStdWstring());
    EXPECT_EQ(eval(L"return APPHELP.readConfig"), L"Retrieves a value from persistent state.");
    // Help is filed twice: in the APPHELP table under the bare name, and in this dictionary under
    // the full name app.writeConfig.
    const auto* entry = m_autoComplete->getAutoCompleteDictionary(L"DefaultAutoCompleteAPI")->find(L"app.writeConfig");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->parameters, L"()");
    EXPECT_EQ(entry->result, L"nil");
    EXPECT_EQ(entry->description, L"Stores a value in persistent state.");
}

TEST_F(LuaFunctionsTest, CodebaseRootOnlyInDevelopmentBuilds)
{
    const auto installed = envtest::makeEnv(m_tree.path() / "inst" / "bin" / "qScope3");
    installed->initLua();
    // Outside a development build the function itself is missing, yet its help text is still
    // registered.
    EXPECT_EQ(eval(L"return type(app.getCodebaseRootDir)"), L"nil");
    EXPECT_EQ(eval(L"return APPHELP.getCodebaseRootDir"), L"Returns the root of the codebase. Dev builds only.");
}

// There is no TearDown here: m_logger is a member, so it outlives the base TearDown, which has by
// then emptied gORV and deleted the script manager.
class LoggerLuaTest : public LuaFunctionsTest
{
protected:
    void SetUp() override
    {
        LuaFunctionsTest::SetUp();
        m_logger.setFilename(wxString((m_tree.path() / "log.txt").wstring()));
        m_logger.enableLogging(ORV::Logger::LogToFile | ORV::Logger::LogToEvents);
        ORV::gORV.logger = &m_logger;
        m_logger.registerWithScripting();
    }
    std::string logText() { return envtest::readFile(m_tree.path() / "log.txt"); }

    ORV::Logger m_logger;
};

TEST_F(LoggerLuaTest, LevelEventsCarryTheText)
{
    eval(L"seen = {} function onEvent(text) seen[#seen + 1] = text end");
    // One handler serves all five events, so the order of the texts in seen is the order of the
    // log calls.
    for (const wchar_t* event : {L"LOG_INFO", L"LOG_WARN", L"LOG_ERR", L"LOG_DEBUG", L"LOG_STDOUT"})
        ASSERT_GE(m_scripts->addFunctionToEvent(event, L"onEvent"), 0) << event;
    // Levels 0 to 4 raise one event each and level 7 raises none, so six calls leave five entries.
    for (int level : {0, 1, 2, 3, 4, 7})
        m_logger.logf(level, L"level %d", level);
    m_logger.log(ORV::Logger::Info, L"\n"); // trimmed to nothing: no event either
    EXPECT_EQ(eval(L"return table.concat(seen, ',')"), L"level 0,level 1,level 2,level 3,level 4");
}

// A message logged by a LOG handler reaches the file but raises no event.
TEST_F(LoggerLuaTest, HandlersDoNotRaiseFurtherEvents)
{
    // The handler logs at the level that triggers it. If that raised an event again, it would call
    // itself without end; a count of 1 shows that it does not.
    eval(L"count = 0 function onWarn(text) count = count + 1 app.warning('inner ' .. text) end");
    ASSERT_GE(m_scripts->addFunctionToEvent(L"LOG_WARN", L"onWarn"), 0);
    m_logger.log(ORV::Logger::Warning, L"outer");
    EXPECT_EQ(eval(L"return count"), L"1");
    const std::string text = logText();
    EXPECT_NE(text.find("| outer\n"), std::string::npos);
    EXPECT_NE(text.find("| inner outer\n"), std::string::npos);
}

TEST_F(LoggerLuaTest, ScriptFunctions)
{
    eval(L"app.log('a') app.info('b') app.warning('c') app.error('d')");
    EXPECT_EQ(eval(L"return app.getLastError()"), L"d");
    // A suppressed error still becomes the last error, although its text is kept out of the file.
    eval(L"app.suppressLogging(true) app.error('hidden') app.suppressLogging(false)");
    EXPECT_EQ(eval(L"return app.getLastError()"), L"hidden");

    const std::string before = logText();
    EXPECT_TRUE(raisesBadArgument(L"app.log(5)"));
    EXPECT_TRUE(raisesBadArgument(L"app.error({})"));
    EXPECT_TRUE(raisesBadArgument(L"app.suppressLogging('yes')"));
    EXPECT_EQ(logText(), before); // nothing logged by the refused calls

    int lines = 0;
    for (char c : before)
        lines += c == '\n';
    // Only a, b, c and d were written; the suppressed message added no line.
    EXPECT_EQ(lines, 4);
    EXPECT_NE(before.find("Warn   | "), std::string::npos);
    EXPECT_EQ(eval(L"return APPHELP.suppressLogging"), L"Disable/enable all logging.");
}

// The exit order deletes the script manager before the logger, and the logger's last flush of
// standard output text still waiting for its line end must reach neither deleted manager nor
// a live one's LOG_STDOUT handlers.
TEST(LoggerExitTest, FinalFlushRaisesNoEventAndDeletedManagersLeaveTheRecord)
{
    testsupport::TempDir tree{"lua"};
    auto autoComplete = std::make_unique<ORV::AutoCompleteManager>();
    ORV::gORV.autoCompleteManager = autoComplete.get();
    auto scripts = std::make_unique<ORV::ScriptManager>();
    scripts->Init();
    ORV::gORV.scriptManager = scripts.get();
    const std::filesystem::path log = tree.path() / "log.txt";
    // The pass that keeps the script manager has to come first, because the other one deletes it
    // for good.
    for (bool deleteScriptsFirst : {false, true}) {
        auto logger = std::make_unique<ORV::Logger>();
        logger->setFilename(wxString(log.wstring()));
        logger->enableLogging(ORV::Logger::LogToFile | ORV::Logger::LogToEvents);
        ORV::gORV.logger = logger.get();
        logger->registerWithScripting();
        if (scripts) {
            scripts->getLuaState()->DoString(L"flushed = 0 function onOut(text) flushed = flushed + 1 end");
            ASSERT_GE(scripts->addFunctionToEvent(L"LOG_STDOUT", L"onOut"), 0);
        }
        std::cout << "partial line";
        if (deleteScriptsFirst) {
            scripts.reset();
            // The manager's own destructor clears its pointer in gORV; nothing in this test does
            // so.
            EXPECT_EQ(ORV::gORV.scriptManager, nullptr);
        }
        logger.reset();
        EXPECT_EQ(ORV::gORV.logger, nullptr);
        EXPECT_NE(envtest::readFile(log).find("StdOut | "), std::string::npos);
        if (scripts) {
            // The handler was attached and the text did reach the file, so a count of 0 means that
            // the destructor's flush raised no LOG_STDOUT event.
            EXPECT_EQ(scripts->getLuaState()->GetGlobal(L"flushed").GetInteger(), 0);
        }
    }
    autoComplete.reset();
    EXPECT_EQ(ORV::gORV.autoCompleteManager, nullptr);
    ORV::gORV = ORV::ORVglobals();
}

class WindowManagerLuaTest : public LuaFunctionsTest
{
protected:
    void SetUp() override
    {
        LuaFunctionsTest::SetUp();
        m_manager = std::make_unique<ORV::WindowManager>();
        ORV::gORV.windowManager = m_manager.get();
    }
    void TearDown() override
    {
        // The window manager goes before the script manager, because it may still hold queued Lua
        // functions and values, which have to be released while their state exists.
        m_manager.reset();
        LuaFunctionsTest::TearDown();
    }

    std::unique_ptr<ORV::WindowManager> m_manager;
};

TEST_F(WindowManagerLuaTest, IdleCallbacksRunOnceAtTheNextPass)
{
    // tostring makes a nil argument visible: storing nil itself would leave no entry in calls.
    eval(L"calls = {} function record(v) calls[#calls + 1] = tostring(v) end");
    eval(L"app.idleCallBack(record, 42) app.idleCallBack(record, 'again')");
    eval(L"app.idleCallBack(function() error('dropped') end, 0)"); // its error is not reported
    eval(L"app.idleCallBack('not a function', 1)");                 // queued, does nothing
    eval(L"app.idleCallBack(record, 'last')");
    eval(L"app.idleCallBack(record)"); // no data: called with nil
    EXPECT_EQ(eval(L"return #calls"), L"0");
    // Six callbacks are queued and four leave a record. The failing function and the string in the
    // middle do not stop the pass, since "last" and nil come after them.
    m_manager->callIdleHandlers();
    EXPECT_EQ(eval(L"return table.concat(calls, ',')"), L"42,again,last,nil");
    m_manager->callIdleHandlers();
    EXPECT_EQ(eval(L"return #calls"), L"4");

    eval(L"app.idleCallBack(record, 'never run')"); // still queued when the manager goes: released
    EXPECT_EQ(eval(L"return APPHELP.refreshWindows"), L"Refreshes all windows.");
    EXPECT_EQ(eval(L"return type(app.refreshWindows)"), L"function");
}

} // namespace
