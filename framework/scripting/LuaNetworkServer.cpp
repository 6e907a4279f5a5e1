#include "framework/scripting/LuaNetworkServer.h"

#include "framework/scripting/FrameworkLogging.h"

#include "platform/kvutils/StringConversion.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ORV {

using KVutils::BasicLogger;
using frameworklog::logf;
using Clock = std::chrono::steady_clock;

namespace {

// The running chunk's deadline and memory; each server thread runs one chunk at a time.
struct RunBudget {
    Clock::time_point deadline;
    lua_State* main = nullptr;
    lua_Alloc alloc = nullptr;
    void* allocData = nullptr;
    long long memoryLimit = 0;
    long long allocated = 0; // net bytes since the chunk began; frees of older blocks lower it
    bool pending = false;         // a request was refused; whether it fits is still open
    bool awaitingRetry = false;   // the next request may be Lua's retry of that one
    void* refusedBlock = nullptr; // that request
    std::size_t refusedSize = 0;
    bool expired = false;
    bool overdrawn = false;
    bool refusing = false;
};
thread_local RunBudget* t_budget = nullptr;

void budgetHook(lua_State* L, lua_Debug*);

// Every allocation counts against the memory bound where it is made, so one large block
// cannot pass it. A stopped run is ended by memory errors: the one Lua error that never runs
// a message handler (xpcall's handler would run with hooks off, out of the budget's reach);
// the hook refuses its own allocation for that.
void* budgetAlloc(void* data, void* block, std::size_t oldSize, std::size_t newSize)
{
    auto* budget = static_cast<RunBudget*>(data);
    // Without a block, oldSize is the kind of object to be made, not a size.
    const long long before = block != nullptr ? static_cast<long long>(oldSize) : 0;
    const long long growth = static_cast<long long>(newSize) - before;
    if (newSize > 0 && growth > 0) {
        if (budget->refusing)
            return nullptr;
        const bool retry = budget->awaitingRetry && block == budget->refusedBlock && newSize == budget->refusedSize;
        budget->awaitingRetry = false;
        if (budget->allocated + growth > budget->memoryLimit) {
            // Garbage must not count. Lua answers most refusals with a full collection and
            // the same request again: refused once more, it does not fit. A request Lua does
            // not retry is judged by the hook, which collects at the next instruction. Either
            // way Lua raises its memory error now.
            if (retry)
                budget->overdrawn = true;
            else
                budget->pending = budget->awaitingRetry = true;
            budget->refusedBlock = block;
            budget->refusedSize = newSize;
            lua_sethook(budget->main, budgetHook, LUA_MASKCOUNT, 1);
            return nullptr;
        }
        if (retry)
            budget->pending = false; // it fits now that the garbage is gone
    }
    void* result = budget->alloc(budget->allocData, block, oldSize, newSize);
    if (result != nullptr || newSize == 0)
        budget->allocated += growth;
    return result;
}

// Lua is built as C++, so its error unwinds this guard too.
struct RefusingAllocations {
    explicit RefusingAllocations(RunBudget& budget) : m_budget(budget) { m_budget.refusing = true; }
    ~RefusingAllocations() { m_budget.refusing = false; }
    RefusingAllocations(const RefusingAllocations&) = delete;
    RefusingAllocations& operator=(const RefusingAllocations&) = delete;
    RunBudget& m_budget;
};

// Instructions between two looks at the clock.
constexpr int kBudgetHookCount = 1000;

// Whether the refused request fits once the garbage is gone; decides it for good.
bool stillOverdrawn(lua_State* L, RunBudget& budget)
{
    budget.pending = false;
    lua_gc(L, LUA_GCCOLLECT);
    if (budget.allocated + static_cast<long long>(budget.refusedSize) > budget.memoryLimit)
        budget.overdrawn = true;
    return budget.overdrawn;
}

void budgetHook(lua_State* L, lua_Debug*)
{
    if (t_budget == nullptr)
        return;
    if (t_budget->pending && !t_budget->expired)
        stillOverdrawn(L, *t_budget);
    if (!t_budget->overdrawn && Clock::now() < t_budget->deadline) {
        if (!t_budget->expired) { // back to the usual pace after a refusal that fitted
            lua_sethook(t_budget->main, budgetHook, LUA_MASKCOUNT, kBudgetHookCount);
            if (L != t_budget->main)
                lua_sethook(L, budgetHook, LUA_MASKCOUNT, kBudgetHookCount);
        }
        return;
    }
    // From now on every instruction raises, so a script that catches the error (pcall,
    // xpcall, a coroutine) meets it again at once and it escapes to the server.
    if (!t_budget->expired) {
        t_budget->expired = true;
        lua_sethook(t_budget->main, budgetHook, LUA_MASKCOUNT, 1);
        if (L != t_budget->main)
            lua_sethook(L, budgetHook, LUA_MASKCOUNT, 1);
    }
    {
        RefusingAllocations refusing(*t_budget);
        lua_newuserdatauv(L, 64, 0); // raises the memory error
    }
    luaL_error(L, "script stopped: it ran past the server's budget");
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

LuaNetworkServer::LuaNetworkServer() : wxThread(wxTHREAD_JOINABLE) {}

LuaNetworkServer::~LuaNetworkServer()
{
    closeSocket();
}

void LuaNetworkServer::closeSocket()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    m_port = 0;
}

LuaNetworkServer::CreateError LuaNetworkServer::createServer(std::uint16_t port)
{
    return createServer(port, L"127.0.0.1");
}

LuaNetworkServer::CreateError LuaNetworkServer::createServer(std::uint16_t port, const wxString& address)
{
    closeSocket();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.utf8_string().c_str(), &local.sin_addr) != 1) {
        logf(BasicLogger::Error, L"wxIPV4address: Could not bind to local address.");
        return CreateError_LocalAddress;
    }
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    if (listening < 0 || ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0
        || ::bind(listening, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::listen(listening, SOMAXCONN) != 0) {
        if (listening >= 0)
            ::close(listening);
        logf(BasicLogger::Error, L"LuaNetworkServer: Failed to create server socket.");
        return CreateError_Socket;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&bound), &length);
    m_socket = listening;
    m_port = ntohs(bound.sin_port);
    if (!initLuaFuncs()) {
        closeSocket();
        logf(BasicLogger::Error, L"LuaNetworkServer: Failed to register Lua functions.");
        return CreateError_LuaFuncs;
    }
    return CreateError_None;
}

bool LuaNetworkServer::initLuaFuncs()
{
    return true;
}

void LuaNetworkServer::handleServerCommand(const std::wstring&) {}

wxThread::ExitCode LuaNetworkServer::Entry()
{
    Sleep(1);
    while (!TestDestroy()) {
        if (waitForClient(0))
            serveConnection();
        Sleep(1);
    }
    return nullptr;
}

void LuaNetworkServer::processConnections()
{
    if (waitForClient(0))
        serveConnection();
}

void LuaNetworkServer::blockToProcessConnections()
{
    if (waitForClient(static_cast<int>(m_limits.acceptTimeout.count())))
        serveConnection();
}

bool LuaNetworkServer::waitForClient(int timeoutMs) const
{
    if (m_socket < 0)
        return false;
    pollfd entry{m_socket, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & POLLIN) != 0;
}

void LuaNetworkServer::serveConnection()
{
    const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return; // the client went away between the poll and the accept
    std::string text;
    const ReadResult result = readRequest(client, text);
    ::close(client);
    switch (result) {
    case ReadResult::TooLarge:
        logf(BasicLogger::Warning, L"LuaNetworkServer: Request refused: it is longer than %u bytes.",
             static_cast<unsigned>(m_limits.maxRequestBytes));
        return;
    case ReadResult::Idle:
        logf(BasicLogger::Warning, L"LuaNetworkServer: Request dropped: the client sent nothing for %d ms.",
             static_cast<int>(m_limits.idleTimeout.count()));
        return;
    case ReadResult::TimedOut:
        logf(BasicLogger::Warning, L"LuaNetworkServer: Request dropped: the client did not end it within %d ms.",
             static_cast<int>(m_limits.readTimeout.count()));
        return;
    case ReadResult::Complete:
        break;
    }
    executeConnection(KVutils::stringToWstring(text));
}

LuaNetworkServer::ReadResult LuaNetworkServer::readRequest(int client, std::string& text) const
{
    const Clock::time_point deadline = Clock::now() + m_limits.readTimeout;
    const int idleMs = static_cast<int>(m_limits.idleTimeout.count());
    char buffer[4096];
    for (;;) {
        pollfd entry{client, POLLIN, 0};
        const int left = remainingMs(deadline);
        const int ready = ::poll(&entry, 1, std::min(left, idleMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return left <= idleMs ? ReadResult::TimedOut : ReadResult::Idle;
        if (ready < 0)
            return ReadResult::Complete;
        const ssize_t count = ::recv(client, buffer, sizeof buffer - 1, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return ReadResult::Complete; // the peer closed (or the connection failed)
        const char* end = static_cast<const char*>(std::memchr(buffer, 0, static_cast<std::size_t>(count)));
        const std::size_t kept = end ? static_cast<std::size_t>(end - buffer) : static_cast<std::size_t>(count);
        if (text.size() + kept > m_limits.maxRequestBytes)
            return ReadResult::TooLarge;
        text.append(buffer, kept);
        if (end != nullptr)
            return ReadResult::Complete; // the zero byte ends the request
    }
}

void LuaNetworkServer::executeConnection(const std::wstring& text)
{
    if (text.empty())
        return;
    if (text[0] == L'!') {
        handleServerCommand(text);
        return;
    }
    if (text[0] == static_cast<wchar_t>(LUA_SIGNATURE[0])) {
        logf(BasicLogger::Warning, L"LuaNetworkServer: Request refused: precompiled chunks are not run.");
        return;
    }
    lua_State* L = m_state->GetMainCState();
    RunBudget budget{Clock::now() + m_limits.runBudget, L};
    // The request's room is its own bound or what the state's bound leaves, the smaller.
    const long long held = static_cast<long long>(lua_gc(L, LUA_GCCOUNT)) * 1024 + lua_gc(L, LUA_GCCOUNTB);
    const long long stateRoom =
        std::max(0LL, static_cast<long long>(std::min<std::size_t>(m_limits.maxStateMemory, LLONG_MAX / 2)) - held);
    const long long requestRoom = static_cast<long long>(std::min<std::size_t>(m_limits.maxRequestMemory, LLONG_MAX / 2));
    const bool stateBound = stateRoom < requestRoom;
    budget.memoryLimit = std::min(stateRoom, requestRoom);
    budget.alloc = lua_getallocf(L, &budget.allocData);
    lua_setallocf(L, budgetAlloc, &budget);
    t_budget = &budget;
    lua_sethook(L, budgetHook, LUA_MASKCOUNT, kBudgetHookCount);
    m_state->DoString(text.c_str()); // its status is not used: nothing goes back
    lua_sethook(L, nullptr, 0, 0);
    if (budget.pending)
        budget.overdrawn = true; // the refusal ended the chunk before the hook could look
    t_budget = nullptr;
    lua_setallocf(L, budget.alloc, budget.allocData);
    if (budget.overdrawn) {
        // What the stopped chunk left unreachable goes now, so the next request starts lean.
        lua_gc(L, LUA_GCCOLLECT);
        if (stateBound)
            logf(BasicLogger::Warning, L"LuaNetworkServer: Request stopped: the server's Lua state would hold more than %llu bytes.",
                 static_cast<unsigned long long>(m_limits.maxStateMemory));
        else
            logf(BasicLogger::Warning, L"LuaNetworkServer: Request stopped: it allocated more than %u bytes.",
                 static_cast<unsigned>(m_limits.maxRequestMemory));
    } else if (budget.expired) {
        logf(BasicLogger::Warning, L"LuaNetworkServer: Request stopped: it ran longer than %d ms.",
             static_cast<int>(m_limits.runBudget.count()));
    }
}

} // namespace ORV
