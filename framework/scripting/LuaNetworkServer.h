#pragma once

// A thread that takes Lua text over TCP: each connection sends one chunk of 8-bit text
// ended by a zero byte and closes; the chunk runs in the server's own Lua state (never the
// shared one), or goes to handleServerCommand when it begins with "!". Nothing is sent back.
//
// Whoever can connect can run code, so the server listens on 127.0.0.1 unless the host
// names another address, caps a request's size, drops clients that stay silent, loads text
// only (never precompiled chunks) and stops a chunk that runs past its time or memory budget.

#include "framework/app/ORVCoreExport.h"

#include "platform/luaplus/LuaState.h"

#include <wx/string.h>
#include <wx/thread.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ORV {

class ORVCORE_API LuaNetworkServer : public wxThread
{
public:
    enum CreateError {
        CreateError_None = 0,
        CreateError_LocalAddress = 1, ///< the local address was refused
        CreateError_Port = 2,         ///< the port was refused
        CreateError_Socket = 3,       ///< the listening socket could not be made
        CreateError_LuaFuncs = 4,     ///< initLuaFuncs failed
    };

    /// What one request may cost the host.
    struct Limits {
        /// Longest text a request may carry; a longer one runs nothing.
        std::size_t maxRequestBytes = 1024 * 1024;
        /// A client that has not ended its text (zero byte or close) by then is dropped.
        std::chrono::milliseconds readTimeout{5000};
        /// A client that sends nothing for this long is dropped, so a silent one holds the
        /// others back only briefly (clients are served one at a time).
        std::chrono::milliseconds idleTimeout{1000};
        /// How long blockToProcessConnections waits for a client.
        std::chrono::milliseconds acceptTimeout{10000};
        /// A chunk still running after this is stopped with a Lua error.
        std::chrono::milliseconds runBudget{5000};
        /// Bytes a chunk may allocate beyond what the state held when it began; every
        /// allocation counts, and one past the bound stops the chunk with a Lua error.
        std::size_t maxRequestMemory = 64 * 1024 * 1024;
        /// Bytes the server's Lua state may hold in all, whatever earlier requests kept in
        /// it; a request that would pass it is stopped as one past its own bound is.
        std::size_t maxStateMemory = 256 * 1024 * 1024;
    };

    /// A joinable thread with its own Lua state and no socket; it runs once the owner calls
    /// Run, and ends when the owner calls Delete (which waits for it).
    LuaNetworkServer();
    /// Closes the socket and the Lua state. The thread must have ended.
    ~LuaNetworkServer() override;
    LuaNetworkServer(const LuaNetworkServer&) = delete;
    LuaNetworkServer& operator=(const LuaNetworkServer&) = delete;

    /// Listens on 127.0.0.1 at the port (0: a free port, see getPort).
    virtual CreateError createServer(std::uint16_t port);
    /// Listens on the given IPv4 address, for hosts that want other machines to reach it.
    CreateError createServer(std::uint16_t port, const wxString& address);
    /// The port listened on, 0 without a socket.
    std::uint16_t getPort() const { return m_port; }

    /// Set before the thread runs.
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& getLimits() const { return m_limits; }

    /// Serves one waiting connection, if any, without waiting.
    void processConnections();
    /// Waits (up to the accept time-out) for one connection and serves it.
    void blockToProcessConnections();

protected:
    ExitCode Entry() override;
    /// Registers what the server's state needs; the default registers nothing.
    virtual bool initLuaFuncs();
    /// Receives a whole text that begins with "!" ("!" included); the default does nothing.
    virtual void handleServerCommand(const std::wstring& command);

    /// The server's own state, for initLuaFuncs of a host's server.
    LuaPlus::LuaState* getLuaState() const { return m_state.Get(); }

private:
    enum class ReadResult { Complete, TooLarge, TimedOut, Idle };

    void closeSocket();
    bool waitForClient(int timeoutMs) const;
    void serveConnection();
    ReadResult readRequest(int client, std::string& text) const;
    void executeConnection(const std::wstring& text);

    int m_socket = -1;
    std::uint16_t m_port = 0;
    Limits m_limits;
    LuaPlus::LuaStateOwner m_state{true, false};
};

} // namespace ORV
