/*
 * Keeps the scene and the asset and agent tables of a session, and updates them as playback
 * decodes frames. The constructor builds the base nodes; createAssets then makes the asset
 * records, which buildHierarchies needs. For each frame, onFrameBegin hides the previous content,
 * assignAgent and activateStream show what the frame uses, and onFrameDecoded applies it. Agents
 * and poses belong to their assets and are reused between frames, so hiding is done with traversal
 * masks instead of removing nodes.
 */
#include "app/capture/qScopeData.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/AssetRecord.h"
#include "app/capture/DynamicObjectManager.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/SceneGeometry.h"
#include "app/capture/qScopeSessionSeams.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/scenix/Traversers.h"

#include <mutex>

using nvmath::Vec3f;

qScopeData* gScopeData = nullptr;

namespace {

// A mask of 0 keeps traversers out of the node while it stays attached to its parent.
void setMask(const nvsg::NodeSharedPtr& node, unsigned mask)
{
    nvutil::WriteLock<nvsg::Node> lock(*node);
    node->setTraversalMask(mask);
}

} // namespace

qScopeData::qScopeData()
{
    if (g_observerHub != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(g_observerHub->playbackLock);
        g_observerHub->playbackObservers.add(this);
    }
    scriptVM = std::make_unique<qScopeSCUDVMData*>(qScopeSeams::createConsoleVM(&scriptLines));
    scene = nvsg::Scene::create();
    createBaseNodes();
    createRoots();
    // Set last, so code that goes through the global finds the scene and the roots in place.
    gScopeData = this;
}

qScopeData::~qScopeData()
{
    // A later instance may have taken over the global; it must not be cleared for that one.
    if (gScopeData == this)
        gScopeData = nullptr;
    clearSession();
    // The console VM was given the address of scriptLines, so it is destroyed while that member
    // still exists. Resetting scriptVM alone would free only the cell that holds the pointer.
    if (scriptVM) {
        qScopeSeams::destroyConsoleVM(*scriptVM);
        scriptVM.reset();
    }
    scene.reset();
    sessionRoot.reset();
    frameRoot.reset();
    if (g_observerHub != nullptr) {
        std::lock_guard<std::recursive_mutex> lock(g_observerHub->playbackLock);
        g_observerHub->playbackObservers.remove(this);
    }
}

void qScopeData::createBaseNodes()
{
    nvutil::WriteLock<nvsg::Scene> lock(*scene);
    scene->setBackColor({0.08f, 0.08f, 0.08f, 1.0f});
    // Must exist before createSwitches, which hangs its groups under it.
    worldTransform = createTransform({0, 0, 0}, nvmath::Quatf());
    createSwitches();
    const nvsg::DirectedLightSharedPtr light1 =
        createDirectedLight(nvmath::normalize(Vec3f{-0.75f, 0.1f, 0.25f}), {0.5f, 0.5f, 0.52f});
    const nvsg::DirectedLightSharedPtr light2 =
        createDirectedLight(nvmath::normalize(Vec3f{0.75f, -0.45f, -0.65f}), {0.92f, 0.9f, 0.9f});
    nvsg::GroupSharedPtr sceneRoot = nvsg::Group::create();
    {
        nvutil::WriteLock<nvsg::Group> rootLock(*sceneRoot);
        sceneRoot->setName("SceneRoot");
        sceneRoot->addLightSource(light1);
        sceneRoot->addLightSource(light2);
        sceneRoot->addChild(worldTransform);
    }
    scene->setRootNode(sceneRoot);
}

// Agents and streams sit in plain groups and are hidden by mask; dynamic objects sit in a switch
// that starts with no active child.
void qScopeData::createSwitches()
{
    agentGroup = nvsg::Group::create();
    streamGroup = nvsg::Group::create();
    dynamicObjectSwitch = nvsg::Switch::create();
    {
        nvutil::WriteLock<nvsg::Group> lock(*agentGroup);
        agentGroup->addHints(nvsg::HINT_DYNAMIC);
        agentGroup->setName("AgentSwitch");
    }
    {
        nvutil::WriteLock<nvsg::Group> lock(*streamGroup);
        streamGroup->addHints(nvsg::HINT_DYNAMIC);
        streamGroup->setName("AnimGroup");
    }
    {
        nvutil::WriteLock<nvsg::Switch> lock(*dynamicObjectSwitch);
        dynamicObjectSwitch->addHints(nvsg::HINT_DYNAMIC);
        dynamicObjectSwitch->setName("DOSwitch");
        dynamicObjectSwitch->setInactive();
    }
    dynamicObjects = std::make_unique<DynamicObjectManager>(dynamicObjectSwitch);
    nvutil::WriteLock<nvsg::Transform> lock(*worldTransform);
    worldTransform->addChild(agentGroup);
    worldTransform->addChild(streamGroup);
    worldTransform->addChild(dynamicObjectSwitch);
    worldTransform->addChild(globalLines.getTransform());
    worldTransform->addChild(scriptLines.getTransform());
}

void qScopeData::createRoots()
{
    sessionRoot = std::make_unique<qStore::Root>(L"Session");
    frameRoot = std::make_unique<qStore::Root>(L"Frame");
}

// Leaves worldTransform in the scene but empty, and the groups null, so createAgentNode and
// createPoseNode return null afterwards.
void qScopeData::clearSession()
{
    {
        nvutil::WriteLock<nvsg::Transform> lock(*worldTransform);
        worldTransform->clearChildren();
    }
    agentGroup.reset();
    streamGroup.reset();
    dynamicObjects.reset();
    dynamicObjectSwitch.reset();
    globalLines.clear();
    if (sessionRoot)
        sessionRoot->clear();
    if (frameRoot)
        frameRoot->clear();
    for (AssetRecord*& asset : assets) {
        delete asset;
        asset = nullptr;
    }
    // These entries only borrow records from the assets, so they are set to null and not deleted.
    for (AgentRecord*& agent : agents)
        agent = nullptr;
    m_hierarchiesBuilt = false;
}

// Slots that already have a record keep it, so a repeated call only adds what is missing.
// Resetting lastDecodedFrame makes the next non-zero frame zoom the view again.
void qScopeData::createAssets(const AssetPresence& presence)
{
    assetPresence = presence;
    lastDecodedFrame = -1;
    for (std::uint32_t i = 0; i < kAssetSlotCount; ++i)
        if (presence.present[i] != 0 && assets[i] == nullptr)
            assets[i] = new AssetRecord(this, i);
}

// Slots without a record are skipped, and a missing part is logged without stopping the build.
void qScopeData::buildHierarchies()
{
    for (std::uint32_t i = 0; i < kAssetSlotCount; ++i) {
        if (assetPresence.present[i] == 0 || assets[i] == nullptr)
            continue;
        assets[i]->buildHierarchy(assetPresence.maxAgents[i], assetPresence.maxStreams[i]);
        for (std::uint32_t j = 0; j < assets[i]->partCount(); ++j)
            if (assets[i]->parts[j] == nullptr)
                qScopeNetLog::print(2, L"Missing part %i in Asset %i", int(j), int(i));
    }
    static const wchar_t kYUp[] = L"HvGameIsYUp";
    // The length leaves out the terminating zero: the array has 12 elements, the path 11
    // characters. A missing entry, one of another type and a false one all count as Z-up, whose up
    // vector (0,0,1) becomes (0,1,0).
    const qStore::Value* yUp = sessionRoot->findEntry(qStore::hashPath(kYUp, sizeof kYUp / sizeof kYUp[0] - 1));
    {
        nvutil::WriteLock<nvsg::Transform> lock(*worldTransform);
        nvmath::Trafo trafo;
        // A Z-up runtime world is turned -90 degrees about X into the viewer's Y-up world.
        if (yUp == nullptr || yUp->type != qStore::TypeBool || yUp->boolValue == 0)
            trafo.setOrientation({-0.7071068f, 0.0f, 0.0f, 0.7071068f});
        worldTransform->setTrafo(trafo);
    }
    nvtraverser::StrippingTraverser stripping;
    stripping.apply(scene);
    m_hierarchiesBuilt = true;
}

// The record loses its frame and slot before it goes back to its asset, so the next user does not
// get old values. A slot that is empty or out of range is ignored.
void qScopeData::removeAgent(std::int32_t agentSlot)
{
    if (agentSlot < 0 || agentSlot >= std::int32_t(kAssetSlotCount) || agents[agentSlot] == nullptr)
        return;
    AgentRecord* r = agents[agentSlot];
    r->frame = -1;
    r->setSlot(-1);
    r->asset->releaseAgent(r);
    agents[agentSlot] = nullptr;
}

AgentRecord* qScopeData::assignAgent(std::int32_t assetIndex, std::int32_t agentSlot, std::int32_t frameNumber)
{
    if (assetIndex < 0 || assetIndex >= std::int32_t(kAssetSlotCount) || agentSlot < 0 ||
        agentSlot >= std::int32_t(kAssetSlotCount) || assets[assetIndex] == nullptr)
        return nullptr;
    AgentRecord* r = agents[agentSlot];
    if (r != nullptr && r->asset == assets[assetIndex]) {
        // Only the first call for a frame resets the agent: a second call with frame 10 keeps what
        // frame 10 has gathered so far.
        if (r->frame != frameNumber)
            r->resetFrame();
        r->frame = frameNumber;
    } else {
        // Refuses before the old agent is removed: with no free agent and no hierarchy built, the
        // slot keeps what it has.
        if (r != nullptr && assets[assetIndex]->freeAgents.empty() && !assets[assetIndex]->isHierarchyBuilt())
            return nullptr;
        removeAgent(agentSlot);
        r = assets[assetIndex]->takeAgent();
        if (r == nullptr)
            return nullptr;
        agents[agentSlot] = r;
        r->frame = frameNumber;
    }
    r->setSlot(agentSlot);
    setMask(r->rootNode, 0xFFFFFFFFu);
    return r;
}

// A negative agentSlot is allowed and means a stream without an agent, so only the upper limit is
// tested.
StreamPose* qScopeData::activateStream(std::int32_t assetIndex, std::int32_t agentSlot, const wchar_t* streamName)
{
    if (assetIndex < 0 || assetIndex >= std::int32_t(kAssetSlotCount) || agentSlot >= std::int32_t(kAssetSlotCount) ||
        assets[assetIndex] == nullptr)
        return nullptr;
    AgentRecord* agent = agentSlot >= 0 ? agents[agentSlot] : nullptr;
    StreamPose* pose = assets[assetIndex]->takeStream(agent, streamName);
    if (pose == nullptr)
        return nullptr;
    // The caller still gets the pose of a hidden part, but its node is not switched on.
    if (agent != nullptr && !agent->isPartShown(pose->name))
        return pose;
    nvutil::WriteLock<nvsg::Transform> lock(*pose->root);
    // Adds bit 0 and keeps the others: a mask of 4 becomes 5.
    pose->root->setTraversalMask(pose->root->getTraversalMask() | 1u);
    return pose;
}

nvsg::GroupSharedPtr qScopeData::createAgentNode()
{
    if (!agentGroup)
        return nullptr;
    nvsg::GroupSharedPtr node = nvsg::Group::create();
    nvutil::WriteLock<nvsg::Group> lock(*agentGroup);
    agentGroup->addChild(node);
    return node;
}

nvsg::TransformSharedPtr qScopeData::createPoseNode()
{
    if (!streamGroup)
        return nullptr;
    nvsg::TransformSharedPtr node = createTransform({0, 0, 0}, nvmath::Quatf());
    nvutil::WriteLock<nvsg::Group> lock(*streamGroup);
    streamGroup->addChild(node);
    return node;
}

void qScopeData::hideChildren(const nvsg::GroupSharedPtr& group)
{
    if (!group)
        return;
    nvutil::WriteLock<nvsg::Group> lock(*group);
    for (unsigned i = 0; i < group->getNumberOfChildren(); ++i)
        setMask(group->getChild(i), 0u);
}

// Drops what belongs to one frame; assets, agents and their slots remain.
void qScopeData::onFrameBegin(std::uint32_t)
{
    frameRoot->clear();
    globalLines.clear();
    hideChildren(agentGroup);
    hideChildren(streamGroup);
    if (dynamicObjectSwitch) {
        nvutil::WriteLock<nvsg::Switch> lock(*dynamicObjectSwitch);
        dynamicObjectSwitch->setInactive();
    }
    if (dynamicObjects)
        dynamicObjects->active.clear();
    for (AssetRecord* asset : assets)
        if (asset != nullptr)
            asset->resetStreams();
    for (AgentRecord* agent : agents) {
        if (agent == nullptr)
            continue;
        // No real frame has number -1, so the next assignAgent for this slot resets the agent.
        agent->frame = -1;
        agent->clearFrameData();
    }
}

// Agents are updated and dynamic objects switched on before autoZoom, which measures them.
void qScopeData::onFrameDecoded(std::uint32_t frame)
{
    globalLines.flush(true);
    for (AgentRecord* agent : agents)
        if (agent != nullptr)
            agent->update();
    if (dynamicObjects && dynamicObjectSwitch) {
        nvutil::WriteLock<nvsg::Switch> lock(*dynamicObjectSwitch);
        for (const DynamicObject* object : dynamicObjects->active)
            dynamicObjectSwitch->setActive(object->childIndex);
    }
    // Frame 0 leaves lastDecodedFrame at -1, so the zoom waits for the first frame after it.
    if (frame == 0)
        return;
    if (lastDecodedFrame == -1)
        autoZoom();
    lastDecodedFrame = std::int32_t(frame);
}

// Measures the agent in slot 0 or, if there is none, the active dynamic objects.
void qScopeData::autoZoom()
{
    nvmath::Mat44f m;
    {
        nvutil::ReadLock<nvsg::Transform> lock(*worldTransform);
        m = worldTransform->getMatrix();
    }
    nvmath::Sphere3f sphere;
    if (agents[0] != nullptr) {
        sphere = agents[0]->getBoundingSphere();
    } else if (dynamicObjectSwitch) {
        nvutil::ReadLock<nvsg::Switch> lock(*dynamicObjectSwitch);
        sphere = dynamicObjectSwitch->getBoundingSphere();
    }
    // Written as a negation so that a NaN radius is rejected along with zero and negative ones.
    if (!(sphere.radius > 0.0f))
        return;
    // Only the centre needs converting: buildHierarchies gives worldTransform a rotation without
    // scale, so the radius stays the same.
    sphere.center = m.transformPoint(sphere.center);
    qScopeSeams::zoomViewportToSphere(sphere);
}
