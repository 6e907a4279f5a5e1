#pragma once

// The tool's one link to a game runtime. Connecting opens a TCP socket and starts the read
// thread, which from then on does all socket traffic: it sends what the UI thread queued,
// receives, cuts the bytes into packets and files them into the frame store. Nothing is
// decoded while the connection is open. When the thread ends, the UI thread closes the
// socket, ends the recording and tells the observers.

#include "app/capture/OutgoingPacketQueue.h"
#include "app/capture/PacketHeader.h"
#include "app/capture/qScopeNetBuffer.h"
#include "app/capture/qScopeNetPlayback.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class qScopeConnection : public wxEvtHandler
{
public:
    static constexpr int heartbeatTimerId = 170;
    static constexpr int threadEndedEventId = 255;
    static constexpr std::uint16_t defaultPort = 27014;

    qScopeConnection();
    /// Stops and joins a read thread that still runs.
    ~qScopeConnection() override;

    /// Connects to host (null: the "qScope-TargetIP" preference). False after a logged failure.
    bool connect(const wchar_t* host);
    void toggleConnection();
    /// Asks the read thread to stop; the close follows from its end. With discard set, the
    /// recording is thrown away at the close.
    void disconnect(bool discard = false);
    void close(int reason);
    /// Files one packet as received (header length in host order); false stops the thread.
    bool dispatchPacket(const PacketHeader& header, const std::uint8_t* packet);
    /// What dispatchPacket does with a packet, for any frame store.
    static bool filePacket(qScopeNetBuffer& store, const PacketHeader& header, const std::uint8_t* packet);
    /// Where filePacket puts a packet: nowhere, the open frame (the zero frame before the
    /// first BeginStep) or the zero frame.
    enum class Filing { Dropped, Frame, Persistent };
    static Filing filingOf(const PacketHeader& header);

    /// Imports a raw packet stream through a file dialog; false when cancelled.
    bool importNetworkStream();
    /// Imports the raw packet stream of a file, as if received live; true when it was read.
    bool importNetworkStreamFile(const std::wstring& path);

    bool isOpen() const { return m_socket >= 0; }
    qScopeNetBuffer& netBuffer() { return *m_netBuffer; }
    /// The decoder of this connection's frame store.
    qScopeNetPlayback& playback() { return *m_playback; }
    OutgoingPacketQueue& queue() { return m_queue; }
    /// The heartbeat: the next Ping onto the queue (called by the timer every second).
    void sendHeartbeat();
    std::uint32_t heartbeatCounter() const { return m_heartbeatCounter; }

    /// The runtime port: 27014, or QSCOPE_RUNTIME_PORT when set.
    static std::uint16_t runtimePort();

private:
    void onHeartbeat(wxTimerEvent& event);
    void onReadThreadEnded(wxThreadEvent& event);
    void readThreadBody();
    void joinReadThread();

    std::thread m_readThread;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_threadError{0};
    int m_socket = -1;
    bool m_discardOnClose = false;
    std::unique_ptr<qScopeNetBuffer> m_netBuffer;
    // Declared after the store it reads, so it goes first.
    std::unique_ptr<qScopeNetPlayback> m_playback;
    wxTimer m_heartbeatTimer;
    std::uint32_t m_heartbeatCounter = 0;
    OutgoingPacketQueue m_queue;
};

/// The text of a socket error code (Windows Sockets numbering), or of the calling thread's
/// last socket error when code is null.
const char* getWinSockErrorText(const int* code);
/// The Windows Sockets number of a POSIX errno value (0 stays 0).
int winSockErrorFromErrno(int error);
/// The calling thread's last socket error, as a Windows Sockets number.
int lastSocketError();
