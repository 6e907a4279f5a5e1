// Whoever can reach the script server's port sends it bytes: any bytes, ended by a zero byte,
// by the client closing, or by nothing at all, are framed, refused or run under the server's
// limits, and the server goes on serving. The input goes over a real loopback connection and
// the server serves it on this thread.

#include "framework/scripting/LuaNetworkServer.h"

#include <wx/init.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {

ORV::LuaNetworkServer& server()
{
    static wxInitializer wx;
    static ORV::LuaNetworkServer* made = [] {
        auto* s = new ORV::LuaNetworkServer;
        ORV::LuaNetworkServer::Limits limits;
        limits.maxRequestBytes = 4096; // small, so the refusal is reached
        limits.readTimeout = std::chrono::milliseconds(50);
        limits.acceptTimeout = std::chrono::milliseconds(200);
        limits.runBudget = std::chrono::milliseconds(50);
        s->setLimits(limits);
        if (s->createServer(0) != ORV::LuaNetworkServer::CreateError_None)
            std::abort();
        return s;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ORV::LuaNetworkServer& s = server();
    if (size > 32768) // what the loopback buffers take without the server reading
        return 0;
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0)
        std::abort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(s.getPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    // An input whose first byte is odd leaves the connection open: the client stays silent.
    const bool keepOpen = size != 0 && (data[0] & 1) != 0;
    if (size != 0 && ::send(client, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        std::abort();
    if (!keepOpen)
        ::shutdown(client, SHUT_WR);
    s.blockToProcessConnections();
    ::close(client);
    return 0;
}
