#include "app/capture/qScopeNetBuffer.h"

#include "app/capture/CaptureLog.h"
#include "app/capture/CapturePreferences.h"
#include "app/capture/MappedFile.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/PacketHeader.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeShellServices.h"
#include "app/shell/qScopeStatusBar.h"
#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/MemoryStream.h"
#include "platform/kvutils/StringConversion.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::uint8_t* mapArea(std::size_t size)
{
    void* area = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return area == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(area);
}

void unmapArea(std::uint8_t* area, std::size_t size)
{
    if (area != nullptr)
        munmap(area, size);
}

std::uint32_t packetLength(const std::uint8_t* packet)
{
    return (std::uint32_t(packet[4]) << 8) | packet[5];
}

// A record must fit the store: the zero frame raw and within its area, every other frame
// within a frame buffer, and an LZ block that restores to exactly the record's raw size.
bool recordFits(std::uint32_t index, const std::uint8_t* block, std::uint32_t stored, std::uint32_t raw)
{
    if (index == 0)
        return stored == raw && raw <= qScopeNetBuffer::zeroFrameSize;
    if (raw > qScopeNetBuffer::frameBufferSize)
        return false;
    if (stored == raw)
        return true;
    if (stored < 3 || stored > LzCodec::maxBlockSize)
        return false;
    const unsigned width = ((block[0] >> 3) & 7u) + 1;
    if ((width != 1 && width != 2 && width != 4 && width != 8) || stored < 1 + 2 * width)
        return false;
    std::uint64_t size = 0;
    for (unsigned i = 0; i < width; ++i)
        size |= std::uint64_t(block[1 + i]) << (8 * i);
    return size == raw;
}

// The size class of a slot block for length bytes: kilobytes up to 8 KB, then eight classes
// to each doubling (at most an eighth unused).
std::uint32_t slotBlockSize(std::uint32_t length)
{
    if (length < 8192)
        return (length / 1024 + 1) * 1024;
    std::uint32_t step = 1024;
    while (step * 16 <= length)
        step *= 2;
    return (length / step + 1) * step;
}

std::wstring longDisplayName()
{
    if (ORV::gORV.envData != nullptr)
        return ORV::gORV.envData->getAppLongDisplayName().ToStdWstring();
    return L"Corvane qScope";
}

} // namespace

qScopeNetBuffer::qScopeNetBuffer(bool detached) : m_detached(detached)
{
    m_frameBuffers[0] = mapArea(frameBufferSize);
    m_frameBuffers[1] = mapArea(frameBufferSize);
    m_scratch = mapArea(LzCodec::maxBlockSize);
    m_compressor.scratch.reset(new (std::nothrow) std::uint8_t[LzCodec::maxBlockSize]);
    m_zeroFrame = mapArea(zeroFrameSize);
    if (m_frameBuffers[0] == nullptr || m_frameBuffers[1] == nullptr || m_scratch == nullptr ||
        m_compressor.scratch == nullptr) {
        unmapArea(m_zeroFrame, zeroFrameSize);
        m_zeroFrame = nullptr; // marks the store unusable
        qScopeNetLog::print(2, L"[qScopeNetBuffer] Could not reserve the recording buffers");
    }
    m_zeroFrameSlot.block = m_zeroFrame;
    m_zeroFrameSlot.capacity = zeroFrameSize;

    std::int32_t slots = readIntPreference(L"qScope-RingBufferSize", defaultRingSize);
    if (slots <= 0) {
        qScopeNetLog::print(2, L"Invalid ring-buffer size specified, reverting to default (%i)", defaultRingSize);
        slots = defaultRingSize;
    } else if (slots > maxRingSize) {
        qScopeNetLog::print(2, L"Ring-buffer size %i is more than a capture can hold, using %i", slots, maxRingSize);
        slots = maxRingSize;
    }
    m_requestedRingSize = slots;
    if (!allocateRing(slots)) {
        if (slots != defaultRingSize)
            allocateRing(defaultRingSize);
        m_requestedRingSize = m_slotCount;
        showRingRefusal(slots);
    }
    // Leave one core to the read thread; a detached store never records.
    const unsigned cores = std::thread::hardware_concurrency();
    m_workerCount = detached || cores < 2 ? 0 : std::min(cores - 1, 8u);
}

qScopeNetBuffer::~qScopeNetBuffer()
{
    stopCompressionWorkers();
    for (std::uint8_t* spare : m_spareFrameBuffers)
        unmapArea(spare, frameBufferSize);
    freeSlotBlocks();
    std::free(m_ring);
    unmapArea(m_frameBuffers[0], frameBufferSize);
    unmapArea(m_frameBuffers[1], frameBufferSize);
    unmapArea(m_scratch, LzCodec::maxBlockSize);
    unmapArea(m_zeroFrame, zeroFrameSize);
}

void qScopeNetBuffer::freeSlotBlocks()
{
    waitForCompression();
    for (std::int32_t i = 0; i < m_slotCount; ++i) {
        std::free(m_ring[i].block);
        m_ring[i] = FrameSlot{};
    }
}

namespace {

std::atomic<std::int32_t> ringAllocationLimit{0};

} // namespace

void qScopeNetBuffer::setRingAllocationLimit(std::int32_t slots)
{
    ringAllocationLimit = slots;
}

bool qScopeNetBuffer::allocateRing(std::int32_t slots)
{
    slots = std::min(slots, maxRingSize);
    const std::int32_t limit = ringAllocationLimit;
    // The new ring first: when it cannot be had, the old one and its frames stay.
    FrameSlot* ring = slots > 0 && (limit == 0 || slots <= limit)
        ? static_cast<FrameSlot*>(std::calloc(std::size_t(slots), sizeof(FrameSlot)))
        : nullptr;
    if (ring == nullptr) {
        qScopeNetLog::print(2, L"[qScopeNetBuffer] Could not make a ring of %i frames", slots);
        return false;
    }
    freeSlotBlocks();
    std::free(m_ring);
    m_ring = ring;
    m_slotCount = slots;
    printStatus();
    return true;
}

bool qScopeNetBuffer::resizeRing(std::int32_t slots)
{
    if (allocateRing(slots))
        return true;
    showRingRefusal(slots);
    return false;
}

void qScopeNetBuffer::showRingRefusal(std::int32_t slots)
{
    showMessage(KVutils::formatString(L"There is not enough memory for a ring of %i frames; the ring keeps %i frames.",
                                      std::min(slots, maxRingSize), m_slotCount));
}

void qScopeNetBuffer::showMessage(const std::wstring& text)
{
    // Before the main frame exists a box would go nowhere: it waits for the frame.
    if (!m_detached && !qScopeShellServices::isInstalled()) {
        m_deferredMessage = text;
        qScopeNetLog::print(2, L"%s", text.c_str());
        return;
    }
    qScopeShellServices::get().showMessage(text, false);
}

std::wstring qScopeNetBuffer::takeDeferredMessage()
{
    std::wstring text;
    text.swap(m_deferredMessage);
    return text;
}

void qScopeNetBuffer::clearCounters()
{
    m_frameLengths[0] = m_frameLengths[1] = 0;
    m_zeroFrameLength = 0;
    m_zeroFrameSlot.storedSize = m_zeroFrameSlot.rawSize = 0;
    m_memoryTotal = 0;
    m_packetCount = 0;
    m_heapGrowthCount = 0;
    m_frameCount = 0;
    m_droppedPackets = 0;
    m_frameOverflowLogged = false;
    m_openFrameEnded = false;
}

void qScopeNetBuffer::reset()
{
    if (!m_detached) {
        if (g_observerHub != nullptr)
            g_observerHub->notifyNetBufferReset(this);
        qScopeShellServices::get().setMainFrameTitle(longDisplayName());
    }
    // A ring that cannot be had is not asked for again at every reset.
    if (m_requestedRingSize != m_slotCount && !resizeRing(m_requestedRingSize))
        m_requestedRingSize = m_slotCount;
    freeSlotBlocks();
    clearCounters();
    printStatus();
}

bool qScopeNetBuffer::appendToZeroFrame(const std::uint8_t* packet, std::uint32_t length)
{
    if (m_zeroFrame == nullptr)
        return false;
    if (m_zeroFrameLength + length > zeroFrameSize) {
        // Said once per capture; the count tells how much was lost.
        if (m_droppedPackets++ == 0)
            qScopeNetLog::print(2, L"[qScopeNetBuffer] Zero frame full (%u bytes): persistent packets are dropped",
                                zeroFrameSize);
        return false;
    }
    std::memcpy(m_zeroFrame + m_zeroFrameLength, packet, length);
    m_zeroFrameLength += length;
    ++m_packetCount;
    return true;
}

bool qScopeNetBuffer::appendPacket(const std::uint8_t* packet)
{
    const std::uint32_t length = packetLength(packet);
    if (m_frameCount == 0)
        return appendToZeroFrame(packet, length);
    if (m_zeroFrame == nullptr)
        return false;
    std::uint32_t& used = m_frameLengths[m_currentBuffer];
    if (used + length > frameBufferSize) {
        if (!m_frameOverflowLogged)
            qScopeNetLog::print(2, L"[qScopeNetBuffer] Frame %i is over %u bytes: its further packets are dropped",
                                m_frameCount, frameBufferSize);
        m_frameOverflowLogged = true;
        m_openFrameEnded = false;
        ++m_droppedPackets;
        return false;
    }
    std::memcpy(m_frameBuffers[m_currentBuffer] + used, packet, length);
    used += length;
    ++m_packetCount;
    m_openFrameEnded = packet[2] == std::uint8_t(PacketType::EndStep);
    return true;
}

bool qScopeNetBuffer::appendPersistentPacket(const std::uint8_t* packet)
{
    return appendToZeroFrame(packet, packetLength(packet));
}

void qScopeNetBuffer::commitFrame()
{
    if (m_slotCount <= 0 || m_zeroFrame == nullptr)
        return;
    if (m_frameCount == 0) {
        m_zeroFrameSlot.block = m_zeroFrame;
        m_zeroFrameSlot.capacity = zeroFrameSize;
        m_zeroFrameSlot.storedSize = m_zeroFrameSlot.rawSize = 0;
        m_ringPosition = 0;
        m_frameLengths[0] = m_frameLengths[1] = 0;
        m_currentBuffer = 0;
        m_ringOffset = 1 - m_slotCount;
        m_frameCount = 1;
        return;
    }
    if (m_workerCount == 0) {
        FrameSlot& target = m_ring[m_ringPosition];
        target.rawSize = m_frameLengths[m_currentBuffer];
        storeFrame(target, m_frameBuffers[m_currentBuffer], target.rawSize, m_compressor);
    } else {
        queueFrame(m_ringPosition, m_frameLengths[m_currentBuffer]);
    }
    if (++m_ringPosition == m_slotCount)
        m_ringPosition = 0;
    if (++m_ringOffset == m_slotCount)
        m_ringOffset = 0;
    ++m_frameCount;
    m_frameLengths[m_currentBuffer] = 0;
    m_currentBuffer ^= 1;
    m_frameOverflowLogged = false;
    m_openFrameEnded = false;
}

void qScopeNetBuffer::storeFrame(FrameSlot& target, const std::uint8_t* frame, std::uint32_t rawLength,
                                 Compressor& compressor)
{
    const std::uint8_t* data = frame;
    std::uint32_t length = rawLength;
    if (rawLength >= compressionThreshold && compressor.scratch != nullptr) {
        std::uint64_t blockSize = 0;
        const LzCodec::Result result =
            LzCodec::compress(compressor.finder, frame, rawLength, compressor.scratch.get(), &blockSize);
        if (result != LzCodec::RESULT_OK)
            qScopeNetLog::print(2, L"[Compression Failure] - %S", LzCodec::resultName(result));
        else if (blockSize != rawLength) // an equal length would read as a raw slot
            data = compressor.scratch.get(), length = std::uint32_t(blockSize);
    }
    // A slot in flight is its worker's alone (the committing thread waits for it before it
    // fills the slot again); only the totals are shared, so only they take the lock.
    target.rawSize = rawLength;
    if (length == 0) {
        target.storedSize = 0;
        return;
    }
    // Each block has its frame's size class, smaller frames too: kept at the largest frame a
    // slot ever held, the ring's memory would creep up lap after lap once full. Few classes
    // keep the heap from fragmenting as blocks of every size come and go on several threads.
    // The old bytes are not needed, so a block is replaced rather than resized.
    const std::uint32_t capacity = slotBlockSize(length);
    if (target.capacity != capacity) {
        std::free(target.block);
        target.block = static_cast<std::uint8_t*>(std::malloc(capacity));
        const std::uint32_t taken = target.block != nullptr ? capacity : 0;
        {
            std::unique_lock<std::mutex> lock(m_compressionLock, std::defer_lock);
            if (m_workerCount != 0)
                lock.lock();
            if (taken > target.capacity)
                ++m_heapGrowthCount;
            m_memoryTotal = m_memoryTotal - target.capacity + taken;
        }
        target.capacity = taken;
        if (target.block == nullptr) {
            qScopeNetLog::print(2, L"[qScopeNetBuffer] Out of memory: frame %i is lost", m_frameCount);
            target.storedSize = target.rawSize = 0;
            return;
        }
    }
    target.storedSize = length;
    std::memcpy(target.block, data, length);
}

void qScopeNetBuffer::queueFrame(std::int32_t slot, std::uint32_t length)
{
    std::unique_lock<std::mutex> lock(m_compressionLock);
    if (m_workers.empty()) {
        m_stopWorkers = false;
        for (unsigned i = 0; i < m_workerCount; ++i)
            m_workers.emplace_back(&qScopeNetBuffer::compressionWorker, this);
    }
    // Bounded: a runtime faster than the workers waits for them instead of taking all memory.
    // Four frames a worker ride out a worker that the scheduler holds back for a while on a
    // busy machine. A slot still being filled from an earlier lap of the ring is waited for too.
    const std::size_t limit = std::size_t(m_workerCount) * 4;
    const auto waitStart = std::chrono::steady_clock::now();
    m_jobDone.wait(lock, [&] {
        return m_slotsInFlight.size() < limit &&
               std::find(m_slotsInFlight.begin(), m_slotsInFlight.end(), slot) == m_slotsInFlight.end();
    });
    const auto queued = std::chrono::steady_clock::now();
    m_queueFigures.longestWait = std::max(m_queueFigures.longestWait, queued - waitStart);
    m_queueFigures.lastQueued = queued;
    ++m_queueFigures.frames;
    std::uint8_t* spare = nullptr;
    if (!m_spareFrameBuffers.empty()) {
        spare = m_spareFrameBuffers.back();
        m_spareFrameBuffers.pop_back();
    } else {
        spare = mapArea(frameBufferSize);
    }
    std::uint8_t*& filled = m_frameBuffers[m_currentBuffer];
    if (spare == nullptr) {
        lock.unlock();
        storeFrame(m_ring[slot], filled, length, m_compressor); // no memory for a spare buffer: do it here
        return;
    }
    // The filled buffer goes to the workers as it is and the spare takes its place: the read
    // thread copies nothing.
    m_slotsInFlight.push_back(slot);
    m_jobs.push_back({slot, filled, length});
    filled = spare;
    m_jobQueued.notify_one();
}

void qScopeNetBuffer::compressionWorker()
{
    Compressor compressor;
    compressor.scratch.reset(new (std::nothrow) std::uint8_t[LzCodec::maxBlockSize]);
    std::unique_lock<std::mutex> lock(m_compressionLock);
    for (;;) {
        m_jobQueued.wait(lock, [&] { return m_stopWorkers || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        const CompressionJob job = m_jobs.front();
        m_jobs.pop_front();
        lock.unlock();
        storeFrame(m_ring[job.slot], job.frame, job.length, compressor); // stored raw if it has no room
        lock.lock();
        m_spareFrameBuffers.push_back(job.frame);
        m_slotsInFlight.erase(std::find(m_slotsInFlight.begin(), m_slotsInFlight.end(), job.slot));
        m_jobDone.notify_all();
    }
}

void qScopeNetBuffer::waitForCompression() const
{
    std::unique_lock<std::mutex> lock(m_compressionLock);
    m_jobDone.wait(lock, [&] { return m_slotsInFlight.empty(); });
}

void qScopeNetBuffer::stopCompressionWorkers()
{
    waitForCompression();
    {
        std::lock_guard<std::mutex> lock(m_compressionLock);
        m_stopWorkers = true;
    }
    m_jobQueued.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
}

void qScopeNetBuffer::setCompressionWorkers(unsigned workers)
{
    stopCompressionWorkers();
    m_workerCount = workers;
}

void qScopeNetBuffer::notifyLoaded()
{
    if (m_detached)
        return;
    if (g_observerHub != nullptr)
        g_observerHub->notifyNetBufferLoaded(this);
    printStatus();
    if (g_observerHub != nullptr)
        g_observerHub->notifyNetBufferChanged(this);
    qScopeShellServices::get().repaintMainFrame();
}

void qScopeNetBuffer::endRecording(int mode)
{
    waitForCompression();
    if (mode == 2) {
        freeSlotBlocks();
        clearCounters();
        printStatus();
    } else {
        // A frame that got its EndStep is whole: keep it, though no BeginStep follows.
        if (m_frameCount > 0 && m_openFrameEnded) {
            commitFrame();
            waitForCompression();
        }
        m_zeroFrameSlot.rawSize = m_zeroFrameSlot.storedSize = m_zeroFrameLength;
        m_memoryTotal += m_zeroFrameLength;
        if (m_detached)
            return;
        if (m_memoryTotal != 0) {
            const std::wstring path = getAutoBackupPath();
            if (path.empty()) {
                logToFramework(1, L"qScopeNetBuffer::endRecording - no safe folder for the automatic backup: backup skipped");
            } else {
                logToFramework(1, KVutils::formatString(L"qScopeNetBuffer::endRecording - pre-process backup to '%s'",
                                                        path.c_str()));
                qScopeBusyScope busy;
                if (!saveFile(path, -1, -1))
                    qScopeNetLog::print(2, L"[qScopeNetBuffer] Could not write the automatic backup '%s'", path.c_str());
            }
        }
    }
    notifyLoaded();
}

void qScopeNetBuffer::printStatus()
{
    if (m_detached)
        return;
    std::uint32_t memoryTotal = 0;
    {
        std::lock_guard<std::mutex> lock(m_compressionLock); // workers add to the total
        memoryTotal = m_memoryTotal;
    }
    if (memoryTotal == 0)
        qScopeStatusBar::setStatusText(L"[Recording Buffers Empty]  |  Ring Buffer Size: %i Frames", m_slotCount);
    else
        qScopeStatusBar::setStatusText(L"RB [%04i] / [%04i] |  FT [%05i]  |  %05i KB  |  ZF: %04i KB", m_ringPosition,
                                       m_slotCount, m_frameCount, int(memoryTotal / 1024),
                                       int(m_zeroFrameLength / 1024));
}

std::int32_t qScopeNetBuffer::lastReadableFrame() const
{
    return std::min(m_slotCount, m_frameCount) - 1;
}

const FrameSlot* qScopeNetBuffer::slotForFrame(std::int32_t frame) const
{
    if (frame < 0 || frame >= m_slotCount || frame > m_frameCount)
        return nullptr;
    if (frame == 0)
        return &m_zeroFrameSlot;
    std::int32_t c = (m_ringOffset < 0 ? frame : frame + m_ringOffset) - 1;
    if (c >= m_slotCount)
        c -= m_slotCount;
    return &m_ring[c];
}

bool qScopeNetBuffer::fetchFrame(std::int32_t frame, FrameBuffer& output)
{
    waitForCompression();
    const FrameSlot* source = slotForFrame(frame);
    if (source == nullptr || output.data == nullptr)
        return false;
    if (source->storedSize == source->rawSize) {
        if (source->storedSize != 0)
            std::memcpy(output.data, source->block, source->storedSize);
        output.length = source->storedSize;
        return true;
    }
    const LzCodec::Result result = LzCodec::decompress(source->block, source->storedSize, output.data);
    if (result != LzCodec::RESULT_OK) {
        qScopeNetLog::print(0, L"[Decompression Failure] - %S", LzCodec::resultName(result));
        return false;
    }
    output.length = source->rawSize;
    return true;
}

// ---------------------------------------------------------------------------------------
// Capture files

std::size_t qScopeNetBuffer::serializedSize(std::int32_t first, std::int32_t last) const
{
    waitForCompression();
    // Header: version, raw flag, memory total, a zero, the record count; each record: its
    // index, stored and raw sizes and the byte count before the bytes.
    constexpr std::size_t header = 4 + 1 + 4 + 4 + 4, record = 4 * 4;
    std::size_t size = header + record + m_zeroFrameLength;
    for (std::int32_t frame = first; frame <= last; ++frame) {
        const FrameSlot* source = slotForFrame(frame);
        size += record + (source == nullptr ? 0 : source->storedSize);
    }
    return size;
}

bool qScopeNetBuffer::serialize(KVutils::MemoryStream& stream, std::int32_t first, std::int32_t last)
{
    // The whole stream is reserved once: a capture runs to hundreds of megabytes, and
    // growing it as it is written copies it over and over.
    return stream.reserve(stream.size() + serializedSize(first, last)) && writeCapture(stream, first, last, {});
}

bool qScopeNetBuffer::writeCapture(KVutils::MemoryStream& stream, std::int32_t first, std::int32_t last,
                                   const std::function<bool(KVutils::MemoryStream&)>& drain)
{
    waitForCompression();
    KVutils::MemoryStreamWriter writer(stream);
    const std::int32_t frames = last >= first ? last - first + 1 : 0;
    bool ok = writer.writeInt(fileVersion) && writer.writeBool(true) && writer.writeUInt(m_memoryTotal)
        && writer.writeUInt(0) && writer.writeUInt(std::uint32_t(frames + 1)) && writer.writeUInt(0)
        && writer.writeUInt(m_zeroFrameLength) && writer.writeUInt(m_zeroFrameLength)
        && writer.writeCharArray(m_zeroFrame, m_zeroFrameLength);
    for (std::int32_t i = 0; ok && i < frames; ++i) {
        const FrameSlot* source = slotForFrame(first + i);
        const FrameSlot empty;
        if (source == nullptr)
            source = &empty;
        ok = writer.writeUInt(std::uint32_t(i + 1)) && writer.writeUInt(source->storedSize)
            && writer.writeUInt(source->rawSize) && writer.writeCharArray(source->block, source->storedSize);
        if (ok && drain && stream.size() >= saveChunkBytes)
            ok = drain(stream);
    }
    return ok && (!drain || drain(stream));
}

bool qScopeNetBuffer::saveFile(const std::wstring& path, std::int32_t first, std::int32_t last)
{
    const std::int32_t lastReadable = lastReadableFrame();
    if (first == -1 && last == -1) {
        first = 1;
        last = lastReadable;
    } else {
        // A slice is kept inside the readable frames and in order.
        if (first > last)
            std::swap(first, last);
        first = std::max(first, 1);
        last = std::min(last, lastReadable);
    }
    // Built a piece at a time into one block and written as it goes: the capture is never
    // held twice, and the block's pages are touched once rather than once per byte saved.
    KVutils::FileOutputStream file(path);
    KVutils::MemoryStream chunk;
    const bool written = chunk.reserve(2 * saveChunkBytes)
        && writeCapture(chunk, first, last, [&file](KVutils::MemoryStream& piece) {
               const bool ok = file.write(piece.data(), piece.size());
               piece.clear();
               return ok;
           });
    // Only a whole stream takes the old file's place.
    if (!written)
        file.discard();
    if (!written || !file.close()) {
        // A full disk is not a file that could not be made: say which, with the system's reason.
        if (file.wasCreated())
            qScopeShellServices::get().showMessage(
                KVutils::formatString(L"Failed to write network buffer to '%s': %s", path.c_str(),
                                      file.errorCode() != 0
                                          ? KVutils::utf8ToWide(std::strerror(file.errorCode())).c_str()
                                          : L"the capture could not be built in memory"),
                false);
        else
            qScopeShellServices::get().showMessage(
                KVutils::formatString(L"Failed to create file to write network buffer to '%s'", path.c_str()), false);
        return false;
    }
    return true;
}

bool qScopeNetBuffer::load(KVutils::MemoryStreamReader& reader, std::wstring* errorText)
{
    auto fail = [&](const std::wstring& text) {
        if (errorText != nullptr)
            *errorText = text;
        else
            qScopeShellServices::get().showMessage(text, false);
        return false;
    };
    std::int32_t version = 0;
    if (!reader.readInt(version) || version != fileVersion)
        return fail(KVutils::formatString(
            L"qScopeNetBuffer::load - version mismatch in QPK file, got %i, expected %i - cannot load.", version,
            fileVersion));

    // Everything is checked against the file and the limits before the live store changes.
    bool ignoredBool = false;
    std::uint32_t memoryTotal = 0, ignored = 0, records = 0;
    if (!reader.readBool(ignoredBool) || !reader.readUInt(memoryTotal) || !reader.readUInt(ignored) ||
        !reader.readUInt(records))
        return fail(L"qScopeNetBuffer::load - the file ends inside its header.");
    // A record takes at least 16 bytes, so the file bounds the count before anything is taken;
    // a sparse file can be long enough for any count, so the ring's own limit bounds it too.
    if (records == 0 || records > reader.remaining() / 16)
        return fail(KVutils::formatString(L"qScopeNetBuffer::load - invalid frame count %u.", records));
    if (records - 1 > std::uint32_t(maxRingSize))
        return fail(KVutils::formatString(
            L"qScopeNetBuffer::load - the file claims %u frames, more than a capture can hold (%i).", records - 1,
            maxRingSize));
    KVutils::MemoryStreamReader check(reader);
    for (std::uint32_t j = 0; j < records; ++j) {
        std::uint32_t index = 0, stored = 0, raw = 0, bytes = 0;
        if (!check.readUInt(index) || !check.readUInt(stored) || !check.readUInt(raw) ||
            !check.peekCharArraySize(bytes) || bytes != stored || check.remaining() - 4 < stored)
            return fail(KVutils::formatString(L"qScopeNetBuffer::load - frame record %u is damaged or cut short.", j));
        check.skip(4);
        if (!recordFits(j, check.current(), stored, raw))
            return fail(KVutils::formatString(L"qScopeNetBuffer::load - frame record %u does not fit the capture limits.", j));
        check.skip(stored);
    }

    reset();
    m_memoryTotal = memoryTotal;
    if (!allocateRing(std::int32_t(records)))
        return fail(KVutils::formatString(L"qScopeNetBuffer::load - not enough memory for a ring of %u frames.", records));
    std::uint32_t mismatches = 0;
    for (std::uint32_t j = 0; j < records; ++j) {
        std::uint32_t index = 0, stored = 0, raw = 0;
        reader.readUInt(index);
        // One line, not one per record: a damaged file can hold millions of them.
        if (index != j && mismatches++ == 0)
            logToFramework(1, KVutils::formatString(
                                  L"qScopeNetBuffer::load - frame data index mismatch (stored %i, iterated %i)",
                                  int(index), int(j)));
        reader.readUInt(stored);
        reader.readUInt(raw);
        if (j == 0) {
            m_zeroFrameSlot.block = m_zeroFrame;
            m_zeroFrameSlot.capacity = zeroFrameSize;
            m_zeroFrameSlot.storedSize = stored;
            m_zeroFrameSlot.rawSize = raw;
            m_zeroFrameLength = reader.readCharArray(m_zeroFrame, zeroFrameSize);
            continue;
        }
        FrameSlot& target = m_ring[j - 1];
        target.block = static_cast<std::uint8_t*>(std::malloc(stored == 0 ? 1 : stored));
        if (target.block == nullptr) {
            qScopeNetLog::print(2, L"[qScopeNetBuffer] Out of memory: frame %u of the file is lost", j);
            reader.skip(4 + std::size_t(stored));
            continue;
        }
        target.capacity = stored;
        target.storedSize = stored;
        target.rawSize = raw;
        const std::uint32_t delivered = reader.readCharArray(target.block, stored);
        if (delivered != stored)
            logToFramework(1, KVutils::formatString(
                                  L"qScopeNetBuffer::load - frame data heap size mismatch (stored %i, loaded %i)",
                                  int(stored), int(delivered)));
    }
    if (mismatches > 1)
        logToFramework(1, KVutils::formatString(L"qScopeNetBuffer::load - %u more frame data index mismatches",
                                                mismatches - 1));
    m_frameCount = std::int32_t(records);
    m_ringPosition = 0;
    m_ringOffset = 0;
    m_zeroFrameSlot.rawSize = m_zeroFrameSlot.storedSize = m_zeroFrameLength;
    // The file's total already counts its zero frame; adding it again would make every
    // save of a loaded capture differ from the file it came from.
    notifyLoaded();
    return true;
}

bool qScopeNetBuffer::loadFile(const std::wstring& path)
{
    if (m_connectionOpen) {
        qScopeShellServices::get().showMessage(L"Cannot load a capture while connected to a runtime; disconnect first.",
                                               false);
        return false;
    }
    MappedFile file;
    if (!file.open(path)) {
        qScopeShellServices::get().showMessage(
            KVutils::formatString(L"Failed to open network buffer file '%s'", path.c_str()), false);
        return false;
    }
    KVutils::MemoryStream stream(file.view(), std::size_t(file.size()));
    KVutils::MemoryStreamReader reader(stream);
    std::wstring error;
    const bool loaded = load(reader, &error);
    file.close();
    if (!loaded) {
        qScopeShellServices::get().showMessage(
            KVutils::formatString(L"Failed to deserialize network buffer. %s", error.c_str()), false);
        return false;
    }
    if (!m_detached)
        qScopeShellServices::get().setMainFrameTitle(
            KVutils::formatString(L"%s - %s", longDisplayName().c_str(), path.c_str()));
    return true;
}

std::wstring qScopeNetBuffer::getAutoBackupPath()
{
    // A folder of the user's own in the temporary folder: a shared fixed name there could be
    // a link planted by someone else.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
    if (base.back() != '/')
        base += '/';
    const std::string folder = base + "qScope3-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    // The folder itself (never a link to one) must be ours and closed to everybody else; in a
    // sticky temporary folder nobody else can then move it or plant a file inside.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::wstring();
    struct stat info {};
    bool safe = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
    if (safe && (info.st_mode & 077) != 0)
        safe = fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!safe)
        return std::wstring();
    return KVutils::utf8ToWide(folder + "/qscope3_autobak.qpk3");
}
