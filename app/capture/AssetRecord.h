#pragma once

// An asset: a kind of character the runtime describes once, in the zero frame, as body
// parts with collision shapes and the joints (effectors) between them. It owns those
// records, its value tree "Asset-%02i" and the pools of agent records and stream poses that
// the session builds once per scan, so a frame only moves pointers between lists.

#include "app/capture/qScopeShapePrimitive.h"
#include "kvtl/hashmap_dense_dynamic.h"
#include "kvtl/pod_vector.h"
#include "platform/scenix/Nodes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qStore {
class Root;
struct Value;
} // namespace qStore

class AgentRecord;
class AssetRecord;
class EffectorRecord;
class qScopeData;

/// One body part.
class PartRecord
{
public:
    AssetRecord* asset = nullptr;
    std::uint32_t index = 0;
    /// From the string cache.
    const wchar_t* name = L"";
    /// The shape; null for shapes without geometry.
    nvsg::DrawableSharedPtr geometry;
    nvmath::Mat44f toBoneTM;
    nvmath::Mat44f initialTM;
    float mass = 0.0f;
    /// The part's "[%02i] %s" branch; null when its path was taken.
    qStore::Value* node = nullptr;
    /// (x, y, z, 0) for a head part with a valid eye-offset row; null otherwise.
    std::unique_ptr<float[]> eyeOffset;
    /// The effector whose child part this is; null for a root part.
    EffectorRecord* parentJoint = nullptr;
    /// Effectors whose parent part this is, in description order.
    kvtl::pod_vector<EffectorRecord*> childJoints;

    /// Links an effector that names this part as its child or its parent.
    void attachJoint(EffectorRecord* joint);
    /// The part tree by names, from this part down, under branch.
    void addHierarchyNode(qStore::Value* branch) const;
    /// Two small spheres at (+-x, y, z) under transform, when the part has an eye offset.
    void addEyes(const nvsg::TransformSharedPtr& transform, const nvsg::StateSetSharedPtr& stateSet) const;
};

/// The values an effector descriptor gives.
struct EffectorDescriptor
{
    std::uint32_t jointIndex = 0;
    std::uint32_t typeIndex = 0;
    const wchar_t* name = L"";
    PartRecord* parentPart = nullptr;
    PartRecord* childPart = nullptr;
    float limitMin[4] = {};
    float limitMax[4] = {};
    float limitMid[4] = {};
    nvmath::Vec3f positionParent;
    nvmath::Vec3f positionChild;
    nvmath::Mat44f orientParent;
    nvmath::Mat44f orientChild;
    float axisSigns[4] = {1, 1, 1, 1};
    qStore::Value* node = nullptr;
};

/// One joint.
class EffectorRecord
{
public:
    /// Copies the descriptor; rebuilds the bone of the joint above this one (its length is
    /// the distance to this joint) and gives this joint the short default bone when its
    /// child part has no joint below it yet.
    EffectorRecord(AssetRecord* owner, const EffectorDescriptor& descriptor, bool threeDof);

    AssetRecord* asset;
    std::uint32_t jointIndex;
    std::uint32_t typeIndex;
    const wchar_t* name;
    PartRecord* parentPart;
    PartRecord* childPart;
    nvmath::Vec3f positionParent;
    nvmath::Vec3f positionChild;
    nvmath::Mat44f orientParent;
    nvmath::Mat44f orientChild;
    float limitMin[4];
    float limitMax[4];
    float limitMid[4];
    float axisSigns[4];
    qStore::Value* node;
    /// The joint's bone in the rig; null until one is made.
    nvsg::PrimitiveSharedPtr bone;
    std::int32_t is3Dof;
};

/// A posable copy of the asset's body, posed by TransformStream packets.
class StreamPose
{
public:
    StreamPose(AssetRecord* owner, const nvsg::TransformSharedPtr& rootTransform);

    AssetRecord* asset;
    AgentRecord* agent = nullptr;
    const wchar_t* name = L"";
    nvsg::TransformSharedPtr root;
    /// One per part slot in part order (an empty slot gets an empty transform).
    kvtl::handle_vector<nvsg::TransformSharedPtr> partTransforms;
};

/// The geometry of a shape (null for types without one).
nvsg::DrawableSharedPtr createShapeGeometry(const qScopeShapePrimitive& shape);
/// The shape's branch, values and the part branch's icon.
void describeShapePrimitive(const qScopeShapePrimitive& shape, qStore::Value* partBranch);

class AssetRecord
{
public:
    /// Parts and joints an asset may have: part indices of updates are one byte.
    static constexpr std::uint32_t maxParts = 256;
    static constexpr std::uint32_t maxJoints = 256;
    static constexpr std::uint32_t maxBodyId = 32;

    AssetRecord(qScopeData* session, std::uint32_t assetIndex);
    ~AssetRecord();
    AssetRecord(const AssetRecord&) = delete;
    AssetRecord& operator=(const AssetRecord&) = delete;

    /// Sets identity and sizes the tables, every entry empty (earlier records are freed).
    void init(std::uint32_t newBodyId, const std::wstring& identity, std::uint32_t partCount, std::uint32_t count1Dof,
              std::uint32_t count3Dof);
    /// The "Hierarchy" branch and the pools: agentCount agent records, streamCount poses.
    void buildHierarchy(std::uint32_t agentCount, std::uint32_t streamCount);
    bool isHierarchyBuilt() const { return m_hierarchyBuilt; }

    /// A record from the free pool (a new one when the pool ran out); null before the
    /// hierarchy is built, when there is nothing to take.
    AgentRecord* takeAgent();
    void releaseAgent(AgentRecord* agent);
    /// A pose from the free pool (grown when it ran out); null before the hierarchy exists.
    StreamPose* takeStream(AgentRecord* agent, const wchar_t* streamName);
    /// Every pose taken this frame back to the free pool.
    void resetStreams();
    /// The last part in part order without a parent joint; null when there is none.
    PartRecord* rootPart() const;
    PartRecord* part(std::uint32_t i) const { return i < parts.size() ? parts[i] : nullptr; }
    std::uint32_t partCount() const { return std::uint32_t(parts.size()); }
    std::uint32_t jointCount() const { return std::uint32_t(effectors.size()); }

    std::uint32_t index;
    std::wstring name;
    std::uint32_t bodyId = 0;
    std::unique_ptr<qStore::Root> root;
    qStore::Value* partsNode = nullptr;
    qStore::Value* effectorsNode = nullptr;
    kvtl::pod_vector<PartRecord*> parts;
    kvtl::pod_vector<EffectorRecord*> effectors;
    kvtl::pod_vector<EffectorRecord*> effectors1Dof;
    kvtl::pod_vector<EffectorRecord*> effectors3Dof;
    kvtl::pod_vector<AgentRecord*> freeAgents;
    kvtl::pod_vector<AgentRecord*> usedAgents;
    kvtl::pod_vector<StreamPose*> freeStreams;
    kvtl::pod_vector<StreamPose*> usedStreams;
    kvtl::text_hashmap<StreamPose*> streamsByName;

private:
    void freeDescription();
    bool addAgentRecord();
    bool addStreamPose();

    qScopeData* m_session;
    bool m_hierarchyBuilt = false;
};
