#pragma once

// Sends one text to a script server per call: connect, write the text as 8-bit characters
// and one zero byte, close. Sends through one client are made one at a time.

#include "framework/app/ORVCoreExport.h"

#include <wx/string.h>
#include <wx/thread.h>

#include <cstdint>
#include <string>

namespace ORV {

class ORVCORE_API NetworkClient
{
public:
    enum SendError {
        SendError_None = 0,
        SendError_NoTarget = 1,
        SendError_BadAddress = 2,
        SendError_BadPort = 3,
        SendError_ConnectionRefused = 4,
        SendError_WriteFailed = 5,
    };

    /// No target.
    NetworkClient();
    /// The target is valid whatever the host text; a send finds out.
    NetworkClient(const wxString& host, std::uint16_t port);
    virtual ~NetworkClient();
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    /// A null host counts as empty; the target is valid when the host is not empty.
    void setTargetAddress(const wchar_t* host, std::uint16_t port);
    bool isTargetValid() const { return m_targetValid; }

    /// A host or port that cannot be used makes the target invalid until a new one is set.
    SendError sendString(const wxString& text);

    /// How long a connection attempt may take.
    static constexpr int kConnectTimeoutMs = 10000;

private:
    std::wstring m_host;
    std::uint16_t m_port = 0;
    bool m_targetValid = false;
    wxCriticalSection m_lock;
};

} // namespace ORV
