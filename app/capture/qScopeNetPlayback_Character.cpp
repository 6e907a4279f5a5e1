// The decoder's handlers of the packets that describe characters and their state: the
// runtime's identity, agent slots, animation streams, the asset, part and joint
// descriptors of the zero frame and the per-frame updates of the selected agent.

#include "app/capture/AgentRecord.h"
#include "app/capture/AssetRecord.h"
#include "app/capture/SceneNodeFlags.h"
#include "app/capture/StringCache.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qScopeNetPlayback.h"
#include "app/capture/qScopeSessionSeams.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace {

using qStore::literalName;

// The collision state bits' value names, with their lengths: every part of every frame
// writes some of them.
constexpr qStore::NameText kCollisionStateValueNames[9] = {literalName(L"Enabled"),
                                                           literalName(L"Collided"),
                                                           literalName(L"CollidedOther"),
                                                           literalName(L"CollidedSelf"),
                                                           literalName(L"CollidedEnvironment"),
                                                           literalName(L"PreviouslyCollided"),
                                                           literalName(L"PreviouslyCollidedOther"),
                                                           literalName(L"PreviouslyCollidedSelf"),
                                                           literalName(L"PreviouslyCollidedEnvironment")};

// Compares the narrow names with the wide ones index by index at compile time, so a difference in
// spelling, length or order yields false.
constexpr bool sameNames(const char* const (&names)[9], const qStore::NameText (&wide)[9])
{
    for (int i = 0; i < 9; ++i) {
        std::size_t n = 0;
        // The length test comes before the character test, so the wide text is not read past its
        // length when the narrow name is the longer one.
        for (; names[i][n] != 0; ++n)
            if (n >= wide[i].length || wchar_t(names[i][n]) != wide[i].text[n])
                return false;
        // Catches a narrow name that is only the start of the wide one: "Collided" against
        // "CollidedOther" matches for 8 characters, then fails because 8 is not 13.
        if (n != wide[i].length)
            return false;
    }
    return true;
}
// The part update indexes the wide table by collision bit, so an entry added, renamed or moved in
// one table alone has to stop the build here.
static_assert(sameNames(kCollisionStateNames, kCollisionStateValueNames), "the collision state names differ");

// Widens a packet vector to the four lanes that the tree and the records use. The fourth lane is
// set to zero, so out needs no clearing beforehand.
void toVector(const PacketVector3& v, float out[4])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = 0.0f;
}

// Copies the 16 elements in the packet's own order, with no transposition.
nvmath::Mat44f toMatrix(const PacketMatrix& m)
{
    nvmath::Mat44f result;
    for (int i = 0; i < 16; ++i)
        result.m[i] = m[std::size_t(i)];
    return result;
}

// Lowercases a copy and looks for the substring anywhere, so "Head" and "ForeHead_L" both match.
// The name must not be null, since a std::wstring is built from it.
bool containsHead(const wchar_t* name)
{
    std::wstring lower(name);
    for (wchar_t& c : lower)
        c = wchar_t(std::towlower(wint_t(c)));
    return lower.find(L"head") != std::wstring::npos;
}

// The child of branch at position, or null.
qStore::Value* childAt(const qStore::Value* branch, std::uint32_t position)
{
    // Testing for null first lets callers pass an asset branch that was never made. The position
    // is unsigned, so the one upper bound is enough.
    if (branch == nullptr || position >= branch->children.size())
        return nullptr;
    return branch->children[position];
}

// Appends lead[%03i]%s trail to a bounded summary of used characters and returns its new
// length; a missing text is the formatter's to show.
std::size_t appendSetter(wchar_t* summary, std::size_t size, std::size_t used, const wchar_t* lead, std::int32_t index,
                         const wchar_t* text, const wchar_t* trail)
{
    if (text != nullptr)
        return appendSetterText(summary, size, used, lead, index, L"", text, trail);
    // Needs room for at least one character and the terminator. Returning here also keeps size -
    // used below from wrapping around when the buffer is already full.
    if (used + 1 >= size)
        return used;
    // Lead and trail become part of the format string, so a percent sign in either would be read
    // as a conversion.
    KVutils::format(summary + used, size - used, (std::wstring(lead) + L"[%03i]%s" + trail).c_str(), index, text);
    // The new length is measured from the buffer, so a text that was cut short still gives the
    // right place for the next piece.
    return used + std::wcslen(summary + used);
}

// Removes the links that the two parts hold to a joint. It has to run before the joint is deleted,
// or the parts would keep pointers to freed memory.
void detachJoint(EffectorRecord* joint)
{
    // The child's link is cleared only while it still names this joint; a different joint attached
    // to the same child since then keeps its place.
    if (joint->childPart != nullptr && joint->childPart->parentJoint == joint)
        joint->childPart->parentJoint = nullptr;
    if (PartRecord* parent = joint->parentPart) {
        kvtl::pod_vector<EffectorRecord*>& list = parent->childJoints;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == joint) {
                // Closes the gap by shifting the later entries down, which keeps the order of the
                // remaining joints: removing b from a, b, c leaves a, c.
                for (std::size_t j = i + 1; j < list.size(); ++j)
                    list[j - 1] = list[j];
                list.pop_back();
                break;
            }
        }
    }
}

} // namespace

// Accepts the capture only if the protocol version and the game identifier's prefix both match,
// then records three settings in the session tree. A false return means that the packet cannot be
// used.
bool qScopeNetPlayback::handleIdentity(const IdentityPacket& packet)
{
    if (packet.protocolVersion() != kProtocolVersion) {
        qScopeNetLog::print(2, L"[qScopeNetPlayback] ERROR! Identity Packet - qScope protocol version %i expected, got %i, cannot continue analysis.",
                            int(kProtocolVersion), int(packet.protocolVersion()));
        return false;
    }
    const std::string identifier = packet.gameIdentifier();
    // An identifier shorter than three characters compares as unequal here rather than throwing,
    // so an empty one is rejected as unknown too.
    if (identifier.compare(0, 3, "Hv_") != 0) {
        qScopeNetLog::print(2, L"[qScopeNetPlayback] ERROR! Identity Packet - Unknown runtime target GameID (%S).", identifier.c_str());
        return false;
    }
    qStore::Root* root = session()->sessionRoot.get();
    // The character after the "Hv_" prefix selects the settings, and its case matters: 'z' sets
    // only HvRotateCharacterRoot and 'Z' only HvOldID. With a character other than 'Y', 'z' and
    // 'Z' all three are stored as false.
    const char flag = packet.gameIdChar(3);
    // A second decode of the zero frame finds them: the first values stand, and the
    // session tree gains no orphaned copies.
    if (root->lookup(L"HvGameIsYUp") != nullptr)
        return true;
    qStore::createBool(root, nullptr, flag == 'Y', L"HvGameIsYUp");
    qStore::createBool(root, nullptr, flag == 'z', L"HvRotateCharacterRoot");
    qStore::createBool(root, nullptr, flag == 'Z', L"HvOldID");
    return true;
}

// Brings the agent slots in line with the packet. Removals get a pass of their own before the
// assignments, so an asset that moves from slot 5 to slot 2 has left slot 5 by the time slot 2 is
// filled. A refusal stops at the first bad slot, and the changes made before it stay.
bool qScopeNetPlayback::handleAgentState(const AgentStatePacket& packet, std::int32_t frame)
{
    qScopeData* data = session();
    for (std::int32_t slot = 0; slot < std::int32_t(kAgentSlotCount); ++slot)
        if (packet.slotAsset(std::size_t(slot)) < 0)
            data->removeAgent(slot);
    for (std::int32_t slot = 0; slot < std::int32_t(kAgentSlotCount); ++slot) {
        const std::int32_t asset = packet.slotAsset(std::size_t(slot));
        if (asset < 0)
            continue;
        // A persistent AgentState lands in the zero frame, where the agents may not be made yet:
        // the frames assign them, so there it is passed over rather than costing the capture.
        const bool described = asset < std::int32_t(kAssetSlotCount) && data->assets[asset] != nullptr;
        // The short circuit matters: assignAgent is called only for an asset index that is in
        // range and has a record.
        if (described && data->assignAgent(asset, slot, frame) != nullptr)
            continue;
        // Frame zero skips just this slot and goes on with the next ones; in later frames the same
        // condition fails the packet.
        if (frame == 0) {
            qScopeNetLog::print(1, L"[qScopeNetPlayback] AgentState in the zero frame skipped (slot %i, asset %i)", slot, asset);
            continue;
        }
        // Both refusals fail the packet alike. They are kept apart so that the log tells an
        // unknown asset from a known one whose agent could not be assigned.
        if (!described)
            return refuse("qScopeNetPlayback::handleAgentState", L"AgentState gives slot %i asset %i, which the capture does not describe",
                          slot, asset);
        return refuse("qScopeNetPlayback::handleAgentState",
                      L"AgentState gives slot %i asset %i before that asset has agent records", slot, asset);
    }
    return true;
}

// Finds or activates the named stream's pose for an asset and agent, then overwrites the transform
// of each part with the packet's matrices.
bool qScopeNetPlayback::handleTransformStream(const TransformStreamPacket& packet, std::int32_t frame)
{
    qScopeData* data = session();
    const std::int32_t asset = packet.assetIndex();
    const std::int32_t slot = packet.agentSlot();
    // As for AgentState: a persistent stream in the zero frame may come before its poses exist.
    const auto skipped = [&] {
        // Returns true so that the callers below can pass the result straight on: a skipped stream
        // counts as handled.
        qScopeNetLog::print(1, L"[qScopeNetPlayback] TransformStream in the zero frame skipped (asset %i, agent %i)", asset, slot);
        return true;
    };
    // The index bounds are tested before the assets table is read, so the order of these
    // conditions must stay.
    if (asset < 0 || asset >= std::int32_t(kAssetSlotCount) || data->assets[asset] == nullptr || slot >= std::int32_t(kAgentSlotCount))
        return frame == 0 ? skipped() : refuse("qScopeNetPlayback::handleTransformStream", L"TransformStream names asset %i and agent %i, which the capture does not hold",
                      asset, slot);
    const wchar_t* name = stringCache->lookup(packet.streamName());
    StreamPose* pose = data->activateStream(asset, slot, name);
    if (pose == nullptr)
        return frame == 0 ? skipped() : refuse("qScopeNetPlayback::handleTransformStream", L"TransformStream for asset %i before that asset has stream poses", asset);
    const std::uint32_t parts = pose->asset->partCount();
    // A wrong count fails in frame zero as well, unlike the cases above. It is checked before the
    // loop, so a mismatched packet changes no transform.
    if (packet.numTms() != parts) {
        qScopeNetLog::print(2, L"[TransformStreamPacket] sending wrong number of TMs for asset (got %i, expected %i)",
                            int(packet.numTms()), int(parts));
        return false;
    }
    for (std::uint32_t i = 0; i < parts; ++i) {
        const nvsg::TransformSharedPtr& transform = pose->partTransforms[i];
        // The lock lasts for one pass of the loop, so each transform is held only while its own
        // matrix is set, and the pose as a whole does not change in one step.
        nvutil::WriteLock<nvsg::Transform> lock(*transform);
        transform->setMatrix(toMatrix(packet.partTransform(i)));
    }
    return true;
}

// Sizes an asset record that already exists, then files its identity in the asset's tree. The part
// and joint descriptors check their indices against the tables sized here, so this packet has to
// come before them.
bool qScopeNetPlayback::kvhv_handleAssetDescriptor(const AssetDescriptorPacket& packet)
{
    qScopeData* data = session();
    const std::uint32_t index = packet.assetIndex();
    if (index >= kAssetSlotCount || data->assets[index] == nullptr)
        return errorIn("qScopeNetPlayback::kvhv_handleAssetDescriptor");
    // Part indices of updates are one byte, joint indices too: larger tables name nothing.
    if (packet.numParts() > AssetRecord::maxParts ||
        std::uint64_t(packet.num1DofJoints()) + packet.num3DofJoints() > AssetRecord::maxJoints)
        return refuse("qScopeNetPlayback::kvhv_handleAssetDescriptor",
                      L"AssetDescriptor of asset %i asks for %u parts, %u 1Dofs and %u 3Dofs", int(index),
                      packet.numParts(), packet.num1DofJoints(), packet.num3DofJoints());
    // The counts are within the limits from here on. The joint sum above is made in 64 bits
    // because two large 32-bit counts could wrap: 4294967295 + 1 would come out as 0 and pass.
    AssetRecord* asset = data->assets[index];
    const std::wstring identifier = KVutils::utf8ToWide(packet.identifier());
    asset->init(packet.bodyId(), identifier, packet.numParts(), packet.num1DofJoints(), packet.num3DofJoints());
    qStore::createString(asset->root.get(), nullptr, identifier.c_str(), L"Identity");
    qStore::createUnsigned(asset->root.get(), nullptr, packet.bodyId(), L"IdentityID");
    return true;
}

// Looks up the offset by the asset's body ID. Failures are only logged and leave the part's offset
// as the caller set it, so a missing table does not cost the part its descriptor.
void qScopeNetPlayback::applyEyeOffset(AssetRecord* asset, PartRecord* part)
{
    float offset[3] = {};
    switch (qScopeSeams::lookupEyeOffset(asset->bodyId, offset)) {
    case qScopeSeams::EyeOffsetLookup::NoTable:
        qScopeNetLog::print(2, L"Cannot find eye-offset table (or it isn't a lua table) - check ui/halvern.lua");
        break;
    case qScopeSeams::EyeOffsetLookup::InvalidEntry:
        qScopeNetLog::print(2, L"Missing or invalid entry in eye-offset table for body ID %i", int(asset->bodyId));
        break;
    case qScopeSeams::EyeOffsetLookup::Found:
        // The part owns the array. It has four floats, with the last one zero, like the other
        // vectors of the capture.
        part->eyeOffset.reset(new float[4]{offset[0], offset[1], offset[2], 0.0f});
        break;
    }
}

// Files the part in the tree and fills its record. It relies on selectedAsset being set and its
// tables being sized, and tests only the part index.
bool qScopeNetPlayback::kvhv_handleGPartDescriptor(const GPartDescriptorPacket& packet)
{
    AssetRecord* asset = selectedAsset;
    const std::uint32_t index = packet.partIndex();
    if (index >= asset->partCount()) {
        qScopeNetLog::print(2, L"Invalid part index [%i] in GPartDescriptorPacket (asset %i has %i)", int(index), int(asset->index),
                            int(asset->partCount()));
        return false;
    }
    const wchar_t* name = stringCache->lookup(packet.name());
    // Index 3 with the name "Head" gives "[03] Head". Part updates later find this branch by its
    // position among the children of partsNode, not by its name, so the order of the children has
    // to follow the part indices.
    qStore::Value* node = qStore::createBranch(asset->root.get(), asset->partsNode, L"[%02i] %s", int(index), name);
    const qScopeShapePrimitive shape = packet.shape();
    describeShapePrimitive(shape, node);
    const PacketMatrix toBone = packet.toBoneTM();
    const PacketMatrix initial = packet.initialTM();
    // A branch that could not be made costs only the tree entries; the record below is still
    // filled, with a null node.
    if (node != nullptr) {
        node->createFloat(packet.mass(), L"Mass");
        node->createMatrix(toBone.data(), L"toBoneTM");
        node->createMatrix(initial.data(), L"initialTM");
    }
    // A second descriptor of the part updates the record in place, so joints that link it stay valid.
    PartRecord* part = asset->parts[index];
    if (part == nullptr) {
        part = new PartRecord;
        asset->parts[index] = part;
    }
    part->asset = asset;
    part->index = index;
    part->name = name;
    part->geometry = createShapeGeometry(shape);
    part->toBoneTM = toMatrix(toBone);
    part->initialTM = toMatrix(initial);
    part->mass = packet.mass();
    part->node = node;
    // Drops the offset of an earlier descriptor, so that a part whose new name no longer contains
    // "head", or whose lookup now fails, does not keep the old one.
    part->eyeOffset.reset();
    if (containsHead(name))
        applyEyeOffset(asset, part);
    return true;
}

namespace {

// The joint's branch under the asset's "Effectors" (limits written by the caller), then
// the record: an earlier one of the same index is unlinked and replaced.
template <typename WriteLimits>
void installJoint(AssetRecord* asset, EffectorDescriptor& d, bool threeDof, WriteLimits writeLimits)
{
    // Both parts in d must be non-null and both indices in range; the two callers check this
    // before they get here.
    qStore::Value* node = qStore::createBranch(asset->root.get(), asset->effectorsNode, L"[%02i] %s", int(d.jointIndex), d.name);
    if (node != nullptr) {
        node->imageIndex = threeDof ? 121 : 120;
        node->createString(d.parentPart->name, L"Parent");
        node->createString(d.childPart->name, L"Child");
        if (qStore::Value* limits = node->createBranch(L"Limits")) {
            limits->imageIndex = 61;
            writeLimits(limits);
        }
        const float positionParent[4] = {d.positionParent.x, d.positionParent.y, d.positionParent.z, 0.0f};
        const float positionChild[4] = {d.positionChild.x, d.positionChild.y, d.positionChild.z, 0.0f};
        node->createVector(positionParent, L"Position-Parent");
        node->createVector(positionChild, L"Position-Child");
        node->createMatrix(d.orientParent.m, L"Orient-Parent");
        node->createMatrix(d.orientChild.m, L"Orient-Child");
    }
    // Must be set before the record is built below, since the record is constructed from d.
    d.node = node;
    // The old joint is taken out of its parts and its type table before it is deleted, so neither
    // keeps a pointer to it.
    if (EffectorRecord* old = asset->effectors[d.jointIndex]) {
        detachJoint(old);
        // The old joint's own kind picks the table, since a joint that was 1Dof may be described
        // again as 3Dof.
        kvtl::pod_vector<EffectorRecord*>& kind = old->is3Dof != 0 ? asset->effectors3Dof : asset->effectors1Dof;
        // The slot is cleared only if it still holds the old joint: another joint described later
        // with the same type index may have taken it over.
        if (old->typeIndex < kind.size() && kind[old->typeIndex] == old)
            kind[old->typeIndex] = nullptr;
        delete old;
    }
    auto* effector = new EffectorRecord(asset, d, threeDof);
    asset->effectors[d.jointIndex] = effector;
    (threeDof ? asset->effectors3Dof : asset->effectors1Dof)[d.typeIndex] = effector;
    // Attaching comes last, after the old joint's links are gone, so that detaching the old one
    // cannot disturb the new one.
    d.parentPart->attachJoint(effector);
    d.childPart->attachJoint(effector);
}

// What both joint descriptors carry the same way.
template <typename Packet>
void describeCommon(const Packet& packet, const StringCache& strings, EffectorDescriptor& d)
{
    // The indices are copied unchecked; both callers compare them with the asset's tables first.
    d.jointIndex = packet.jointIndex();
    d.typeIndex = packet.typeIndex();
    d.name = strings.lookup(packet.name());
    const PacketVector3 pp = packet.positionParent(), pc = packet.positionChild();
    d.positionParent = {pp.x, pp.y, pp.z};
    d.positionChild = {pc.x, pc.y, pc.z};
    d.orientParent = toMatrix(packet.orientParent());
    d.orientChild = toMatrix(packet.orientChild());
}

} // namespace

// Describes a joint with one angle. It needs both of its parts described beforehand, as the record
// links them directly.
bool qScopeNetPlayback::kvhv_handleEffector1DofDescriptor(const Effector1DofDescriptorPacket& packet)
{
    AssetRecord* asset = selectedAsset;
    const std::uint32_t joint = packet.jointIndex(), type = packet.typeIndex();
    // The joint index counts through all joints of the asset, while the type index counts only
    // within the 1Dof table, so each is checked against its own size.
    if (joint >= asset->jointCount() || type >= asset->effectors1Dof.size()) {
        qScopeNetLog::print(2, L"Invalid joint index [%i], type index [%i] in Effector1DofDescriptorPacket (asset %i has %i, %i 1Dofs)",
                            int(joint), int(type), int(asset->index), int(asset->jointCount()), int(asset->effectors1Dof.size()));
        return false;
    }
    EffectorDescriptor d;
    d.parentPart = asset->part(packet.parentPart());
    d.childPart = asset->part(packet.childPart());
    if (d.parentPart == nullptr || d.childPart == nullptr)
        return refuse("qScopeNetPlayback::kvhv_handleEffector1DofDescriptor",
                      L"Effector1DofDescriptor of joint %i links parts %i and %i, which asset %i does not describe", int(joint),
                      int(packet.parentPart()), int(packet.childPart()), int(asset->index));
    describeCommon(packet, *stringCache, d);
    // The middle is the plain average: limits of -0.5 and 1.5 give 0.5.
    const float lo = packet.limitMin(), hi = packet.limitMax(), mid = (lo + hi) / 2.0f;
    // The single limit is repeated in all four lanes, so a 1Dof record has the same layout as a
    // 3Dof one. The packet carries no axis signs here, and 1 stands in for them.
    for (int i = 0; i < 4; ++i) {
        d.limitMin[i] = lo;
        d.limitMax[i] = hi;
        d.limitMid[i] = mid;
        d.axisSigns[i] = 1.0f;
    }
    // The tree shows the limits as single numbers; only the record holds the repeated lanes.
    installJoint(asset, d, false, [&](qStore::Value* limits) {
        limits->createFloat(lo, L"Min");
        limits->createFloat(hi, L"Max");
        limits->createFloat(mid, L"Mid");
    });
    return true;
}

// The counterpart of the 1Dof descriptor, with one limit and one sign per axis and the type index
// checked against the 3Dof table.
bool qScopeNetPlayback::kvhv_handleEffector3DofDescriptor(const Effector3DofDescriptorPacket& packet)
{
    AssetRecord* asset = selectedAsset;
    const std::uint32_t joint = packet.jointIndex(), type = packet.typeIndex();
    if (joint >= asset->jointCount() || type >= asset->effectors3Dof.size()) {
        qScopeNetLog::print(2, L"Invalid joint index [%i], type index [%i] in Effector3DofDescriptorPacket (asset %i has %i, %i 3Dofs)",
                            int(joint), int(type), int(asset->index), int(asset->jointCount()), int(asset->effectors3Dof.size()));
        return false;
    }
    EffectorDescriptor d;
    d.parentPart = asset->part(packet.parentPart());
    d.childPart = asset->part(packet.childPart());
    if (d.parentPart == nullptr || d.childPart == nullptr)
        return refuse("qScopeNetPlayback::kvhv_handleEffector3DofDescriptor",
                      L"Effector3DofDescriptor of joint %i links parts %i and %i, which asset %i does not describe", int(joint),
                      int(packet.parentPart()), int(packet.childPart()), int(asset->index));
    describeCommon(packet, *stringCache, d);
    toVector(packet.limitMin(), d.limitMin);
    toVector(packet.limitMax(), d.limitMax);
    // Only three lanes carry an axis. The fourth lanes of the minimum and maximum are already zero
    // from toVector, and the two arrays filled here get theirs below.
    for (int i = 0; i < 3; ++i) {
        d.limitMid[i] = (d.limitMin[i] + d.limitMax[i]) / 2.0f;
        d.axisSigns[i] = packet.axisSign(std::size_t(i));
    }
    d.limitMid[3] = 0.0f;
    d.axisSigns[3] = 0.0f;
    // The lambda writes from d itself, so the limits must be complete before this call.
    installJoint(asset, d, true, [&](qStore::Value* limits) {
        limits->createVector(d.limitMin, L"Min");
        limits->createVector(d.limitMax, L"Max");
        limits->createVector(d.limitMid, L"Mid");
    });
    return true;
}

// Writes the values of the whole body under the selected agent's character node. An agent must be
// selected, as the pointer is used without a test.
bool qScopeNetPlayback::kvhv_handleCharacterUpdate(const CharacterUpdatePacket& packet)
{
    AgentRecord* agent = selectedAgent;
    // Comes before the node check, so the agent's parts are shown even when the update then fails.
    setNodeVisible(agent->partsGroup, true);
    qStore::Value* character = agent->characterNode;
    if (character == nullptr)
        return errorIn("qScopeNetPlayback::kvhv_handleCharacterUpdate");
    qStore::Root* const root = agent->root.get();
    float v[4];
    toVector(packet.up(), v);
    qStore::createVector(root, character, v, literalName(L"Up"));
    toVector(packet.comVelocity(), v);
    qStore::createVector(root, character, v, literalName(L"COM-Vel"));
    toVector(packet.comAngularVelocity(), v);
    qStore::createVector(root, character, v, literalName(L"COM-AngVel"));
    const PacketMatrix com = packet.comTransform();
    qStore::createMatrix(root, character, com.data(), literalName(L"COM-TM"));
    return true;
}

// Stores one named variable of the character. The name is passed as an argument to "%s", so
// percent signs in it are not taken for conversions.
bool qScopeNetPlayback::kvhv_handleCharacterUpdateVar(const CharacterUpdateVarPacket& packet)
{
    if (selectedAgent == nullptr || selectedAgent->characterNode == nullptr)
        return errorIn("qScopeNetPlayback::kvhv_handleCharacterUpdateVar");
    const PacketVar var = packet.var();
    qStore::createFromPacketVar(selectedAgent->root.get(), selectedAgent->characterNode, var, L"%s", stringCache->lookup(var.name()));
    return true;
}

// Moves the part in the scene and files its values for the agent. The asset's entry for the part
// supplies the name and image of the agent's branch, so the part must have been described.
bool qScopeNetPlayback::kvhv_handleGPartUpdate(const GPartUpdatePacket& packet)
{
    AgentRecord* agent = selectedAgent;
    AssetRecord* asset = agent->asset;
    const std::uint32_t index = packet.partIndex();
    qStore::Value* entry = childAt(asset->partsNode, index);
    // The two tests differ: an index may lie within the part count and still have no entry, when
    // fewer parts were described than announced.
    if (index >= asset->partCount() || entry == nullptr)
        return refuse("qScopeNetPlayback::kvhv_handleGPartUpdate", L"GPartUpdate of part %i for agent %i (asset %i has %i described parts)",
                      int(index), agent->slot, int(asset->index), int(asset->partsNode != nullptr ? asset->partsNode->children.size() : 0));
    const PacketMatrix world = packet.worldTM();
    // An agent without a transform for this part still gets its tree values. The lock ends with
    // this block, before the tree is written.
    if (nvsg::TransformSharedPtr transform = agent->getPartTransform(index)) {
        nvutil::WriteLock<nvsg::Transform> lock(*transform);
        transform->setMatrix(toMatrix(world));
    }
    qStore::Root* const root = agent->root.get();
    qStore::Value* branch = qStore::createBranch(root, agent->partsNode, qStore::nameOf(entry));
    // The update still counts as handled, because the transform has already been set.
    if (branch == nullptr)
        return true;
    branch->imageIndex = entry->getImageIndex();
    qStore::createMatrix(root, branch, world.data(), literalName(L"WorldTM"));
    float v[4];
    toVector(packet.linearVelocity(), v);
    qStore::createVector(root, branch, v, literalName(L"Linear Velocity"));
    toVector(packet.angularVelocity(), v);
    qStore::createVector(root, branch, v, literalName(L"Angular Velocity"));
    const std::uint16_t flags = packet.collisionFlags();
    // With no flags set the branch is not made at all, so a missing CollisionState means that
    // nothing was reported.
    if (flags != 0) {
        if (qStore::Value* state = qStore::createBranch(root, branch, literalName(L"CollisionState"))) {
            state->imageIndex = 33;
            // Only set bits are written, as true: flags of 3 give Enabled and Collided, and the
            // other seven names stay absent rather than false. Bits above the ninth are ignored.
            for (int bit = 0; bit < 9; ++bit)
                if (flags & (1u << bit))
                    qStore::createBool(root, state, 1, kCollisionStateValueNames[bit]);
        }
    }
    return true;
}

namespace {

// The drive values both effector updates carry under the same names.
template <typename Packet>
void fillDrive(const Packet& packet, EffectorUpdate& u)
{
    // The update's memory comes from the arena through a cast and no constructor runs, so a drive
    // field added to EffectorUpdate has to be filled here as well.
    u.opposeGravity = packet.opposeGravity();
    u.stiffness = packet.stiffness();
    u.strength = packet.strength();
    u.damping = packet.damping();
    u.injury = packet.injury();
    u.stiffnessScale = packet.stiffnessScale();
    u.strengthScale = packet.strengthScale();
    u.dampingScale = packet.dampingScale();
}

// One setter's part of a drive summary: lead, "[index]name" of that setter, trail.
struct SummaryPiece
{
    // Joined with the setter's text into one run of the summary; setter is an index into the six
    // entries of setBy.
    const wchar_t* lead;
    int setter;
    const wchar_t* trail;
};

template <std::size_t N>
std::size_t writeSummary(const EffectorSetter (&setBy)[6], wchar_t* summary, const SummaryPiece (&pieces)[N])
{
    // Ends the text first, so the summary is a valid empty string even if no piece is appended.
    summary[0] = 0;
    std::size_t used = 0;
    for (const SummaryPiece& p : pieces)
        used = appendSetter(summary, EffectorSetterTexts::summarySize, used, p.lead, setBy[p.setter].index, setBy[p.setter].text, p.trail);
    // The length is returned so that the tree can store the summary without measuring it again.
    return used;
}

// "A:[i]name - M,K,D: [i]name, [i]name, [i]name": the desired angle and the three muscle values.
std::size_t write1DofSummary(const EffectorSetter (&setBy)[6], wchar_t* summary)
{
    // Places 1 and 2 are left out, as a 1Dof packet has no setters for them; the muscle values
    // keep places 3 to 5 in both kinds of joint.
    static constexpr SummaryPiece pieces[] = {{L"A:", 0, L""}, {L" - M,K,D: ", 3, L", "}, {L"", 4, L", "}, {L"", 5, L""}};
    return writeSummary(setBy, summary, pieces);
}

// "T,L1,L2:[i]name[i]name, [i]name,  - M,K,D: ...": twist, the two leans, then the muscle values.
std::size_t write3DofSummary(const EffectorSetter (&setBy)[6], wchar_t* summary)
{
    static constexpr SummaryPiece pieces[] = {{L"T,L1,L2:", 0, L""},      {L"", 1, L", "}, {L"", 2, L", "},
                                              {L" - M,K,D: ", 3, L", "}, {L"", 4, L", "}, {L"", 5, L""}};
    return writeSummary(setBy, summary, pieces);
}

// The update takes its setters from texts; its node under the agent's "Effectors", named as
// the asset's entry of the joint, holds their drive summary.
qStore::Value* fileEffectorUpdate(AgentRecord* agent, const qStore::Value* entry, const EffectorSetterTexts& texts, EffectorUpdate* update)
{
    // Copies all six setters, including the places that a 1Dof update leaves at their defaults.
    std::copy(std::begin(texts.setBy), std::end(texts.setBy), std::begin(update->setBy));
    qStore::Value* node =
        qStore::createString(agent->root.get(), agent->effectorsNode, texts.summary, texts.summaryLength, qStore::nameOf(entry));
    // If the node could not be made, the update simply keeps a null node.
    if (node != nullptr)
        node->imageIndex = entry->getImageIndex();
    update->node = node;
    return node;
}

} // namespace

// The common end of both effector updates: it turns the setter tokens into texts, files the
// summary in the tree and hands the values to the agent's joint. The summaryWriter is the only
// part that depends on the kind of joint.
bool qScopeNetPlayback::storeEffectorUpdate(const char* handler, const wchar_t* packetName, std::uint32_t joint, EffectorUpdate* update,
                                            const EffectorSetterTokens& tokens,
                                            std::size_t (*summaryWriter)(const EffectorSetter (&setBy)[6], wchar_t*))
{
    AgentRecord* agent = selectedAgent;
    AssetRecord* asset = agent->asset;
    qStore::Value* entry = childAt(asset->effectorsNode, joint);
    if (entry == nullptr)
        return refuse(handler, L"%s of joint %i for agent %i: asset %i describes no such joint", packetName, int(joint), agent->slot,
                      int(asset->index));
    // The agent's joint table may be shorter than the asset's, so its size is tested before it is
    // read.
    AgentEffector* x = joint < agent->joints.size() ? agent->joints[joint] : nullptr;
    if (x == nullptr || x->effector == nullptr) {
        // A joint without a record still gets its node before the update fails; its texts are not kept.
        EffectorSetterTexts unkept;
        unkept.refresh(tokens, *stringCache, summaryWriter);
        fileEffectorUpdate(agent, entry, unkept, update);
        return errorIn(handler);
    }
    // The refresh has to come first: the next call reads the summary and the setters from these
    // texts.
    x->setterTexts.refresh(tokens, *stringCache, summaryWriter);
    qStore::Value* node = fileEffectorUpdate(agent, entry, x->setterTexts, update);
    x->storeValues(*update, x->setterTexts, node);
    // Points into the agent's frame arena rather than owning a copy, so it is valid only as long
    // as the arena keeps this allocation.
    x->values = update;
    return true;
}

// Unpacks a one-angle update into the layout shared with 3Dof joints, then leaves the filing to
// storeEffectorUpdate. An agent must be selected.
bool qScopeNetPlayback::kvhv_handleEffector1DofUpdate(const Effector1DofUpdatePacket& packet)
{
    AgentRecord* agent = selectedAgent;
    const std::uint32_t joint = packet.jointIndex();
    // Checked before the allocation, so an invalid index takes nothing from the arena.
    if (joint >= agent->asset->jointCount()) {
        qScopeNetLog::print(2, L"Invalid effector index [%i] in Effector1DofUpdate (agent %i has %i)", int(joint), agent->slot,
                            int(agent->asset->jointCount()));
        return false;
    }
    auto* u = static_cast<EffectorUpdate*>(agent->frameArena.alloc(sizeof(EffectorUpdate)));
    if (u == nullptr)
        return errorIn("qScopeNetPlayback::kvhv_handleEffector1DofUpdate");
    // The order is desired, actual, zero pose, velocity. The 3Dof handler uses the same one, and
    // readers of the values rely on the position alone.
    const float sets[4] = {packet.desired(), packet.actual(), packet.zeroPose(), packet.actualVelocity()};
    for (int set = 0; set < 4; ++set)
        for (int lane = 0; lane < 4; ++lane)
            u->values[set][lane] = sets[set];
    fillDrive(packet, *u);
    // The packet's four setters are the desired angle and the three muscle values.
    EffectorSetterTokens setters;
    // Maps the packet's setters to the six summary places: setter 1 goes to place 3 and setter 3
    // to place 5. Places 1 and 2 keep their defaults.
    const int places[4] = {0, 3, 4, 5};
    for (int i = 0; i < 4; ++i) {
        setters.token[places[i]] = packet.setterName(std::size_t(i));
        setters.index[places[i]] = std::int32_t(packet.setterIndex(std::size_t(i)));
    }
    return storeEffectorUpdate("qScopeNetPlayback::kvhv_handleEffector1DofUpdate", L"Effector1DofUpdate", joint, u, setters,
                               write1DofSummary);
}

// The three-axis form of the update. It differs in that each value set is a vector and the packet
// fills all six setter places.
bool qScopeNetPlayback::kvhv_handleEffector3DofUpdate(const Effector3DofUpdatePacket& packet)
{
    AgentRecord* agent = selectedAgent;
    const std::uint32_t joint = packet.jointIndex();
    if (joint >= agent->asset->jointCount()) {
        qScopeNetLog::print(2, L"Invalid effector index [%i] in Effector3DofUpdate (agent %i has %i)", int(joint), agent->slot,
                            int(agent->asset->jointCount()));
        return false;
    }
    auto* u = static_cast<EffectorUpdate*>(agent->frameArena.alloc(sizeof(EffectorUpdate)));
    if (u == nullptr)
        return errorIn("qScopeNetPlayback::kvhv_handleEffector3DofUpdate");
    const PacketVector3 sets[4] = {packet.desired(), packet.actual(), packet.zeroPose(), packet.actualVelocity()};
    // Each set gets its three axes and a zero fourth lane, where the 1Dof handler repeats one
    // number four times.
    for (int set = 0; set < 4; ++set)
        toVector(sets[set], u->values[set]);
    fillDrive(packet, *u);
    EffectorSetterTokens setters;
    // The packet's setters are already in summary order, twist and the two leans and then the
    // muscle values, so no mapping is needed.
    for (int i = 0; i < 6; ++i) {
        setters.token[i] = packet.setterName(std::size_t(i));
        setters.index[i] = std::int32_t(packet.setterIndex(std::size_t(i)));
    }
    return storeEffectorUpdate("qScopeNetPlayback::kvhv_handleEffector3DofUpdate", L"Effector3DofUpdate", joint, u, setters,
                               write3DofSummary);
}

// Gives one joint of the selected agent new limits for the frame. The limits in the asset's own
// joint record are not touched.
bool qScopeNetPlayback::kvhv_handleEffectorModifyLimits(const EffectorModifyLimitsPacket& packet)
{
    const char* handler = "qScopeNetPlayback::kvhv_handleEffectorModifyLimits";
    qScopeData* data = session();
    const std::int32_t slot = packet.agentSlot();
    // The packet's slot is only tested for holding an agent; the limits themselves go to
    // selectedAgent.
    if (slot < 0 || slot >= std::int32_t(kAgentSlotCount) || data->agents[slot] == nullptr || selectedAgent == nullptr)
        return errorIn(handler);
    AgentRecord* agent = selectedAgent;
    const std::uint32_t joint = packet.jointIndex();
    if (joint >= agent->asset->jointCount()) {
        qScopeNetLog::print(2, L"Invalid effector index [%i] in EffectorModifyLimits (agent %i has %i)", int(joint), agent->slot,
                            int(agent->asset->jointCount()));
        return false;
    }
    // Taken from the frame arena, so there is nothing to free on the failure paths below.
    auto* limits = static_cast<EffectorLimits*>(agent->frameArena.alloc(sizeof(EffectorLimits)));
    if (limits == nullptr)
        return errorIn(handler);
    toVector(packet.limitMin(), limits->minimum);
    toVector(packet.limitMax(), limits->maximum);
    // Running over all four lanes is fine here: the fourth is zero in both limits, so its average
    // is zero too.
    for (int i = 0; i < 4; ++i)
        limits->middle[i] = (limits->minimum[i] + limits->maximum[i]) / 2.0f;
    AgentEffector* x = joint < agent->joints.size() ? agent->joints[joint] : nullptr;
    if (x == nullptr || x->effector == nullptr)
        return errorIn(handler);
    // Set last, when all three vectors are filled, so the joint never points at half-written
    // limits.
    x->modifiedLimits = limits;
    return true;
}
