/*
 * Holds the description of one kind of character, its parts and joints, and pools the agents and
 * stream poses built from it. init sizes the tables with null entries, which are filled as
 * descriptors arrive; buildHierarchy must come after that, because each pooled record copies the
 * layout of the tables when it is constructed. Afterwards takeAgent and takeStream move records
 * from the free to the used lists, and releaseAgent and resetStreams move them back. The
 * destructor deletes both lists of each pool before the description they refer to.
 */
#include "app/capture/AssetRecord.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/SceneGeometry.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/Format.h"

#include <cmath>

using nvmath::Vec3f;

namespace {

constexpr int kImageBranch = 116;
constexpr int kImageShape = 147;
constexpr float kTwoPi = 6.2831855f;
// Width of a bone whose parent part has no geometry to measure.
constexpr float kDefaultBoneWidth = 0.035f;

const wchar_t* shapeName(std::uint8_t type)
{
    switch (type) {
    case eShapeInvalid: return L"invalid";
    case eShapeSphere: return L"Sphere";
    case eShapeBox: return L"Box";
    case eShapeCapsule: return L"Capsule";
    case eShapeCapsuleVertical: return L"CapsuleVertical";
    case eShapeCylinder: return L"Cylinder";
    case eShapeCylinderVertical: return L"CylinderVertical";
    case eShapeMeshRef: return L"MeshRef";
    default: return L"[?]";
    }
}

// Picks the axis arguments for createBoneGeometry: three-axis joints use 0, 1, 2 and single-axis
// joints the rotated order 2, 0, 1.
void axisOrder(bool threeDof, int order[3])
{
    order[0] = threeDof ? 0 : 2;
    order[1] = threeDof ? 1 : 0;
    order[2] = threeDof ? 2 : 1;
}

} // namespace

// ---- shapes ----

nvsg::DrawableSharedPtr createShapeGeometry(const qScopeShapePrimitive& shape)
{
    // The meaning of the dimensions depends on the type: a sphere has its radius in d0, but
    // capsules and cylinders have the length in d0 and the radius in d1, which is why those two
    // calls pass d1 first.
    const float d0 = shape.dimension0(), d1 = shape.dimension1(), d2 = shape.dimension2();
    switch (shape.type()) {
    case eShapeSphere:
        return createSphereGeometry(8, 8, d0);
    case eShapeBox:
        return createBoxGeometry(d0, d1, d2);
    case eShapeCapsule:
        qScopeNetLog::print(2, L"qScopeShapePrimitive::eShapeCapsule - not supported, will use eShapeCapsuleVertical");
        [[fallthrough]];
    case eShapeCapsuleVertical:
        return createCapsuleGeometry(d1, d0);
    case eShapeCylinder:
        qScopeNetLog::print(2, L"qScopeShapePrimitive::eShapeCylinder - not supported, will use eShapeCylinderVertical");
        [[fallthrough]];
    case eShapeCylinderVertical:
        return createCylinderGeometry(d1, d0, 0.0f, kTwoPi);
    default:
        // Invalid, mesh references and unknown types have no geometry of their own.
        return nullptr;
    }
}

// Adds a branch named after the shape and picks the part's own image to match. The image of the
// part is set even when the shape's branch could not be made.
void describeShapePrimitive(const qScopeShapePrimitive& shape, qStore::Value* partBranch)
{
    if (partBranch == nullptr)
        return;
    const std::uint8_t type = shape.type();
    qStore::Value* branch = partBranch->createBranch(L"%s", shapeName(type));
    // Depends on the enum values running from sphere to vertical cylinder without other types
    // between them. Types outside that range keep their named branch but get no image and no
    // dimensions.
    if (type < eShapeSphere || type > eShapeCylinderVertical)
        return;
    if (branch != nullptr)
        branch->imageIndex = kImageShape;
    const float d0 = shape.dimension0(), d1 = shape.dimension1(), d2 = shape.dimension2();
    switch (type) {
    case eShapeSphere:
        partBranch->imageIndex = 161;
        if (branch != nullptr)
            branch->createFloat(d0, L"Radius");
        break;
    case eShapeBox: {
        partBranch->imageIndex = 55;
        // createVector takes four floats, so the last is only padding.
        const float dimensions[4] = {d0, d1, d2, 0.0f};
        if (branch != nullptr)
            branch->createVector(dimensions, L"Dimensions");
        break;
    }
    default:
        // What is left here is a capsule or a cylinder, and the enum order tells them apart.
        partBranch->imageIndex = type <= eShapeCapsuleVertical ? 42 : 56;
        if (branch != nullptr) {
            branch->createFloat(d1, L"Radius");
            branch->createFloat(d0, L"Length");
        }
        break;
    }
}

// ---- parts ----

void PartRecord::attachJoint(EffectorRecord* joint)
{
    // The child end is tested first, so a joint with this part at both ends counts as its parent
    // joint and is not listed as a child. A joint that touches the part at neither end is ignored.
    if (joint->childPart == this)
        parentJoint = joint;
    else if (joint->parentPart == this)
        childJoints.push_back(joint);
}

// Adds this part and then, through its child joints, the parts below it, so the branches nest as
// the body does. A joint with no child part, or one leading back to this part, adds nothing.
void PartRecord::addHierarchyNode(qStore::Value* branch) const
{
    if (branch == nullptr)
        return;
    qStore::Value* own = branch->createBranch(L"%s", name);
    if (own == nullptr)
        return;
    own->imageIndex = node != nullptr ? node->getImageIndex() : -1;
    for (EffectorRecord* joint : childJoints)
        if (joint->childPart != nullptr && joint->childPart != this)
            joint->childPart->addHierarchyNode(own);
}

// One offset serves both eyes, mirrored in x: (0.03, 0.1, 0.05) also places one at (-0.03, 0.1,
// 0.05). Both transforms share a single geometry node. Parts without an offset are left unchanged.
void PartRecord::addEyes(const nvsg::TransformSharedPtr& transform, const nvsg::StateSetSharedPtr& stateSet) const
{
    if (!eyeOffset || !transform)
        return;
    nvutil::WriteLock<nvsg::Transform> lock(*transform);
    nvsg::GeoNodeSharedPtr eye = createGeoNode(createSphereGeometry(14, 14, 0.021f), stateSet);
    const float x = eyeOffset[0], y = eyeOffset[1], z = eyeOffset[2];
    transform->addChild(createTransformWithChild(eye, {x, y, z}, nvmath::Quatf(), {1, 1, 1}));
    transform->addChild(createTransformWithChild(eye, {-x, y, z}, nvmath::Quatf(), {1, 1, 1}));
}

// ---- effectors ----

EffectorRecord::EffectorRecord(AssetRecord* owner, const EffectorDescriptor& d, bool threeDof)
    : asset(owner), jointIndex(d.jointIndex), typeIndex(d.typeIndex), name(d.name), parentPart(d.parentPart),
      childPart(d.childPart), positionParent(d.positionParent), positionChild(d.positionChild),
      orientParent(d.orientParent), orientChild(d.orientChild), node(d.node), is3Dof(threeDof ? 1 : 0)
{
    // Besides copying the descriptor, the constructor shapes bones, including the one of the joint
    // above, whose length is known only when the next joint arrives. The joint above must
    // therefore already be attached to the parent part.
    for (int i = 0; i < 4; ++i) {
        limitMin[i] = d.limitMin[i];
        limitMax[i] = d.limitMax[i];
        limitMid[i] = d.limitMid[i];
        axisSigns[i] = d.axisSigns[i];
    }
    int order[3];
    PartRecord* p = parentPart;
    if (p != nullptr && p->parentJoint != nullptr) {
        EffectorRecord* g = p->parentJoint;
        // Both points lie in the frame of the shared part, so their difference spans the bone from
        // the joint above to this one.
        const Vec3f v = positionParent - g->positionChild;
        // v turned into the child frame of the joint above.
        Vec3f local;
        for (int c = 0; c < 3; ++c)
            local[c] = v.x * g->orientChild(0, c) + v.y * g->orientChild(1, c) + v.z * g->orientChild(2, c);
        const float e = nvmath::length(local);
        float width = kDefaultBoneWidth;
        if (p->geometry) {
            nvutil::ReadLock<nvsg::Drawable> lock(*p->geometry);
            const nvmath::Box3f box = p->geometry->getBoundingBox();
            // The bone is 35% as wide as the part is in x: an extent of 0.2 gives 0.07. A part
            // with no geometry or an invalid box keeps the default width.
            if (box.isValid())
                width = 0.35f * (box.upper.x - box.lower.x);
        }
        axisOrder(g->is3Dof != 0, order);
        // Each further joint on the same part replaces this bone, so the last one constructed
        // decides its length.
        g->bone = createBoneGeometry(width, e, 0.15f, order[0], order[1], order[2]);
    }
    // The far part has no joints of its own yet, so there is nothing to measure and the bone gets
    // a fixed length of 0.2. If a joint is later built on that part, its constructor replaces this
    // bone through parentJoint.
    if (childPart != nullptr && childPart->childJoints.empty()) {
        axisOrder(threeDof, order);
        bone = createBoneGeometry(0.035f, 0.2f, 0.45f, order[0], order[1], order[2]);
    }
}

// ---- stream poses ----

StreamPose::StreamPose(AssetRecord* owner, const nvsg::TransformSharedPtr& rootTransform) : asset(owner), root(rootTransform)
{
    // One material is shared by all parts of the pose, unlike an agent's parts, which use the
    // agent's own state set.
    const nvsg::StateSetSharedPtr material = createMaterialStateSet(
        {0.1f, 0.1f, 0.1f}, {0.5f, 0.5f, 0.5f}, {0.15f, 0.15f, 0.15f}, 20.0f, {0.0f, 0.0f, 0.01f}, 1.0f, 0.0f, 1.0f);
    nvutil::WriteLock<nvsg::Transform> lock(*root);
    partTransforms.reserve(owner->partCount());
    for (std::uint32_t i = 0; i < owner->partCount(); ++i) {
        const PartRecord* part = owner->part(i);
        nvsg::TransformSharedPtr transform;
        if (part != nullptr) {
            transform = createTransformWithChild(createGeoNode(part->geometry, material), {0, 0, 0}, nvmath::Quatf(),
                                                 {1, 1, 1});
            part->addEyes(transform, material);
        } else {
            // An empty slot still gets a transform, so an index means the same part here, in the
            // asset and in an agent.
            transform = nvsg::Transform::create();
        }
        partTransforms.push_back(transform);
        root->addChild(transform);
    }
}

// ---- assets ----

AssetRecord::AssetRecord(qScopeData* session, std::uint32_t assetIndex)
    : index(assetIndex), streamsByName(1), m_session(session)
{
    // Index 7 names the tree "Asset-07".
    wchar_t rootName[16];
    KVutils::format(rootName, 16, L"Asset-%02i", int(assetIndex));
    root = std::make_unique<qStore::Root>(rootName);
    partsNode = qStore::createBranch(root.get(), nullptr, L"Parts");
    effectorsNode = qStore::createBranch(root.get(), nullptr, L"Effectors");
    if (partsNode != nullptr)
        partsNode->imageIndex = kImageBranch;
    if (effectorsNode != nullptr)
        effectorsNode->imageIndex = kImageBranch;
}

AssetRecord::~AssetRecord()
{
    // Agents and poses refer to the asset's parts and joints, so they are deleted before
    // freeDescription removes those.
    for (AgentRecord* agent : usedAgents)
        delete agent;
    for (AgentRecord* agent : freeAgents)
        delete agent;
    for (StreamPose* pose : usedStreams)
        delete pose;
    for (StreamPose* pose : freeStreams)
        delete pose;
    freeDescription();
}

// Joints are deleted through effectors alone; the tables by kind are just emptied, because
// deleting through them as well would free a record twice. A joint therefore has to be listed in
// effectors to be freed.
void AssetRecord::freeDescription()
{
    for (PartRecord* p : parts)
        delete p;
    for (EffectorRecord* e : effectors)
        delete e;
    parts.clear();
    effectors.clear();
    effectors1Dof.clear();
    effectors3Dof.clear();
}

void AssetRecord::init(std::uint32_t newBodyId, const std::wstring& identity, std::uint32_t partCount,
                       std::uint32_t count1Dof, std::uint32_t count3Dof)
{
    // A second descriptor for the asset starts its description again; the old records
    // are freed rather than left behind (nothing else holds them before the pools exist).
    freeDescription();
    // Larger ids are clamped to maxBodyId, not rejected.
    bodyId = newBodyId > maxBodyId ? maxBodyId : newBodyId;
    name = identity;
    parts.resize(partCount);
    // One table covers both kinds of joint: 2 single-axis and 3 three-axis joints make 5 entries.
    effectors.resize(count1Dof + count3Dof);
    effectors1Dof.resize(count1Dof);
    effectors3Dof.resize(count3Dof);
    // Null marks an entry that no descriptor has filled, and the loops over parts test for it.
    for (PartRecord*& p : parts)
        p = nullptr;
    for (EffectorRecord*& e : effectors)
        e = nullptr;
    for (EffectorRecord*& e : effectors1Dof)
        e = nullptr;
    for (EffectorRecord*& e : effectors3Dof)
        e = nullptr;
}

// Searches from the end, so if parts 0 and 4 both lack a parent joint, part 4 is the root.
// Unfilled entries are skipped, and the result is null when every part hangs from a joint.
PartRecord* AssetRecord::rootPart() const
{
    for (std::size_t i = parts.size(); i-- > 0;)
        if (parts[i] != nullptr && parts[i]->parentJoint == nullptr)
            return parts[i];
    return nullptr;
}

// The new record goes to the free list. Without a session or a scene node nothing is built and the
// result is false.
bool AssetRecord::addAgentRecord()
{
    nvsg::GroupSharedPtr node = m_session != nullptr ? m_session->createAgentNode() : nullptr;
    if (!node)
        return false;
    return freeAgents.push_back(new AgentRecord(this, node));
}

bool AssetRecord::addStreamPose()
{
    nvsg::TransformSharedPtr node = m_session != nullptr ? m_session->createPoseNode() : nullptr;
    if (!node)
        return false;
    return freeStreams.push_back(new StreamPose(this, node));
}

// Call once the parts and joints are in place, since the records built here read them in their
// constructors. A record that can't be built is skipped, and takeAgent or takeStream tries again
// when the pool runs dry.
void AssetRecord::buildHierarchy(std::uint32_t agentCount, std::uint32_t streamCount)
{
    qStore::Value* hierarchy = qStore::createBranch(root.get(), nullptr, L"Hierarchy");
    if (hierarchy != nullptr) {
        hierarchy->imageIndex = kImageBranch;
        if (const PartRecord* top = rootPart())
            top->addHierarchyNode(hierarchy);
    }
    freeAgents.reserve(agentCount);
    usedAgents.reserve(agentCount);
    for (std::uint32_t i = 0; i < agentCount; ++i)
        addAgentRecord();
    freeStreams.reserve(streamCount);
    usedStreams.reserve(streamCount);
    for (std::uint32_t i = 0; i < streamCount; ++i)
        addStreamPose();
    // From here on the pools may grow on demand; before this, an empty free list simply yields
    // null.
    m_hierarchyBuilt = true;
}

AgentRecord* AssetRecord::takeAgent()
{
    // The pools are sized by per-packet maxima; slots that exchange assets between two
    // decoded frames can still need one more record, which is built then.
    if (freeAgents.empty() && (!m_hierarchyBuilt || !addAgentRecord()))
        return nullptr;
    AgentRecord* agent = freeAgents.back();
    freeAgents.pop_back();
    usedAgents.push_back(agent);
    // Whatever its last user left in the tree, lines and summaries is cleared before the record is
    // handed out.
    agent->resetFrame();
    return agent;
}

// The record is reset in any case, but changes lists only if it is found among the used ones.
void AssetRecord::releaseAgent(AgentRecord* agent)
{
    agent->resetFrame();
    for (std::size_t i = 0; i < usedAgents.size(); ++i) {
        if (usedAgents[i] == agent) {
            // Closing the gap by shifting keeps the others in order: releasing A from A, B, C
            // leaves B, C.
            for (std::size_t j = i + 1; j < usedAgents.size(); ++j)
                usedAgents[j - 1] = usedAgents[j];
            usedAgents.pop_back();
            freeAgents.push_back(agent);
            return;
        }
    }
}

// A pose with an agent is filed in that agent's table, and one without in the asset's
// streamsByName. A name already filed there now points to the new pose.
StreamPose* AssetRecord::takeStream(AgentRecord* agent, const wchar_t* streamName)
{
    if (freeStreams.empty() && (!m_hierarchyBuilt || !addStreamPose()))
        return nullptr;
    StreamPose* pose = freeStreams.back();
    freeStreams.pop_back();
    usedStreams.push_back(pose);
    pose->agent = agent;
    // Set before filing, because addStream uses pose->name as its key.
    pose->name = streamName;
    if (agent != nullptr)
        agent->addStream(pose);
    else if (!streamsByName.assign(pose->name, pose))
        streamsByName.insert(pose->name, pose);
    return pose;
}

// Returns every pose in use, including those filed with agents. Only the asset's own table is
// cleared here; an agent's table is cleared by its resetFrame.
void AssetRecord::resetStreams()
{
    // Names are kept with a null pose, so takeStream can reuse the entry through assign.
    for (std::uint32_t slot = 0; slot < streamsByName.bucket_count(); ++slot)
        if (streamsByName.occupied(slot))
            streamsByName.slot_entry(slot).value = nullptr;
    for (StreamPose* pose : usedStreams)
        freeStreams.push_back(pose);
    usedStreams.clear();
}
