/*
 * Generates a synthetic simulation as a binary packet stream: agents that walk circles, drop,
 * touch and report tasks, all computed from the options, the slot and the frame number. The
 * constructor builds two jointed assets, seeds the per-slot motion and registers every string;
 * writeZeroFrame then sends strings and descriptors, and writeFrame sends one step that refers to
 * them by number. Poses and slot occupancy are recomputed from the frame number, so nothing is
 * carried from one frame to the next except the string table and the packet counter handed to each
 * writer. The maths is Y-up with row vectors, and out() converts to Z-up only as values are
 * written.
 */
#include "tools/runtime-sim/SimScene.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace runtimesim {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kGravity = 9.81f;
constexpr std::uint32_t kEpochFrames = 200; // an agent slot changes once per epoch
constexpr std::uint32_t kEmptyFrames = 20;  // frames the changing slot stays empty
// The first 60 frames of each cycle are a drop from 2 m, the rest is walking; fallOffset shifts
// the cycle per slot.
constexpr std::uint32_t kFallCycle = 300;
// Stands for "no string" on the wire. token() casts the table size to 16 bits, so the table must
// stay below 65535 entries or a real string would take this number.
constexpr std::uint16_t kNoString = 0xFFFF;

enum Shape : std::uint8_t { kSphere = 1, kBox = 2, kCapsule = 3, kCapsuleVertical = 4, kCylinder = 5, kCylinderVertical = 6, kMeshRef = 7 };
// The values are sent as bytes and also index kCharacterNames in writeVar, and writeAgent loops
// from kFloat to kAddr, so they must stay contiguous and in this order.
enum VarType : std::uint8_t { kFloat = 0, kBool = 1, kInt = 2, kBitfield = 3, kString = 4, kVec3 = 5, kAddr = 6 };

// splitmix64: small, fast and the same on every platform.
struct Random {
    std::uint64_t state;
    // Steps the state, then scrambles a copy of it. The unsigned arithmetic wraps by definition,
    // so a seed gives the same sequence everywhere.
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Takes the top 24 bits, which a float holds exactly, and divides by 2^24 for a fraction in
    // [0, 1). With lo 2 and hi 6, a draw of 8388608 gives 2 + 4 * 0.5 = 4; rounding in the final
    // sum can still reach hi.
    float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() >> 40) / 16777216.0f; }
};

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Row vector v times the rotation of t.
Vec3 rotate(Vec3 v, const Transform& t)
{
    // The rows are the images of the X, Y and Z axes, so the result is their sum weighted by v;
    // rows[3] is left out, which makes this right for directions only.
    return add(add(scale(t.rows[0], v.x), scale(t.rows[1], v.y)), scale(t.rows[2], v.z));
}

// Row vector v as a point: rotated and moved by t.
Vec3 transformPoint(Vec3 v, const Transform& t) { return add(rotate(v, t), t.rows[3]); }

// Positive yaw turns the Z axis towards X: at a quarter turn rows[2] becomes {1, 0, 0}. pose()
// picks its yaw sign to suit this.
Transform yawRotation(float yaw)
{
    Transform t;
    t.rows[0] = {std::cos(yaw), 0, -std::sin(yaw)};
    t.rows[1] = {0, 1, 0};
    t.rows[2] = {std::sin(yaw), 0, std::cos(yaw)};
    return t;
}

// Sets only the position row; the result is a pure translation because a default Transform is
// taken to be the identity.
Transform translation(Vec3 p)
{
    Transform t;
    t.rows[3] = p;
    return t;
}

// a then b, for row vectors: v * a * b.
Transform compose(const Transform& a, const Transform& b)
{
    Transform t;
    // The axes of a are directions and are only rotated by b, while its origin below is a point
    // and also picks up b's translation.
    for (int i = 0; i < 3; ++i)
        t.rows[i] = rotate(a.rows[i], b);
    t.rows[3] = transformPoint(a.rows[3], b);
    return t;
}

} // namespace

// The order of random draws is part of the result: inserting or moving one changes every later
// value for the same seed.
SimScene::SimScene(const SceneOptions& options) : m_options(options)
{
    // The upper bound matches the 32 motions drawn below and the 32 slot entries in each agent
    // state packet; the lower bound keeps the modulo for m_slotChanges from dividing by zero.
    m_options.agents = std::clamp(m_options.agents, 1, 32);
    Random random{options.seed};

    // Parts stand on their own frames: the vertical capsule and cylinder types lie along
    // the frame's Y axis, so a limb's orientation travels in its transform, as a game's
    // does. Each part turns about the joint it hangs from, so limbs stay attached.
    const std::uint8_t armCapsule = options.legacyShapes ? kCapsule : kCapsuleVertical;
    // The arms are the only parts that can carry the kCapsule and kCylinder types; their
    // dimensions and joints stay the same either way.
    const std::uint8_t armCylinder = options.legacyShapes ? kCylinder : kCylinderVertical;
    // The last list holds the feet as indices into parts: 13 is Foot_L and 14 is Foot_R.
    // Reordering the parts means updating it, along with the parent numbers and the joints.
    AssetDef biped{"Biped01", 1, {}, {}, 0, 0, {13, 14}};
    // Offsets and pivots are rest positions in the asset's space, not relative to the parent. A
    // limb hangs from a pivot half its length above its centre: the upper arm is 0.28 long and
    // 1.52 - 1.38 = 0.14. Swing is a limb's total share of the stride, so a shin with its thigh's
    // swing adds no turn of its own beyond its bend. Parent links must end at -1, since partMotion
    // recurses along them.
    biped.parts = {
        {"Pelvis", kBox, {0.30f, 0.20f, 0.20f}, 10, {0, 1.00f, 0}, 0, -1, {0, 1.00f, 0}, 0},
        {"Spine", kCapsuleVertical, {0.25f, 0.12f, 0}, 8, {0, 1.20f, 0}, 0, 0, {0, 1.05f, 0}, 0},
        {"Chest", kBox, {0.35f, 0.25f, 0.20f}, 12, {0, 1.45f, 0}, 0, 1, {0, 1.33f, 0}, 0},
        {"Neck", kCylinderVertical, {0.10f, 0.05f, 0}, 1, {0, 1.65f, 0}, 0, 2, {0, 1.58f, 0}, 0},
        {"Head_Upper", kSphere, {0.11f, 0, 0}, 5, {0, 1.80f, 0}, 0, 3, {0, 1.70f, 0}, 0},
        {"UpperArm_L", armCapsule, {0.28f, 0.05f, 0}, 2, {-0.24f, 1.38f, 0}, -0.5f, 2, {-0.24f, 1.52f, 0}, 0},
        {"LowerArm_L", armCylinder, {0.26f, 0.04f, 0}, 1.5f, {-0.24f, 1.11f, 0}, -0.5f, 5, {-0.24f, 1.24f, 0}, 0},
        {"UpperArm_R", armCapsule, {0.28f, 0.05f, 0}, 2, {0.24f, 1.38f, 0}, 0.5f, 2, {0.24f, 1.52f, 0}, 0},
        {"LowerArm_R", armCylinder, {0.26f, 0.04f, 0}, 1.5f, {0.24f, 1.11f, 0}, 0.5f, 7, {0.24f, 1.24f, 0}, 0},
        {"Thigh_L", kCapsuleVertical, {0.40f, 0.07f, 0}, 7, {-0.10f, 0.75f, 0}, 1, 0, {-0.10f, 0.95f, 0}, 0},
        {"Shin_L", kCapsuleVertical, {0.40f, 0.05f, 0}, 4, {-0.10f, 0.35f, 0}, 1, 9, {-0.10f, 0.55f, 0}, 2.5f},
        {"Thigh_R", kCapsuleVertical, {0.40f, 0.07f, 0}, 7, {0.10f, 0.75f, 0}, -1, 0, {0.10f, 0.95f, 0}, 0},
        {"Shin_R", kCapsuleVertical, {0.40f, 0.05f, 0}, 4, {0.10f, 0.35f, 0}, -1, 11, {0.10f, 0.55f, 0}, 2.5f},
        {"Foot_L", kBox, {0.10f, 0.05f, 0.22f}, 1, {-0.10f, 0.05f, 0.05f}, 1, 10, {-0.10f, 0.12f, 0}, 0},
        {"Foot_R", kMeshRef, {0.10f, 0.05f, 0.22f}, 1, {0.10f, 0.05f, 0.05f}, -1, 12, {0.10f, 0.12f, 0}, 0},
    };
    // Each joint names its parent and child part, and the pair must agree with the child's parent
    // in the table above. The zero at the end is a placeholder for typeIndex, filled in below.
    biped.joints = {
        {"Spine", true, 0, 1, 0},      {"Chest", true, 1, 2, 0},      {"Neck", true, 2, 3, 0},
        {"Head", false, 3, 4, 0},      {"Shoulder_L", true, 2, 5, 0}, {"Elbow_L", false, 5, 6, 0},
        {"Shoulder_R", true, 2, 7, 0}, {"Elbow_R", false, 7, 8, 0},   {"Hip_L", true, 0, 9, 0},
        {"Knee_L", false, 9, 10, 0},   {"Hip_R", true, 0, 11, 0},     {"Knee_R", false, 11, 12, 0},
        {"Ankle_L", false, 10, 13, 0}, {"Ankle_R", false, 12, 14, 0},
    };
    // This asset has no separate foot parts, so the four legs themselves (2 to 5) are listed as
    // feet.
    AssetDef quad{"Quad02", 2, {}, {}, 0, 0, {2, 3, 4, 5}};
    // Diagonal legs share a swing sign (FL with BR, FR with BL), so they move together as in a
    // trot.
    quad.parts = {
        {"Body", kBox, {0.60f, 0.25f, 0.30f}, 30, {0, 0.70f, 0}, 0, -1, {0, 0.70f, 0}, 0},
        {"Head", kSphere, {0.12f, 0, 0}, 4, {0, 0.85f, 0.40f}, 0, 0, {0, 0.80f, 0.30f}, 0},
        {"Leg_FL", kCylinderVertical, {0.50f, 0.05f, 0}, 3, {-0.20f, 0.35f, 0.25f}, 1, 0, {-0.20f, 0.60f, 0.25f}, 0},
        {"Leg_FR", kCapsuleVertical, {0.50f, 0.05f, 0}, 3, {0.20f, 0.35f, 0.25f}, -1, 0, {0.20f, 0.60f, 0.25f}, 0},
        {"Leg_BL", kCylinderVertical, {0.50f, 0.05f, 0}, 3, {-0.20f, 0.35f, -0.25f}, -1, 0, {-0.20f, 0.60f, -0.25f}, 0},
        {"Leg_BR", kCapsuleVertical, {0.50f, 0.05f, 0}, 3, {0.20f, 0.35f, -0.25f}, 1, 0, {0.20f, 0.60f, -0.25f}, 0},
    };
    quad.joints = {{"Neck", true, 0, 1, 0}, {"Hip_FL", false, 0, 2, 0}, {"Hip_FR", false, 0, 3, 0},
                   {"Hip_BL", false, 0, 4, 0}, {"Hip_BR", false, 0, 5, 0}};
    m_assets = {biped, quad};
    // Joints are numbered separately within their kind, and the counters end up as the totals sent
    // in the asset descriptor. For the biped, Spine, Chest and Neck get 0, 1 and 2, Head starts
    // the other kind at 0, and Shoulder_L goes on with 3.
    for (AssetDef& asset : m_assets) {
        for (JointDef& joint : asset.joints)
            joint.typeIndex = joint.threeDof ? asset.count3Dof++ : asset.count1Dof++;
    }

    // All 32 slots are drawn whatever the agent count, so a slot walks the same path for a given
    // seed no matter how many agents take part.
    for (int slot = 0; slot < 32; ++slot) {
        AgentMotion motion;
        motion.centre = {random.uniform(-12, 12), 0, random.uniform(-12, 12)};
        motion.radius = random.uniform(2, 6);
        motion.speed = random.uniform(0.8f, 1.8f);
        motion.phase = random.uniform(0, 2 * kPi);
        motion.fallOffset = static_cast<std::uint32_t>(random.next() % kFallCycle);
        m_motion.push_back(motion);
    }
    // Names the one slot that changes in each epoch. The table is read modulo its size, so the
    // schedule repeats after 64 epochs.
    for (int epoch = 0; epoch < 64; ++epoch)
        m_slotChanges.push_back(static_cast<std::uint32_t>(random.next() % static_cast<std::uint64_t>(m_options.agents)));
    // The position in this list is the task number: writeTasks sends 0 for Locomotion, 1 for
    // Balance and 2 for Fall.
    m_taskNames = {"Locomotion", "Balance", "Fall", "LookAt", "GetUp"};
    // Has to come last, because it walks the task names and assets filled in above.
    addStrings();
}

// Registers the texts used while writing, before any are sent. A text used in writeFrame but
// absent here would go out as kNoString and be counted in m_unregistered.
void SimScene::addStrings()
{
    const char* const texts[] = {
        "Dec 16 2026 05:00:00", "Animation", "maxSpeed", "phase", "state", "targetTM", "Walking", "Falling", "err",
        "Speed", "OnGround", "StepCount", "ContactMask", "Gait", "Heading", "Controller", "Walk", "Tumble",
        "SetGait", "speed", "gait", "flags", "target", "handle", "enabled", "count", "Brain", "ok",
        "World", "Loco", "frame", "Agent spawned", "Foot slipping", "Solver did not converge",
        "src/Behaviours/Locomotion.cpp", "Physics", "Behaviours", "World::step", "Agent::update", "Agent::solve"};
    for (const char* text : texts)
        token(text);
    for (const std::string& name : m_taskNames)
        token(name);
    // Names the assets share, such as Neck, keep the number they got first, since token() returns
    // the existing entry.
    for (const AssetDef& asset : m_assets) {
        for (const PartDef& part : asset.parts)
            token(part.name);
        for (const JointDef& joint : asset.joints)
            token(joint.name);
    }
}

// Returns the number of a text, adding it to the table on first use. Once writeZeroFrame has sent
// the table, a new text can no longer be announced, so it is counted and kNoString is returned.
std::uint16_t SimScene::token(std::string_view text)
{
    const auto found = m_tokens.find(text);
    if (found != m_tokens.end())
        return found->second;
    if (m_stringsSent) {
        ++m_unregistered;
        return kNoString;
    }
    // The number is the text's position in m_strings, which is the index writeZeroFrame sends with
    // it, so entries must never be removed or reordered.
    const auto next = static_cast<std::uint16_t>(m_strings.size());
    m_strings.emplace_back(text);
    m_tokens.emplace(std::string(text), next);
    return next;
}

// An asset number outside the range, such as the -1 slotAsset gives for an empty slot, counts as
// zero parts.
int SimScene::partCount(int asset) const
{
    return asset >= 0 && asset < kAssetCount ? static_cast<int>(m_assets[static_cast<std::size_t>(asset)].parts.size()) : 0;
}

// Returns the asset in a slot at a frame, or -1 when the slot is empty or not in use. It replays
// the change schedule from the start rather than keeping state, so frames can be asked for in any
// order, at a cost that grows with the epoch.
int SimScene::slotAsset(int slot, std::uint32_t frame) const
{
    if (slot < 0 || slot >= m_options.agents)
        return -1;
    const std::uint32_t epoch = frame / kEpochFrames;
    int changes = 0;
    // Counts the changes of finished epochs only; the current one depends on how far into it the
    // frame is.
    for (std::uint32_t e = 0; e < epoch; ++e)
        changes += m_slotChanges[e % m_slotChanges.size()] == static_cast<std::uint32_t>(slot);
    // If epoch 2 picks this slot, frames 400 to 419 return -1 and from 420 the change counts. The
    // test on frame keeps every slot in use filled at frame 0, even the one picked by epoch 0.
    if (m_slotChanges[epoch % m_slotChanges.size()] == static_cast<std::uint32_t>(slot) && frame > 0) {
        if (frame % kEpochFrames < kEmptyFrames)
            return -1;
        ++changes;
    }
    // Each change moves the slot on to the next asset, and neighbouring slots start on different
    // ones. With two assets, slot 1, seed 7 and no changes give 8 % 2 = 0, and one change gives 1.
    return static_cast<int>((static_cast<std::uint64_t>(slot) + m_options.seed + static_cast<std::uint64_t>(changes)) % kAssetCount);
}

// Computes where an agent is and how it moves. The slot indexes m_motion unchecked, so it must be
// 0 to 31; whether the slot is occupied does not matter here.
SimScene::Pose SimScene::pose(int slot, std::uint32_t frame) const
{
    const AgentMotion& m = m_motion[static_cast<std::size_t>(slot)];
    const float t = static_cast<float>(frame) * kTimeStep;
    // Distance walked divided by the radius gives the angle: 1.5 m/s on a 3 m circle is 0.5 rad
    // per second.
    const float angle = m.phase + m.speed * t / m.radius;
    Pose p;
    const std::uint32_t cycle = (frame + m.fallOffset) % kFallCycle;
    const float fallTime = static_cast<float>(cycle) * kTimeStep;
    // Free fall from 2 m lands after about 0.64 s, the root of 4 / 9.81. The maximum holds the
    // agent on the ground after that, and from cycle frame 60 on the height is simply zero.
    p.height = cycle < 60 ? std::max(0.0f, 2.0f - 0.5f * kGravity * fallTime * fallTime) : 0.0f;
    p.onGround = p.height <= 0.0f;
    p.position = {m.centre.x + m.radius * std::cos(angle), p.height, m.centre.z + m.radius * std::sin(angle)};
    // Makes the body face its path: the Z axis of yawRotation(-angle) is {-sin(angle), 0,
    // cos(angle)}, the direction of the horizontal velocity below.
    p.yaw = -angle;
    // Zeroes the stride while falling, so the limbs hang in their rest pose.
    const float walking = p.onGround ? 1.0f : 0.0f;
    // One stride per 1.4 m walked, about what legs of 0.8 m swinging 0.45 rad either way cover.
    p.stride = walking * 0.45f * std::sin(m.speed * t * kPi / 0.7f);
    // The time derivative of the position above, so it must change whenever the path or the fall
    // formula does.
    p.velocity = {-m.speed * std::sin(angle), p.onGround ? 0.0f : -kGravity * fallTime, m.speed * std::cos(angle)};
    return p;
}

// The part's motion from its rest place: its parent's motion after a turn about its own
// joint, about the joint's X axis (the stride swings limbs forward and back).
Transform SimScene::partMotion(const AssetDef& asset, int part, const Pose& pose, float swingPhase) const
{
    const PartDef& def = asset.parts[static_cast<std::size_t>(part)];
    // swingPhase shifts the stride in radians; writeAgent uses it to send an animation pose
    // slightly apart from the physics pose.
    const float stride = pose.stride + swingPhase;
    // A part swings by what its own swing adds to its parent's; a bend flexes its joint as
    // the limb above swings forward, so a knee lifts the swinging foot clear of the ground.
    const float parentSwing = def.parent >= 0 ? asset.parts[static_cast<std::size_t>(def.parent)].swing : 0.0f;
    const float flex = def.bend * std::max(0.0f, parentSwing * stride);
    // A negative angle swings a hanging limb towards +Z, which is forward. With stride 0.4,
    // Thigh_L (swing 1) turns by -0.4; Shin_L adds no swing of its own, but its flex is 2.5 * 0.4
    // = 1.0, folding it back. On the right side the parent swing is -1, so the maximum gives no
    // flex and the leg stays straight.
    const float angle = -(def.swing - parentSwing) * stride + flex;
    Transform turn;
    turn.rows[1] = {0, std::cos(angle), std::sin(angle)};
    turn.rows[2] = {0, -std::sin(angle), std::cos(angle)};
    // Chosen so that the pivot maps onto itself: rotated pivot plus (pivot - rotated pivot). It
    // needs the rotation rows set first.
    turn.rows[3] = sub(def.pivot, rotate(def.pivot, turn));
    if (def.parent < 0)
        return turn;
    // The own turn comes first, while the pivot is still at its rest place; the parent's motion
    // then carries the turned limb along. A foot thus picks up shin, thigh and pelvis in turn.
    return compose(turn, partMotion(asset, def.parent, pose, swingPhase));
}

// Builds a part's world transform in three steps: out to its rest offset, through the joint
// motion, then turned and moved to the agent's place. The motion is defined in rest coordinates,
// so it has to come after the offset and before the placement.
Transform SimScene::partTransform(int asset, int part, const Pose& pose, float swingPhase) const
{
    const AssetDef& def = m_assets[static_cast<std::size_t>(asset)];
    const PartDef& partDef = def.parts[static_cast<std::size_t>(part)];
    // Legs swung either way reach less far down: the body sinks by as much, so the feet stay
    // on the ground.
    const float sink = pose.onGround ? 0.9f * (1.0f - std::cos(pose.stride)) : 0.0f; // hip to foot: 0.9 m
    Transform place = yawRotation(pose.yaw);
    place.rows[3] = add(pose.position, Vec3{0, -sink, 0});
    return compose(compose(translation(partDef.offset), partMotion(def, part, pose, swingPhase)), place);
}

// Uses no swing phase, so it gives the same transforms that writeAgent sends in the part updates,
// before conversion by out().
Transform SimScene::partWorld(int slot, int asset, int part, std::uint32_t frame) const
{
    return partTransform(asset, part, pose(slot, frame), 0);
}

// Finds a joint's world position twice, once through the part and once through its parent. Since
// each part turns about its pivot, the two agree up to rounding as long as limbs stay attached.
// For Shin_L the pivot lies 0.20 above its own centre and 0.20 below the thigh's.
std::pair<Vec3, Vec3> SimScene::jointEnds(int slot, int asset, int part, std::uint32_t frame) const
{
    const AssetDef& def = m_assets[static_cast<std::size_t>(asset)];
    const PartDef& own = def.parts[static_cast<std::size_t>(part)];
    // A root part has no parent, so it is compared with itself and both ends coincide.
    const int parent = own.parent < 0 ? part : own.parent;
    const PartDef& above = def.parts[static_cast<std::size_t>(parent)];
    const Transform ownWorld = partWorld(slot, asset, part, frame);
    const Transform aboveWorld = partWorld(slot, asset, parent, frame);
    return {transformPoint(sub(own.pivot, own.offset), ownWorld), transformPoint(sub(own.pivot, above.offset), aboveWorld)};
}

// Turns Y-up into Z-up by a quarter turn about X, which keeps handedness: up {0, 1, 0} becomes {0,
// 0, 1} and forward {0, 0, 1} becomes {0, -1, 0}.
Vec3 SimScene::out(const Vec3& v) const
{
    return m_options.zUp ? Vec3{v.x, -v.z, v.y} : v;
}

// Converts both the space a transform leads to and the local axes it starts from, so that
// converting a point and then transforming it equals transforming it and then converting.
Transform SimScene::out(const Transform& t) const
{
    if (!m_options.zUp)
        return t;
    Transform r;
    r.rows[0] = out(t.rows[0]);
    // The new local Y axis is the old negative Z axis, hence the sign; the new Z axis is the old
    // Y. An identity therefore stays an identity.
    r.rows[1] = scale(out(t.rows[2]), -1);
    r.rows[2] = out(t.rows[1]);
    r.rows[3] = out(t.rows[3]);
    return r;
}

// Writes what later frames refer to: identity, strings, task names, assets and fixed geometry.
// Call it before writeFrame, or string numbers would appear there without their texts.
void SimScene::writeZeroFrame(std::vector<std::uint8_t>& bytes)
{
    WireWriter w(bytes, m_options.damage, &m_packetCount);
    w.begin(wire::kIdentity).u8(m_options.protocolVersion).u8(0).s32(1).s32(2).s32(7).s32(1);
    w.u16(token("Dec 16 2026 05:00:00")).chars(m_options.zUp ? "Hv_z" : "Hv_Y", 6).end();

    // Sends each text under its number in the table, with the terminating zero included in the
    // length.
    for (std::size_t i = 0; i < m_strings.size(); ++i) {
        const std::string& text = m_strings[i];
        w.begin(wire::kAddStringToCache, wire::kPersistentKind).u16(static_cast<std::uint16_t>(i));
        w.chars(text, text.size() + 1).end();
    }
    // Set only after the loop above; from here on token() refuses new texts, which no packet would
    // explain.
    m_stringsSent = true;
    if (wants(kStreamLog)) {
        w.begin(wire::kLogString, wire::kPersistentKind).u8(0).u8(0).u16(0).u16(token("Agent spawned")).u16(kNoString).end();
    }
    w.begin(wire::kTaskDescriptor, wire::kPersistentKind).u8(static_cast<std::uint8_t>(m_taskNames.size())).u8(0);
    for (const std::string& name : m_taskNames)
        w.u16(token(name));
    w.end();
    for (int asset = 0; asset < kAssetCount; ++asset)
        writeAsset(w, asset);
    if (wants(kStreamStaticMesh))
        writeStaticGeometry(w);
    // The only call that asks for the mesh polygons; writeFrame repeats the shapes without them.
    if (wants(kStreamDynamicShapes))
        writeDynamicShapes(w, 0, true);
}

// Sends one asset's description. The select packet goes first because the part and joint packets
// that follow do not say which asset they belong to.
void SimScene::writeAsset(WireWriter& w, int index)
{
    const AssetDef& asset = m_assets[static_cast<std::size_t>(index)];
    const std::uint8_t kind = wire::kPersistentKind;
    w.begin(wire::kSelectAsset, kind).u16(static_cast<std::uint16_t>(index)).end();
    w.begin(wire::kAssetDescriptor, kind).chars(asset.identifier, 8).u16(static_cast<std::uint16_t>(index)).u16(asset.bodyId);
    // The counts announced here must match the part and joint packets sent below.
    w.u16(0).u32(static_cast<std::uint32_t>(asset.parts.size()));
    w.u32(static_cast<std::uint32_t>(asset.count1Dof)).u32(static_cast<std::uint32_t>(asset.count3Dof)).end();
    for (std::size_t i = 0; i < asset.parts.size(); ++i) {
        const PartDef& part = asset.parts[i];
        Transform toBone;
        toBone.rows[3] = {0, -0.02f, 0};
        w.begin(wire::kGPartDescriptor, kind).u16(static_cast<std::uint16_t>(i)).u16(token(part.name)).u16(0);
        w.u8(part.shape).zeros(3).vec3(part.dims).f32(part.mass).transform(out(translation(part.offset))).transform(out(toBone)).end();
    }
    for (std::size_t j = 0; j < asset.joints.size(); ++j) {
        const JointDef& joint = asset.joints[j];
        // The joint position is the child's rest centre relative to the parent's: for Knee_L, 0.35
        // - 0.75 = -0.40 along Y.
        const Vec3 inParent = sub(asset.parts[static_cast<std::size_t>(joint.child)].offset,
                                  asset.parts[static_cast<std::size_t>(joint.parent)].offset);
        // The side is read from the last letter of the name, so joint names must not be empty and
        // left ones must end in L.
        const bool left = joint.name.back() == 'L';
        // The packet type decides the layout of the limits that follow, so both must branch on the
        // same flag.
        w.begin(joint.threeDof ? wire::kEffector3DofDescriptor : wire::kEffector1DofDescriptor, kind).zeros(2);
        w.u16(token(joint.name)).u8(static_cast<std::uint8_t>(j)).u8(static_cast<std::uint8_t>(joint.typeIndex));
        w.u8(static_cast<std::uint8_t>(joint.parent)).u8(static_cast<std::uint8_t>(joint.child));
        if (joint.threeDof) {
            w.u8(left ? 1 : 0).u8(0).u8(left ? 1 : 0).zeros(3);
            w.vec3({-0.5f, -0.7f, -0.7f}).vec3({0.5f, 0.7f, 0.7f});
        } else {
            w.zeros(2).f32(-0.1f).f32(2.4f);
        }
        w.vec3(out(inParent)).vec3({0, 0, 0}).transform(out(Transform{})).transform(out(Transform{})).end();
    }
}

void SimScene::writeStaticGeometry(WireWriter& w)
{
    // Bit 0 goes with four corners and bit 1 with static geometry: the ramp's triangles use 2, and
    // the pyramid in writeDynamicShapes uses 0 for its sides and 1 for its base.
    const std::uint32_t quadFlags = 3; // a quad of static geometry
    // Sixteen 8 m tiles cover the ground from -16 to 16 in X and Z, with corners ordered so that
    // the normals point up.
    for (int gx = -2; gx < 2; ++gx) {
        for (int gz = -2; gz < 2; ++gz) {
            const float x0 = static_cast<float>(gx) * 8, z0 = static_cast<float>(gz) * 8;
            w.begin(wire::kPoly, wire::kPersistentKind).zeros(2).u32(quadFlags);
            w.vec3(out(Vec3{x0, 0, z0})).vec3(out(Vec3{x0, 0, z0 + 8})).vec3(out(Vec3{x0 + 8, 0, z0 + 8}));
            w.vec3(out(Vec3{x0 + 8, 0, z0})).end();
        }
    }
    // a ramp: two triangles meeting the ground at a crease
    const Vec3 ramp[4] = {{16, 0, -4}, {16, 0, 4}, {22, 2, 4}, {22, 2, -4}};
    // Both triangles share the diagonal from corner 0 to corner 2, and the low edge at x = 16
    // meets the border of the ground tiles.
    w.begin(wire::kPoly, wire::kPersistentKind).zeros(2).u32(2).vec3(out(ramp[0])).vec3(out(ramp[1])).vec3(out(ramp[2])).end();
    w.begin(wire::kPoly, wire::kPersistentKind).zeros(2).u32(2).vec3(out(ramp[0])).vec3(out(ramp[2])).vec3(out(ramp[3])).end();
}

// Writes a fixed set of free objects. Only the sphere moves, on a 2 m circle about x = -3 at one
// radian per second; the keys stay the same in every frame, so an object can be followed.
void SimScene::writeDynamicShapes(WireWriter& w, std::uint32_t frame, bool withMesh)
{
    struct Object {
        std::uint8_t shape;
        Vec3 dims;
        std::uint32_t key;
        std::int32_t shapeClass;
        Vec3 position;
    };
    const float t = static_cast<float>(frame) * SimScene::kTimeStep;
    const Object objects[] = {
        {kBox, {0.5f, 0.5f, 0.5f}, 0x00010001u, 9, {3, 0.5f, 3}},
        {kSphere, {0.3f, 0, 0}, 0x00010002u, 15, {-3 + 2 * std::cos(t), 0.3f, 2 * std::sin(t)}},
        {kCylinderVertical, {1.0f, 0.3f, 0}, 0x00010003u, 16, {-5, 0.5f, 5}},
        {kCapsuleVertical, {2.0f, 0.25f, 0}, 0x00010004u, 0, {6, 1.0f, -6}},
        {kMeshRef, {0, 0, 0}, 0x00020001u, 0, {0, 0, -8}},
    };
    // Depends on the frame number alone, so writeFrame for frame 0 also marks its shapes
    // persistent, like writeZeroFrame.
    const std::uint8_t kind = frame == 0 ? wire::kPersistentKind : wire::kFrameKind;
    for (const Object& object : objects) {
        w.begin(wire::kDynamicCollisionShape, kind).zeros(2).u8(object.shape).zeros(3).vec3(object.dims);
        w.transform(out(translation(object.position))).u32(object.key).u32(1).s32(object.shapeClass).s16(-1).u16(0).end();
        // The polygons carry no key, so they must directly follow the shape they describe. Their
        // corners are already placed around {0, 0, -8}, the shape's own position.
        if (object.shape == kMeshRef && withMesh) {
            // a small pyramid, the mesh of the MeshRef shape before it
            const Vec3 apex{0, 1, -8}, a{-1, 0, -9}, b{1, 0, -9}, c{1, 0, -7}, d{-1, 0, -7};
            const Vec3 faces[4][3] = {{a, b, apex}, {b, c, apex}, {c, d, apex}, {d, a, apex}};
            for (const auto& face : faces)
                w.begin(wire::kPoly, kind).zeros(2).u32(0).vec3(out(face[0])).vec3(out(face[1])).vec3(out(face[2])).end();
            w.begin(wire::kPoly, kind).zeros(2).u32(1).vec3(out(a)).vec3(out(d)).vec3(out(c)).vec3(out(b)).end();
        }
    }
}

// Writes one complete step between its begin and end packets. The end packet must stay last, as
// writeOversizedFrame cuts it off to add more.
void SimScene::writeFrame(std::uint32_t frame, std::vector<std::uint8_t>& bytes)
{
    WireWriter w(bytes, m_options.damage, &m_packetCount);
    const float time = static_cast<float>(frame) * kTimeStep;
    w.begin(wire::kBeginStep).zeros(2).f32(kTimeStep).end();
    w.begin(wire::kAgentState);
    int firstAsset = -1;
    // The packet has an entry for all 32 slots; those beyond the agent count come out as -1 from
    // slotAsset.
    for (int slot = 0; slot < 32; ++slot) {
        const int asset = slotAsset(slot, frame);
        if (firstAsset < 0)
            firstAsset = asset;
        w.s8(static_cast<std::int8_t>(asset));
    }
    w.end();
    // Skipped when every slot is empty, as happens with a single agent during its change; the cast
    // would turn -1 into 65535.
    if (firstAsset >= 0)
        w.begin(wire::kSelectAsset).u16(static_cast<std::uint16_t>(firstAsset)).end();
    w.begin(wire::kProfiler).u16(token("World::step")).f32(time).s8(-1).u8(1).end();
    for (int slot = 0; slot < m_options.agents; ++slot) {
        const int asset = slotAsset(slot, frame);
        if (asset >= 0)
            writeAgent(w, slot, asset, frame);
    }
    // The mesh went out with the zero frame, so only transforms and dimensions are repeated here.
    if (wants(kStreamDynamicShapes))
        writeDynamicShapes(w, frame, false);
    if (wants(kStreamDebugDraw)) {
        const float a = time * 0.5f;
        w.begin(wire::kDebugLine).zeros(2).vec3(out(Vec3{0, 0.01f, 0})).vec3(out(Vec3{3 * std::cos(a), 0.01f, 3 * std::sin(a)}));
        w.vec3({1, 1, 0}).s8(-1).s8(-1).u8(0).end();
    }
    if (wants(kStreamScratchpad)) {
        w.begin(wire::kScratchpad).zeros(2);
        w.u8(kInt).u8(0).u16(token("frame")).u32(frame).zeros(8);
        w.u16(token("World")).u16(42).u8(static_cast<std::uint8_t>(frame)).s8(-1).s8(-1).end();
    }
    if (wants(kStreamLog) && frame % 30 == 0) {
        const std::uint8_t level = static_cast<std::uint8_t>((frame / 30) % 3);
        const char* const texts[] = {"Agent spawned", "Foot slipping", "Solver did not converge"};
        const bool withSource = (frame / 30) % 2 == 0;
        w.begin(wire::kLogString).u8(level).u8(withSource ? 1 : 0).u16(withSource ? 120 + level : 0);
        w.u16(token(texts[level])).u16(withSource ? token("src/Behaviours/Locomotion.cpp") : kNoString).end();
    }
    if (frame % 60 == 0) {
        const char* const pools[] = {"Physics", "Animation", "Behaviours"};
        // Each pool starts at a different size and grows by 64 bytes a frame: the third at frame
        // 60 is 3 * 1048576 + 3840 bytes.
        for (int i = 0; i < 3; ++i)
            w.begin(wire::kMemoryUsageRecord).u16(token(pools[i])).u32(1048576u * static_cast<std::uint32_t>(i + 1) + frame * 64).end();
    }
    // Closes the interval opened near the start of the step: same name, flag 0 instead of 1, 4 ms
    // later.
    w.begin(wire::kProfiler).u16(token("World::step")).f32(time + 0.004f).s8(-1).u8(0).end();
    w.begin(wire::kEndStep).end();
}

void SimScene::writeOversizedFrame(std::uint32_t frame, std::vector<std::uint8_t>& bytes)
{
    // The ordinary frame with about 1.1 MiB of extra debug lines before its EndStep.
    writeFrame(frame, bytes);
    // Removes the end packet, which has no payload and takes 6 bytes. If its size or position
    // changed, this would cut into other data or leave a remnant.
    bytes.resize(bytes.size() - 6);
    WireWriter w(bytes, m_options.damage, &m_packetCount);
    // Each line takes 6 bytes of header and 41 of payload, so 24000 of them add 1128000 bytes.
    for (int i = 0; i < 24000; ++i) {
        const float f = static_cast<float>(i) * 0.001f;
        w.begin(wire::kDebugLine).zeros(2).vec3({f, 0, 0}).vec3({f, 1, 0}).vec3({1, 0, 0}).s8(-1).s8(-1).u8(0).end();
    }
    w.begin(wire::kEndStep).end();
}

// Writes everything about one agent. The select packet comes first because several that follow,
// such as part and joint updates, carry no slot number. The asset must be the slot's current one
// and not -1, since it is used as an index unchecked.
void SimScene::writeAgent(WireWriter& w, int slot, int asset, std::uint32_t frame)
{
    const AssetDef& def = m_assets[static_cast<std::size_t>(asset)];
    const Pose p = pose(slot, frame);
    // The slot shifts the profiler times by 0.1 ms each, so agents do not all start at the same
    // instant.
    const float time = static_cast<float>(frame) * kTimeStep + static_cast<float>(slot) * 1e-4f;
    const auto slot8 = static_cast<std::int8_t>(slot);
    w.begin(wire::kSelectAgent).u16(static_cast<std::uint16_t>(slot)).end();
    w.begin(wire::kProfiler).u16(token("Agent::update")).f32(time).s8(slot8).u8(1).end();

    const Transform com = partTransform(asset, 0, p, 0);
    const Vec3 up{0, 1, 0};
    w.begin(wire::kCharacterUpdate).zeros(2).vec3(out(up)).vec3(out(p.velocity)).vec3(out(Vec3{0, 0.3f, 0})).transform(out(com)).end();
    // Sends one value of every type, so each update exercises all the variants of writeVar.
    for (std::uint8_t type = kFloat; type <= kAddr; ++type) {
        w.begin(wire::kCharacterUpdateVar).zeros(2);
        writeVar(w, type, nullptr, p, frame, slot);
        w.end();
    }
    if (wants(kStreamTransforms)) {
        w.begin(wire::kTransformStream).u8(static_cast<std::uint8_t>(def.parts.size())).s8(static_cast<std::int8_t>(asset)).s8(slot8).u8(0);
        w.u16(token("Animation"));
        // The swing phase of 0.1 keeps this animation pose apart from the part updates below, so
        // the two can be told apart.
        for (std::size_t i = 0; i < def.parts.size(); ++i)
            w.transform(out(partTransform(asset, static_cast<int>(i), p, 0.1f)));
        w.end();
    }
    for (std::size_t i = 0; i < def.parts.size(); ++i) {
        const bool foot = std::find(def.feet.begin(), def.feet.end(), static_cast<int>(i)) != def.feet.end();
        std::uint16_t flags = 1; // Enabled
        // Feet get the extra bits only while the agent is on the ground; in the air they carry the
        // same flags as other parts.
        if (foot && p.onGround)
            flags |= (1u << 1) | (1u << 4) | (1u << 5) | (1u << 8);
        const float swingRate = def.parts[i].swing * 4.0f * std::cos(p.stride);
        w.begin(wire::kGPartUpdate).zeros(2).transform(out(partTransform(asset, static_cast<int>(i), p, 0)));
        w.vec3(out(p.velocity)).vec3(out(Vec3{swingRate, 0, 0})).u32(0).u32(0).u16(flags).u8(static_cast<std::uint8_t>(i)).end();
    }
    w.begin(wire::kProfiler).u16(token("Agent::solve")).f32(time + 0.0005f).s8(slot8).u8(1).end();
    for (std::size_t j = 0; j < def.joints.size(); ++j) {
        const JointDef& joint = def.joints[j];
        // The target follows the child's swing and the actual value lags at 90 percent: at stride
        // 0.45 and swing 1 that is 0.45 against 0.405.
        const float desired = def.parts[static_cast<std::size_t>(joint.child)].swing * p.stride;
        const float actual = desired * 0.9f;
        const std::uint16_t setters[6] = {token("Locomotion"), token("Balance"), token("Balance"), token("Brain"),
                                          token("Brain"), token("Balance")};
        w.begin(joint.threeDof ? wire::kEffector3DofUpdate : wire::kEffector1DofUpdate).u8(static_cast<std::uint8_t>(j)).u8(0);
        if (joint.threeDof) {
            w.vec3({desired, 0.1f, -0.1f}).vec3({actual, 0.09f, -0.09f}).vec3({0.5f, 0, 0}).vec3({0, 0, 0});
        } else {
            w.f32(desired).f32(actual).f32(0.5f).f32(0);
        }
        w.f32(120).f32(80).f32(4).f32(1).f32(1).f32(1).f32(p.onGround ? 0.0f : 0.2f);
        if (joint.threeDof) {
            for (std::uint16_t setter : setters)
                w.u16(setter);
            for (std::uint32_t i = 0; i < 6; ++i)
                w.u32(i + 1);
        } else {
            // The shorter layout has four setters, so entries 1 and 2 are left out, and four
            // numbers follow instead of six.
            w.u16(setters[0]).u16(setters[3]).u16(setters[4]).u16(setters[5]);
            for (std::uint32_t i = 0; i < 4; ++i)
                w.u32(i + 1);
        }
        w.f32(0.5f).end();
    }
    w.begin(wire::kProfiler).u16(token("Agent::solve")).f32(time + 0.0015f).s8(slot8).u8(0).end();
    // Adding the slot spreads the packets over frames: slot 3 sends one at frames 47, 97 and so
    // on. The feedback and invoke packets below do the same.
    if ((frame + static_cast<std::uint32_t>(slot)) % 50 == 0) {
        w.begin(wire::kEffectorModifyLimits).u8(0).u8(0).s16(slot8).zeros(2).u32(frame);
        w.vec3({-0.3f, -0.3f, -0.3f}).vec3({0.3f, 0.3f, 0.3f}).end();
    }
    if (wants(kStreamTasks))
        writeTasks(w, slot, p, frame);
    if (wants(kStreamContacts))
        writeContacts(w, slot, asset, p, frame);
    if (wants(kStreamDebugDraw))
        writeDebugLines(w, slot, p, frame);
    if ((frame + static_cast<std::uint32_t>(slot)) % 10 == 0) {
        // Steps through six kinds, one per packet: slot 2 at frame 58 gives 60 / 10 = 6 and so
        // kind 0, ten frames later kind 1.
        const auto kind = static_cast<std::uint8_t>(((frame + static_cast<std::uint32_t>(slot)) / 10) % 6);
        w.begin(wire::kFeedback).u8(kind).u8(static_cast<std::uint8_t>(slot)).u16(token(p.onGround ? "Locomotion" : "Fall"));
        w.u16(token("Brain")).u32(0).u8(5).zeros(3);
        // The value slots are plain 32-bit words, so the float is passed as its bit pattern,
        // 0x3F400000, rather than converted to an integer.
        const auto confidenceBits = std::bit_cast<std::uint32_t>(0.75f);
        const std::uint32_t values[5] = {42, confidenceBits, 1, 0, token("ok")};
        for (std::uint8_t i = 0; i < 5; ++i)
            w.u32(values[i]).u8(i).zeros(3);
        w.end();
    }
    if ((frame + static_cast<std::uint32_t>(slot)) % 15 == 0) {
        w.begin(wire::kDirectInvoke).u16(token("SetGait")).u16(0).u16(static_cast<std::uint16_t>(slot)).u8(8).zeros(3);
        // The list length must equal the 8 announced in the packet above. Two types appear twice
        // or more by name only where repeated, as with speed, so a reader cannot rely on parameter
        // names being unique.
        const std::pair<std::uint8_t, const char*> params[8] = {{kFloat, "speed"}, {kString, "gait"}, {kFloat, "speed"},
                                                                {kBitfield, "flags"}, {kVec3, "target"}, {kAddr, "handle"},
                                                                {kBool, "enabled"}, {kInt, "count"}};
        for (const auto& [type, name] : params)
            writeVar(w, type, name, p, frame, slot);
        w.end();
    }
    if (wants(kStreamScratchpad)) {
        w.begin(wire::kScratchpad).zeros(2);
        writeVar(w, kFloat, "speed", p, frame, slot);
        w.u16(token("Loco")).u16(88).u8(static_cast<std::uint8_t>(frame)).s8(slot8).s8(-1).end();
    }
    // Ends the Agent::update interval, 2 ms after its start, with the Agent::solve interval inside
    // it.
    w.begin(wire::kProfiler).u16(token("Agent::update")).f32(time + 0.002f).s8(slot8).u8(0).end();
}

// Writes one typed value in a fixed 16 bytes: type, a zero byte, the name's number and 12 bytes of
// value padded with zeros. Any new case must also fill exactly 12 bytes, or all later fields in
// the packet shift. The name only labels the value: err still carries the horizontal speed.
void SimScene::writeVar(WireWriter& w, std::uint8_t type, const char* name, const Pose& p, std::uint32_t frame, int slot)
{
    // Each type has its own name in the character values, so one agent never repeats one.
    static const char* const kCharacterNames[] = {"Speed", "OnGround", "StepCount", "ContactMask", "Gait", "Heading", "Controller"};
    // Without a name, the type picks one from the table, so it must then be at most kAddr.
    w.u8(type).u8(0).u16(token(name ? name : kCharacterNames[type]));
    switch (type) {
    case kFloat:
        w.f32(std::sqrt(p.velocity.x * p.velocity.x + p.velocity.z * p.velocity.z)).zeros(8);
        break;
    case kBool:
        w.u8(p.onGround ? 1 : 0).zeros(11);
        break;
    case kInt:
        w.s32(static_cast<std::int32_t>(frame / 20)).zeros(8);
        break;
    case kBitfield:
        // The slot sits above the low eight bits: slot 3 on the ground gives 0x305, in the air
        // 0x300.
        w.u32((p.onGround ? 0x5u : 0x0u) | (static_cast<std::uint32_t>(slot) << 8)).zeros(8);
        break;
    case kString:
        w.u16(token(p.onGround ? "Walk" : "Tumble")).zeros(10);
        break;
    case kVec3:
        w.vec3(out(p.velocity));
        break;
    default:
        // A made-up address, 0x100 apart per slot, so each agent has its own: slot 2 gives
        // 0x7F0000001200.
        w.u64(0x00007F0000001000ull + static_cast<std::uint64_t>(slot) * 0x100).zeros(4);
        break;
    }
}

// Writes two tasks in turn, Balance and then Locomotion or Fall. The variables name no task, so
// they must stay between the begin and end packets of theirs.
void SimScene::writeTasks(WireWriter& w, int slot, const Pose& p, std::uint32_t frame)
{
    const auto slot8 = static_cast<std::int8_t>(slot);
    const std::uint8_t balance = 1;
    w.begin(wire::kTaskBeginTask).u8(balance).u8(0).end();
    w.begin(wire::kTaskVar).zeros(2);
    // Written out by hand because writeVar chooses its own values; the layout has to stay the
    // same, 4 bytes of header and 12 of value.
    w.u8(kFloat).u8(0).u16(token("maxSpeed")).f32(2.0f).zeros(8);
    w.u8(1).zeros(3).end();
    w.begin(wire::kTaskVar).zeros(2);
    w.u8(kFloat).u8(0).u16(token("phase")).f32(p.stride).zeros(8);
    w.u8(0).zeros(3).end();
    w.begin(wire::kTaskMatrixVar).u16(token("targetTM")).transform(out(translation(p.position))).u8(0).zeros(3).end();
    if (wants(kStreamScratchpad)) {
        w.begin(wire::kScratchpad).zeros(2);
        writeVar(w, kFloat, "err", p, frame, slot);
        w.u16(token("Balance")).u16(97).u8(static_cast<std::uint8_t>(frame)).s8(slot8).s8(static_cast<std::int8_t>(balance)).end();
    }
    w.begin(wire::kTaskEndTask).u8(balance).u8(0).end();

    const std::uint8_t main = p.onGround ? 0 : 2; // Locomotion or Fall
    w.begin(wire::kTaskBeginTask).u8(main).u8(1).end();
    w.begin(wire::kTaskVar).zeros(2);
    w.u8(kString).u8(0).u16(token("state")).u16(token(p.onGround ? "Walking" : "Falling")).zeros(10);
    w.u8(0).zeros(3).end();
    w.begin(wire::kTaskEndTask).u8(main).u8(0).end();
}

// Writes foot contacts while the agent stands, and now and then a touch between two agents, which
// does not depend on either being on the ground.
void SimScene::writeContacts(WireWriter& w, int slot, int asset, const Pose& p, std::uint32_t frame)
{
    const AssetDef& def = m_assets[static_cast<std::size_t>(asset)];
    if (p.onGround) {
        // The weight of 60 kg is shared equally by all the feet, including those skipped below:
        // 294.3 N for each of two, about 147 N for each of four.
        const float load = 60.0f * kGravity / static_cast<float>(def.feet.size());
        // At stride 0.3 the left foot (swing 1) is skipped and the right one (swing -1) reports a
        // contact; within 0.05 of zero, both do.
        for (std::size_t i = 0; i < def.feet.size(); ++i) {
            // the foot in stance: its leg swings backwards
            if (def.parts[static_cast<std::size_t>(def.feet[i])].swing * p.stride > 0.05f)
                continue;
            // Takes the part's centre and drops it to height zero, so the contact lies exactly on
            // the ground plane.
            const Vec3 at = partTransform(asset, def.feet[i], p, 0).rows[3];
            const Vec3 ground{at.x, 0, at.z};
            w.begin(wire::kContactPoint).zeros(2).vec3(out(ground)).vec3(out(ground)).vec3(out(Vec3{0, 1, 0}));
            w.vec3(out(Vec3{0, load, 0})).f32(0.01f).f32(0.8f).f32(0.1f).s32(slot).s32(0);
            w.s8(static_cast<std::int8_t>(def.feet[i])).s8(0).u8(0).u8(0).u8(0).u8(1).zeros(2).end();
        }
    }
    if (frame % 45 == 0) {
        // a brush against the next agent
        for (int other = slot + 1; other < m_options.agents; ++other) {
            // Empty slots are passed over, and the loop stops at the first occupied one, so an
            // agent reports at most one touch and each pair is reported once, by the lower slot.
            const int otherAsset = slotAsset(other, frame);
            if (otherAsset < 0)
                continue;
            const Vec3 a = p.position;
            const Vec3 b = pose(other, frame).position;
            const Vec3 mid = scale(add(a, b), 0.5f);
            // The touch is placed halfway between the two at a height of 1 m, whatever their
            // distance.
            const Vec3 touch{mid.x, 1.0f, mid.z};
            w.begin(wire::kContactPoint).zeros(2).vec3(out(touch)).vec3(out(touch)).vec3(out(Vec3{1, 0, 0}));
            w.vec3(out(Vec3{5, 0, 0})).f32(0.002f).f32(0.5f).f32(0.3f).s32(slot).s32(other);
            // The flag alternates between successive touches: 1 at frames 0 and 90, 0 at 45 and
            // 135.
            w.s8(0).s8(0).u8(0).u8(frame % 90 == 0 ? 1 : 0).u8(0).u8(0).zeros(2).end();
            break;
        }
    }
}

void SimScene::writeDebugLines(WireWriter& w, int slot, const Pose& p, std::uint32_t frame)
{
    const auto slot8 = static_cast<std::int8_t>(slot);
    const Vec3 from = add(p.position, Vec3{0, 1.0f, 0});
    // Runs from 1 m above the agent's position along one second of its velocity.
    w.begin(wire::kDebugLine).zeros(2).vec3(out(from)).vec3(out(add(from, p.velocity))).vec3({0, 1, 0}).s8(slot8).s8(-1).u8(7).end();
    if (p.onGround) {
        w.begin(wire::kDebugLine).zeros(2).vec3(out(p.position)).vec3(out(add(p.position, Vec3{0, 0.6f, 0})));
        w.vec3({1, 0, 0}).s8(slot8).s8(0).u8(1).end();
    }
    // The last byte steps through 0 to 9 with the frame, shifted by the slot, so ten successive
    // frames cover every value for each agent.
    const auto kind = static_cast<std::uint8_t>((frame + static_cast<std::uint32_t>(slot)) % 10);
    const float a = static_cast<float>(frame) * 0.1f;
    const Vec3 head = add(p.position, Vec3{0, 1.9f, 0});
    w.begin(wire::kDebugLine).zeros(2).vec3(out(head)).vec3(out(add(head, Vec3{0.3f * std::cos(a), 0, 0.3f * std::sin(a)})));
    w.vec3({0, 0, 1}).s8(slot8).s8(1).u8(kind).end();
}

} // namespace runtimesim
