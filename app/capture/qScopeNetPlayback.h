#pragma once

// The frame decoder. Nothing is decoded while a capture runs; once the frame store says a
// capture is loaded, the decoder scans it (string cache, per-frame activity, frame
// durations, which assets are used), creates the session's assets and decodes the zero
// frame. Afterwards every selected frame is fetched, walked packet by packet, converted to
// host order and applied to the session model and its value trees, with the playback
// observers told before and after. One decoder per connection; UI thread only.

#include "app/capture/PacketRecords.h"
#include "app/capture/qScopeNetBuffer.h"
#include "app/capture/qScopeNetBufferObserver.h"
#include "app/capture/qScopeTimelineObserver.h"
#include "kvtl/hashmap_dense_dynamic.h"
#include "kvtl/pod_vector.h"

#include <cstdint>
#include <functional>

namespace qStore {
struct Value;
}

class AgentRecord;
class AssetRecord;
class StringCache;
class qScopeData;
class wxStringList;
struct AssetPresence;

/// What one recorded frame holds, for the timeline's activity strip (5 bytes).
struct ActivityRecord
{
    /// CharacterUpdate packets in the frame, at most 7.
    std::uint8_t characterUpdates;
    std::uint8_t hasLog;
    std::uint8_t hasErrorLog;
    std::uint8_t hasFeedback;
    std::uint8_t hasDirectInvoke;
};
static_assert(sizeof(ActivityRecord) == 5);

class qScopeNetPlayback : public qScopeNetBufferObserver, public qScopeTimelineObserver
{
public:
    /// Skip bits of the decoding flags (set = the category is not decoded).
    enum DecodingFlag : std::uint32_t {
        SkipContacts = 1,
        SkipDebugDraw = 2,
        SkipScratchpad = 4,
        SkipTasks = 8,
    };
    static constexpr std::uint32_t decodeBufferSize = 0x600000;

    explicit qScopeNetPlayback(qScopeNetBuffer* buffer);
    virtual ~qScopeNetPlayback();
    qScopeNetPlayback(const qScopeNetPlayback&) = delete;
    qScopeNetPlayback& operator=(const qScopeNetPlayback&) = delete;

    void onBufferReset(qScopeNetBuffer* buffer) override;
    void onBufferLoaded(qScopeNetBuffer* buffer) override;
    void onBufferChanged(qScopeNetBuffer*) override {}
    void onFrameSelected(std::uint32_t frame) override;

    bool runTrafficScanner();
    void preprocessNetworkTraffic(AssetPresence& presence);
    bool decodeFrame(std::int32_t frame);
    /// Decodes frame's bytes as they stand in decodeBuffer (what decodeFrame does after the
    /// fetch), so bytes from elsewhere can be decoded as that frame of the scanned capture.
    bool decodeFetchedFrame(std::int32_t frame);
    void resetFrameState(std::int32_t frame);
    /// Frames to advance from start for elapsed milliseconds; the time left in remainder.
    int frameAtTime(std::int32_t start, float elapsed, float& remainder) const;
    /// The next frame (step +1 or -1) holding a DirectInvoke, else frame; -1 before any scan.
    std::int32_t findFrameWithMessages(std::int32_t frame, int step) const;
    /// Decodes frames 1 to F - 2 in order, calling progress after each; false at a failure.
    /// stop is asked before each frame: true ends the run there (not a failure).
    bool decodeAllFrames(std::function<void(std::int32_t)> progress, const std::function<bool()>& stop = {});
    static void listStreamCategories(wxStringList& list);

    /// What the network log's "Decoding" check boxes ask: skip (or decode again) one
    /// category, then decode the last decoded frame again. The choice outlives scans.
    void setDecodingCategorySkipped(std::uint32_t flag, bool skipped);

    /// Frames 0 to F - 1 can be decoded.
    std::int32_t decodableFrameCount() const;
    const ActivityRecord* getActivityRecords() const { return activityRecords; }
    const kvtl::pod_vector<float>& getFrameDurations() const { return frameDurations; }
    StringCache* getStringCache() const { return stringCache; }

    std::int32_t lastDecodedFrame = -1;
    std::uint32_t decodingFlags = 0;
    FrameBuffer decodeBuffer;
    qScopeNetBuffer* netBuffer;
    AssetRecord* selectedAsset = nullptr;
    AgentRecord* selectedAgent = nullptr;
    qStore::Value* currentTask = nullptr;
    qStore::Value* currentTaskStatics = nullptr;
    qStore::Value* currentTaskVariables = nullptr;
    qStore::Value* currentTaskScratchpad = nullptr;
    std::uint8_t taskBeginCounts[32][128] = {};
    qStore::Value* globalProfilerNode = nullptr;
    qStore::Value* agentProfilerNodes[32] = {};
    kvtl::hashmap_dense_dynamic<std::uint64_t, std::int32_t> profilerRepeatCounts;
    kvtl::hashmap_dense_dynamic<std::uint16_t, std::int32_t> paramNameCounts;
    StringCache* stringCache;
    ActivityRecord* activityRecords = nullptr;
    kvtl::pod_vector<float> frameDurations;
    /// Where LogString lines go; looked up on first use.
    void* gameLogPage = nullptr;

private:
    bool dispatchPacket(std::uint8_t id, const std::uint8_t* packet, std::uint16_t length, std::int32_t frame);
    bool errorIn(const char* handler);
    bool refuse(const char* handler, const wchar_t* format, ...);
    qScopeData* session() const;

    // Character packets.
    bool handleIdentity(const IdentityPacket& packet);
    bool handleAgentState(const AgentStatePacket& packet, std::int32_t frame);
    bool handleTransformStream(const TransformStreamPacket& packet, std::int32_t frame);
    bool kvhv_handleAssetDescriptor(const AssetDescriptorPacket& packet);
    bool kvhv_handleGPartDescriptor(const GPartDescriptorPacket& packet);
    bool kvhv_handleEffector1DofDescriptor(const Effector1DofDescriptorPacket& packet);
    bool kvhv_handleEffector3DofDescriptor(const Effector3DofDescriptorPacket& packet);
    bool kvhv_handleCharacterUpdate(const CharacterUpdatePacket& packet);
    bool kvhv_handleCharacterUpdateVar(const CharacterUpdateVarPacket& packet);
    bool kvhv_handleGPartUpdate(const GPartUpdatePacket& packet);
    bool kvhv_handleEffector1DofUpdate(const Effector1DofUpdatePacket& packet);
    bool kvhv_handleEffector3DofUpdate(const Effector3DofUpdatePacket& packet);
    bool kvhv_handleEffectorModifyLimits(const EffectorModifyLimitsPacket& packet);
    void applyEyeOffset(AssetRecord* asset, class PartRecord* part);
    /// Fills the update's setters from tokens; its node holds their drive summary, which
    /// summaryWriter lays out.
    bool storeEffectorUpdate(const char* handler, const wchar_t* packetName, std::uint32_t joint, struct EffectorUpdate* update,
                             const struct EffectorSetterTokens& tokens,
                             std::size_t (*summaryWriter)(const struct EffectorSetter (&setBy)[6], wchar_t*));

    // Behaviour and diagnostic packets, dynamic objects.
    bool handleDirectInvoke(const DirectInvokePacket& packet);
    bool handleTaskDescriptor(const TaskDescriptorPacket& packet);
    bool handleTaskBeginTask(const TaskBeginTaskPacket& packet);
    bool handleTaskVar(const TaskVarPacket& packet);
    bool handleTaskMatrixVar(const TaskMatrixVarPacket& packet);
    bool handleContactPoint(const ContactPointPacket& packet);
    bool handleLogString(const LogStringPacket& packet, std::int32_t frame);
    bool handleFeedback(const FeedbackPacket& packet);
    bool handleDebugLine(const DebugLinePacket& packet);
    bool handleScratchpad(const ScratchpadPacket& packet);
    bool handleMemoryUsageRecord(const MemoryUsageRecordPacket& packet);
    bool handleProfiler(const ProfilerPacket& packet);
    bool activateDynamicObject(const DynamicCollisionShapePacket& packet, std::int32_t frame);

    /// The check boxes' choice, applied again after every scan.
    std::uint32_t m_requestedFlags = 0;
    /// Frames of the last scan (F), 0 before any.
    std::int32_t m_scannedFrames = 0;
    bool m_scanned = false;
};

/// The one decoder; null while none exists.
extern qScopeNetPlayback* gNetPlayback;
