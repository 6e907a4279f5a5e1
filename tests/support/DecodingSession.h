#pragma once

// A headless session for the decoder's tests, fuzz target and benchmark: the value-tree
// registry, the observer hub, a connection with its frame store and decoder, and the
// session model, created and deleted in the application's order. Captures are loaded
// straight into the frame store from frame byte vectors (the zero frame first).

#include "app/capture/AgentRecord.h"
#include "app/capture/AssetRecord.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qScopeNetPlayback.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/MemoryStream.h"
#include "platform/kvutils/StringBuilder.h"
#include "tools/runtime-sim/SimScene.h"
#include "tools/runtime-sim/WireWriter.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace decodingtest {

using Bytes = std::vector<std::uint8_t>;

/// A capture file of these frames (the zero frame first), each stored uncompressed.
inline void writeCapture(const std::vector<Bytes>& frames, KVutils::MemoryStreamWriter& writer)
{
    writer.writeInt(qScopeNetBuffer::fileVersion);
    writer.writeBool(true);
    std::uint32_t total = 0;
    for (const Bytes& f : frames)
        total += std::uint32_t(f.size());
    writer.writeUInt(total);
    writer.writeUInt(0);
    writer.writeUInt(std::uint32_t(frames.size()));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        writer.writeUInt(std::uint32_t(i));
        writer.writeUInt(std::uint32_t(frames[i].size()));
        writer.writeUInt(std::uint32_t(frames[i].size()));
        writer.writeCharArray(frames[i].data(), std::uint32_t(frames[i].size()));
    }
}

/// Records frames 1 to frames of the simulated runtime into a connection as a live capture
/// would: every packet through its dispatch, then the end of the recording, on which the
/// decoder scans.
inline void recordInto(qScopeConnection& connection, const runtimesim::SceneOptions& options, std::uint32_t frames)
{
    runtimesim::SimScene scene(options);
    connection.netBuffer().reset();
    Bytes bytes;
    auto dispatch = [&] {
        for (std::size_t at = 0; at + kPacketHeaderSize <= bytes.size();) {
            const PacketHeader header = PacketHeader::read(&bytes[at]);
            connection.dispatchPacket(header, &bytes[at]);
            at += header.length;
        }
        bytes.clear();
    };
    scene.writeZeroFrame(bytes);
    dispatch();
    for (std::uint32_t f = 1; f <= frames; ++f) {
        scene.writeFrame(f, bytes);
        dispatch();
    }
    connection.netBuffer().endRecording(0);
}

class DecodingSession
{
public:
    explicit DecodingSession(bool captureLog = true)
    {
        if (captureLog)
            qScopeNetLog::setOutput(&DecodingSession::collect, this);
        qStore::createRegistry();
        hub = std::make_unique<ObserverHub>();
        connection = std::make_unique<qScopeConnection>();
        data = std::make_unique<qScopeData>();
    }
    ~DecodingSession()
    {
        data.reset();
        connection.reset();
        hub.reset();
        qStore::destroyRegistry();
        qScopeNetLog::setOutput(nullptr, nullptr);
    }
    DecodingSession(const DecodingSession&) = delete;
    DecodingSession& operator=(const DecodingSession&) = delete;

    qScopeNetPlayback& playback() { return connection->playback(); }
    qScopeNetBuffer& store() { return connection->netBuffer(); }

    /// Loads the frames as a capture file would bring them; the decoder scans on the
    /// loaded notification. False when the store refused the file.
    bool load(const std::vector<Bytes>& frames)
    {
        KVutils::MemoryStream stream;
        KVutils::MemoryStreamWriter writer(stream);
        writeCapture(frames, writer);
        KVutils::MemoryStreamReader reader(stream);
        std::wstring error;
        return store().load(reader, &error);
    }

    /// Records frames 1 to frames of the simulated runtime as a live capture would: every
    /// packet through the connection's dispatch, then the end of the recording, on which
    /// the decoder scans.
    void record(const runtimesim::SceneOptions& options, std::uint32_t frames)
    {
        recordInto(*connection, options, frames);
    }

    /// Lines logged since the last call, joined by newlines.
    std::wstring takeLog()
    {
        std::lock_guard<std::mutex> lock(m_logLock);
        std::wstring text;
        text.swap(m_log);
        return text;
    }

    // The connection's heartbeat timer needs the toolkit; a window test has it running
    // already and must keep it after the session.
    struct Toolkit
    {
        Toolkit() : owned(wxAppConsole::GetInstance() == nullptr) { owned = owned && wxInitialize(); }
        ~Toolkit()
        {
            if (owned)
                wxUninitialize();
        }
        Toolkit(const Toolkit&) = delete;
        Toolkit& operator=(const Toolkit&) = delete;
        bool owned;
    } wx;
    std::unique_ptr<ObserverHub> hub;
    std::unique_ptr<qScopeConnection> connection;
    std::unique_ptr<qScopeData> data;

private:
    static void collect(void* context, int, const std::wstring& line)
    {
        auto* self = static_cast<DecodingSession*>(context);
        std::lock_guard<std::mutex> lock(self->m_logLock);
        self->m_log += line;
        self->m_log += L'\n';
    }

    std::mutex m_logLock;
    std::wstring m_log;
};

/// The simulator's zero frame and frames 1 to frames, as separate byte vectors.
inline std::vector<Bytes> simulatorFrames(const runtimesim::SceneOptions& options, std::uint32_t frames)
{
    runtimesim::SimScene scene(options);
    std::vector<Bytes> out(1);
    scene.writeZeroFrame(out[0]);
    for (std::uint32_t f = 1; f <= frames; ++f) {
        out.emplace_back();
        scene.writeFrame(f, out.back());
    }
    return out;
}

/// Every value of a root as "path = type:text" lines, in tree order.
inline void dumpValue(const qStore::Value* value, std::wstring& out)
{
    KVutils::StringBuilder text;
    value->toString(text, false);
    out += value->path;
    out += L" = " + std::to_wstring(value->type) + L":" + text.string() + L" #" + std::to_wstring(value->getImageIndex()) + L"\n";
    for (const qStore::Value* child : value->children)
        dumpValue(child, out);
}

inline std::wstring dumpRoot(const qStore::Root* root)
{
    std::wstring out = std::wstring(L"[") + root->name() + L"]\n";
    for (const qStore::Value* value : root->topLevelValues())
        dumpValue(value, out);
    return out;
}

/// Every registered root, in registry order.
inline std::wstring dumpAllRoots()
{
    std::wstring out;
    for (const qStore::Root* root : qStore::roots())
        out += dumpRoot(root);
    return out;
}

} // namespace decodingtest
