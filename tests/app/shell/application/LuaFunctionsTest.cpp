// The `qscope` Lua functions over a fake host: their argument checks, their results and
// what each asks of the program; the macro expansion.

#include "tests/support/GuiEnvironment.h"
#include "tests/support/TempDir.h"

#include "app/shell/qScopeLuaAPI.h"
#include "app/shell/qScopeNetLog.h"
#include "framework/scripting/ScriptManager.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/luaplus/LuaState.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

struct FakeHost : qScopeLuaAPI::Host
{
    // Reading or setting the target and asking isConnected() leave no entry in calls, which is why
    // the table below expects empty lists for them.
    std::wstring getConnectionTarget() override { return target; }
    void setConnectionTarget(const std::wstring& value) override { target = value; }
    bool showConnectionTargetDialog() override { return note("target dialog", dialogAnswer); }
    bool showBufferSettingsDialog() override { return note("buffer dialog", dialogAnswer); }
    bool isConnected() override { return connected; }
    bool connect() override
    {
        // Recorded before the outcome is set, so a failed attempt appears in calls too.
        note("connect", true);
        connected = connectWorks;
        return connectWorks;
    }
    // Answers whether a connection was open but leaves connected as it is, so later calls in the
    // same test still see the old state.
    bool requestDisconnect() override { return note("disconnect", connected); }
    std::wstring userGuideAddress() override { return L"file:///opt/q/share/qScope3/docs/user-guide.md"; }
    bool openAddress(const std::wstring& address) override { return note("open " + KVutils::wideToUtf8(address), opens); }
    void showLoadDialog() override { note("load dialog", true); }
    std::wstring autoBackupPath() override { return L"/tmp/backup.qpk3"; }
    // The path is ignored; backupExists alone decides the answer.
    bool fileExists(const std::wstring&) override { return backupExists; }
    void loadFile(const std::wstring& path) override { note("load " + KVutils::wideToUtf8(path), true); }
    void showSaveDialog(bool slice) override { note(slice ? "save slice" : "save all", true); }
    void importNetStream() override { note("import", true); }
    bool askMergeFiles(std::wstring& a, std::wstring& b) override
    {
        // Both names are filled in even when the dialog is answered with false, so a caller has to
        // go by the return value and not by whether the names are empty.
        a = L"a.qpk3";
        b = L"b.qpk3";
        return note("merge dialog", dialogAnswer);
    }
    void runMerge(const std::wstring& a, const std::wstring& b) override
    {
        note("merge " + KVutils::wideToUtf8(a) + " " + KVutils::wideToUtf8(b), true);
    }

    // Hands the given result straight back, so an override can record and answer in one
    // expression.
    bool note(const std::string& call, bool result)
    {
        calls.push_back(call);
        return result;
    }

    std::wstring target = L"localhost";
    bool dialogAnswer = true;
    bool connected = false;
    bool connectWorks = true;
    bool backupExists = false;
    bool opens = true;
    std::vector<std::string> calls;
};

class LuaFunctionsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp() at once, leaving api null. TearDown() still runs after a
        // skip, so it must not rely on api.
        if (!testsupport::startGui())
            GTEST_SKIP() << "needs a display (xvfb-run)";
        scripts.Init();
        api = std::make_unique<qScopeLuaAPI>(scripts.getLuaState());
        api->setHost(&host);
        // The lambda captures nothing and gets the fixture through the self pointer. The level
        // comes first in the stored text, as in "2 [qScopeConnection] ...".
        qScopeNetLog::setOutput([](void* self, int level, const std::wstring& line) {
            static_cast<LuaFunctionsTest*>(self)->logged.push_back(std::to_string(level) + " " + KVutils::wideToUtf8(line));
        }, this);
        // Answering wxOK at once keeps a test from waiting for a click. Text, caption and style
        // are joined with bars so that one string comparison covers all three.
        kvui::setMessageBoxHandler([this](const wxString& text, const wxString& caption, long style) {
            messages.push_back(text.ToStdString() + "|" + caption.ToStdString() + "|" + std::to_string(style));
            return int(wxOK);
        });
    }
    void TearDown() override
    {
        // Both hooks hold a pointer to this fixture, which is destroyed after the test, so they
        // have to be cleared here.
        kvui::setMessageBoxHandler(nullptr);
        qScopeNetLog::setOutput(nullptr, nullptr);
    }
    /// The results of a protected call of the chunk, as text ("false <error>" on failure).
    std::string call(const std::string& chunk)
    {
        // The chunk is placed after "return", so it must be an expression or a comma-separated
        // list, and it must compile, as pcall catches only run-time errors. table.pack keeps the
        // count in r.n, so nil results are printed too. A call that returns nothing gives nil when
        // another follows it, but adds nothing at the end: hence "true nil 27014" for a set
        // followed by a get, and plain "true" for a lone disconnect.
        scripts.doString(KVutils::utf8ToWide("local r = table.pack(pcall(function() return " + chunk +
                                             " end)) result = '' for i = 1, r.n do result = result .. "
                                             "(i > 1 and ' ' or '') .. tostring(r[i]) end").c_str());
        return KVutils::wideToUtf8(scripts.getLuaState()->GetGlobal(L"result").ToString());
    }

    // Declared before api, as is host, so that both outlive it: members are destroyed in reverse
    // order.
    ORV::ScriptManager scripts;
    FakeHost host;
    std::unique_ptr<qScopeLuaAPI> api;
    std::vector<std::string> logged;
    std::vector<std::string> messages;
};

TEST_F(LuaFunctionsTest, EveryFunctionRefusesArgumentsItDoesNotDeclare)
{
    for (const char* name : {"getConnectionTarget", "showConnectionTargetDialog", "showBufferSettingsDialog",
                             "connect", "disconnect", "isConnected", "showUserGuide", "loadQPK", "loadAutobak",
                             "saveQPK", "saveTimeSliceQPK", "importNetStream", "startMergeOp"}) {
        // A substring match, because call() puts "false " in front of the error text.
        EXPECT_THAT(call(std::string("qscope.") + name + "('surplus')"),
                    HasSubstr(std::string("Invalid parameters to ") + name + "()"));
    }
    // This one takes an argument, so it is refused for a missing one and stays out of the loop
    // above.
    EXPECT_THAT(call("qscope.setConnectionTarget()"), HasSubstr("Invalid parameters to setConnectionTarget()"));
    EXPECT_THAT(call("ui.switchLayout()"), HasSubstr("Invalid parameters to switchLayout"));
    // Unlike the other messages, this one names the function without parentheses.
    EXPECT_THAT(call("ui.switchLayout()"), testing::Not(HasSubstr("switchLayout()")));
    // Nothing was asked of the program by a refused call.
    EXPECT_THAT(host.calls, testing::IsEmpty());
}

TEST_F(LuaFunctionsTest, FunctionsAnswerFromTheProgramAndAskItForTheirWork)
{
    struct Case
    {
        const char* chunk;
        const char* results;
        std::vector<std::string> calls;
    };
    // The rows share one host and depend on their order. isConnected must be asked before the
    // connect row, which leaves connected true; the next row's connect then returns false and
    // records nothing, and disconnect still finds a connection.
    const Case cases[] = {
        {"qscope.getConnectionTarget()", "true localhost", {}},
        {"qscope.setConnectionTarget('10.0.0.2'), qscope.getConnectionTarget()", "true nil 10.0.0.2", {}},
        {"qscope.setConnectionTarget(27014), qscope.getConnectionTarget()", "true nil 27014", {}},
        {"qscope.showConnectionTargetDialog()", "true true", {"target dialog"}},
        {"qscope.showBufferSettingsDialog()", "true true", {"buffer dialog"}},
        {"qscope.isConnected()", "true false", {}},
        {"qscope.connect()", "true true", {"connect"}},
        // While connected the connection is left alone.
        {"qscope.connect(), qscope.isConnected()", "true false true", {}},
        {"qscope.disconnect()", "true", {"disconnect"}},
        {"qscope.showUserGuide()", "true", {"open file:///opt/q/share/qScope3/docs/user-guide.md"}},
        {"qscope.loadQPK()", "true", {"load dialog"}},
        {"qscope.saveQPK()", "true", {"save all"}},
        {"qscope.saveTimeSliceQPK()", "true", {"save slice"}},
        {"qscope.importNetStream()", "true", {"import"}},
        {"qscope.startMergeOp()", "true", {"merge dialog", "merge a.qpk3 b.qpk3"}},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the comparison sees only that row's requests.
        host.calls.clear();
        EXPECT_EQ(call(c.chunk), c.results) << c.chunk;
        EXPECT_EQ(host.calls, c.calls) << c.chunk;
    }
    EXPECT_THAT(logged, testing::IsEmpty());
    EXPECT_THAT(messages, testing::IsEmpty());
}

TEST_F(LuaFunctionsTest, RefusalsOfTheProgramAreReportedWhereThePartSays)
{
    host.connectWorks = false;
    // The leading true is pcall's, the false is the function's own: a failed connection is a
    // result, not a Lua error.
    EXPECT_EQ(call("qscope.connect()"), "true false");
    EXPECT_EQ(call("qscope.disconnect()"), "true");
    EXPECT_THAT(logged, ElementsAre("2 [qScopeConnection] Cannot disconnect, no socket connected"));
    EXPECT_EQ(call("qscope.loadAutobak()"), "true");
    EXPECT_THAT(messages, ElementsAre("No backup file found|qScope|" + std::to_string(wxOK | wxCENTRE)));
    host.backupExists = true;
    // Drops the connect and disconnect entries recorded above.
    host.calls.clear();
    EXPECT_EQ(call("qscope.loadAutobak()"), "true");
    EXPECT_THAT(host.calls, ElementsAre("load /tmp/backup.qpk3"));
    // A cancelled merge dialog merges nothing.
    host.dialogAnswer = false;
    host.calls.clear();
    EXPECT_EQ(call("qscope.startMergeOp()"), "true");
    // The fake supplied two file names all the same, so the absent merge entry shows that the
    // dialog's answer was respected.
    EXPECT_THAT(host.calls, ElementsAre("merge dialog"));
    // A guide that nothing could open says so in one line.
    host.opens = false;
    // The disconnect line from earlier in this test is still in the vector.
    logged.clear();
    EXPECT_EQ(call("qscope.showUserGuide()"), "true");
    EXPECT_THAT(logged, ElementsAre("1 Could not open the user guide at file:///opt/q/share/qScope3/docs/user-guide.md"));
}

// The guide's default address: the installed file, else a development tree's, as a file
// address.
TEST(UserGuideAddress, IsTheInstalledGuideElseTheDevelopmentTreesOne)
{
    testsupport::TempDir dir;
    // Both folders end in a slash, since the file name is appended directly.
    const std::wstring resources = (dir.path() / "share/qScope3/").wstring();
    const std::wstring docs = (dir.path() / "dev/docs/").wstring();
    const std::wstring installed = L"file://" + resources + L"docs/user-guide.md";
    const std::wstring development = L"file://" + docs + L"user-guide.md";
    // The files are created step by step, so the order of these checks matters: with none present
    // the installed address is the fallback, with only the development guide that one is chosen,
    // and with both the installed one wins.
    EXPECT_EQ(userGuideFileAddress(resources, docs), installed) << "neither exists";
    std::filesystem::create_directories(docs);
    std::ofstream(std::filesystem::path(docs + L"user-guide.md")) << "# guide\n";
    EXPECT_EQ(userGuideFileAddress(resources, docs), development);
    std::filesystem::create_directories(resources + L"docs");
    std::ofstream(std::filesystem::path(resources + L"docs/user-guide.md")) << "# guide\n";
    EXPECT_EQ(userGuideFileAddress(resources, docs), installed);
}

TEST_F(LuaFunctionsTest, DemacroizeTakesExactlyOneString)
{
    EXPECT_THAT(call("qscope.demacroizeString()"), HasSubstr("demacroizeString expecting string"));
    EXPECT_THAT(call("qscope.demacroizeString('a', 'b')"), HasSubstr("demacroizeString expecting string"));
    // A single argument of the wrong type gets a longer message than a wrong count does.
    EXPECT_THAT(call("qscope.demacroizeString({})"), HasSubstr("demacroizeString expecting string as first argument"));
    EXPECT_EQ(call("qscope.demacroizeString('no macros here')"), "true no macros here");
}

TEST(Demacroize, ReplacesEachMacroAndWritesTheBuildText)
{
    qScopeBuildFacts facts;
    facts.displayName = L"qScope";
    facts.longDisplayName = L"Corvane qScope";
    facts.rootDir = L"/opt/q";
    facts.resourcesDir = L"/opt/q/resources";
    facts.version = L"3.0.61";
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"$(AppName) at $(AppRoot)", L"qScope at /opt/q"},
        {L"$(AppResources)/x.png", L"/opt/q/resources/x.png"},
        {L"$(Build)", L"Version 3.0.61 (64-bit)"},
        {L"$(Unknown) stays", L"$(Unknown) stays"},
    };
    // stampValid is not set yet, so $(Build) gives the short form with the version alone. An
    // unknown macro passes through unchanged.
    for (const auto& [text, expanded] : cases)
        EXPECT_EQ(demacroize(text, facts), expanded);
    // With a valid stamp the same macro switches to the long display name and adds the date and
    // build number, here "2026-12-17 [42]".
    facts.stampValid = true;
    facts.buildDate = L"2026-12-17";
    facts.buildNumber = 42;
    EXPECT_EQ(demacroize(L"$(Build)", facts), L"Corvane qScope v.3.0.61 (2026-12-17 [42]) (64-bit)");
}

} // namespace
