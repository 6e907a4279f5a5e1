/*
 * Gives each packet a struct over a fixed byte array, whose accessors decode a field from its
 * offset on every call, so nothing is cached and a call before swapEndian reads wire order. The
 * packet's own fields begin at offset 6, and gaps between accessors are bytes that no accessor
 * exposes. Indexed accessors do not check their index: the caller keeps it below the packet's own
 * count, which swapEndian has held to the capacity. Names and texts travel as 16-bit string
 * tokens, while AddStringToCachePacket carries a token together with its characters.
 */
#pragma once

// The record behind the header of every packet id: copied out of a frame into a fixed-size
// byte record (copyFrom), converted to host order in place (swapEndian), then read through
// its accessors. Offsets count from the first header byte. A swapEndian that returns false
// refused the record: a count above the record's capacity, which no handler may use.

#include "app/capture/PacketBytes.h"
#include "app/capture/PacketHeader.h"
#include "app/capture/PacketVar.h"
#include "app/capture/qScopeShapePrimitive.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// Protocol version the tool speaks.
inline constexpr std::uint8_t kProtocolVersion = 61;

/// Capacities that follow from the record sizes.
inline constexpr std::size_t kMaxStreamTransforms = 32;
// Parameters start at byte 16 and take 16 bytes each: (1552 - 16) / 16 = 96.
inline constexpr std::size_t kMaxInvokeParams = 96;
// Pairs start at byte 20 and take 8 bytes each: (276 - 20) / 8 = 32.
inline constexpr std::size_t kMaxFeedbackParams = 32;
// The 648-byte record leaves 640 bytes after offset 8, which is 5 bytes for each of 128 tasks.
inline constexpr std::size_t kMaxTasks = 128;
// The text starts at byte 8 of a 2056-byte record, and the limit of 2048 counts the terminator.
inline constexpr std::size_t kMaxCachedStringLength = 2048;
// Matches AgentStatePacket, which holds one byte per slot from offset 6: 38 - 6 = 32.
inline constexpr std::size_t kAgentSlotCount = 32;

/// Token meaning "no string".
inline constexpr std::uint16_t kNoStringToken = 0xFFFF;

// The counter sits at offset 8, so bytes 6 and 7 are not part of it.
struct PingPacket : PacketRecord<12> {
    std::uint32_t counter() const { return u32(8); }
    // Call it once per copied record, because swapping the same bytes a second time would restore
    // wire order. The result must be checked before any other field is used.
    bool swapEndian();
};

// The game identifier fills the record's tail: it starts at byte 26, and 32 - 26 gives the 6
// characters that bound it even when no terminator is present.
struct IdentityPacket : PacketRecord<32> {
    // A single byte, so byte order cannot change its value.
    std::uint8_t protocolVersion() const { return u8(6); }
    std::int32_t runtimeCode() const { return s32(8); }
    std::int32_t versionMajor() const { return s32(12); }
    std::int32_t versionMinor() const { return s32(16); }
    std::int32_t versionPatch() const { return s32(20); }
    std::uint16_t compileDate() const { return u16(24); }
    /// Game identifier character i (0..3), as a signed 8-bit character.
    char gameIdChar(std::size_t i) const { return static_cast<char>(bytes[26 + i]); }
    /// The game identifier as zero-ended text, bounded by the record (6 characters).
    std::string gameIdentifier() const;
    bool swapEndian();
};

struct BeginStepPacket : PacketRecord<12> {
    /// Time step in seconds.
    float timeStep() const { return f32(8); }
    bool swapEndian();
};

// One signed byte per slot, so the slot number is the position in the array and an asset index
// here cannot exceed 127.
struct AgentStatePacket : PacketRecord<38> {
    /// Asset index of the agent in slot (0..31); negative: the slot holds no agent.
    std::int8_t slotAsset(std::size_t slot) const { return s8(6 + slot); }
    bool swapEndian();
};

// Six bytes is where other records begin their own fields, so this packet has no payload: its
// arrival is the message.
struct EndStepPacket : PacketRecord<6> {
    bool swapEndian();
};

struct SelectAssetPacket : PacketRecord<8> {
    std::int16_t assetIndex() const { return s16(6); }
    bool swapEndian();
};

struct SelectAgentPacket : PacketRecord<8> {
    std::int16_t agentSlot() const { return s16(6); }
    bool swapEndian();
};

// Pairs a token with its text. A length of 13 gives 13 - 8 = 5 text bytes, that is four characters
// and the terminator. A length below 8 gives 0, because the unsigned subtraction would otherwise
// wrap to a huge count.
struct AddStringToCachePacket : PacketRecord<2056> {
    std::uint16_t token() const { return u16(6); }
    /// Bytes of text the packet carries (length - 8), terminator included.
    std::size_t textBytes() const { return length() >= 8 ? length() - 8u : 0u; }
    /// The text up to its terminator, bounded by the packet's length.
    std::string text() const;
    /// Refused when the length leaves no room for the token or exceeds the record.
    bool swapEndian();
};

// Up to 32 transforms of 48 bytes follow a 12-byte start, which fills the record exactly: 12 + 32
// * 48 = 1548.
struct TransformStreamPacket : PacketRecord<1548> {
    std::uint8_t numTms() const { return u8(6); }
    // Signed, as is agentSlot, so both can hold negative values.
    std::int8_t assetIndex() const { return s8(7); }
    std::int8_t agentSlot() const { return s8(8); }
    std::uint16_t streamName() const { return u16(10); }
    // Keep i below numTms. The highest slot, 31, starts at byte 12 + 48 * 31 = 1500 and ends with
    // the record.
    PacketMatrix partTransform(std::size_t i) const { return transform(12 + kPacketTransformSize * i); }
    /// Refused when numTms is above 32.
    bool swapEndian();
};

// Parameters are whole PacketVar values, so each one brings its own type and name token.
struct DirectInvokePacket : PacketRecord<1552> {
    std::uint16_t msgName() const { return u16(6); }
    // Unsigned 16 bits here, while other records hold the agent slot as a signed or 8-bit value;
    // mind the conversion when comparing slots between packets.
    std::uint16_t agentSlot() const { return u16(10); }
    std::uint8_t params() const { return u8(12); }
    // Returns a copy that does not depend on the record afterwards. fromBytes converts nothing, so
    // the variable reads in host order only after this record's swapEndian has converted it. Keep
    // i below params().
    PacketVar param(std::size_t i) const { return PacketVar::fromBytes(&bytes[16 + PacketVar::kSize * i]); }
    /// Refused when params is above 96.
    bool swapEndian();
};

// Room for four corners is present whatever the flags say: corner(3) reads bytes 48 to 59, inside
// the record even for a triangle. Test isQuad() before using it.
struct PolyPacket : PacketRecord<60> {
    // The flags share one 32-bit word, so each is tested with its own mask after conversion: a
    // word of 3 means a quad that is also static geometry.
    static constexpr std::uint32_t kIsQuad = 1u << 0;
    static constexpr std::uint32_t kIsStaticGeom = 1u << 1;
    std::uint32_t flags() const { return u32(8); }
    bool isQuad() const { return (flags() & kIsQuad) != 0; }
    bool isStaticGeom() const { return (flags() & kIsStaticGeom) != 0; }
    /// Corner i (0..2, and 3 for a quad).
    PacketVector3 corner(std::size_t i) const { return vec3(12 + 12 * i); }
    bool swapEndian();
};

// The shape occupies the 16 bytes from offset 8 and the object transform the 48 bytes from 24, so
// the keys start at 72. Changing either size moves every later offset.
struct DynamicCollisionShapePacket : PacketRecord<88> {
    qScopeShapePrimitive shape() const { return qScopeShapePrimitive::fromBytes(&bytes[8]); }
    PacketMatrix objectTransform() const { return transform(24); }
    std::uint32_t shapeKey() const { return u32(72); }
    std::uint32_t levelIndex() const { return u32(76); }
    std::int32_t shapeClass() const { return s32(80); }
    std::int16_t agent() const { return s16(84); }
    bool swapEndian();
};

// Task names are packed two bytes apart from offset 8, so 128 of them end at byte 263; no accessor
// reads the bytes behind them.
struct TaskDescriptorPacket : PacketRecord<648> {
    std::uint8_t numTasks() const { return u8(6); }
    std::uint16_t taskName(std::size_t i) const { return u16(8 + 2 * i); }
    /// Refused when numTasks is above 128.
    bool swapEndian();
};

struct TaskBeginTaskPacket : PacketRecord<8> {
    std::uint8_t behaviourID() const { return u8(6); }
    // A nonzero byte counts as true, not just 1.
    bool isDynamic() const { return u8(7) != 0; }
    bool swapEndian();
};

// The variable's name and type lie inside the PacketVar, so the record itself adds only the static
// flag, right behind the 16 bytes of the variable.
struct TaskVarPacket : PacketRecord<28> {
    PacketVar var() const { return PacketVar::fromBytes(&bytes[8]); }
    /// Set: the variable is a static of the task.
    bool isStatic() const { return u8(24) != 0; }
    bool swapEndian();
};

// A 48-byte matrix does not fit the 12 value bytes of a PacketVar, so matrix variables have this
// record, with the name token held outside the value at offset 6.
struct TaskMatrixVarPacket : PacketRecord<60> {
    std::uint16_t name() const { return u16(6); }
    PacketMatrix matrix() const { return transform(8); }
    bool isStatic() const { return u8(56) != 0; }
    bool swapEndian();
};

struct TaskEndTaskPacket : PacketRecord<8> {
    std::uint8_t behaviourID() const { return u8(6); }
    bool swapEndian();
};

// One contact between a part and either a second agent's part or the environment. Read
// isEnvironment() before agentID2() and partB(), since it decides what both numbers index.
struct ContactPointPacket : PacketRecord<84> {
    PacketVector3 position() const { return vec3(8); }
    PacketVector3 positionB() const { return vec3(20); }
    PacketVector3 normal() const { return vec3(32); }
    PacketVector3 force() const { return vec3(44); }
    float depth() const { return f32(56); }
    float friction() const { return f32(60); }
    float elasticity() const { return f32(64); }
    std::int32_t agentID() const { return s32(68); }
    /// Second agent slot, or the level index when isEnvironment().
    std::int32_t agentID2() const { return s32(72); }
    std::int8_t partA() const { return s8(76); }
    /// Part of the second agent, or the bound index when isEnvironment().
    std::int8_t partB() const { return s8(77); }
    std::uint8_t flag0() const { return u8(78); }
    // Returns the raw byte instead of a bool, unlike isEnvironment(), so test it against zero and
    // not against true.
    std::uint8_t isConstraint() const { return u8(79); }
    std::uint8_t flag2() const { return u8(80); }
    bool isEnvironment() const { return u8(81) != 0; }
    bool swapEndian();
};

// Carries no characters: text and source file are tokens for strings held elsewhere, and either
// can be compared with kNoStringToken.
struct LogStringPacket : PacketRecord<14> {
    std::uint8_t level() const { return u8(6); }
    // Only the value 1 counts, unlike isStatic() or isDynamic(), where a nonzero byte is enough: a
    // byte of 2 reads here as no source.
    bool hasSource() const { return u8(7) == 1; }
    std::uint16_t sourceLine() const { return u16(8); }
    std::uint16_t text() const { return u16(10); }
    std::uint16_t sourceFile() const { return u16(12); }
    bool swapEndian();
};

// Each parameter takes 8 bytes: a 32-bit value, then its kind byte and three bytes that are not
// read. Parameter 31 has its value at 20 + 8 * 31 = 268 and its kind at 272, which still fits in
// 276 bytes.
struct FeedbackPacket : PacketRecord<276> {
    std::uint8_t feedbackKind() const { return u8(6); }
    // Unsigned, so a negative "no agent" value cannot appear here as it can in the signed slots of
    // other records.
    std::uint8_t agentSlot() const { return u8(7); }
    std::uint16_t bv() const { return u16(8); }
    std::uint16_t bvBy() const { return u16(10); }
    std::uint8_t params() const { return u8(16); }
    // The 32 bits are returned as an unsigned integer whatever the kind; read paramKind(i) with
    // the same i before interpreting them.
    std::uint32_t paramValue(std::size_t i) const { return u32(20 + 8 * i); }
    std::uint8_t paramKind(std::size_t i) const { return u8(24 + 8 * i); }
    /// Refused when params is above 32.
    bool swapEndian();
};

// Start, end and colour are three consecutive 12-byte vectors, so the single-byte fields begin at
// 8 + 3 * 12 = 44.
struct DebugLinePacket : PacketRecord<48> {
    PacketVector3 start() const { return vec3(8); }
    PacketVector3 end() const { return vec3(20); }
    PacketVector3 colour() const { return vec3(32); }
    std::int8_t agentSlot() const { return s8(44); }
    std::int8_t task() const { return s8(45); }
    std::uint8_t lineKind() const { return u8(46); }
    /// "Default" ... "Normal" for kinds 0-9, "Invalid" above.
    static const char* kindName(std::uint8_t kind);
    bool swapEndian();
};

struct TransmissionControlPacket : PacketRecord<12> {
    // The whole word is passed on; no bits are named here.
    std::uint32_t flags() const { return u32(8); }
    bool swapEndian();
};

// A PacketVar with its origin: the tag, line, stamp, agent slot and task follow the variable's 16
// bytes, from offset 24 on.
struct ScratchpadPacket : PacketRecord<32> {
    PacketVar var() const { return PacketVar::fromBytes(&bytes[8]); }
    std::uint16_t tag() const { return u16(24); }
    std::uint16_t line() const { return u16(26); }
    std::uint8_t stamp() const { return u8(28); }
    std::int8_t agentSlot() const { return s8(29); }
    std::int8_t task() const { return s8(30); }
    bool swapEndian();
};

struct MemoryUsageRecordPacket : PacketRecord<12> {
    std::uint16_t name() const { return u16(6); }
    std::uint32_t byteCount() const { return u32(8); }
    bool swapEndian();
};

// The same layout serves start samples and all others; only isStart() tells them apart, so a
// reader must check it before using the time.
struct ProfilerPacket : PacketRecord<16> {
    std::uint16_t name() const { return u16(6); }
    float time() const { return f32(8); }
    std::int8_t agentSlot() const { return s8(12); }
    bool isStart() const { return u8(13) != 0; }
    bool swapEndian();
};

// The identifier occupies bytes 6 to 13, directly before assetIndex. It can fill all 8 characters
// with no terminator, so it must not be read as a C string from the raw bytes.
struct AssetDescriptorPacket : PacketRecord<32> {
    /// The asset's identifier as zero-ended text, bounded by its 8 characters.
    std::string identifier() const;
    std::uint16_t assetIndex() const { return u16(14); }
    std::uint16_t bodyId() const { return u16(16); }
    std::uint32_t numParts() const { return u32(20); }
    std::uint32_t num1DofJoints() const { return u32(24); }
    std::uint32_t num3DofJoints() const { return u32(28); }
    bool swapEndian();
};

// Three vectors and a 48-byte transform fill the record to its end: 44 + 48 = 92.
struct CharacterUpdatePacket : PacketRecord<92> {
    PacketVector3 up() const { return vec3(8); }
    PacketVector3 comVelocity() const { return vec3(20); }
    PacketVector3 comAngularVelocity() const { return vec3(32); }
    PacketMatrix comTransform() const { return transform(44); }
    bool swapEndian();
};

struct CharacterUpdateVarPacket : PacketRecord<24> {
    PacketVar var() const { return PacketVar::fromBytes(&bytes[8]); }
    bool swapEndian();
};

// Describes a part once, with its shape, mass and two transforms; GPartUpdatePacket then carries
// the changing state for a part index.
struct GPartDescriptorPacket : PacketRecord<128> {
    // 16 bits wide here but 8 bits in GPartUpdatePacket, so widen the smaller one when matching an
    // update to its descriptor.
    std::uint16_t partIndex() const { return u16(6); }
    std::uint16_t name() const { return u16(8); }
    qScopeShapePrimitive shape() const { return qScopeShapePrimitive::fromBytes(&bytes[12]); }
    float mass() const { return f32(28); }
    PacketMatrix initialTM() const { return transform(32); }
    PacketMatrix toBoneTM() const { return transform(80); }
    bool swapEndian();
};

/// Collision state bits of a GPartUpdate, bit 0 to 8.
inline constexpr const char* kCollisionStateNames[9] = {
    "Enabled", "Collided", "CollidedOther", "CollidedSelf", "CollidedEnvironment",
    "PreviouslyCollided", "PreviouslyCollidedOther", "PreviouslyCollidedSelf", "PreviouslyCollidedEnvironment"};

struct GPartUpdatePacket : PacketRecord<92> {
    PacketMatrix worldTM() const { return transform(8); }
    PacketVector3 linearVelocity() const { return vec3(56); }
    PacketVector3 angularVelocity() const { return vec3(68); }
    // Bit i is named by kCollisionStateNames[i]: 0x0003 means "Enabled" and "Collided". Bits 9 to
    // 15 have no name, so a loop over the bits must stop at 9.
    std::uint16_t collisionFlags() const { return u16(88); }
    std::uint8_t partIndex() const { return u8(90); }
    bool swapEndian();
};

// Describes a one-axis joint: its limits are two plain floats, and its frame is given once for the
// parent part and once for the child, each as a position and a matrix.
struct Effector1DofDescriptorPacket : PacketRecord<144> {
    std::uint16_t name() const { return u16(8); }
    std::uint8_t jointIndex() const { return u8(10); }
    std::uint8_t typeIndex() const { return u8(11); }
    std::uint8_t parentPart() const { return u8(12); }
    std::uint8_t childPart() const { return u8(13); }
    float limitMin() const { return f32(16); }
    float limitMax() const { return f32(20); }
    PacketVector3 positionParent() const { return vec3(24); }
    PacketVector3 positionChild() const { return vec3(36); }
    PacketMatrix orientParent() const { return transform(48); }
    PacketMatrix orientChild() const { return transform(96); }
    bool swapEndian();
};

// The three-axis form. Its first fields match the one-axis record up to childPart; then the three
// axis flags at 14 to 16 and the vector limits move everything behind them, so offsets cannot be
// shared between the two.
struct Effector3DofDescriptorPacket : PacketRecord<164> {
    std::uint16_t name() const { return u16(8); }
    std::uint8_t jointIndex() const { return u8(10); }
    std::uint8_t typeIndex() const { return u8(11); }
    std::uint8_t parentPart() const { return u8(12); }
    std::uint8_t childPart() const { return u8(13); }
    /// Sign of axis 0..2 (x, y, z): -1 when its flag is set, else +1.
    float axisSign(std::size_t axis) const { return u8(14 + axis) != 0 ? -1.0f : 1.0f; }
    PacketVector3 limitMin() const { return vec3(20); }
    PacketVector3 limitMax() const { return vec3(32); }
    PacketVector3 positionParent() const { return vec3(44); }
    PacketVector3 positionChild() const { return vec3(56); }
    PacketMatrix orientParent() const { return transform(68); }
    PacketMatrix orientChild() const { return transform(116); }
    bool swapEndian();
};

// State of a one-axis joint. The four setter names (bytes 52 to 59) and the four setter indices
// (60 to 75) are parallel arrays, so the same i, 0 to 3, must be used for both.
struct Effector1DofUpdatePacket : PacketRecord<144> {
    std::uint8_t jointIndex() const { return u8(6); }
    float desired() const { return f32(8); }
    float actual() const { return f32(12); }
    float actualVelocity() const { return f32(16); }
    float zeroPose() const { return f32(20); }
    float stiffness() const { return f32(24); }
    float strength() const { return f32(28); }
    float damping() const { return f32(32); }
    float stiffnessScale() const { return f32(36); }
    float strengthScale() const { return f32(40); }
    float dampingScale() const { return f32(44); }
    float injury() const { return f32(48); }
    /// Setter i: 0 desired angle, 1 muscle stiffness, 2 muscle strength, 3 muscle damping.
    std::uint16_t setterName(std::size_t i) const { return u16(52 + 2 * i); }
    std::uint32_t setterIndex(std::size_t i) const { return u32(60 + 4 * i); }
    float opposeGravity() const { return f32(76); }
    bool swapEndian();
};

// As the one-axis update, with vectors for the pose values and six setters: names fill bytes 84 to
// 95, indices 96 to 119, and i runs from 0 to 5. Setter numbers differ between the two records:
// muscle stiffness is 1 there and 3 here.
struct Effector3DofUpdatePacket : PacketRecord<188> {
    std::uint8_t jointIndex() const { return u8(6); }
    /// (twist, lean 1, lean 2).
    PacketVector3 desired() const { return vec3(8); }
    PacketVector3 actual() const { return vec3(20); }
    PacketVector3 actualVelocity() const { return vec3(32); }
    PacketVector3 zeroPose() const { return vec3(44); }
    float stiffness() const { return f32(56); }
    float strength() const { return f32(60); }
    float damping() const { return f32(64); }
    float stiffnessScale() const { return f32(68); }
    float strengthScale() const { return f32(72); }
    float dampingScale() const { return f32(76); }
    float injury() const { return f32(80); }
    /// Setter i: 0 desired twist, 1 lean 1, 2 lean 2, 3 muscle stiffness, 4 strength, 5 damping.
    std::uint16_t setterName(std::size_t i) const { return u16(84 + 2 * i); }
    std::uint32_t setterIndex(std::size_t i) const { return u32(96 + 4 * i); }
    float opposeGravity() const { return f32(120); }
    bool swapEndian();
};

// Both limits are full vectors, as in the three-axis descriptor, and the second ends with the
// record: 28 + 12 = 40.
struct EffectorModifyLimitsPacket : PacketRecord<40> {
    std::uint8_t jointIndex() const { return u8(6); }
    std::int16_t agentSlot() const { return s16(8); }
    std::uint32_t updateID() const { return u32(12); }
    PacketVector3 limitMin() const { return vec3(16); }
    PacketVector3 limitMax() const { return vec3(28); }
    bool swapEndian();
};

/// Feedback kind names for kinds 0-5 ("start" ... "request"), null above.
const char* feedbackKindName(std::uint8_t kind);
