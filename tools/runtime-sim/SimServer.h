#pragma once

// Serves the simulated stream on a loopback TCP port, one tool connection at a time, and
// listens to what the tool sends (Ping counters, TransmissionControl flags).

#include "tools/runtime-sim/SimStream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace runtimesim {

/// Default port of the runtime protocol.
inline constexpr std::uint16_t kDefaultPort = 27014;

/// The port to use when none is given: QSCOPE_RUNTIME_PORT when it holds a valid port,
/// else 27014.
std::uint16_t defaultPort();

class SimServer
{
public:
    using Log = std::function<void(const std::string&)>;

    SimServer(const SimOptions& options, Log log);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    /// Listens on 127.0.0.1:port (0: a free port). False with error on failure.
    bool listen(std::uint16_t port, std::string& error);
    /// The port listened on.
    std::uint16_t port() const { return m_port; }

    /// Waits for one connection (until stop), streams to it until the frames are sent,
    /// the tool goes away, a fault ends the stream or stop is set. True when a connection
    /// was served.
    bool serveOne(const std::atomic<bool>& stop);

    /// Transmission flags last received from the tool.
    std::uint32_t streamFlags() const { return m_flags; }

private:
    bool sendAll(int socket, const std::uint8_t* bytes, std::size_t size, const std::atomic<bool>& stop);
    bool receive(int socket, SimScene& scene);
    void handleToolPacket(const std::uint8_t* packet, SimScene& scene);

    SimOptions m_options;
    Log m_log;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::uint32_t m_flags = 0xFFFFFFFFu;
    std::uint64_t m_toolPackets = 0;
    std::vector<std::uint8_t> m_received;
};

} // namespace runtimesim
