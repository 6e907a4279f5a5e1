#pragma once

// An agent: one character in play, an instance of an asset in one of the 32 agent slots.
// It carries what the scene shows of it (body, rig of joints, debug lines, contact lines,
// tracking marker), its value tree "Agent-%02i" and its per-frame records. Records are
// pooled per asset and built once per scan; a frame re-poses and re-masks them.

#include "app/capture/DebugLineList.h"
#include "app/capture/PageArena.h"
#include "kvtl/hashmap_dense_dynamic.h"
#include "kvtl/pod_vector.h"
#include "platform/scenix/Nodes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace KVutils {
class StringBuilder;
}
namespace qStore {
class Root;
struct Value;
} // namespace qStore

class AgentRecord;
class AssetRecord;
class EffectorRecord;
class PartRecord;
class StreamPose;
class StringCache;

/// Limits of one joint for one frame (from an EffectorModifyLimits packet).
struct EffectorLimits
{
    float minimum[4];
    float maximum[4];
    float middle[4];
};

/// Who set one drive value: a name from the string cache and an index.
struct EffectorSetter
{
    const wchar_t* text;
    std::int32_t index;
};

/// Appends lead, "[index]" (three digits at least, as %03i writes it), gap, text and trail to
/// the text of used characters in out, which holds size characters with its terminator; what
/// does not fit is cut. Returns the new length. Written by hand, and told the length rather
/// than measuring it: it runs several times for every joint of every frame.
std::size_t appendSetterText(wchar_t* out, std::size_t size, std::size_t used, const wchar_t* lead, std::int32_t index,
                             const wchar_t* gap, const wchar_t* text, const wchar_t* trail);

/// One joint's drive values for one frame (from an effector update packet).
struct EffectorUpdate
{
    enum ValueSet { Desired = 0, Actual = 1, ZeroPose = 2, ActualVelocity = 3 };

    float values[4][4];
    float opposeGravity;
    float stiffness;
    float strength;
    float damping;
    float injury;
    float stiffnessScale;
    float strengthScale;
    float dampingScale;
    EffectorSetter setBy[6];
    qStore::Value* node;
};

/// The setters an update packet names, in the places of EffectorUpdate::setBy: a string
/// token and an index each; a place the packet does not carry has no token.
struct EffectorSetterTokens
{
    /// Outside the 16-bit tokens.
    static constexpr std::uint32_t none = 0x10000;
    std::uint32_t token[6] = {none, none, none, none, none, none};
    std::int32_t index[6] = {};

    bool operator==(const EffectorSetterTokens& other) const
    {
        // Every joint of every frame asks: the record has no padding, so its bytes tell.
        static_assert(std::has_unique_object_representations_v<EffectorSetterTokens>);
        return std::memcmp(this, &other, sizeof other) == 0;
    }
};

/// What an update's setters read as: their texts, the drive summary and one "[index] name"
/// text per setter. Setters change only when another behaviour takes a joint over, so these
/// are kept per joint and made again only when the tokens differ from the last update's. A
/// token's text stays the same while agents live: only a scan empties the string cache, and
/// it deletes every agent before it decodes again.
struct EffectorSetterTexts
{
    static constexpr std::size_t summarySize = 256;
    /// Writes the drive summary of these setters into text (summarySize characters,
    /// terminated) and returns its length; the layout depends on the kind of update packet.
    using SummaryWriter = std::size_t (*)(const EffectorSetter (&setBy)[6], wchar_t* text);

    /// Makes the texts of tokens unless they and writer are those of the last call.
    void refresh(const EffectorSetterTokens& tokens, const StringCache& strings, SummaryWriter writer);

    SummaryWriter madeBy = nullptr;
    EffectorSetterTokens madeFrom;
    /// Text null where the packet names no setter.
    EffectorSetter setBy[6] = {};
    std::size_t summaryLength = 0;
    wchar_t summary[summarySize] = {};
    /// Empty where the packet names no setter.
    std::wstring entries[6];

private:
    void remake(const EffectorSetterTokens& tokens, const StringCache& strings, SummaryWriter writer);
};

/// One contact of the agent in the current frame.
struct ContactRecord
{
    AgentRecord* agentA;
    AgentRecord* agentB;
    PartRecord* partA;
    PartRecord* partB;
    std::int32_t levelIndex;
    std::uint8_t boundIndex;
    float position[3];
    float positionB[3];
    float normal[3];
    float force[3];
    float depth;
    float friction;
    float elasticity;
    std::uint8_t flags[3];
    std::uint8_t isEnvironment;
    std::int32_t highlightIndex;
};
static_assert(sizeof(ContactRecord) <= 128, "a contact takes 128 bytes of the frame arena");

/// The agent's instance of one joint.
class AgentEffector
{
public:
    AgentEffector(AgentRecord* owner, EffectorRecord* joint);

    /// Writes the update's values under branch; texts are those of the update's setters.
    void storeValues(const EffectorUpdate& update, const EffectorSetterTexts& texts, qStore::Value* branch) const;

    AgentRecord* agent;
    /// Null for a table entry that no descriptor filled.
    EffectorRecord* effector;
    EffectorLimits* modifiedLimits = nullptr;
    EffectorUpdate* values = nullptr;
    nvsg::TransformSharedPtr transform;
    DebugLineList frameLines;
    /// Of the last update stored for this joint.
    EffectorSetterTexts setterTexts;
};

/// Rotation of the rig for (twist, lean 1, lean 2).
nvmath::Quatf twistLeanToQuat(float twist, float lean1, float lean2);

class AgentRecord
{
public:
    /// The component kinds the agent panels switch.
    enum Component { Parts = 0, Rig = 1, DebugDraw = 2, Contacts = 3 };
    static constexpr std::uint64_t frameArenaBlockSize = 12992;
    static constexpr std::uint64_t contactRecordSize = 128;

    AgentRecord(AssetRecord* owner, nvsg::GroupSharedPtr rootGroup);
    ~AgentRecord();
    AgentRecord(const AgentRecord&) = delete;
    AgentRecord& operator=(const AgentRecord&) = delete;

    void setSlot(std::int32_t newSlot);
    /// Empties the value tree (and makes the categories again), the debug lines, the
    /// summaries and the stream table.
    void resetFrame();
    /// Draws the decoded frame: lines, contact lines, rig, tracking marker.
    void update();
    /// Poses the rig again from the frame's joint values, in the displayed value set.
    void updateRig();
    void addStream(StreamPose* pose);
    bool isPartShown(const wchar_t* streamName) const;
    void setPartShown(const wchar_t* streamName, bool on);
    void setComponentVisible(int kind, bool on);
    bool isComponentVisible(int kind) const;
    void setComponentOutlined(int kind, bool on);
    bool isComponentOutlined(int kind) const;
    /// A zeroed contact from the frame arena, or null when the arena has no memory.
    ContactRecord* addContact();
    void buildContactLines();
    void appendSummary(int summary, const wchar_t* text);
    nvmath::Sphere3f getBoundingSphere() const;
    nvsg::TransformSharedPtr getTrackingNode() const { return trackingMarker; }
    /// Null for an index outside the asset's parts.
    nvsg::TransformSharedPtr getPartTransform(std::uint32_t part) const;
    /// The node whose mask a component kind reads and sets; null for another kind.
    nvsg::NodeSharedPtr componentNode(int kind) const;
    /// Clears the per-frame blocks of every joint, the arena, contacts and highlights.
    void clearFrameData();

    AssetRecord* asset;
    std::int32_t slot = -1;
    std::int32_t frame = -1;
    std::unique_ptr<qStore::Root> root;
    qStore::Value* directInvokeNode = nullptr;
    qStore::Value* feedbackNode = nullptr;
    qStore::Value* profilingNode = nullptr;
    qStore::Value* tasksNode = nullptr;
    qStore::Value* scratchpadNode = nullptr;
    qStore::Value* characterNode = nullptr;
    qStore::Value* limbsNode = nullptr;
    qStore::Value* partsNode = nullptr;
    qStore::Value* effectorsNode = nullptr;
    kvtl::pod_vector<AgentEffector*> joints;
    kvtl::hashmap_dense_dynamic<const EffectorRecord*, AgentEffector*> jointMap;
    /// 0 Desired, 1 Actual, 2 ZeroPose.
    std::int32_t displayedValueSet = 0;
    /// 0 "Tasks", 1 "DirectInvoke", 2 "Feedback-Start"; null until first used.
    std::unique_ptr<KVutils::StringBuilder> summaries[3];
    kvtl::text_hashmap<StreamPose*> streams;
    kvtl::text_hashmap<std::uint8_t> shownStreams;
    PageArena frameArena;
    kvtl::pod_vector<ContactRecord*> contacts;
    kvtl::pod_vector<std::uint32_t> highlightWords;
    nvsg::StateSetSharedPtr partsStateSet;
    nvsg::StateSetSharedPtr rigStateSet;
    nvsg::GroupSharedPtr rootNode;
    nvsg::GroupSharedPtr contentGroup;
    nvsg::GroupSharedPtr partsGroup;
    kvtl::handle_vector<nvsg::TransformSharedPtr> partTransforms;
    nvsg::TransformSharedPtr trackingMarker;
    nvsg::GroupSharedPtr rigGroup;
    nvsg::TransformSharedPtr rigRoot;
    DebugLineList debugLines;
    DebugLineList contactLines;
    DebugLineList highlightLines;

private:
    void createCategories();
    void buildRig(const PartRecord* part, const nvsg::TransformSharedPtr& parent, std::uint32_t depth);
    void nameRoot();
    void rootName(wchar_t* name, std::size_t size) const;
};
