#pragma once

// The scene the simulated runtime describes: assets with parts of every shape type and
// joints of both kinds, agents walking, falling and touching the ground, tasks, contacts,
// collision objects, debug lines, logs and diagnostics. Everything is a function of the
// seed, so one seed always gives the same bytes.

#include "tools/runtime-sim/WireWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace runtimesim {

/// Stream categories, one bit each, as the tool's TransmissionControl packet sets them.
enum StreamBit : std::uint32_t {
    kStreamTransforms = 1u << 0,
    kStreamContacts = 1u << 1,
    kStreamStaticMesh = 1u << 2,
    kStreamLog = 1u << 3,
    kStreamDebugDraw = 1u << 4,
    kStreamDynamicShapes = 1u << 5,
    kStreamScratchpad = 1u << 6,
    kStreamTasks = 1u << 7,
};

struct SceneOptions {
    std::uint64_t seed = 1;
    /// Agent slots in use, 1 to 32.
    int agents = 4;
    /// Z-up game ("Hv_z") instead of Y-up ("Hv_Y").
    bool zUp = false;
    /// Protocol version sent in Identity.
    std::uint8_t protocolVersion = 61;
    /// Describe the biped's arms with the general capsule and cylinder types (3 and 5)
    /// instead of the vertical ones, so tests can reach the tool's fallback for them.
    bool legacyShapes = false;
    WireDamage damage;
};

class SimScene
{
public:
    explicit SimScene(const SceneOptions& options);

    /// Identity, string-cache entries, descriptors and static geometry.
    void writeZeroFrame(std::vector<std::uint8_t>& bytes);
    /// Recorded frame number frame (from 1), BeginStep to EndStep.
    void writeFrame(std::uint32_t frame, std::vector<std::uint8_t>& bytes);
    /// Recorded frame number frame padded with debug lines past 1 MiB.
    void writeOversizedFrame(std::uint32_t frame, std::vector<std::uint8_t>& bytes);

    /// Categories to send (bit set = send); all at first.
    void setStreamFlags(std::uint32_t flags) { m_streams = flags; }
    std::uint32_t streamFlags() const { return m_streams; }

    /// Asset index of slot's agent in frame, or -1 for an empty slot.
    int slotAsset(int slot, std::uint32_t frame) const;
    /// Number of parts of asset.
    int partCount(int asset) const;
    /// Where part's joint with its parent lies in the world in frame, as seen from the part
    /// (first) and from its parent (second): the two agree while the limb stays attached.
    /// The root part's joint is its own centre, both times.
    std::pair<Vec3, Vec3> jointEnds(int slot, int asset, int part, std::uint32_t frame) const;
    /// The world transform of part in frame, as the part updates send it (Y up).
    Transform partWorld(int slot, int asset, int part, std::uint32_t frame) const;

    /// Texts asked for after the string cache went out (a fault of the scene: 0).
    int unregisteredStrings() const { return m_unregistered; }

    static constexpr int kAssetCount = 2;
    static constexpr float kTimeStep = 1.0f / 60.0f;

private:
    struct PartDef {
        std::string name;
        std::uint8_t shape;
        Vec3 dims;
        float mass;
        Vec3 offset; // rest position of the part's centre relative to the root, Y up
        float swing; // how the part follows the stride: +1, -1, or 0 for none
        int parent;  // the part it hangs from, or -1 for the root
        Vec3 pivot;  // rest position of the joint it turns about
        float bend;  // how far its joint flexes as the limb above swings forward: knees
    };
    struct JointDef {
        std::string name;
        bool threeDof;
        int parent, child;
        int typeIndex;
    };
    struct AssetDef {
        std::string identifier;
        std::uint16_t bodyId;
        std::vector<PartDef> parts;
        std::vector<JointDef> joints;
        int count1Dof = 0, count3Dof = 0;
        std::vector<int> feet;
    };
    struct AgentMotion {
        Vec3 centre;
        float radius, speed, phase;
        std::uint32_t fallOffset;
    };
    struct Pose {
        Vec3 position;
        float yaw;
        float stride;   // leg swing angle
        bool onGround;
        float height;
        Vec3 velocity;
    };

    std::uint16_t token(std::string_view text);
    void addStrings();
    void writeAsset(WireWriter& w, int asset);
    void writeStaticGeometry(WireWriter& w);
    void writeAgent(WireWriter& w, int slot, int asset, std::uint32_t frame);
    void writeTasks(WireWriter& w, int slot, const Pose& pose, std::uint32_t frame);
    void writeContacts(WireWriter& w, int slot, int asset, const Pose& pose, std::uint32_t frame);
    void writeDynamicShapes(WireWriter& w, std::uint32_t frame, bool withMesh);
    void writeDebugLines(WireWriter& w, int slot, const Pose& pose, std::uint32_t frame);
    void writeVar(WireWriter& w, std::uint8_t type, const char* name, const Pose& pose, std::uint32_t frame, int slot);
    Pose pose(int slot, std::uint32_t frame) const;
    Transform partTransform(int asset, int part, const Pose& pose, float swingPhase) const;
    Transform partMotion(const AssetDef& asset, int part, const Pose& pose, float swingPhase) const;
    Transform out(const Transform& t) const;
    Vec3 out(const Vec3& v) const;
    bool wants(std::uint32_t bit) const { return (m_streams & bit) != 0; }

    SceneOptions m_options;
    std::uint32_t m_streams = 0xFFFFFFFFu;
    std::vector<AssetDef> m_assets;
    std::vector<AgentMotion> m_motion;
    std::vector<std::uint32_t> m_slotChanges; // per epoch, the slot that changes
    std::vector<std::string> m_strings;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::uint16_t, TextHash, std::equal_to<>> m_tokens;
    std::vector<std::string> m_taskNames;
    std::uint64_t m_packetCount = 0;
    bool m_stringsSent = false;
    int m_unregistered = 0;
};

} // namespace runtimesim
