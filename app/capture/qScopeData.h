#pragma once

// The session model: the one object the frame decoder and its packet handlers write a
// decoded frame into, and the viewport, the panels and the console read. It owns the
// session's scene, the global and script line lists, the "Session" and "Frame" value
// trees, 32 asset slots and 32 agent slots. As a playback observer it hides everything at
// frame begin and draws what the frame showed once it is decoded. UI thread only.

#include "app/capture/DebugLineList.h"
#include "app/capture/qScopePlaybackObserver.h"
#include "platform/scenix/Scene.h"

#include <cstdint>
#include <memory>

namespace qStore {
class Root;
}

class AgentRecord;
class AssetRecord;
class DynamicObjectManager;
class StreamPose;
class qScopeSCUDVMData;

inline constexpr std::uint32_t kAssetSlotCount = 32;

/// Per asset: described or used anywhere in the capture, and the pool sizes it needs.
struct AssetPresence
{
    std::uint8_t present[kAssetSlotCount];
    std::uint32_t maxAgents[kAssetSlotCount];
    std::uint32_t maxStreams[kAssetSlotCount];
};

class qScopeData : public qScopePlaybackObserver
{
public:
    qScopeData();
    virtual ~qScopeData();
    qScopeData(const qScopeData&) = delete;
    qScopeData& operator=(const qScopeData&) = delete;

    nvsg::SceneSharedPtr getScene() const { return scene; }
    nvsg::TransformSharedPtr getWorldTransform() const { return worldTransform; }

    void createBaseNodes();
    void createSwitches();
    void createRoots();
    void clearSession();
    void createAssets(const AssetPresence& presence);
    void buildHierarchies();
    /// Keeps, replaces or places the agent of slot for an agent of asset. Null (nothing
    /// changed) when the asset index or slot is out of range, the asset slot is empty or
    /// its pool has nothing to give before the hierarchies exist.
    AgentRecord* assignAgent(std::int32_t assetIndex, std::int32_t agentSlot, std::int32_t frameNumber);
    /// Empties slot: its record goes back to its asset's pool.
    void removeAgent(std::int32_t agentSlot);
    /// A pose of asset for the agent of slot (none for -1 or an empty slot), shown unless
    /// the agent hides the stream's name. Null for an index out of range, an empty asset
    /// slot, or an empty pool before the hierarchies exist.
    StreamPose* activateStream(std::int32_t assetIndex, std::int32_t agentSlot, const wchar_t* streamName);
    nvsg::GroupSharedPtr createAgentNode();
    nvsg::TransformSharedPtr createPoseNode();
    /// True between buildHierarchies and the next clearSession.
    bool hierarchiesBuilt() const { return m_hierarchiesBuilt; }

    void onFrameBegin(std::uint32_t frame) override;
    void onFrameDecoded(std::uint32_t frame) override;
    void onFrameDecodedLate(std::uint32_t) override {}

    nvsg::SceneSharedPtr scene;
    nvsg::TransformSharedPtr worldTransform;
    nvsg::SwitchSharedPtr dynamicObjectSwitch;
    /// The collision objects under "DOSwitch"; null outside createSwitches .. clearSession.
    std::unique_ptr<DynamicObjectManager> dynamicObjects;
    nvsg::GroupSharedPtr agentGroup;
    nvsg::GroupSharedPtr streamGroup;
    DebugLineList globalLines;
    DebugLineList scriptLines;
    /// The console's VM host (null without a console).
    std::unique_ptr<qScopeSCUDVMData*> scriptVM;
    AssetPresence assetPresence{};
    std::int32_t lastDecodedFrame = -1;
    std::unique_ptr<qStore::Root> sessionRoot;
    std::unique_ptr<qStore::Root> frameRoot;
    AssetRecord* assets[kAssetSlotCount] = {};
    AgentRecord* agents[kAssetSlotCount] = {};

private:
    void hideChildren(const nvsg::GroupSharedPtr& group);
    void autoZoom();

    bool m_hierarchiesBuilt = false;
};

/// The session of the running program; null outside its lifetime.
extern qScopeData* gScopeData;
