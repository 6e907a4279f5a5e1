#pragma once

// The frame store of one capture: the zero frame, where the runtime's persistent packets
// (and everything before the first BeginStep) accumulate, and a ring of the most recent
// frames, each compressed into a slot as it is committed. The read thread appends while a
// connection is open; the UI thread fetches single frames afterwards. Capture files save
// and load the same content.

#include "app/capture/LzCodec.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KVutils {
class MemoryStream;
class MemoryStreamReader;
}
class wxWindow;

/// One ring slot: raw when the stored size equals the raw size, else one LZ block.
struct FrameSlot
{
    std::uint8_t* block = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t storedSize = 0;
    std::uint32_t rawSize = 0;
};

/// A caller's buffer for a fetched frame: room for zeroFrameSize bytes.
struct FrameBuffer
{
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
};

class qScopeNetBuffer
{
public:
    static constexpr std::uint32_t frameBufferSize = 1048576;
    static constexpr std::uint32_t zeroFrameSize = 6291456;
    static constexpr std::int32_t defaultRingSize = 10000;
    /// Most frames a ring holds, whatever size is asked, so every capture can be loaded
    /// again: a ring takes 24 bytes a frame before any data.
    static constexpr std::int32_t maxRingSize = 1 << 22;
    /// Frames of this size or more are compressed.
    static constexpr std::uint32_t compressionThreshold = 65;
    static constexpr std::int32_t fileVersion = 30;

    /// A detached store (the merge's) never notifies, retitles or writes the backup.
    explicit qScopeNetBuffer(bool detached);
    ~qScopeNetBuffer();
    qScopeNetBuffer(const qScopeNetBuffer&) = delete;
    qScopeNetBuffer& operator=(const qScopeNetBuffer&) = delete;

    /// False when the large areas could not be had; the store then takes no packet.
    bool isValid() const { return m_zeroFrame != nullptr; }

    /// A ring of slots frames (at most maxRingSize), empty. When it cannot be had the store
    /// keeps its ring and capture, a box names the size asked for, and the result is false.
    bool resizeRing(std::int32_t slots);
    void reset();
    /// A box the store could not show yet (no main frame at start-up); empty when none.
    std::wstring takeDeferredMessage();
    /// Test support: rings of more slots than this cannot be had, as when memory runs out
    /// (0: no limit). Process-wide.
    static void setRingAllocationLimit(std::int32_t slots);

    /// Files a whole packet (wire order) into the open frame, or the zero frame before the
    /// first BeginStep. False when the frame has no room (the packet is dropped and logged).
    bool appendPacket(const std::uint8_t* packet);
    /// Files a persistent packet into the zero frame; past its limit the packet is dropped.
    bool appendPersistentPacket(const std::uint8_t* packet);
    /// Closes the open frame (compressed into the next slot) at a BeginStep.
    void commitFrame();
    /// Mode 0 keeps the capture (commits the open frame when its EndStep came, writes the
    /// backup, tells the observers); mode 2 discards it.
    void endRecording(int mode);
    void printStatus();

    /// The raw bytes of frame (0 the zero frame) into output; false when not readable.
    bool fetchFrame(std::int32_t frame, FrameBuffer& output);
    /// The last frame fetchFrame can read.
    std::int32_t lastReadableFrame() const;

    // Capture files.
    /// Appends the capture file of frames first to last to stream; false when memory ran out.
    bool serialize(KVutils::MemoryStream& stream, std::int32_t first, std::int32_t last);
    /// A save hands the file its bytes in pieces of about this many, built in one reused block.
    static constexpr std::size_t saveChunkBytes = 1 << 20;
    /// The bytes serialize appends for frames first to last.
    std::size_t serializedSize(std::int32_t first, std::int32_t last) const;
    /// first and last -1: frames 1 to the last readable one. A range is clamped and ordered.
    bool saveFile(const std::wstring& path, std::int32_t first, std::int32_t last);
    bool load(KVutils::MemoryStreamReader& reader, std::wstring* errorText);
    bool loadFile(const std::wstring& path);
    bool showSaveDialog(wxWindow* parent, bool slice);
    bool showLoadDialog(wxWindow* parent);
    static std::wstring getAutoBackupPath();

    /// Set by the connection while its read thread writes this store: loads are refused then.
    void setConnectionOpen(bool open) { m_connectionOpen = open; }
    bool isConnectionOpen() const { return m_connectionOpen; }

    bool isDetached() const { return m_detached; }
    std::int32_t requestedRingSize() const { return m_requestedRingSize; }
    void setRequestedRingSize(std::int32_t slots) { m_requestedRingSize = std::min(slots, maxRingSize); }
    std::int32_t slotCount() const { return m_slotCount; }
    std::int32_t frameCount() const { return m_frameCount; }
    std::int32_t ringPosition() const { return m_ringPosition; }
    std::uint32_t memoryTotal() const
    {
        waitForCompression();
        return m_memoryTotal;
    }
    std::uint32_t packetCount() const { return m_packetCount; }
    std::uint32_t heapGrowthCount() const
    {
        waitForCompression();
        return m_heapGrowthCount;
    }
    std::uint32_t zeroFrameLength() const { return m_zeroFrameLength; }
    /// Persistent packets dropped because the zero frame was full.
    std::uint32_t droppedPackets() const { return m_droppedPackets; }
    /// Waits until every committed frame is compressed into its slot.
    void waitForCompression() const;
    /// Worker threads that compress committed frames (0: the committing thread does it).
    void setCompressionWorkers(unsigned workers);
    /// Frames handed to the workers so far, when the last one was, and the longest the
    /// committing thread waited for the workers to take one (recording keeps pace when short).
    struct QueueFigures
    {
        std::uint64_t frames = 0;
        std::chrono::steady_clock::time_point lastQueued;
        std::chrono::steady_clock::duration longestWait{};
    };
    QueueFigures queueFigures() const
    {
        std::lock_guard<std::mutex> lock(m_compressionLock);
        return m_queueFigures;
    }
    const FrameSlot& slot(std::int32_t index) const
    {
        waitForCompression();
        return m_ring[index];
    }

private:
    /// The capture file of frames first to last appended to stream; with a drain, the stream
    /// is handed to it whenever it holds saveChunkBytes or more, and once at the end.
    bool writeCapture(KVutils::MemoryStream& stream, std::int32_t first, std::int32_t last,
                      const std::function<bool(KVutils::MemoryStream&)>& drain);
    struct CompressionJob
    {
        std::int32_t slot;
        std::uint8_t* frame;
        std::uint32_t length;
    };
    // What one compressing thread owns: its match finder and its output room.
    struct Compressor
    {
        LzCodec::MatchFinder finder;
        std::unique_ptr<std::uint8_t[]> scratch;
    };

    void storeFrame(FrameSlot& slot, const std::uint8_t* frame, std::uint32_t rawLength, Compressor& compressor);
    /// Hands the current frame buffer (length bytes) to the workers for slot.
    void queueFrame(std::int32_t slot, std::uint32_t length);
    void compressionWorker();
    void stopCompressionWorkers();
    const FrameSlot* slotForFrame(std::int32_t frame) const;
    /// resizeRing without its box.
    bool allocateRing(std::int32_t slots);
    void showRingRefusal(std::int32_t slots);
    void showMessage(const std::wstring& text);
    void freeSlotBlocks();
    void clearCounters();
    bool appendToZeroFrame(const std::uint8_t* packet, std::uint32_t length);
    void notifyLoaded();

    std::uint8_t* m_frameBuffers[2] = {nullptr, nullptr};
    std::uint8_t* m_scratch = nullptr;
    std::uint32_t m_frameLengths[2] = {0, 0};
    int m_currentBuffer = 0;
    std::uint8_t* m_zeroFrame = nullptr;
    std::uint32_t m_zeroFrameLength = 0;
    std::int32_t m_requestedRingSize = defaultRingSize;
    std::int32_t m_slotCount = 0;
    FrameSlot* m_ring = nullptr;
    FrameSlot m_zeroFrameSlot;
    std::uint32_t m_memoryTotal = 0;
    std::uint32_t m_packetCount = 0;
    std::uint32_t m_heapGrowthCount = 0;
    std::int32_t m_frameCount = 0;
    std::int32_t m_ringPosition = 0;
    std::int32_t m_ringOffset = 0;
    bool m_detached;
    bool m_connectionOpen = false;
    std::uint32_t m_droppedPackets = 0;
    bool m_frameOverflowLogged = false;
    std::wstring m_deferredMessage;
    bool m_openFrameEnded = false; // the open frame's last packet is its EndStep
    Compressor m_compressor; // the committing thread's own, when no workers run

    // Frames are independent, so several threads compress them at once: recording keeps up
    // with a busy runtime. The lock guards the queue, the slots being filled and the totals.
    mutable std::mutex m_compressionLock;
    std::condition_variable m_jobQueued;
    mutable std::condition_variable m_jobDone;
    std::deque<CompressionJob> m_jobs;
    std::vector<std::int32_t> m_slotsInFlight;
    std::vector<std::uint8_t*> m_spareFrameBuffers;
    std::vector<std::thread> m_workers;
    unsigned m_workerCount = 0;
    bool m_stopWorkers = false;
    QueueFigures m_queueFigures;
};

/// Loads two captures side by side (never into the live store) and reports their sizes.
bool runMergeOperation(const std::wstring& pathA, const std::wstring& pathB);
