// The script server and client on loopback: chunks run in the server's own state, commands
// go to the handler, costly requests are refused or stopped, and the server keeps serving.

#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/LuaNetworkServer.h"
#include "framework/scripting/NetworkClient.h"
#include "framework/scripting/ScriptServices.h"

#include "platform/kvutils/Format.h"
#include "platform/luaplus/LuaObject.h"
#include "platform/kvutils/StringConversion.h"

#include <gtest/gtest.h>

#include <wx/init.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using KVutils::BasicLogger;

// The server logs from its own thread.
class LockedLogger : public ORV::Logger
{
public:
    void log(int level, const char* text) override
    {
        if (text)
            add(level, KVutils::utf8ToWide(text));
    }
    void log(int level, const wchar_t* text) override
    {
        if (text)
            add(level, text);
    }
    void log(int level, const std::wstring& text) override { add(level, text); }
    void logf(int level, const wchar_t* format, ...) override
    {
        va_list args;
        va_start(args, format);
        add(level, KVutils::formatStringV(format, args));
        va_end(args);
    }

    /// Waits until a message at the level holds the text.
    bool waitFor(int level, const std::wstring& part, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            for (const auto& [messageLevel, text] : m_messages) {
                if (messageLevel == level && text.find(part) != std::wstring::npos)
                    return true;
            }
            return false;
        });
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
    }

private:
    void add(int level, std::wstring text)
    {
        {
            std::lock_guard lock(m_mutex);
            m_messages.emplace_back(level, std::move(text));
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<int, std::wstring>> m_messages;
};

// Offers report(text) in its state and records server commands as "!...".
class RecordingServer : public ORV::LuaNetworkServer
{
public:
    void report(const wchar_t* text)
    {
        {
            std::lock_guard lock(m_mutex);
            m_received.emplace_back(text);
        }
        m_changed.notify_all();
    }

    /// Waits until count texts arrived and returns them all.
    std::vector<std::wstring> waitForCount(std::size_t count, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
        return m_received;
    }

    bool registerFunctions = true;

protected:
    bool initLuaFuncs() override
    {
        if (!registerFunctions)
            return false;
        getLuaState()->GetGlobals().RegisterDirect(L"report", *this, &RecordingServer::report);
        return true;
    }
    void handleServerCommand(const std::wstring& command) override { report(command.c_str()); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_received;
};

// A raw loopback connection, for clients that do what NetworkClient never does.
int connectRaw(std::uint16_t port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Precompiled Lua for a call of report.
std::string precompiledChunk()
{
    lua_State* L = luaL_newstate();
    luaL_loadstring(L, "report('bytecode ran')");
    std::string bytes;
    lua_dump(
        L,
        [](lua_State*, const void* data, std::size_t size, void* out) {
            static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
            return 0;
        },
        &bytes, 0);
    lua_close(L);
    return bytes;
}

class ScriptServerTest : public testing::Test
{
protected:
    void SetUp() override { ORV::gORV.logger = &logger; }
    void TearDown() override
    {
        stopServer(); // also after a failed assertion, so the thread never outlives the test
        ORV::gORV.logger = nullptr;
    }

    void startServer(const ORV::LuaNetworkServer::Limits& limits)
    {
        server.setLimits(limits);
        ASSERT_EQ(server.createServer(0), ORV::LuaNetworkServer::CreateError_None);
        ASSERT_NE(server.getPort(), 0);
        ASSERT_EQ(server.Run(), wxTHREAD_NO_ERROR);
        running = true;
    }

    void stopServer()
    {
        if (running)
            server.Delete(); // joinable: waits for the thread
        running = false;
    }

    wxInitializer wx;
    LockedLogger logger;
    RecordingServer server;
    bool running = false;
};

TEST_F(ScriptServerTest, ChunksRunInTheServersOwnStateAndCommandsGoToTheHandler)
{
    startServer({});
    ORV::NetworkClient client(L"127.0.0.1", server.getPort());
    const std::wstring longText(10000, L'x'); // spans several reads
    const std::wstring texts[] = {
        L"report('hello')",
        L"",                     // runs nothing
        L"report(",              // a syntax error, dropped
        L"!reload everything",   // a command, never Lua
        L"report('" + longText + L"')",
        L"report(tostring(app) .. tostring(EVENTS))", // none of the shared state's globals
    };
    for (const std::wstring& text : texts)
        EXPECT_EQ(client.sendString(text), ORV::NetworkClient::SendError_None);

    const std::vector<std::wstring> received = server.waitForCount(4);
    stopServer();
    EXPECT_EQ(received, (std::vector<std::wstring>{L"hello", L"!reload everything", longText, L"nilnil"}));
}

TEST_F(ScriptServerTest, CostlyRequestsAreRefusedOrStoppedAndTheServerKeepsServing)
{
    ORV::LuaNetworkServer::Limits limits; // the 1 MiB cap as shipped
    limits.readTimeout = 300ms;
    limits.runBudget = 200ms;
    startServer(limits);

    struct Case {
        std::string bytes;
        bool keepOpen;
        std::wstring warning;
    };
    const Case cases[] = {
        {"report('" + std::string(1024 * 1024, 'x') + "')", false, L"longer than 1048576 bytes"},
        {"report('never ended')", true, L"the client did not end it within 300 ms"},
        {precompiledChunk(), false, L"precompiled chunks are not run"},
        {std::string("while true do end") + '\0', false, L"ran longer than 200 ms"},
        // Scripts that catch the budget's error go on being stopped until the error escapes.
        {std::string("while true do pcall(function() while true do end end) end") + '\0', false, L"ran longer than 200 ms"},
        {std::string("local h = function() while true do end end "
                     "while true do xpcall(function() while true do end end, h) end") + '\0',
         false, L"ran longer than 200 ms"},
        {std::string("while true do pcall(coroutine.wrap(function() while true do end end)) end") + '\0', false,
         L"ran longer than 200 ms"},
    };
    for (const Case& c : cases) {
        const int socket = connectRaw(server.getPort());
        ASSERT_GE(socket, 0);
        ::send(socket, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        if (!c.keepOpen)
            ::close(socket);
        EXPECT_TRUE(logger.waitFor(BasicLogger::Warning, c.warning))
            << KVutils::wideToUtf8(c.warning);
        if (c.keepOpen)
            ::close(socket);
    }

    ORV::NetworkClient client(L"127.0.0.1", server.getPort());
    EXPECT_EQ(client.sendString(L"report('still serving')"), ORV::NetworkClient::SendError_None);
    const std::vector<std::wstring> received = server.waitForCount(1);
    stopServer();
    EXPECT_EQ(received, (std::vector<std::wstring>{L"still serving"}));
}

// Every allocation of a request counts against its memory bound, a large one as much as many
// small ones, and a script that catches the error is stopped all the same; garbage does not
// count, and the state keeps what earlier requests left in it.
TEST_F(ScriptServerTest, ARequestThatAllocatesPastItsBoundIsStoppedAndTheStateServesOn)
{
    ORV::LuaNetworkServer::Limits limits;
    limits.maxRequestMemory = 4 * 1024 * 1024;
    limits.runBudget = 20s; // far off: only the memory bound stops these
    startServer(limits);
    ORV::NetworkClient client(L"127.0.0.1", server.getPort());
    ASSERT_EQ(client.sendString(L"kept = 'kept'"), ORV::NetworkClient::SendError_None);

    const wchar_t* const greedy[] = {
        L"local t = {} while true do t[#t + 1] = {} end",
        L"local s = string.rep('x', 64 * 1024 * 1024) report('one block passed')",
        L"while true do pcall(string.rep, 'x', 8 * 1024 * 1024) end",
        L"local t = {} while true do pcall(function() while true do t[#t + 1] = tostring(#t) end end) end",
    };
    for (const wchar_t* text : greedy) {
        logger.clear();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(client.sendString(text), ORV::NetworkClient::SendError_None);
        EXPECT_TRUE(logger.waitFor(BasicLogger::Warning, L"it allocated more than 4194304 bytes", 15s))
            << KVutils::wideToUtf8(text);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    }
    // Churning far more than the bound in garbage is no fault.
    ASSERT_EQ(client.sendString(L"for i = 1, 500 do local s = string.rep('x', 100000) .. i end report('churned')"),
              ORV::NetworkClient::SendError_None);
    ASSERT_EQ(client.sendString(L"report(kept)"), ORV::NetworkClient::SendError_None);
    const std::vector<std::wstring> received = server.waitForCount(2, 15s);
    stopServer();
    EXPECT_EQ(received, (std::vector<std::wstring>{L"churned", L"kept"}));
}

// What requests keep in the state counts against the state's own bound: the request that
// would pass it is stopped, what the others kept stays, and the server serves on.
TEST_F(ScriptServerTest, RequestsThatKeepMemoryAreStoppedAtTheStatesBound)
{
    ORV::LuaNetworkServer::Limits limits;
    limits.maxRequestMemory = 4 * 1024 * 1024;
    limits.maxStateMemory = 9 * 1024 * 1024;
    limits.runBudget = 20s;
    startServer(limits);
    ORV::NetworkClient client(L"127.0.0.1", server.getPort());
    // Each request is well inside its own bound; twelve of them are not inside the state's.
    for (int i = 1; i <= 12; ++i) {
        const std::wstring keep = L"kept" + std::to_wstring(i) + L" = string.rep('x', 1024 * 1024) report('kept')";
        ASSERT_EQ(client.sendString(keep.c_str()), ORV::NetworkClient::SendError_None);
    }
    ASSERT_EQ(client.sendString(L"report('state within its bound: ' .. tostring(collectgarbage('count') <= 9 * 1024) "
                                L".. ', first kept: ' .. tostring(#kept1))"),
              ORV::NetworkClient::SendError_None);
    std::vector<std::wstring> received;
    for (std::size_t count = 1; count <= 13; ++count) {
        received = server.waitForCount(count, 15s);
        if (received.size() < count || received.back() != L"kept")
            break;
    }
    stopServer();
    EXPECT_TRUE(logger.waitFor(BasicLogger::Warning, L"the server's Lua state would hold more than 9437184 bytes", 0s));
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), L"state within its bound: true, first kept: 1048576");
    const auto kept = std::count(received.begin(), received.end(), L"kept");
    EXPECT_GE(kept, 4);
    EXPECT_LT(kept, 9);
}

// Clients are served one at a time, so a silent one is dropped after the idle time-out and
// the next is served well before the whole read time-out.
TEST_F(ScriptServerTest, ASilentClientHoldsTheNextOnlyForTheIdleTimeOut)
{
    ORV::LuaNetworkServer::Limits limits;
    limits.idleTimeout = 300ms;
    limits.readTimeout = 20s;
    startServer(limits);
    const int silent = connectRaw(server.getPort());
    ASSERT_GE(silent, 0);
    const int trickling = connectRaw(server.getPort());
    ASSERT_GE(trickling, 0);
    ::send(trickling, "rep", 3, MSG_NOSIGNAL); // begins its text, then goes quiet
    const auto started = std::chrono::steady_clock::now();
    ORV::NetworkClient client(L"127.0.0.1", server.getPort());
    ASSERT_EQ(client.sendString(L"report('served')"), ORV::NetworkClient::SendError_None);
    const std::vector<std::wstring> received = server.waitForCount(1, 10s);
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(silent);
    ::close(trickling);
    stopServer();
    EXPECT_EQ(received, (std::vector<std::wstring>{L"served"}));
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(logger.waitFor(BasicLogger::Warning, L"Request dropped: the client sent nothing for 300 ms.", 0ms));
}

TEST_F(ScriptServerTest, ConnectionsCanBeServedFromTheOwnersLoop)
{
    ORV::LuaNetworkServer::Limits limits;
    limits.acceptTimeout = 100ms;
    server.setLimits(limits);
    server.blockToProcessConnections(); // no socket: returns at once
    ASSERT_EQ(server.createServer(0), ORV::LuaNetworkServer::CreateError_None);

    const auto started = std::chrono::steady_clock::now();
    server.blockToProcessConnections(); // nobody comes: gives up after the accept time-out
    EXPECT_GE(std::chrono::steady_clock::now() - started, 90ms);
    server.processConnections();        // nobody waiting: returns at once

    // The listen backlog holds a client's whole text until the owner serves it.
    ORV::NetworkClient client(L"127.0.0.1", server.getPort());
    ASSERT_EQ(client.sendString(L"report('polled')"), ORV::NetworkClient::SendError_None);
    ASSERT_EQ(client.sendString(L"report('blocked')"), ORV::NetworkClient::SendError_None);
    server.processConnections();
    server.blockToProcessConnections();
    EXPECT_EQ(server.waitForCount(2, 0ms), (std::vector<std::wstring>{L"polled", L"blocked"}));
}

TEST_F(ScriptServerTest, CreateServerFailuresAreReportedAndLeaveNoSocket)
{
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t busyPort = ntohs(address.sin_port);

    EXPECT_EQ(server.createServer(busyPort), ORV::LuaNetworkServer::CreateError_Socket);
    EXPECT_TRUE(logger.waitFor(BasicLogger::Error, L"LuaNetworkServer: Failed to create server socket.", 0ms));
    EXPECT_EQ(server.createServer(0, L"not an address"), ORV::LuaNetworkServer::CreateError_LocalAddress);
    EXPECT_TRUE(logger.waitFor(BasicLogger::Error, L"wxIPV4address: Could not bind to local address.", 0ms));
    EXPECT_EQ(server.getPort(), 0);
    EXPECT_EQ(server.createServer(0), ORV::LuaNetworkServer::CreateError_None);
    ::close(taken);

    RecordingServer refusing;
    refusing.registerFunctions = false;
    EXPECT_EQ(refusing.createServer(0), ORV::LuaNetworkServer::CreateError_LuaFuncs);
    EXPECT_TRUE(logger.waitFor(BasicLogger::Error, L"LuaNetworkServer: Failed to register Lua functions.", 0ms));
    EXPECT_EQ(refusing.getPort(), 0);
}

TEST_F(ScriptServerTest, ClientErrorsFollowTheTargetState)
{
    ORV::NetworkClient none;
    EXPECT_EQ(none.sendString(L"x"), ORV::NetworkClient::SendError_NoTarget);

    // The constructor takes any host; the first send finds it unusable and drops the target.
    ORV::NetworkClient unnamed(L"", 4000);
    EXPECT_EQ(unnamed.sendString(L"x"), ORV::NetworkClient::SendError_BadAddress);
    EXPECT_TRUE(logger.waitFor(BasicLogger::Error, L"NetworkClient:: Bad address or hostname: ", 0ms));
    EXPECT_EQ(unnamed.sendString(L"x"), ORV::NetworkClient::SendError_NoTarget);
    unnamed.setTargetAddress(nullptr, 4000);
    EXPECT_FALSE(unnamed.isTargetValid());

    unnamed.setTargetAddress(L"127.0.0.1", 0);
    EXPECT_EQ(unnamed.sendString(L"x"), ORV::NetworkClient::SendError_BadPort);
    EXPECT_TRUE(logger.waitFor(BasicLogger::Error, L"NetworkClient:: Bad port: 0", 0ms));

    // A port nobody listens on: refused, and the target stays valid for the next try.
    RecordingServer closed;
    ASSERT_EQ(closed.createServer(0), ORV::LuaNetworkServer::CreateError_None);
    const std::uint16_t port = closed.getPort();
    closed.createServer(0, L"bad"); // closes the old socket
    ORV::NetworkClient client(L"127.0.0.1", port);
    EXPECT_EQ(client.sendString(L"x"), ORV::NetworkClient::SendError_ConnectionRefused);
    EXPECT_TRUE(logger.waitFor(BasicLogger::Warning,
                               L"NetworkClient:: Connection refused to 127.0.0.1:" + std::to_wstring(port), 0ms));
    EXPECT_TRUE(client.isTargetValid());
    EXPECT_EQ(client.sendString(L"x"), ORV::NetworkClient::SendError_ConnectionRefused);
}

} // namespace
