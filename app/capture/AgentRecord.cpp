/*
 * Turns one character's decoded frame into scene nodes and a value tree. Construction builds the
 * fixed graph (body parts, rig, line lists, marker) from the asset's tables, and later frames only
 * change transforms, masks and lines in it. Contacts and joint blocks are per-frame data:
 * clearFrameData drops them together, while resetFrame empties the tree, summaries and stream
 * table. Once a frame is filled in, update flushes the lines and poses the rig and marker, reading
 * part transforms that must already hold the frame's pose. Part and joint lists keep the asset's
 * indices, so an empty slot still takes a place.
 */
#include "app/capture/AgentRecord.h"

#include "app/capture/AssetRecord.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/SceneGeometry.h"
#include "app/capture/SceneNodeFlags.h"
#include "app/capture/StringCache.h"
#include "app/capture/qStore.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringBuilder.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

using nvmath::Quatf;
using nvmath::Vec3f;

namespace {

constexpr unsigned kOutlinedBit = kNodeOutlinedBit;
// The tracking marker's mask is this bit alone, so the component switches for visibility and
// outline, which work on other nodes, leave it as it is.
constexpr unsigned kTrackingMask = 0x80000000u;

// The mask is read and written back under one write lock, so no other bit set by another thread is
// lost in between.
void setMaskBit(const nvsg::NodeSharedPtr& node, unsigned bit, bool on)
{
    nvutil::WriteLock<nvsg::Node> lock(*node);
    const unsigned mask = node->getTraversalMask();
    node->setTraversalMask(on ? mask | bit : mask & ~bit);
}

// Rotation matrix (rows) to quaternion, with the usual case split on the largest diagonal.
Quatf matrixToQuat(const float m[3][3])
{
    // Row i of m holds the image of axis i, and the result is ordered x, y, z, w. Each case
    // divides by four times the component it takes from the diagonal, which keeps d well away from
    // zero. A quarter turn taking y onto z has m[0][0] = 1, m[1][2] = 1 and m[2][1] = -1: the
    // trace is 1, d is 2.83, and x and w both come out as 0.707.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0f) {
        const float d = 2.0f * std::sqrt(1.0f + trace);
        return {(m[1][2] - m[2][1]) / d, (m[2][0] - m[0][2]) / d, (m[0][1] - m[1][0]) / d, d / 4.0f};
    }
    // With a trace of zero or less, w may be close to zero and useless as a divisor. A half turn
    // about x has the diagonal 1, -1, -1: d = 2 * sqrt(4) = 4, so x = 1 and w = 0.
    if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float d = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
        return {d / 4.0f, (m[1][0] + m[0][1]) / d, (m[2][0] + m[0][2]) / d, (m[1][2] - m[2][1]) / d};
    }
    // Having failed the test above, m[0][0] can't be the largest here, so comparing the other two
    // is enough.
    if (m[1][1] > m[2][2]) {
        const float d = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
        return {(m[1][0] + m[0][1]) / d, d / 4.0f, (m[2][1] + m[1][2]) / d, (m[2][0] - m[0][2]) / d};
    }
    const float d = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
    return {(m[2][0] + m[0][2]) / d, (m[2][1] + m[1][2]) / d, d / 4.0f, (m[0][1] - m[1][0]) / d};
}

} // namespace

// The twist turns about z; the lean is one turn about an axis in the xy plane, by the length of
// (lean1, lean2). With twist 0, lean1 = pi/2 and lean2 = 0, theta is 1.571 and s is 0.450, which
// gives a swing of (0, 0.707, 0, 0.707), a quarter turn about y.
Quatf twistLeanToQuat(float twist, float lean1, float lean2)
{
    const Quatf twistQ{0.0f, 0.0f, std::sin(twist / 2.0f), std::cos(twist / 2.0f)};
    const float theta = std::sqrt(lean1 * lean1 + lean2 * lean2);
    Quatf swing;
    // No lean means no axis, and the division by theta would be 0/0; swing then keeps its default
    // value. Dividing the sine by theta also normalises the axis in the same step.
    if (theta / 2.0f > 0.0f) {
        const float s = std::sin(theta / 2.0f) / theta;
        swing = {-lean2 * s, lean1 * s, 0.0f, std::cos(theta / 2.0f)};
    }
    return swing * twistQ;
}

// ---- joints ----

AgentEffector::AgentEffector(AgentRecord* owner, EffectorRecord* joint)
    : agent(owner), effector(joint), transform(nvsg::Transform::create())
{
    // Drawn once here: resetFrame clears the agent's debugLines but not these, so the axes stay
    // with the joint for its whole life.
    frameLines.addCoordinateFrame(KVP::Matrix34(), 0.07f);
    frameLines.flush(true);
}

// An index of 7 reads [007], -5 reads [-05] and 1234 reads [1234], since the sign counts towards
// the width of three. Calls can be chained by passing the returned length as the next used.
std::size_t appendSetterText(wchar_t* out, std::size_t size, std::size_t used, const wchar_t* lead, std::int32_t index,
                             const wchar_t* gap, const wchar_t* text, const wchar_t* trail)
{
    // No room for even one more character: the text stays as it is and no terminator is written.
    // This also covers a size of 0, where size - 1 below would wrap round.
    if (used + 1 >= size)
        return used;
    const std::size_t last = size - 1;
    auto put = [&](wchar_t c) {
        if (used < last)
            out[used++] = c;
    };
    // Setter names and the pieces around them are a few characters long: copying up to the
    // terminator costs less than measuring each one first.
    auto putText = [&](const wchar_t* t) {
        while (*t != 0 && used < last)
            out[used++] = *t++;
    };
    // A 32-bit magnitude has at most ten digits, so sixteen places are enough.
    wchar_t number[16];
    std::size_t digits = 0;
    // Negating as unsigned keeps the lowest index valid: -2147483648 has no positive counterpart
    // in int32_t, but its magnitude fits here.
    std::uint32_t magnitude = index < 0 ? 0u - std::uint32_t(index) : std::uint32_t(index);
    // The loop runs at least once so that 0 still yields a digit. Digits come out lowest first and
    // are written backwards further down.
    do {
        number[digits++] = wchar_t(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    putText(lead);
    put(L'[');
    if (index < 0)
        put(L'-');
    for (std::size_t width = digits + (index < 0 ? 1 : 0); width < 3; ++width)
        put(L'0');
    while (digits != 0)
        put(number[--digits]);
    put(L']');
    putText(gap);
    putText(text);
    putText(trail);
    out[used] = 0;
    return used;
}

// The writer is compared as well as the tokens, because two kinds of update packet can name the
// same setters yet lay out the summary differently. madeBy starts as null, so the first call with
// a real writer makes the texts.
void EffectorSetterTexts::refresh(const EffectorSetterTokens& tokens, const StringCache& strings, SummaryWriter writer)
{
    if (madeBy != writer || !(madeFrom == tokens))
        remake(tokens, strings, writer);
}

void EffectorSetterTexts::remake(const EffectorSetterTokens& tokens, const StringCache& strings, SummaryWriter writer)
{
    madeBy = writer;
    madeFrom = tokens;
    for (int k = 0; k < 6; ++k) {
        // The check has to come before the cast: none is 0x10000, which would become token 0 in 16
        // bits and look up an unrelated string.
        const bool named = tokens.token[k] != EffectorSetterTokens::none;
        setBy[k] = {named ? strings.lookup(std::uint16_t(tokens.token[k])) : nullptr, tokens.index[k]};
    }
    // The writer reads setBy, so it runs only after all six places are filled.
    summaryLength = writer(setBy, summary);
    wchar_t text[qStore::maxNameLength + 1];
    for (int k = 0; k < 6; ++k) {
        // Cleared first, so a setter that the new update no longer names leaves no old text
        // behind. A token whose lookup gave null is treated the same way as a missing one.
        entries[k].clear();
        if (setBy[k].text != nullptr) {
            // Index 12 with the text Reach gives "[012] Reach"; a longer text is cut to what a
            // name in the value tree may hold.
            const std::size_t length = appendSetterText(text, qStore::maxNameLength + 1, 0, L"", setBy[k].index, L" ", setBy[k].text, L"");
            entries[k].assign(text, length);
        }
    }
}

// Writes one joint's numbers straight under the given branch, then the Scaling and SetBy groups
// below it. A null branch or a joint without a descriptor writes nothing, and a group whose branch
// could not be made is left out without stopping the rest.
void AgentEffector::storeValues(const EffectorUpdate& u, const EffectorSetterTexts& texts, qStore::Value* b) const
{
    using qStore::literalName;
    if (b == nullptr || effector == nullptr)
        return;
    // Every joint of every frame writes these: the names go in with their lengths known.
    qStore::Root* const r = b->root;
    // A three-axis joint stores its velocity as a vector, a single-axis joint only the first
    // component as a float, both under the same name.
    const bool threeDof = effector->is3Dof != 0;
    if (threeDof) {
        const float velocity[4] = {u.values[EffectorUpdate::ActualVelocity][0], u.values[EffectorUpdate::ActualVelocity][1],
                                   u.values[EffectorUpdate::ActualVelocity][2], 0.0f};
        qStore::createVector(r, b, velocity, literalName(L"ActualVel"));
    } else {
        qStore::createFloat(r, b, u.values[EffectorUpdate::ActualVelocity][0], literalName(L"ActualVel"));
    }
    qStore::createFloat(r, b, u.opposeGravity, literalName(L"OpposeGravity"));
    qStore::createFloat(r, b, u.stiffness, literalName(L"Stiffness"));
    qStore::createFloat(r, b, u.strength, literalName(L"Strength"));
    qStore::createFloat(r, b, u.damping, literalName(L"Damping"));
    if (qStore::Value* scaling = qStore::createBranch(r, b, literalName(L"Scaling"))) {
        scaling->imageIndex = 112;
        qStore::createFloat(r, scaling, u.injury, literalName(L"Injury"));
        qStore::createFloat(r, scaling, u.stiffnessScale, literalName(L"StiffnessScale"));
        qStore::createFloat(r, scaling, u.strengthScale, literalName(L"StrengthScale"));
        qStore::createFloat(r, scaling, u.dampingScale, literalName(L"DampingScale"));
    }
    if (qStore::Value* setBy = qStore::createBranch(r, b, literalName(L"SetBy"))) {
        setBy->imageIndex = 111;
        // The labels follow the order of EffectorUpdate::setBy and of texts.entries; the three
        // must change together.
        const qStore::NameText labels[6] = {threeDof ? literalName(L"Desired Twist") : literalName(L"Desired Angle"),
                                            literalName(L"Desired Lean1"),
                                            literalName(L"Desired Lean2"),
                                            literalName(L"Muscle Stiffness"),
                                            literalName(L"Muscle Strength"),
                                            literalName(L"Muscle Damping")};
        for (int k = 0; k < 6; ++k) {
            // Presence is decided by the update but the text comes from texts, so both must belong
            // to the same update.
            if (u.setBy[k].text == nullptr)
                continue;
            const std::wstring& text = texts.entries[k];
            if (qStore::Value* entry = qStore::createString(r, setBy, text.data(), text.size(), labels[k]))
                entry->imageIndex = 114;
        }
    }
}

// ---- agent ----

AgentRecord::AgentRecord(AssetRecord* owner, nvsg::GroupSharedPtr rootGroup)
    : asset(owner), jointMap(32), streams(12), shownStreams(12), frameArena(frameArenaBlockSize, frameArenaBlockSize),
      rootNode(std::move(rootGroup))
{
    // slot is still -1 here, so the tree starts under its address name; setSlot gives it the
    // slot's name later.
    wchar_t name[48];
    rootName(name, 48);
    root = std::make_unique<qStore::Root>(name);
    createCategories();
    joints.reserve(owner->effectors.size());
    // Joints are made for null effectors too, which keeps joint indices equal to the asset's. Only
    // real ones enter jointMap, and buildRig depends on that map being complete.
    for (EffectorRecord* e : owner->effectors) {
        auto* joint = new AgentEffector(this, e);
        joints.push_back(joint);
        if (e != nullptr)
            jointMap.insert(e, joint);
    }
    partsStateSet = createMaterialStateSet({0.15f, 0.15f, 0.2f}, {0.68f, 0.65f, 0.65f}, {0.15f, 0.15f, 0.15f}, 20.0f,
                                           {0.0f, 0.0f, 0.01f}, 1.0f, 0.0f, 1.0f);
    rigStateSet = createDiffuseStateSet({0.1f, 0.65f, 0.9f});

    contentGroup = nvsg::Group::create();
    {
        nvutil::WriteLock<nvsg::Group> lock(*rootNode);
        rootNode->setHints(nvsg::HINT_DYNAMIC);
        rootNode->addChild(contentGroup);
    }
    partsGroup = nvsg::Group::create();
    {
        nvutil::WriteLock<nvsg::Group> lock(*partsGroup);
        partsGroup->setTraversalMask(1);
        partsGroup->setHints(nvsg::HINT_DYNAMIC);
        partTransforms.reserve(owner->partCount());
        for (std::uint32_t i = 0; i < owner->partCount(); ++i) {
            const PartRecord* part = owner->part(i);
            nvsg::TransformSharedPtr transform;
            if (part != nullptr) {
                // Starts at the origin without rotation, at unit scale; the frame's pose is set on
                // this transform later.
                transform = createTransformWithChild(createGeoNode(part->geometry, partsStateSet), {0, 0, 0},
                                                     Quatf(), {1, 1, 1});
                part->addEyes(transform, partsStateSet);
            } else {
                // An empty part slot keeps its place, so part indices still match.
                transform = nvsg::Transform::create();
            }
            partTransforms.push_back(transform);
            partsGroup->addChild(transform);
        }
    }
    rigGroup = nvsg::Group::create();
    rigRoot = nvsg::Transform::create();
    {
        nvutil::WriteLock<nvsg::Group> lock(*rigGroup);
        rigGroup->addChild(rigRoot);
        rigGroup->setTraversalMask(1);
        rigGroup->setHints(nvsg::HINT_DYNAMIC);
        // The rig hangs below the root part. Without one, rigRoot stays empty and updateRig
        // returns early.
        if (const PartRecord* top = owner->rootPart())
            buildRig(top, rigRoot, 0);
    }
    {
        nvutil::WriteLock<nvsg::Group> lock(*contentGroup);
        contentGroup->addChild(partsGroup);
        contentGroup->addChild(rigGroup);
        // The rig and, further down, the contact lines start hidden, while debug lines start
        // visible; setComponentVisible switches them afterwards.
        setMaskBit(rigGroup, kNodeVisibleBit, false);
        contentGroup->addChild(debugLines.getTransform());
        setMaskBit(debugLines.getGeoNode(), kNodeVisibleBit, true);
        nvsg::GroupSharedPtr contactGroup = nvsg::Group::create();
        {
            nvutil::WriteLock<nvsg::Group> contactLock(*contactGroup);
            contactGroup->addChild(contactLines.getTransform());
            // Highlighted contacts live in a list of their own, because the outline bit belongs to
            // a whole node and not to a single line.
            setMaskBit(highlightLines.getGeoNode(), kOutlinedBit, true);
            if (g_observerHub != nullptr)
                g_observerHub->notifySceneChanged(highlightLines.getGeoNode().get());
            contactGroup->addChild(highlightLines.getTransform());
        }
        contentGroup->addChild(contactGroup);
        setMaskBit(contactLines.getGeoNode(), kNodeVisibleBit, false);
        trackingMarker = createTransformWithChild(createGeoNode(createIcosahedronGeometry(0.75f), partsStateSet),
                                                  {0, 0, 0}, Quatf(), {1, 1, 1});
        {
            nvutil::WriteLock<nvsg::Transform> markerLock(*trackingMarker);
            trackingMarker->setTraversalMask(kTrackingMask);
        }
        contentGroup->addChild(trackingMarker);
    }
}

// The joints are owned here, but the effectors they point to belong to the asset. Contacts lie in
// the arena and go with it, so they are not deleted one by one.
AgentRecord::~AgentRecord()
{
    for (AgentEffector* joint : joints)
        delete joint;
    frameArena.release();
}

// Walks from a part through its child joints, hanging each joint's transform below the one above
// and going on with the part at its far end. The transforms therefore nest as the body does, and
// updateRig can pose each joint relative to its parent joint.
void AgentRecord::buildRig(const PartRecord* part, const nvsg::TransformSharedPtr& parent, std::uint32_t depth)
{
    // A chain of joints can't be longer than the number of parts, so this bounds the recursion.
    if (depth > asset->partCount())
        return;
    for (EffectorRecord* j : part->childJoints) {
        AgentEffector* x = nullptr;
        if (!jointMap.find(j, &x) || x == nullptr)
            continue;
        // A joint is placed once (its transform then holds its bone): joints that form a
        // ring would otherwise make the rig a cycle.
        {
            nvutil::ReadLock<nvsg::Transform> placed(*x->transform);
            if (x->transform->getNumberOfChildren() != 0)
                continue;
        }
        // A joint without a bone yet gets an empty geometry node.
        nvsg::GeoNodeSharedPtr bone = j->bone ? createGeoNode(j->bone, rigStateSet) : nvsg::GeoNode::create();
        nvutil::WriteLock<nvsg::Transform> lock(*x->transform);
        // Has to happen before the recursion: a child count above zero is what marks the joint as
        // placed, which is also why a joint without a bone gets an empty node.
        x->transform->addChild(bone);
        x->transform->addChild(x->frameLines.getTransform());
        {
            nvutil::WriteLock<nvsg::Transform> parentLock(*parent);
            parent->addChild(x->transform);
        }
        if (j->childPart != nullptr && j->childPart != part)
            buildRig(j->childPart, x->transform, depth + 1);
    }
}

// Slot 3 gives "Agent-03". The longest address form is 33 characters, which fits the 48 that both
// callers provide.
void AgentRecord::rootName(wchar_t* name, std::size_t size) const
{
    // The whole address: a name of the registry must not collide with another record's.
    if (slot >= 0)
        KVutils::format(name, size, L"Agent-%02i", slot);
    else
        KVutils::format(name, size, L"Agent-Disabled-[%llx]",
                        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
}

void AgentRecord::nameRoot()
{
    wchar_t name[48];
    rootName(name, 48);
    root->rename(name);
}

// Going from slot 3 to 3 files the present name again, from 3 to 5 makes a new one, and any
// negative slot takes the address form, even if it was negative before.
void AgentRecord::setSlot(std::int32_t newSlot)
{
    // Agents keep their slot from frame to frame: the root already carries that slot's name,
    // which only needs to be filed again.
    const bool named = newSlot == slot && slot >= 0;
    // Assigned only after the comparison above, which needs the old slot.
    slot = newSlot;
    if (named)
        root->rename(root->name());
    else
        nameRoot();
}

// A null parent puts the branch at the top level. Each pointer may end up null if its branch can't
// be made, and Parts and Effectors are tried only when Character exists.
void AgentRecord::createCategories()
{
    using qStore::literalName;
    qStore::Root* r = root.get();
    auto branch = [r](qStore::Value* parent, qStore::NameText name, int image) {
        qStore::Value* value = qStore::createBranch(r, parent, name);
        if (value != nullptr)
            value->imageIndex = image;
        return value;
    };
    directInvokeNode = branch(nullptr, literalName(L"DirectInvoke"), 132);
    feedbackNode = branch(nullptr, literalName(L"Feedback"), 70);
    profilingNode = branch(nullptr, literalName(L"Profiling"), 164);
    tasksNode = branch(nullptr, literalName(L"Tasks"), 170);
    scratchpadNode = branch(nullptr, literalName(L"Scratchpad"), 157);
    characterNode = branch(nullptr, literalName(L"Character"), 27);
    limbsNode = branch(nullptr, literalName(L"Limbs"), 126);
    partsNode = characterNode != nullptr ? branch(characterNode, literalName(L"Parts"), 116) : nullptr;
    effectorsNode = characterNode != nullptr ? branch(characterNode, literalName(L"Effectors"), 116) : nullptr;
}

// Joint values, contacts and the arena are not touched here; clearFrameData handles those.
void AgentRecord::resetFrame()
{
    root->clear();
    // The category pointers refer to branches of the tree just cleared, so they are replaced
    // before anything can use them.
    createCategories();
    debugLines.clear();
    for (auto& summary : summaries)
        if (summary)
            summary->reset();
    // Names stay in the table and only their poses become null, so a stream that returns in the
    // next frame finds its entry again through addStream.
    for (std::uint32_t i = 0; i < streams.bucket_count(); ++i)
        if (streams.occupied(i))
            streams.slot_entry(i).value = nullptr;
}

void AgentRecord::clearFrameData()
{
    // Pointers to per-frame blocks are dropped before the arena is reset, so no joint is left
    // pointing at memory about to be reused.
    for (AgentEffector* joint : joints) {
        joint->modifiedLimits = nullptr;
        joint->values = nullptr;
    }
    frameArena.reset();
    // The contacts lie in the arena just reset, and the highlight words are matched to them by
    // index, so both lists are emptied along with it.
    contacts.clear();
    highlightWords.clear();
}

// assign succeeds only for a name already in the table, as after resetFrame; a new name is
// inserted. If a name comes twice, the later pose replaces the earlier one.
void AgentRecord::addStream(StreamPose* pose)
{
    if (!streams.assign(pose->name, pose))
        streams.insert(pose->name, pose);
}

bool AgentRecord::isPartShown(const wchar_t* streamName) const
{
    return streamName != nullptr && shownStreams.contains(streamName);
}

// The choice is kept by name and resetFrame leaves it alone, so it lasts while the poses
// themselves change from frame to frame.
void AgentRecord::setPartShown(const wchar_t* streamName, bool on)
{
    if (streamName == nullptr)
        return;
    if (on)
        shownStreams.insert(streamName, 1);
    else
        shownStreams.erase(streamName);
}

// Contacts stands for the plain contact lines only; the mask of highlightLines is not reached
// through here.
nvsg::NodeSharedPtr AgentRecord::componentNode(int kind) const
{
    switch (kind) {
    case Parts: return partsGroup;
    case Rig: return rigGroup;
    case DebugDraw: return debugLines.getGeoNode();
    case Contacts: return contactLines.getGeoNode();
    default: return nullptr;
    }
}

void AgentRecord::setComponentVisible(int kind, bool on)
{
    if (nvsg::NodeSharedPtr node = componentNode(kind))
        setNodeVisible(node, on);
}

// A kind without a node counts as hidden, matching setComponentVisible, which ignores it.
bool AgentRecord::isComponentVisible(int kind) const
{
    const nvsg::NodeSharedPtr node = componentNode(kind);
    if (!node)
        return false;
    nvutil::ReadLock<nvsg::Node> lock(*node);
    return (node->getTraversalMask() & kNodeVisibleBit) != 0;
}

void AgentRecord::setComponentOutlined(int kind, bool on)
{
    if (nvsg::NodeSharedPtr node = componentNode(kind))
        setNodeOutlined(node, on);
}

// The two line lists answer for themselves; parts and rig are read from the mask of their group.
bool AgentRecord::isComponentOutlined(int kind) const
{
    if (kind == DebugDraw)
        return debugLines.isOutlined();
    if (kind == Contacts)
        return contactLines.isOutlined();
    const nvsg::NodeSharedPtr node = componentNode(kind);
    if (!node)
        return false;
    nvutil::ReadLock<nvsg::Node> lock(*node);
    return (node->getTraversalMask() & kNodeOutlinedBit) != 0;
}

ContactRecord* AgentRecord::addContact()
{
    auto* c = static_cast<ContactRecord*>(frameArena.alloc(contactRecordSize));
    // Returning before either list grows keeps contacts and highlightWords the same length.
    if (c == nullptr)
        return nullptr;
    c->agentA = c->agentB = nullptr;
    c->partA = c->partB = nullptr;
    c->levelIndex = -1;
    c->boundIndex = 0xff;
    c->depth = 0.0f;
    c->flags[0] = c->flags[1] = c->flags[2] = 0;
    c->isEnvironment = 0;
    // Taken before the push, so it is the contact's own position: the third contact gets 2, and
    // its highlight word is highlightWords[2].
    c->highlightIndex = std::int32_t(contacts.size());
    highlightWords.push_back(0u);
    contacts.push_back(c);
    return c;
}

// Each contact becomes one line from its position along its normal, as long as the normal itself.
// Both kinds share a colour; being in the outlined list is what sets a highlighted contact apart.
void AgentRecord::buildContactLines()
{
    // Both lists were emptied by the flush at the end of the last build, and only this
    // function fills them.
    const Vec3f colour{0.25f, 0.8f, 0.8f};
    for (const ContactRecord* c : contacts) {
        const std::size_t word = std::size_t(c->highlightIndex);
        // Every contact has a whole word, of which only bit 0 is tested. A negative index turns
        // into a huge size_t and fails the range check.
        const bool highlighted = word < highlightWords.size() && (highlightWords[word] & 1u) != 0;
        const Vec3f from{c->position[0], c->position[1], c->position[2]};
        const Vec3f along{c->normal[0], c->normal[1], c->normal[2]};
        (highlighted ? highlightLines : contactLines).addLine(from, from + along, colour);
    }
    contactLines.flush(true);
    highlightLines.flush(true);
}

void AgentRecord::appendSummary(int summary, const wchar_t* text)
{
    if (summary < 0 || summary > 2)
        return;
    if (!summaries[summary])
        summaries[summary] = std::make_unique<KVutils::StringBuilder>();
    // The separator goes in front of later entries only: A and then B read "A, B".
    if (summaries[summary]->length() != 0)
        summaries[summary]->append(L", ");
    summaries[summary]->append(text);
}

// Measures the body alone, so debug lines, contacts and the marker don't widen it.
nvmath::Sphere3f AgentRecord::getBoundingSphere() const
{
    nvutil::ReadLock<nvsg::Group> lock(*partsGroup);
    return partsGroup->getBoundingSphere();
}

// An empty part slot within range returns its childless transform, not null.
nvsg::TransformSharedPtr AgentRecord::getPartTransform(std::uint32_t part) const
{
    return part < partTransforms.size() ? partTransforms[part] : nullptr;
}

void AgentRecord::update()
{
    debugLines.flush(true);
    buildContactLines();
    updateRig();
    static const wchar_t kComPath[] = L"Character/COM-TM";
    // The array size counts the terminator, hence the - 1: 16 characters are hashed, not 17.
    const qStore::Value* com = root->findEntry(qStore::hashPath(kComPath, sizeof kComPath / sizeof kComPath[0] - 1));
    nvutil::WriteLock<nvsg::Transform> lock(*trackingMarker);
    // Elements 12 to 14 hold the translation of the matrix. Without a usable matrix the marker
    // takes the whole transform of part 0, and with no parts either it stays where it was.
    if (com != nullptr && com->type == qStore::TypeMatrix && com->matrix != nullptr) {
        trackingMarker->setTranslation({com->matrix[12], com->matrix[13], com->matrix[14]});
    } else if (!partTransforms.empty()) {
        nvutil::ReadLock<nvsg::Transform> partLock(*partTransforms[0]);
        trackingMarker->setTrafo(partTransforms[0]->getTrafo());
    }
}

// Poses each joint relative to the joint above: first its rest frame from the descriptor's
// geometry, then the frame's angles on top. The rig as a whole follows the transform of the root
// part.
void AgentRecord::updateRig()
{
    const PartRecord* r = asset->rootPart();
    if (r == nullptr || r->index >= partTransforms.size())
        return;
    {
        nvmath::Trafo rootTrafo;
        {
            nvutil::ReadLock<nvsg::Transform> lock(*partTransforms[r->index]);
            rootTrafo = partTransforms[r->index]->getTrafo();
        }
        nvutil::WriteLock<nvsg::Transform> lock(*rigRoot);
        rigRoot->setTrafo(rootTrafo);
    }
    // Values outside the three angle sets are clamped, -1 to 0 and 7 to 2, so the velocity row is
    // never taken for angles.
    const int valueSet = displayedValueSet < 0 ? 0 : displayedValueSet > 2 ? 2 : displayedValueSet;
    for (AgentEffector* x : joints) {
        if (x->values == nullptr || x->effector == nullptr)
            return;
        const EffectorRecord* e = x->effector;
        const PartRecord* p = e->parentPart;
        const EffectorRecord* g = p != nullptr ? p->parentJoint : nullptr;
        float m[3][3];
        Vec3f t;
        // With no joint above, the rest frame is relative to the part itself. The indices are
        // swapped because orientParent holds the joint's axes in columns while matrixToQuat
        // expects them in rows.
        if (p == r || g == nullptr) {
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[i][j] = e->orientParent(j, i);
            t = e->positionParent;
        } else {
            // transpose(O) x C, and the offset from the joint above turned by C.
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[i][j] = e->orientParent(0, i) * g->orientChild(0, j) + e->orientParent(1, i) * g->orientChild(1, j) +
                              e->orientParent(2, i) * g->orientChild(2, j);
            // Both positions are in the frame of the shared part p. With an unrotated g, a joint
            // at z = 0.2 and g's child side at z = -0.1 give an offset of 0.3 along z.
            const Vec3f d = e->positionParent - g->positionChild;
            for (int j = 0; j < 3; ++j)
                t[j] = d.x * g->orientChild(0, j) + d.y * g->orientChild(1, j) + d.z * g->orientChild(2, j);
        }
        const Quatf q0 = matrixToQuat(m);
        const float* v = x->values->values[valueSet];
        Vec3f a;
        if (e->is3Dof != 0) {
            // Three-axis angles are measured from the middle of the limits, and limits modified in
            // this frame take precedence over the descriptor's. A value of 0.8 with middle 0.3 and
            // sign -1 gives -0.5.
            const float* mid = x->modifiedLimits != nullptr ? x->modifiedLimits->middle : e->limitMid;
            a = {(v[0] - mid[0]) * e->axisSigns[0], (v[1] - mid[1]) * e->axisSigns[1], (v[2] - mid[2]) * e->axisSigns[2]};
        } else {
            // A single-axis joint has one angle, applied as twist about z without middle or sign.
            a = {v[0], 0.0f, 0.0f};
        }
        nvmath::Trafo trafo;
        trafo.setTranslation(t);
        trafo.setOrientation(q0 * twistLeanToQuat(a.x, a.y, a.z));
        nvutil::WriteLock<nvsg::Transform> lock(*x->transform);
        x->transform->setTrafo(trafo);
    }
}
