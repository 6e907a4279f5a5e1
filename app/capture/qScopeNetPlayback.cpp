/*
 * Turns the raw frames of a qScopeNetBuffer into the objects of the session in gScopeData. When a
 * capture is loaded, a scan walks its frames to collect texts, durations, activity marks, asset
 * counts and meshes, and then decodes the zero frame to build the session's description. Later
 * each selected frame is fetched into the one shared decodeBuffer and its packets are dispatched
 * in order to their handlers. Select packets set the asset or agent that following packets of the
 * same frame refer to, so order matters. The timeline queries at the end of the scan's work read
 * only what it stored.
 */
#include "app/capture/qScopeNetPlayback.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/AssetRecord.h"
#include "app/capture/DynamicObjectManager.h"
#include "app/capture/FrameWalk.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/StaticMeshBuilder.h"
#include "app/capture/StringCache.h"
#include "app/capture/qScopeData.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeShellServices.h"
#include "app/shell/qScopeStatusBar.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/HighResTimer.h"

#include <wx/list.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

// Points to the playback object constructed last, and is null once that one is destroyed.
qScopeNetPlayback* gNetPlayback = nullptr;

namespace {

// Packet fields are big-endian and may lie at odd addresses, so the value is put together byte by
// byte: 0x01 0x2C gives 300.
std::uint16_t readU16(const std::uint8_t* at)
{
    return std::uint16_t((at[0] << 8) | at[1]);
}

// The bits are assembled in big-endian order and then copied into the float, because a pointer
// cast would break the aliasing rules. The bytes 3F 80 00 00 give 1.0.
float readF32(const std::uint8_t* at)
{
    const std::uint32_t bits = (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) | at[3];
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// An anonymous mapping takes physical memory only for pages that are touched, so a large buffer
// costs little until big frames arrive. Failure is turned from MAP_FAILED into null, which is what
// decodeFrame tests for.
std::uint8_t* mapDecodeBuffer()
{
    void* block = ::mmap(nullptr, qScopeNetPlayback::decodeBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
}

} // namespace

qScopeNetPlayback::qScopeNetPlayback(qScopeNetBuffer* buffer)
    : netBuffer(buffer), profilerRepeatCounts(64), paramNameCounts(128), stringCache(new StringCache)
{
    decodeBuffer.data = mapDecodeBuffer();
    decodeBuffer.length = 0;
    // The hub may not exist, in which case no notifications arrive and the owner has to call the
    // methods directly.
    if (g_observerHub != nullptr) {
        g_observerHub->addNetBufferObserver(this);
        g_observerHub->addTimelineObserver(this);
    }
    gNetPlayback = this;
}

qScopeNetPlayback::~qScopeNetPlayback()
{
    // A newer playback may have taken over the global pointer, so it is cleared only when it still
    // names this object.
    if (gNetPlayback == this)
        gNetPlayback = nullptr;
    delete stringCache;
    delete[] activityRecords;
    if (g_observerHub != nullptr) {
        g_observerHub->removeTimelineObserver(this);
        g_observerHub->removeNetBufferObserver(this);
    }
    // The mapping must be released with the same size it was made with, and munmap must not be
    // given the null of a failed mapping.
    if (decodeBuffer.data != nullptr)
        ::munmap(decodeBuffer.data, decodeBufferSize);
}

// Read afresh from the global on each call and possibly null, so callers test the result before
// using it.
qScopeData* qScopeNetPlayback::session() const
{
    return gScopeData;
}

// Once the ring has wrapped, only as many frames as it has slots remain: 12000 frames in 10000
// slots give 10000, while 300 frames give 300. Valid frame numbers run from 0 to this count minus
// 1.
std::int32_t qScopeNetPlayback::decodableFrameCount() const
{
    if (netBuffer == nullptr)
        return 0;
    return std::max(0, std::min(netBuffer->slotCount(), netBuffer->frameCount()));
}

// Always returns false, so a handler can log and fail in one return statement. The name is narrow
// text, hence %S in the wide format.
bool qScopeNetPlayback::errorIn(const char* handler)
{
    qScopeNetLog::print(2, L"[qScopeNetPlayback] Error in %S", handler);
    return false;
}

// Logs the reason first and then the handler's name through errorIn, so one refusal gives two
// lines in the log. Like errorIn it always returns false.
bool qScopeNetPlayback::refuse(const char* handler, const wchar_t* format, ...)
{
    wchar_t text[512];
    va_list args;
    va_start(args, format);
    KVutils::formatV(text, 512, format, args);
    va_end(args);
    qScopeNetLog::print(2, L"[qScopeNetPlayback] %s", text);
    return errorIn(handler);
}

// ---- notifications ----

void qScopeNetPlayback::onBufferReset(qScopeNetBuffer* buffer)
{
    if (buffer != netBuffer)
        return;
    // The objects come from the capture that is going away, so both the collection and its active
    // list are emptied.
    if (qScopeData* data = session(); data != nullptr && data->dynamicObjects) {
        data->dynamicObjects->clear();
        data->dynamicObjects->active.clear();
    }
}

void qScopeNetPlayback::onBufferLoaded(qScopeNetBuffer* buffer)
{
    // A detached store (the merge's) is not the capture this decoder shows; without a
    // session there is nothing to decode into, and the capture is kept as it is.
    if (buffer != netBuffer || session() == nullptr)
        return;
    qScopeShellServices& shell = qScopeShellServices::get();
    shell.showLoadingDialog();
    // When the scan fails, a half-built session is cleared and the capture dropped, so that
    // neither stays behind without the other. The loading dialog is closed on both paths.
    if (!runTrafficScanner()) {
        if (qScopeData* data = session())
            data->clearSession();
        netBuffer->reset();
    }
    shell.closeLoadingDialog();
}

void qScopeNetPlayback::onFrameSelected(std::uint32_t frame)
{
    HighResTimer timer;
    timer.start();
    // Frame numbers above the signed range turn negative here and are refused before decodeFrame
    // is called.
    const auto number = static_cast<std::int32_t>(frame);
    if (number < 0 || !decodeFrame(number))
        qScopeNetLog::print(2, L"Error(s) encountered while processing network data for frame %i", number);
    const float elapsed = timer.stop();
    qScopeStatusBar::setDecodeTimeText(L"DC %.1fms", double(elapsed));
}

// The choice is kept in m_requestedFlags because a scan sets decodingFlags to 0 for its own
// decode. The frame on show is decoded again so that the change takes effect at once; -1 in
// lastDecodedFrame means that there is none yet.
void qScopeNetPlayback::setDecodingCategorySkipped(std::uint32_t flag, bool skipped)
{
    if (skipped)
        m_requestedFlags |= flag;
    else
        m_requestedFlags &= ~flag;
    decodingFlags = m_requestedFlags;
    if (lastDecodedFrame >= 0)
        onFrameSelected(std::uint32_t(lastDecodedFrame));
}

// ---- scan ----

bool qScopeNetPlayback::runTrafficScanner()
{
    // The order of steps matters: the session is emptied first, the scan fills presence,
    // createAssets uses it, and only then can the zero frame's packets select assets. The
    // hierarchies come last, because once they are built dispatchPacket skips the zero frame's
    // descriptors.
    qScopeData* data = session();
    stringCache->clear();
    // With no skip flag set, the zero frame is decoded in full whatever categories the user has
    // switched off.
    decodingFlags = 0;
    lastDecodedFrame = -1;
    if (data == nullptr)
        return false;
    data->clearSession();
    data->createSwitches();
    AssetPresence presence{};
    preprocessNetworkTraffic(presence);
    data->createAssets(presence);
    const bool decoded = decodeFrame(0);
    // The scan clears the flags; the check boxes keep their state, so their choice holds again.
    decodingFlags = m_requestedFlags;
    if (!decoded) {
        qScopeNetLog::print(2, L"[TrafficScanner] Error(s) encountered while processing network data. Disabling playback.");
        return false;
    }
    data->buildHierarchies();
    return true;
}

// Goes over the packets without the handlers, reading just the bytes it needs. It fills presence
// for createAssets, the per-frame activity records and durations, the text cache and the collision
// meshes.
void qScopeNetPlayback::preprocessNetworkTraffic(AssetPresence& presence)
{
    const std::int32_t frames = decodableFrameCount();
    delete[] activityRecords;
    // The trailing parentheses set every record to zero, so a frame that cannot be read shows no
    // activity. The extra element keeps the array non-empty when there are no frames.
    activityRecords = new ActivityRecord[std::size_t(frames) + 1]();
    m_scannedFrames = frames;
    m_scanned = true;
    StaticMeshBuilder staticMesh;
    DynamicObjectManager* objects = session() != nullptr ? session()->dynamicObjects.get() : nullptr;
    if (objects != nullptr) {
        objects->clear();
        objects->active.clear();
    }
    // Counts transform streams per asset within one step: cleared at BeginStep and folded into the
    // maximum at EndStep.
    std::uint32_t streamCounters[kAssetSlotCount] = {};
    frameDurations.reserve(std::size_t(frames) + 1);
    frameDurations.clear();
    // Entry 0 stands for the zero frame, and each BeginStep then adds one entry. Entry n thus
    // belongs to frame n as long as each later frame holds one BeginStep.
    frameDurations.push_back(0.0f);
    if (netBuffer->slotCount() <= 0 || netBuffer->frameCount() < 0) {
        qScopeNetLog::print(2, L"[qScopeNetPlayback] preprocessNetworkTraffic failed to load data for zero frame");
        return;
    }
    if (!netBuffer->fetchFrame(0, decodeBuffer)) {
        qScopeNetLog::print(2, L"[qScopeNetPlayback] preprocessNetworkTraffic failed to load data for zero frame");
        return;
    }
    std::uint32_t offset = 0;
    // The zero frame's texts are collected in a pass of their own, so that the main pass can look
    // up a text even when its packet comes after the one using it.
    walkFrame(decodeBuffer.data, decodeBuffer.length, offset, [&](std::uint8_t id, const std::uint8_t* packet, std::uint16_t length) {
        // The key is in bytes 6 and 7 and the text starts at byte 8. Without the length test, the
        // unsigned subtraction would wrap to a huge size for a shorter packet.
        if (id == std::uint8_t(PacketType::AddStringToCache) && length >= 8)
            stringCache->insertWireText(readU16(packet + 6), packet + 8, length - 8u);
        return true;
    });

    // Starts at 0 again, since the pass above took only the texts; the zero frame's other packets
    // are examined here.
    for (std::int32_t f = 0; f < frames; ++f) {
        if (!netBuffer->fetchFrame(f, decodeBuffer)) {
            qScopeNetLog::print(2, L"[qScopeNetPlayback] preprocessNetworkTraffic failed to load data for frame (%i)", f);
            if (f == 0)
                return;
            // A damaged frame costs only itself: it stays unavailable, with no duration and
            // no activity, and the scan goes on with the next.
            frameDurations.push_back(0.0f);
            continue;
        }
        ActivityRecord& record = activityRecords[f];
        std::uint32_t characterUpdates = 0;
        walkFrame(decodeBuffer.data, decodeBuffer.length, offset, [&](std::uint8_t id, const std::uint8_t* packet, std::uint16_t length) {
            switch (PacketType(id)) {
            case PacketType::Identity: {
                IdentityPacket identity;
                identity.copyFrom(packet, length);
                identity.swapEndian();
                qScopeNetLog::print(0, L"[Preprocess] Runtime Identity [%c%c%c%c]", wchar_t(identity.gameIdChar(0)),
                                    wchar_t(identity.gameIdChar(1)), wchar_t(identity.gameIdChar(2)),
                                    wchar_t(identity.gameIdChar(3)));
                qScopeNetLog::print(0, L"[Preprocess] Runtime Version  [code=%i, tarn=%i.%i.%i]", identity.runtimeCode(),
                                    identity.versionMajor(), identity.versionMinor(), identity.versionPatch());
                qScopeNetLog::print(0, L"[Preprocess] Runtime Compiled On [%s]", stringCache->lookup(identity.compileDate()));
                break;
            }
            case PacketType::BeginStep:
                // The float fills bytes 8 to 11, hence the test for 12 bytes. It is scaled by
                // 1000, so 0.02 is stored as 20. A short packet still adds an entry, which keeps
                // the list in step with the frame numbers.
                frameDurations.push_back(length >= 12 ? readF32(packet + 8) * 1000.0f : 0.0f);
                characterUpdates = 0;
                std::fill(std::begin(streamCounters), std::end(streamCounters), 0u);
                break;
            case PacketType::AgentState: {
                std::uint32_t counts[kAssetSlotCount] = {};
                // Byte 6 + slot holds the asset used by that agent slot, and a short packet simply
                // ends the loop early. Read as signed, 0xFF becomes -1 and is passed over.
                for (std::size_t slot = 0; slot < kAgentSlotCount && 6 + slot < length; ++slot) {
                    const auto asset = static_cast<std::int8_t>(packet[6 + slot]);
                    // Asset indices beyond the 32 slots name nothing the session can hold.
                    if (asset >= 0 && asset < std::int8_t(kAssetSlotCount))
                        ++counts[asset];
                }
                // Keeps the largest number of agents seen in a single packet, not a sum. If asset
                // 0 has 2 agents in one packet and 5 in another, maxAgents[0] ends at 5.
                for (std::uint32_t a = 0; a < kAssetSlotCount; ++a) {
                    if (counts[a] == 0)
                        continue;
                    presence.present[a] = 1;
                    presence.maxAgents[a] = std::max(presence.maxAgents[a], counts[a]);
                }
                break;
            }
            case PacketType::EndStep:
                // The count saturates at 7, so 9 updates are recorded as 7. It is written only
                // here, so a frame without an EndStep keeps 0.
                record.characterUpdates = std::uint8_t(std::min<std::uint32_t>(characterUpdates, 7));
                for (std::uint32_t a = 0; a < kAssetSlotCount; ++a)
                    presence.maxStreams[a] = std::max(presence.maxStreams[a], streamCounters[a]);
                break;
            case PacketType::TransformStream:
                // The asset index is byte 7, so the packet needs at least 8 bytes.
                if (length > 7) {
                    const auto asset = static_cast<std::int8_t>(packet[7]);
                    if (asset >= 0 && asset < std::int8_t(kAssetSlotCount))
                        ++streamCounters[asset];
                }
                break;
            case PacketType::DirectInvoke:
                record.hasDirectInvoke = 1;
                break;
            // Polygons are used only in the scan; dispatchPacket passes over them. Static ones
            // collect in a single mesh for the whole capture, the others go to the dynamic
            // objects.
            case PacketType::Poly: {
                PolyPacket poly;
                poly.copyFrom(packet, length);
                poly.swapEndian();
                if (poly.isStaticGeom()) {
                    nvmath::Vec3f corners[4];
                    for (std::size_t i = 0; i < 4; ++i) {
                        const PacketVector3 c = poly.corner(i);
                        corners[i] = {c.x, c.y, c.z};
                    }
                    // A null fourth corner tells the builder that the face is a triangle.
                    staticMesh.addFace(corners[0], corners[1], corners[2], poly.isQuad() ? &corners[3] : nullptr);
                } else if (objects != nullptr) {
                    objects->addMeshPolygon(poly);
                }
                break;
            }
            case PacketType::DynamicCollisionShape:
                if (objects != nullptr) {
                    DynamicCollisionShapePacket shape;
                    shape.copyFrom(packet, length);
                    shape.swapEndian();
                    objects->registerShape(shape);
                }
                break;
            case PacketType::LogString:
                record.hasLog = 1;
                // Byte 6 equal to 2 marks an error entry. Such a frame has both hasLog and
                // hasErrorLog set.
                if (length > 6 && packet[6] == 2)
                    record.hasErrorLog = 1;
                break;
            case PacketType::Feedback:
                record.hasFeedback = 1;
                break;
            case PacketType::AssetDescriptor:
                // The asset index is in bytes 14 and 15. A described asset counts as present even
                // if no agent uses it, in which case its maxAgents stays 0.
                if (length >= 16) {
                    const std::uint16_t asset = readU16(packet + 14);
                    if (asset < kAssetSlotCount)
                        presence.present[asset] = 1;
                }
                break;
            case PacketType::CharacterUpdate:
                ++characterUpdates;
                break;
            default:
                break;
            }
            return true;
        });
    }
    // Meshes are completed only after the last frame, since polygons are gathered from every frame
    // that could be read.
    if (objects != nullptr)
        objects->finishMeshes();
    if (session() != nullptr && session()->worldTransform)
        staticMesh.build(session()->worldTransform);
}

// ---- decode ----

void qScopeNetPlayback::resetFrameState(std::int32_t frame)
{
    // The selections and the current task hold for one frame only. Left in place, they would let a
    // packet that comes before any select packet act on the previous frame's agent or asset.
    selectedAsset = nullptr;
    selectedAgent = nullptr;
    currentTask = currentTaskStatics = currentTaskVariables = currentTaskScratchpad = nullptr;
    globalProfilerNode = nullptr;
    std::fill(std::begin(agentProfilerNodes), std::end(agentProfilerNodes), nullptr);
    profilerRepeatCounts.clear();
    std::memset(taskBeginCounts, 0, sizeof taskBeginCounts);
    // Sent also when the frame could not be fetched, so a begin is not always followed by
    // notifyFrameDecoded.
    if (g_observerHub != nullptr)
        g_observerHub->notifyFrameBegin(std::uint32_t(frame));
}

bool qScopeNetPlayback::decodeFrame(std::int32_t frame)
{
    // With no decodable frames the upper limit is -1, so even frame 0 is refused.
    if (frame < 0 || frame > decodableFrameCount() - 1 || session() == nullptr || decodeBuffer.data == nullptr)
        return false;
    if (!netBuffer->fetchFrame(frame, decodeBuffer)) {
        // The old frame's selections are dropped even though there is nothing new to decode.
        resetFrameState(frame);
        qScopeNetLog::print(2, L"qScopeNetPlayback: Failed to load data for frame (%i)", frame);
        return false;
    }
    return decodeFetchedFrame(frame);
}

// Expects decodeBuffer to hold this very frame already; the number alone cannot show whether it
// does. The range and session are tested here as well, because this method can run without
// decodeFrame.
bool qScopeNetPlayback::decodeFetchedFrame(std::int32_t frame)
{
    if (frame < 0 || frame > decodableFrameCount() - 1 || session() == nullptr || decodeBuffer.data == nullptr)
        return false;
    resetFrameState(frame);
    std::uint32_t offset = 0;
    const Walk walk = walkFrame(decodeBuffer.data, decodeBuffer.length, offset,
                                [&](std::uint8_t id, const std::uint8_t* packet, std::uint16_t length) {
                                    return dispatchPacket(id, packet, length, frame);
                                });
    // The walk leaves offset at the place where it gave up, which gives the position and the
    // remaining bytes for the log.
    if (walk == Walk::Malformed) {
        const std::uint32_t left = decodeBuffer.length - offset;
        qScopeNetLog::print(2, L"[qScopeNetPlayback] Malformed packet at byte %u of frame %i (%u bytes left)", offset, frame, left);
    }
    // A failed frame leaves lastDecodedFrame as it was and sends no decoded notification, though
    // packets handled before the failure have already changed the session.
    if (walk != Walk::Done)
        return false;
    if (g_observerHub != nullptr)
        g_observerHub->notifyFrameDecoded(std::uint32_t(frame));
    lastDecodedFrame = frame;
    return true;
}

// Returns how many frames to advance from start, and the time left over in remainder. With
// durations 16, 16 and 20 from start on and 40 elapsed, two frames are used up, 8 remains, and the
// result is 2. A duration equal to the time left is used up too, and frames of duration 0 are
// stepped over for free.
int qScopeNetPlayback::frameAtTime(std::int32_t start, float elapsed, float& remainder) const
{
    const auto n = std::int32_t(frameDurations.size());
    int advanced = 0;
    for (std::int32_t i = std::max(start, 0); i < n && !(frameDurations[std::size_t(i)] > elapsed); ++i) {
        elapsed -= frameDurations[std::size_t(i)];
        ++advanced;
    }
    remainder = elapsed;
    return advanced;
}

// Searches from frame in the direction of step for a frame with a DirectInvoke packet. It returns
// frame itself when there is none that way, and -1 before any scan. step must not be 0, or the
// search could not move on.
std::int32_t qScopeNetPlayback::findFrameWithMessages(std::int32_t frame, int step) const
{
    if (!m_scanned || activityRecords == nullptr)
        return -1;
    const std::int32_t frames = m_scannedFrames;
    auto hasMessage = [&](std::int32_t f) { return f >= 0 && f < frames && activityRecords[f].hasDirectInvoke != 0; };
    // When the starting frame has messages itself, the search begins one step further, so repeated
    // calls move on instead of staying put.
    std::int32_t current = hasMessage(frame) ? frame + step : frame;
    while (!hasMessage(current) && current >= 1 && current <= frames - 1)
        current += step;
    return hasMessage(current) ? current : frame;
}

// Stops with false at the first frame that fails. A run ended by stop returns true, just like a
// finished one, so a caller who needs the difference must remember it. progress hears of a frame
// only after it has been decoded.
bool qScopeNetPlayback::decodeAllFrames(std::function<void(std::int32_t)> progress, const std::function<bool()>& stop)
{
    const std::int32_t frames = decodableFrameCount();
    for (std::int32_t frame = 1; frame <= frames - 2; ++frame) {
        // Asked between frames only, so a stopped run never leaves a frame half decoded.
        if (stop && stop())
            return true;
        if (!decodeFrame(frame))
            return false;
        if (progress)
            progress(frame);
    }
    return true;
}

// Appends to the list without emptying it first, so a second call on the same list would repeat
// the names.
void qScopeNetPlayback::listStreamCategories(wxStringList& list)
{
    static const wchar_t* const names[] = {L"Transform Streams", L"Collision Contact Data", L"Static Mesh Data", L"Log Data",
                                           L"Debug Draw", L"Dynamic Collision Shapes", L"Scratchpad", L"Tasks"};
    for (const wchar_t* name : names)
        list.Add(name);
}

// ---- dispatch ----

bool qScopeNetPlayback::dispatchPacket(std::uint8_t id, const std::uint8_t* packet, std::uint16_t length, std::int32_t frame)
{
    // Not tested for null here, because decodeFetchedFrame has already refused to run without a
    // session.
    qScopeData* data = session();
    // Once the hierarchies are built the description is fixed: a descriptor met again
    // (a re-decode of the zero frame) counts as already applied.
    const bool described = data->hierarchiesBuilt();
    // The record is copied to a local and converted there; a refused conversion (a count
    // above the record's capacity) fails the packet.
#define QSCOPE_RECORD(Type, handler, call)                                                                              \
    Type record;                                                                                                        \
    record.copyFrom(packet, length);                                                                                    \
    if (!record.swapEndian())                                                                                           \
        return errorIn(handler);                                                                                        \
    return call
    // QSCOPE_RECORD declares a local named record and ends in a return, so each case using it
    // needs its own braces and nothing after it in the case would run.
    switch (id) {
    // These ids fail the frame, whereas other ids without a case of their own are passed over at
    // the end of the switch.
    case 0: case 1: case 2: case 28: case 255:
        qScopeNetLog::print(2, L"[qScopeNetPlayback] Packet parsed with invalid ID (%i)", int(id));
        return false;
    // A ping inside a stored frame counts as an error and fails the frame.
    case std::uint8_t(PacketType::Ping):
        return errorIn("qScopeNetPlayback::handlePing");
    case std::uint8_t(PacketType::Identity): {
        IdentityPacket record;
        record.copyFrom(packet, length);
        record.swapEndian();
        return handleIdentity(record);
    }
    // The scan has already taken what it needs from these, so they count as handled.
    case std::uint8_t(PacketType::BeginStep):
    case std::uint8_t(PacketType::EndStep):
    case std::uint8_t(PacketType::Poly):
        return true;
    case std::uint8_t(PacketType::AgentState): {
        AgentStatePacket record;
        record.copyFrom(packet, length);
        record.swapEndian();
        return handleAgentState(record, frame);
    }
    case std::uint8_t(PacketType::SelectAsset): {
        SelectAssetPacket record;
        record.copyFrom(packet, length);
        record.swapEndian();
        const std::int16_t index = record.assetIndex();
        // An index inside the range can still name an asset the session never created, so the
        // entry is tested as well. selectedAsset then serves the part and effector descriptors
        // that follow.
        if (index < 0 || index >= std::int16_t(kAssetSlotCount) || data->assets[index] == nullptr)
            return errorIn("qScopeNetPlayback::handleSelectAsset");
        selectedAsset = data->assets[index];
        return true;
    }
    case std::uint8_t(PacketType::SelectAgent): {
        SelectAgentPacket record;
        record.copyFrom(packet, length);
        record.swapEndian();
        const std::int16_t slot = record.agentSlot();
        // The same two tests as for assets; the update packets below depend on the agent chosen
        // here.
        if (slot < 0 || slot >= std::int16_t(kAgentSlotCount) || data->agents[slot] == nullptr)
            return errorIn("qScopeNetPlayback::handleSelectAgent");
        selectedAgent = data->agents[slot];
        return true;
    }
    case std::uint8_t(PacketType::AddStringToCache):
        // The scan took the zero frame's texts; anywhere else the entry comes too late.
        return frame == 0 ? true : errorIn("qScopeNetPlayback::handleAddStringToCache");
    case std::uint8_t(PacketType::TransformStream): {
        QSCOPE_RECORD(TransformStreamPacket, "qScopeNetPlayback::handleTransformStream", handleTransformStream(record, frame));
    }
    case std::uint8_t(PacketType::DirectInvoke): {
        QSCOPE_RECORD(DirectInvokePacket, "qScopeNetPlayback::handleDirectInvoke", handleDirectInvoke(record));
    }
    case std::uint8_t(PacketType::DynamicCollisionShape): {
        QSCOPE_RECORD(DynamicCollisionShapePacket, "DynamicObjectManager::activateObject", activateDynamicObject(record, frame));
    }
    case std::uint8_t(PacketType::TaskDescriptor): {
        // Only the zero frame's descriptors are skipped once described. A task descriptor in a
        // later frame is still handled, unlike the asset, part and effector descriptors.
        if (frame == 0 && described)
            return true;
        QSCOPE_RECORD(TaskDescriptorPacket, "qScopeNetPlayback::handleTaskDescriptor", handleTaskDescriptor(record));
    }
    case std::uint8_t(PacketType::TaskBeginTask): {
        // A category the user has switched off returns true, so that skipping is not taken for an
        // error and the rest of the frame is still decoded.
        if (decodingFlags & SkipTasks)
            return true;
        QSCOPE_RECORD(TaskBeginTaskPacket, "qScopeNetPlayback::handleTaskBeginTask", handleTaskBeginTask(record));
    }
    case std::uint8_t(PacketType::TaskVar): {
        if (decodingFlags & SkipTasks)
            return true;
        QSCOPE_RECORD(TaskVarPacket, "qScopeNetPlayback::handleTaskVar", handleTaskVar(record));
    }
    case std::uint8_t(PacketType::TaskMatrixVar): {
        if (decodingFlags & SkipTasks)
            return true;
        QSCOPE_RECORD(TaskMatrixVarPacket, "qScopeNetPlayback::handleTaskMatrixVar", handleTaskMatrixVar(record));
    }
    case std::uint8_t(PacketType::TaskEndTask):
        // Closes the task, so that none is current until the next TaskBeginTask.
        if ((decodingFlags & SkipTasks) == 0)
            currentTask = currentTaskStatics = currentTaskVariables = currentTaskScratchpad = nullptr;
        return true;
    case std::uint8_t(PacketType::ContactPoint): {
        if (decodingFlags & SkipContacts)
            return true;
        QSCOPE_RECORD(ContactPointPacket, "qScopeNetPlayback::handleContactPoint", handleContactPoint(record));
    }
    case std::uint8_t(PacketType::LogString): {
        QSCOPE_RECORD(LogStringPacket, "qScopeNetPlayback::handleLogString", handleLogString(record, frame));
    }
    case std::uint8_t(PacketType::Feedback): {
        QSCOPE_RECORD(FeedbackPacket, "qScopeNetPlayback::handleFeedback", handleFeedback(record));
    }
    case std::uint8_t(PacketType::DebugLine): {
        if (decodingFlags & SkipDebugDraw)
            return true;
        QSCOPE_RECORD(DebugLinePacket, "qScopeNetPlayback::handleDebugLine", handleDebugLine(record));
    }
    // Only warned about; the frame goes on decoding.
    case std::uint8_t(PacketType::TransmissionControl):
        qScopeNetLog::print(1, L"[qScopeNetPlayback] Warning: TransmissionControlPacket found in network stream");
        return true;
    case std::uint8_t(PacketType::Scratchpad): {
        if (decodingFlags & SkipScratchpad)
            return true;
        QSCOPE_RECORD(ScratchpadPacket, "qScopeNetPlayback::handleScratchpad", handleScratchpad(record));
    }
    case std::uint8_t(PacketType::MemoryUsageRecord): {
        QSCOPE_RECORD(MemoryUsageRecordPacket, "qScopeNetPlayback::handleMemoryUsageRecord", handleMemoryUsageRecord(record));
    }
    case std::uint8_t(PacketType::Profiler): {
        // Profiler data in the zero frame is ignored and does not count as an error.
        if (frame == 0)
            return true;
        QSCOPE_RECORD(ProfilerPacket, "qScopeNetPlayback::handleProfiler", handleProfiler(record));
    }
    case std::uint8_t(PacketType::AssetDescriptor): {
        if (described)
            return true;
        QSCOPE_RECORD(AssetDescriptorPacket, "qScopeNetPlayback::kvhv_handleAssetDescriptor", kvhv_handleAssetDescriptor(record));
    }
    case std::uint8_t(PacketType::CharacterUpdate): {
        // An update has no meaning without a preceding SelectAgent in the same frame, because
        // resetFrameState clears the selection.
        if (selectedAgent == nullptr)
            return errorIn("qScopeNetPlayback::kvhv_handleCharacterUpdate");
        QSCOPE_RECORD(CharacterUpdatePacket, "qScopeNetPlayback::kvhv_handleCharacterUpdate", kvhv_handleCharacterUpdate(record));
    }
    case std::uint8_t(PacketType::CharacterUpdateVar): {
        QSCOPE_RECORD(CharacterUpdateVarPacket, "qScopeNetPlayback::kvhv_handleCharacterUpdateVar",
                      kvhv_handleCharacterUpdateVar(record));
    }
    case std::uint8_t(PacketType::GPartDescriptor): {
        // Tested before the selection, so a repeated decode of the zero frame passes over the
        // descriptor whatever is selected.
        if (described)
            return true;
        if (selectedAsset == nullptr)
            return errorIn("qScopeNetPlayback::kvhv_handleGPartDescriptor");
        QSCOPE_RECORD(GPartDescriptorPacket, "qScopeNetPlayback::kvhv_handleGPartDescriptor", kvhv_handleGPartDescriptor(record));
    }
    case std::uint8_t(PacketType::GPartUpdate): {
        if (selectedAgent == nullptr)
            return errorIn("qScopeNetPlayback::kvhv_handleGPartUpdate");
        QSCOPE_RECORD(GPartUpdatePacket, "qScopeNetPlayback::kvhv_handleGPartUpdate", kvhv_handleGPartUpdate(record));
    }
    case std::uint8_t(PacketType::Effector1DofDescriptor): {
        if (described)
            return true;
        if (selectedAsset == nullptr)
            return errorIn("qScopeNetPlayback::kvhv_handleEffector1DofDescriptor");
        QSCOPE_RECORD(Effector1DofDescriptorPacket, "qScopeNetPlayback::kvhv_handleEffector1DofDescriptor",
                      kvhv_handleEffector1DofDescriptor(record));
    }
    case std::uint8_t(PacketType::Effector1DofUpdate): {
        if (selectedAgent == nullptr)
            return errorIn("qScopeNetPlayback::kvhv_handleEffector1DofUpdate");
        QSCOPE_RECORD(Effector1DofUpdatePacket, "qScopeNetPlayback::kvhv_handleEffector1DofUpdate",
                      kvhv_handleEffector1DofUpdate(record));
    }
    case std::uint8_t(PacketType::Effector3DofDescriptor): {
        if (described)
            return true;
        if (selectedAsset == nullptr)
            return errorIn("qScopeNetPlayback::kvhv_handleEffector3DofDescriptor");
        QSCOPE_RECORD(Effector3DofDescriptorPacket, "qScopeNetPlayback::kvhv_handleEffector3DofDescriptor",
                      kvhv_handleEffector3DofDescriptor(record));
    }
    case std::uint8_t(PacketType::Effector3DofUpdate): {
        if (selectedAgent == nullptr)
            return errorIn("qScopeNetPlayback::kvhv_handleEffector3DofUpdate");
        QSCOPE_RECORD(Effector3DofUpdatePacket, "qScopeNetPlayback::kvhv_handleEffector3DofUpdate",
                      kvhv_handleEffector3DofUpdate(record));
    }
    case std::uint8_t(PacketType::EffectorModifyLimits): {
        QSCOPE_RECORD(EffectorModifyLimitsPacket, "qScopeNetPlayback::kvhv_handleEffectorModifyLimits",
                      kvhv_handleEffectorModifyLimits(record));
    }
    // Ids without a case are accepted silently, so one unknown packet does not cost the whole
    // frame.
    default:
        return true;
    }
#undef QSCOPE_RECORD
}
