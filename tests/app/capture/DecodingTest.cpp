/*
 * Tests how a recorded capture is scanned and how its frames are then decoded into value trees and
 * scene nodes. Captures come either from the simulator, whose slot plan supplies the expected
 * figures, or from packets written by hand, where frame 0 holds strings and descriptors and later
 * frames hold the steps. Loading a list of frames into a DecodingSession runs the scan, which
 * builds the asset and agent records and leaves frame 0 decoded; decodeFrame or onFrameSelected
 * then writes another frame into those records. Failures are read from the log, which takeLog
 * returns and empties, so a test calls it first to drop older messages. Hooks for zoom, eye
 * offsets, console and status bar are set outside the session and are taken out again by the tests
 * that install them.
 */
#include "tests/support/DecodingSession.h"

#include "app/capture/LzCodec.h"
#include "app/capture/SceneNodeFlags.h"
#include "app/capture/StringCache.h"
#include "app/capture/qScopeSessionSeams.h"
#include "app/shell/qScopeStatusBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

using namespace decodingtest;
using runtimesim::Transform;
using runtimesim::Vec3;
using runtimesim::WireWriter;
namespace wire = runtimesim::wire;

namespace {

// ---- a small hand-made capture: one asset of three parts and two joints ----

enum Token : std::uint16_t { kRoot, kArm, kHead, kElbow, kNeck, kLoco, kAnim, kBrain, kTokenCount };
// Indexed by Token, so the order must match the enum: tinyZeroFrame sends kTexts[t] under token t.
// Swapping two texts would rename parts or joints in the tree paths that the tests look up.
const char* const kTexts[kTokenCount] = {"Root", "Arm", "Head", "Elbow", "Neck", "Loco", "Anim", "Brain"};

// Protocol version 61 and an id such as Hv_Y let the scan go on. ZeroFrameRefusalsFailTheScan
// passes version 60 or the id Xx_Y through tinyZeroFrame to make it stop at this packet.
void identity(WireWriter& w, std::uint8_t version = 61, const char* id = "Hv_Y", std::uint8_t kind = wire::kFrameKind)
{
    w.begin(wire::kIdentity, kind).u8(version).u8(0).s32(1).s32(2).s32(7).s32(1).u16(0xFFFF).chars(id, 6).end();
}

// Strings, then asset 0 with parts Root (box), Arm (capsule), Head (sphere); joint 0 Elbow
// (1-DoF, Root to Arm, limits -0.5 and 1.5), joint 1 Neck (3-DoF, Root to Head, x sign flag).
Bytes tinyZeroFrame(const char* id = "Hv_Y", std::uint8_t version = 61)
{
    Bytes bytes;
    WireWriter w(bytes);
    identity(w, version, id);
    // The length passed is one more than the text's, so the terminating zero travels with it:
    // "Arm" is sent as 4 characters.
    for (std::uint16_t t = 0; t < kTokenCount; ++t)
        w.begin(wire::kAddStringToCache, wire::kPersistentKind).u16(t).chars(kTexts[t], std::char_traits<char>::length(kTexts[t]) + 1).end();
    // The descriptors that follow belong to the asset selected here. The selection still holds at
    // the end of the frame, which is why tests can append a bad descriptor to these bytes and
    // expect a message about asset 0.
    w.begin(wire::kSelectAsset, wire::kPersistentKind).u16(0).end();
    // The last three numbers are the counts of parts, 1-DoF joints and 3-DoF joints: 3, 1 and 1.
    // Later indices are checked against them, so part 3 is already refused. The 7 is the body id
    // with which the eye-offset source is asked for Head.
    w.begin(wire::kAssetDescriptor, wire::kPersistentKind).chars("Tiny", 8).u16(0).u16(7).u16(0).u32(3).u32(1).u32(1).end();
    // Each shape reads as many dimensions as it needs: the box three, the capsule two, the sphere
    // one. The places left over are zero.
    const std::uint8_t shapes[3] = {2, 4, 1};
    const Vec3 dims[3] = {{0.4f, 0.2f, 0.2f}, {0.3f, 0.05f, 0}, {0.1f, 0, 0}};
    for (std::uint16_t p = 0; p < 3; ++p)
        w.begin(wire::kGPartDescriptor, wire::kPersistentKind).u16(p).u16(p).u16(0).u8(shapes[p]).zeros(3).vec3(dims[p]).f32(2.0f + p)
            .transform(Transform{}).transform(Transform{}).end();
    // After the token come the joint index, the index among joints of the same type, and the two
    // linked parts. Elbow is joint 0, type index 0, from part 0 to part 1.
    w.begin(wire::kEffector1DofDescriptor, wire::kPersistentKind).zeros(2).u16(kElbow).u8(0).u8(0).u8(0).u8(1).zeros(2);
    w.f32(-0.5f).f32(1.5f).vec3({0, 1, 0}).vec3({0, 0, 0}).transform(Transform{}).transform(Transform{}).end();
    // Neck is joint 1 but has type index 0, because it is the first 3-DoF joint. It links part 0
    // to part 2, and the 1 after those is the x sign flag, which turns axisSigns[0] into -1.
    w.begin(wire::kEffector3DofDescriptor, wire::kPersistentKind).zeros(2).u16(kNeck).u8(1).u8(0).u8(0).u8(2).u8(1).u8(0).u8(0).zeros(3);
    w.vec3({-1, -1, -1}).vec3({1, 1, 1}).vec3({0, 2, 0}).vec3({0, 0, 0}).transform(Transform{}).transform(Transform{}).end();
    return bytes;
}

// What a test can vary in tinyFrame. Tests fill it by position, so the member order matters:
// {0.25f} changes only the elbow angle, {0.5f, {0.3f, 0, 0}} the elbow and the neck, and the rest
// keep their defaults.
struct TinyFrame
{
    float elbow = 0.5f;
    Vec3 neck{0.3f, 0.0f, 0.0f};
    std::uint16_t elbowSetter = kLoco;
    bool stream = true;
    std::int8_t streamSlot = 0;
    std::uint32_t elbowSetterIndex = 1;
};

// BeginStep, agent 0 of asset 0 with its parts, joints and one stream, EndStep.
Bytes tinyFrame(const TinyFrame& f = {})
{
    Bytes bytes;
    WireWriter w(bytes);
    w.begin(wire::kBeginStep).zeros(2).f32(0.016f).end();
    // The packet holds one asset index for each of the 32 slots, with -1 for an empty slot, so the
    // 31 unused slots must be written as well.
    w.begin(wire::kAgentState).s8(0);
    for (int s = 1; s < 32; ++s)
        w.s8(-1);
    w.end();
    // The update packets below name a part or a joint but no agent. They go to the agent selected
    // here, so this packet has to come before them.
    w.begin(wire::kSelectAgent).u16(0).end();
    Transform com;
    // Row 3 of the matrix is the translation. The tracking marker is later expected at exactly (1,
    // 2, 3).
    com.rows[3] = {1, 2, 3};
    w.begin(wire::kCharacterUpdate).zeros(2).vec3({0, 1, 0}).vec3({1, 0, 0}).vec3({0, 0, 0}).transform(com).end();
    for (std::uint8_t p = 0; p < 3; ++p) {
        Transform world;
        // Part p stands at (p, 0, 5), which tells the parts apart: Head, part 2, must be posed at
        // (2, 0, 5), and the auto-zoom sphere must have its centre near z = 5.
        world.rows[3] = {float(p), 0, 5};
        // Only Arm gets a non-zero collision word. Its CollisionState group therefore appears in
        // the tree, while the same group under Root must be absent.
        w.begin(wire::kGPartUpdate).zeros(2).transform(world).vec3({1, 0, 0}).vec3({0, 0, 0}).u32(0).u32(0).u16(p == 1 ? 0x13 : 0).u8(p).end();
    }
    // The desired angle comes first and the actual angle second, at half its value. The difference
    // lets RigFollowsJointAngles prove which of the two value sets is displayed.
    w.begin(wire::kEffector1DofUpdate).u8(0).u8(0).f32(f.elbow).f32(f.elbow * 0.5f).f32(0.25f).f32(0.0f);
    w.f32(100).f32(50).f32(3).f32(1).f32(1).f32(1).f32(0);
    // Four setter tokens are followed by their four indices, in the order desired angle, M, K, D.
    // With the defaults this reads as "A:[001]Loco - M,K,D: [002]Brain, [003]Brain, [004]Loco".
    w.u16(f.elbowSetter).u16(kBrain).u16(kBrain).u16(kLoco).u32(f.elbowSetterIndex).u32(2).u32(3).u32(4).f32(0.5f).end();
    w.begin(wire::kEffector3DofUpdate).u8(1).u8(0).vec3(f.neck).vec3({0, 0, 0}).vec3({0.1f, 0.2f, 0.3f}).vec3({0, 0, 0});
    w.f32(100).f32(50).f32(3).f32(1).f32(1).f32(1).f32(0);
    // Six setters for the 3-DoF joint: twist, the two leans, then M, K and D. The indices 1 to 6
    // written next pair with them in order, so the last one reads "[006] Loco".
    for (std::uint16_t t : {kLoco, kBrain, kBrain, kBrain, kBrain, kLoco})
        w.u16(t);
    for (std::uint32_t i = 1; i <= 6; ++i)
        w.u32(i);
    w.f32(0.5f).end();
    if (f.stream) {
        // The first number is the count of transforms and has to equal the asset's part count,
        // here 3, or the frame is refused. A streamSlot of -1 makes a stream that belongs to no
        // agent.
        w.begin(wire::kTransformStream).u8(3).s8(0).s8(f.streamSlot).u8(0).u16(kAnim);
        for (int p = 0; p < 3; ++p)
            w.transform(Transform{});
        w.end();
    }
    w.begin(wire::kEndStep).end();
    return bytes;
}

// A frame of the tiny capture with packets appended before its EndStep (which is left
// out when extra asks, so a broken tail stays the frame's last bytes).
Bytes tinyFrameWith(const std::function<void(WireWriter&)>& extra, const Bytes& rawTail = {})
{
    Bytes bytes = tinyFrame();
    // EndStep has no payload, so it is just a 6-byte packet header at the end of the frame.
    // Cutting those bytes off puts the extra packets inside the step, after agent 0 has been
    // selected and updated. If tinyFrame gets another last packet, this number must change with
    // it.
    bytes.resize(bytes.size() - 6);
    WireWriter w(bytes);
    extra(w);
    // The closing EndStep is written back only when there is no raw tail. With a tail, its bytes
    // must come last, since an EndStep after them would be read as part of the broken packet.
    if (rawTail.empty())
        w.begin(wire::kEndStep).end();
    bytes.insert(bytes.end(), rawTail.begin(), rawTail.end());
    return bytes;
}

const qStore::Value* lookup(const qStore::Root* root, const wchar_t* path)
{
    return root->lookup(path);
}

std::wstring text(const qStore::Value* value)
{
    // A missing path gives a readable text in place of a crash, so a wrong path in a table of
    // cases shows up as an ordinary mismatch and the other cases still run.
    if (value == nullptr)
        return L"<missing>";
    KVutils::StringBuilder out;
    value->toString(out, true);
    return out.string();
}

unsigned mask(const nvsg::NodeSharedPtr& node)
{
    // The node's read lock has to be held while its mask is read, and it is released when the
    // function returns.
    nvutil::ReadLock<nvsg::Node> lock(*node);
    return node->getTraversalMask();
}

// The trees a frame decode writes: Session, Frame, the assets and the agents by slot.
std::wstring sessionTrees(const qScopeData& data)
{
    // Empty asset and agent slots are left out, and the rest are dumped in slot order, so two
    // results are equal only if the same slots are filled with the same values.
    // RedecodingGivesIdenticalTrees compares whole decodes this way.
    std::wstring out = dumpRoot(data.sessionRoot.get()) + dumpRoot(data.frameRoot.get());
    for (const AssetRecord* asset : data.assets)
        if (asset != nullptr)
            out += dumpRoot(asset->root.get());
    for (const AgentRecord* agent : data.agents)
        if (agent != nullptr)
            out += dumpRoot(agent->root.get());
    return out;
}

bool contains(const std::wstring& haystack, const std::wstring& needle)
{
    return haystack.find(needle) != std::wstring::npos;
}

} // namespace

// ---- scan ----

TEST(Decoding, ScanOfSimulatorCaptureFindsActivityDurationsAndAssets)
{
    // Runs the scan on a capture of known content and compares what it gathered with figures
    // worked out from the simulator's own plan, so no counts of agents need to be written into the
    // test.
    DecodingSession session;
    runtimesim::SceneOptions options;
    options.agents = 5;
    options.seed = 3;
    options.legacyShapes = true; // the arms' general shape types reach their fallback
    ASSERT_TRUE(session.load(simulatorFrames(options, 240)));
    qScopeNetPlayback& playback = session.playback();
    const std::wstring log = session.takeLog();
    EXPECT_TRUE(contains(log, L"[Preprocess] Runtime Identity [Hv_Y]")) << log;
    EXPECT_TRUE(contains(log, L"[Preprocess] Runtime Compiled On [Dec 16 2026 05:00:00]")) << log;
    EXPECT_FALSE(contains(log, L"Error")) << log;

    // Frame 0, with the strings and descriptors, counts as a frame of its own: 240 simulated steps
    // give 241 decodable frames.
    ASSERT_EQ(playback.decodableFrameCount(), 241);
    ASSERT_EQ(playback.getFrameDurations().size(), 241u);
    // Durations are in milliseconds. Frame 0 holds no step and so lasts 0, while a step of 1/60 s
    // gives about 16.667.
    EXPECT_EQ(playback.getFrameDurations()[0], 0.0f);
    EXPECT_NEAR(playback.getFrameDurations()[1], 1000.0f / 60.0f, 1e-3);

    // Expected figures straight from the simulator's own slot plan.
    runtimesim::SimScene plan(options);
    // maxAgents keeps, for each asset, the largest number of slots it fills in a single frame, not
    // a total over the capture. This is the figure that sizes the record pools.
    std::uint32_t maxAgents[2] = {}, agentsInFrame[241] = {};
    for (std::uint32_t f = 1; f <= 240; ++f) {
        std::uint32_t counts[2] = {};
        for (int slot = 0; slot < 32; ++slot)
            if (const int asset = plan.slotAsset(slot, f); asset >= 0) {
                ++counts[asset];
                ++agentsInFrame[f];
            }
        for (int a = 0; a < 2; ++a)
            maxAgents[a] = std::max(maxAgents[a], counts[a]);
    }
    const ActivityRecord* activity = playback.getActivityRecords();
    EXPECT_EQ(activity[0].characterUpdates, 0);
    // The stored count of character updates stops at 7, so the expected value is capped in the
    // same way. FrameAtTimeAndFramesWithMessages shows it with 9 updates recorded as 7.
    for (std::uint32_t f = 1; f <= 240; ++f)
        ASSERT_EQ(activity[f].characterUpdates, std::min<std::uint32_t>(agentsInFrame[f], 7)) << f;
    EXPECT_EQ(activity[30].hasLog, 1);
    EXPECT_EQ(activity[31].hasLog, 0);
    EXPECT_EQ(activity[60].hasErrorLog, 1); // every third log line is an error
    for (int a = 0; a < 2; ++a) {
        EXPECT_EQ(session.data->assetPresence.present[a], 1);
        EXPECT_EQ(session.data->assetPresence.maxAgents[a], maxAgents[a]);
        EXPECT_EQ(session.data->assetPresence.maxStreams[a], maxAgents[a]); // one stream per agent
    }
    EXPECT_EQ(session.data->assetPresence.present[2], 0);
    // The first frame with agents is the first one whose activity counts character updates.
    const auto first = std::find_if(activity + 1, activity + 241, [](const ActivityRecord& r) { return r.characterUpdates != 0; });
    EXPECT_EQ(first - activity, 1);

    // After the scan: frame 0 decoded, assets described, pools built.
    EXPECT_EQ(playback.lastDecodedFrame, 0);
    ASSERT_TRUE(session.data->hierarchiesBuilt());
    const AssetRecord* biped = session.data->assets[0];
    ASSERT_NE(biped, nullptr);
    EXPECT_EQ(biped->name, L"Biped01");
    EXPECT_EQ(biped->partCount(), 15u);
    EXPECT_EQ(biped->jointCount(), 14u);
    // Records in use and free records together make up the asset's peak number of agents, so even
    // the busiest frame finds a record for each of its agents.
    EXPECT_EQ(biped->usedAgents.size() + biped->freeAgents.size(), maxAgents[0]);
    EXPECT_EQ(text(lookup(biped->root.get(), L"Identity")), L"Biped01");
    EXPECT_EQ(text(lookup(biped->root.get(), L"IdentityID")), L"1");
    EXPECT_NE(lookup(biped->root.get(), L"Hierarchy/Pelvis/Spine/Chest/Neck/Head_Upper"), nullptr);
    EXPECT_NE(lookup(biped->root.get(), L"Hierarchy/Pelvis/Thigh_L/Shin_L/Foot_L"), nullptr);
    // Every shape type: names, icons and values.
    struct ShapeCase { const wchar_t* part; const wchar_t* shape; int icon; const wchar_t* value; const wchar_t* expected; };
    // A null value marks a shape without values of its own. For the mesh reference the check is
    // then that its node has no children.
    const ShapeCase shapes[] = {
        {L"Parts/[00] Pelvis", L"Box", 55, L"Dimensions", L"0.3, 0.2, 0.2"},
        {L"Parts/[01] Spine", L"CapsuleVertical", 42, L"Radius", L"0.12"},
        {L"Parts/[03] Neck", L"CylinderVertical", 56, L"Length", L"0.1"},
        {L"Parts/[04] Head_Upper", L"Sphere", 161, L"Radius", L"0.11"},
        {L"Parts/[05] UpperArm_L", L"Capsule", 42, L"Length", L"0.28"},
        {L"Parts/[06] LowerArm_L", L"Cylinder", 56, L"Radius", L"0.04"},
        {L"Parts/[14] Foot_R", L"MeshRef", 113, nullptr, nullptr},
    };
    for (const ShapeCase& c : shapes) {
        const qStore::Value* part = lookup(biped->root.get(), c.part);
        ASSERT_NE(part, nullptr) << c.part;
        EXPECT_EQ(part->getImageIndex(), c.icon) << c.part;
        const qStore::Value* shape = part->findChild(c.shape);
        ASSERT_NE(shape, nullptr) << c.part;
        if (c.value != nullptr)
            EXPECT_EQ(text(shape->findChild(c.value)), c.expected) << c.part;
        else
            EXPECT_TRUE(shape->children.empty());
    }
    EXPECT_TRUE(contains(log, L"eShapeCapsule - not supported, will use eShapeCapsuleVertical"));
    // Head_Upper and Head look the eye offsets up (there is no table headless); Neck does not.
    std::size_t lookups = 0;
    // The search resumes one character after the last hit. Starting again at the hit itself would
    // find the same message for ever.
    for (std::size_t at = log.find(L"Cannot find eye-offset table"); at != std::wstring::npos;
         at = log.find(L"Cannot find eye-offset table", at + 1))
        ++lookups;
    EXPECT_EQ(lookups, 2u);
    EXPECT_FALSE(biped->parts[14]->geometry); // a mesh reference has no shape of its own
}

// Loads the same kind of scene with both settings of zUp. The two session flags must be opposites:
// HvGameIsYUp is set for Y-up and HvRotateCharacterRoot for Z-up.
TEST(Decoding, UpAxisSetsTheWorldTransform)
{
    for (const bool zUp : {false, true}) {
        DecodingSession session;
        runtimesim::SceneOptions options;
        options.zUp = zUp;
        ASSERT_TRUE(session.load(simulatorFrames(options, 2)));
        nvutil::ReadLock<nvsg::Transform> lock(*session.data->worldTransform);
        const nvmath::Mat44f m = session.data->worldTransform->getMatrix();
        const qStore::Value* yUp = session.data->sessionRoot->lookup(L"HvGameIsYUp");
        ASSERT_NE(yUp, nullptr);
        EXPECT_EQ(yUp->boolValue, zUp ? 0u : 1u);
        EXPECT_EQ(session.data->sessionRoot->lookup(L"HvRotateCharacterRoot")->boolValue, zUp ? 1u : 0u);
        // Y-up stays identity; Z-up turns the runtime's +Z into the viewer's +Y.
        const nvmath::Vec3f up = m.transformVector({0, 0, 1});
        if (zUp)
            EXPECT_NEAR(up.y, 1.0f, 1e-5);
        else
            EXPECT_EQ(m, nvmath::Mat44f());
    }
}

// Feeds the packets of frame 0 straight to the connection in place of calling load, then ends the
// recording with no step in it. This takes the path of a live recording, where the store has to be
// reset first by hand.
TEST(Decoding, CaptureWithoutBeginStepFailsItsScanAndResetsTheStore)
{
    // A recording that ended before the runtime's first BeginStep.
    DecodingSession session;
    const Bytes zero = tinyZeroFrame();
    session.store().reset();
    // A packet's length includes its header, so adding it leads to the next packet. The condition
    // makes sure that a whole header is left before one is read.
    for (std::size_t at = 0; at + kPacketHeaderSize <= zero.size();) {
        const PacketHeader header = PacketHeader::read(&zero[at]);
        session.connection->dispatchPacket(header, &zero[at]);
        at += header.length;
    }
    session.store().endRecording(0);
    const std::wstring log = session.takeLog();
    EXPECT_TRUE(contains(log, L"[TrafficScanner] Error(s) encountered while processing network data. Disabling playback."));
    EXPECT_EQ(session.playback().getStringCache()->lookup(kNeck), std::wstring(L"Neck")); // the strings were still read
    // A last readable frame of -1 means that the store has no frame to offer, not even frame 0,
    // although its strings did reach the cache.
    EXPECT_EQ(session.store().lastReadableFrame(), -1);
    EXPECT_FALSE(session.data->hierarchiesBuilt());
}

// One damaged compressed frame costs only itself: the scan names it, skips it and keeps the
// frames around it.
TEST(Decoding, ADamagedFrameIsSkippedAndTheRestOfTheCaptureKept)
{
    // Writes the capture file by hand so that one entry can be damaged. Frames 1 to 4 are padded
    // with 20 equal AgentState packets, because a frame that did not shrink could not serve as the
    // compressed one.
    std::vector<Bytes> frames{tinyZeroFrame()};
    for (int i = 0; i < 4; ++i)
        frames.push_back(tinyFrameWith([](WireWriter& w) {
            for (int n = 0; n < 20; ++n) { // something for the compressor to shrink
                w.begin(wire::kAgentState).s8(0);
                for (int s = 1; s < 32; ++s)
                    w.s8(-1);
                w.end();
            }
        }));
    KVutils::MemoryStream stream;
    KVutils::MemoryStreamWriter writer(stream);
    writer.writeInt(qScopeNetBuffer::fileVersion);
    writer.writeBool(true);
    writer.writeUInt(0);
    writer.writeUInt(0);
    writer.writeUInt(std::uint32_t(frames.size()));
    LzCodec::MatchFinder finder;
    // Each entry is the frame index, the stored size, the original size and the stored bytes. Only
    // frame 2 is compressed; the others are stored as they are, with both sizes equal.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Bytes stored = frames[i];
        if (i == 2) {
            // The compressor writes into a buffer the caller provides, so it is enlarged to the
            // maximum block size first and cut to the real size afterwards.
            stored.resize(LzCodec::maxBlockSize);
            std::uint64_t blockSize = 0;
            ASSERT_EQ(LzCodec::compress(finder, frames[i].data(), frames[i].size(), stored.data(), &blockSize), LzCodec::RESULT_OK);
            stored.resize(blockSize);
            // The two sizes must differ, since nothing else in the entry tells a compressed frame
            // from a plain one. With equal sizes the test would not reach the decompressor.
            ASSERT_LT(stored.size(), frames[i].size());
            stored[0] ^= 1; // an unknown block version: the frame cannot be read
        }
        writer.writeUInt(std::uint32_t(i));
        writer.writeUInt(std::uint32_t(stored.size()));
        writer.writeUInt(std::uint32_t(frames[i].size()));
        writer.writeCharArray(stored.data(), std::uint32_t(stored.size()));
    }
    DecodingSession session;
    KVutils::MemoryStreamReader reader(stream);
    std::wstring error;
    ASSERT_TRUE(session.store().load(reader, &error)) << std::string(error.begin(), error.end());
    const std::wstring log = session.takeLog();
    EXPECT_TRUE(contains(log, L"preprocessNetworkTraffic failed to load data for frame (2)")) << std::string(log.begin(), log.end());
    EXPECT_FALSE(contains(log, L"Disabling playback."));
    EXPECT_TRUE(session.data->hierarchiesBuilt());
    EXPECT_EQ(session.store().lastReadableFrame(), 4);
    // The damaged frame keeps its place in the list of durations, so there are still 5 entries and
    // the indices of the frames after it do not shift.
    EXPECT_EQ(session.playback().getFrameDurations().size(), 5u);
    for (std::int32_t f : {1, 3, 4})
        EXPECT_TRUE(session.playback().decodeFrame(f)) << f;
    EXPECT_FALSE(session.playback().decodeFrame(2));
}

// ---- frames ----

TEST(Decoding, FrameWritesAgentValuesPosesAndMasks)
{
    // The eye-offset source must be installed before load, because the asset records are filled
    // during the scan. It can be taken out right after, as the offsets are by then held in the
    // part records.
    DecodingSession session;
    qScopeSeams::installEyeOffsetSource([](std::uint32_t bodyId, float offset[3]) {
        if (bodyId != 7)
            return qScopeSeams::EyeOffsetLookup::InvalidEntry;
        offset[0] = 0.03f, offset[1] = 0.05f, offset[2] = 0.08f;
        return qScopeSeams::EyeOffsetLookup::Found;
    });
    ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame(), tinyFrame({0.25f})}));
    qScopeSeams::installEyeOffsetSource(nullptr);
    qScopeData& data = *session.data;
    ASSERT_TRUE(data.hierarchiesBuilt()) << session.takeLog();
    const AssetRecord* asset = data.assets[0];
    ASSERT_TRUE(asset->parts[2]->eyeOffset != nullptr);
    EXPECT_EQ(asset->parts[2]->eyeOffset[2], 0.08f);
    EXPECT_TRUE(asset->parts[0]->eyeOffset == nullptr);
    // The middle of the limits is derived from the descriptor: (-0.5 + 1.5) / 2 = 0.5.
    EXPECT_EQ(text(lookup(asset->root.get(), L"Effectors/[00] Elbow/Limits/Mid")), L"0.5");
    EXPECT_EQ(text(lookup(asset->root.get(), L"Effectors/[01] Neck/Parent")), L"Root");
    EXPECT_EQ(asset->effectors[1]->axisSigns[0], -1.0f);

    session.playback().onFrameSelected(1);
    ASSERT_EQ(session.playback().lastDecodedFrame, 1) << session.takeLog();
    AgentRecord* agent = data.agents[0];
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->slot, 0);
    EXPECT_EQ(agent->frame, 1);
    EXPECT_EQ(std::wstring(agent->root->name()), L"Agent-00");
    EXPECT_EQ(qStore::findRoot(L"Agent-00"), agent->root.get());
    const qStore::Root* root = agent->root.get();
    struct ValueCase { const wchar_t* path; const wchar_t* expected; };
    // The paths lead to values that tinyFrame wrote, so a change there has to be followed here.
    // The summary of a joint is the value of its own node, and the single setters stand below it
    // under SetBy with their index padded to three digits.
    const ValueCase values[] = {
        {L"Character/Up", L"0, 1, 0"},
        {L"Character/COM-Vel", L"1, 0, 0"},
        {L"Character/Parts/[01] Arm/Linear Velocity", L"1, 0, 0"},
        {L"Character/Parts/[01] Arm/CollisionState/Enabled", L"true"},
        {L"Character/Parts/[01] Arm/CollisionState/CollidedEnvironment", L"true"},
        {L"Character/Effectors/[00] Elbow", L"A:[001]Loco - M,K,D: [002]Brain, [003]Brain, [004]Loco"},
        {L"Character/Effectors/[00] Elbow/ActualVel", L"0.25"},
        {L"Character/Effectors/[00] Elbow/Stiffness", L"100"},
        {L"Character/Effectors/[00] Elbow/Scaling/StrengthScale", L"1"},
        {L"Character/Effectors/[00] Elbow/SetBy/Desired Angle", L"[001] Loco"},
        {L"Character/Effectors/[00] Elbow/SetBy/Muscle Damping", L"[004] Loco"},
        {L"Character/Effectors/[01] Neck", L"T,L1,L2:[001]Loco[002]Brain, [003]Brain,  - M,K,D: [004]Brain, [005]Brain, [006]Loco"},
        {L"Character/Effectors/[01] Neck/ActualVel", L"0.1, 0.2, 0.3"},
        {L"Character/Effectors/[01] Neck/SetBy/Desired Lean2", L"[003] Brain"},
    };
    for (const ValueCase& c : values)
        EXPECT_EQ(text(lookup(root, c.path)), c.expected) << c.path;
    EXPECT_EQ(lookup(root, L"Character/Parts/[00] Root/CollisionState"), nullptr);
    EXPECT_EQ(lookup(root, L"Character/Parts/[01] Arm")->getImageIndex(), 42);
    EXPECT_EQ(lookup(root, L"Character/Effectors/[01] Neck")->getImageIndex(), 121);
    EXPECT_NE(lookup(root, L"Character/COM-TM"), nullptr);

    // Scene: the agent's root drawn, its part transforms posed, its marker at the COM.
    EXPECT_EQ(mask(agent->rootNode), 0xFFFFFFFFu);
    {
        nvutil::ReadLock<nvsg::Transform> lock(*agent->partTransforms[2]);
        EXPECT_EQ(agent->partTransforms[2]->getMatrix().getTranslation(), (nvmath::Vec3f{2, 0, 5}));
        EXPECT_EQ(agent->partTransforms[2]->getNumberOfChildren(), 3u); // the part and two eyes
    }
    {
        nvutil::ReadLock<nvsg::Transform> lock(*agent->trackingMarker);
        EXPECT_EQ(agent->trackingMarker->getMatrix().getTranslation(), (nvmath::Vec3f{1, 2, 3}));
    }
    // The agent's stream is hidden until the agent shows its name.
    ASSERT_EQ(asset->usedStreams.size(), 1u);
    // Bit 0 decides whether the stream is drawn. The tests of a stream's mask here look at that
    // bit alone, not at the whole mask.
    EXPECT_EQ(mask(asset->usedStreams[0]->root) & 1u, 0u);
    // The name given is the text of the stream's token, kAnim. After each change frame 1 is
    // selected again, so the mask checked is the one a fresh decode of the same frame has set.
    agent->setPartShown(session.playback().getStringCache()->lookup(kAnim), true);
    session.playback().onFrameSelected(1);
    EXPECT_EQ(mask(asset->usedStreams[0]->root) & 1u, 1u);
    // Here the name is a literal and not the cached string. It still hides the stream, so names
    // are matched by their text.
    agent->setPartShown(L"Anim", false);
    session.playback().onFrameSelected(1);
    EXPECT_EQ(mask(asset->usedStreams[0]->root) & 1u, 0u);
}

// A joint's summary and setter entries are made from each frame's own setters, whichever
// frame was decoded before: the name and the index of a setter each count.
TEST(Decoding, EffectorSetterTextsFollowEachFrame)
{
    // Three frames differ only in the elbow's desired setter: Loco with index 1, Brain with index
    // 1, and Loco with index 12. A text kept from the previous frame would be wrong if either the
    // token or the index were left out of the comparison.
    DecodingSession session;
    TinyFrame brain;
    brain.elbowSetter = kBrain;
    TinyFrame renumbered;
    renumbered.elbowSetterIndex = 12;
    ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame(), tinyFrame(brain), tinyFrame(renumbered)}));
    struct Case { std::int32_t frame; const wchar_t* summary; const wchar_t* desired; };
    // The order of the frames is the point: frame 2 is decoded twice to test an unchanged setter,
    // and frame 1 comes back after frame 3 to test a return to earlier values.
    const Case cases[] = {
        {1, L"A:[001]Loco - M,K,D: [002]Brain, [003]Brain, [004]Loco", L"[001] Loco"},
        {2, L"A:[001]Brain - M,K,D: [002]Brain, [003]Brain, [004]Loco", L"[001] Brain"},
        {2, L"A:[001]Brain - M,K,D: [002]Brain, [003]Brain, [004]Loco", L"[001] Brain"},
        {3, L"A:[012]Loco - M,K,D: [002]Brain, [003]Brain, [004]Loco", L"[012] Loco"},
        {1, L"A:[001]Loco - M,K,D: [002]Brain, [003]Brain, [004]Loco", L"[001] Loco"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(session.playback().decodeFrame(c.frame)) << session.takeLog();
        const qStore::Root* root = session.data->agents[0]->root.get();
        EXPECT_EQ(text(lookup(root, L"Character/Effectors/[00] Elbow")), c.summary) << c.frame;
        EXPECT_EQ(text(lookup(root, L"Character/Effectors/[00] Elbow/SetBy/Desired Angle")), c.desired) << c.frame;
        EXPECT_EQ(text(lookup(root, L"Character/Effectors/[01] Neck/SetBy/Muscle Damping")), L"[006] Loco") << c.frame;
    }
    // A capture whose setter of the same token reads otherwise: its text lands where the old
    // one was, and the next scan's agents must not take the old texts for it.
    Bytes renamed = tinyZeroFrame();
    const char loco[] = "Loco";
    // Only the four letters are searched for and replaced, without the terminating zero. "Walk" is
    // as long as "Loco", so the packet's length field and the bytes after it stay valid.
    const auto at = std::search(renamed.begin(), renamed.end(), loco, loco + 4);
    ASSERT_NE(at, renamed.end());
    std::copy_n("Walk", 4, at);
    // The same session is used on purpose, as a new one would have no old texts that could be
    // mistaken for the new ones.
    ASSERT_TRUE(session.load({renamed, tinyFrame()}));
    ASSERT_TRUE(session.playback().decodeFrame(1)) << session.takeLog();
    const qStore::Root* root = session.data->agents[0]->root.get();
    // Both uses of the token change, the desired setter and the damping setter, while the Brain
    // entries between them stay as they were.
    EXPECT_EQ(text(lookup(root, L"Character/Effectors/[00] Elbow")), L"A:[001]Walk - M,K,D: [002]Brain, [003]Brain, [004]Walk");
    EXPECT_EQ(text(lookup(root, L"Character/Effectors/[00] Elbow/SetBy/Desired Angle")), L"[001] Walk");
}

// A stream whose slot is -1 has no agent whose settings could hide it, so it is drawn at once. It
// is also entered in the asset's streamsByName under the text of its token.
TEST(Decoding, StreamsWithoutAgentAreShownAndEnteredByName)
{
    DecodingSession session;
    TinyFrame world;
    world.streamSlot = -1;
    ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame(world), tinyFrame(world)}));
    session.playback().onFrameSelected(1);
    const AssetRecord* asset = session.data->assets[0];
    ASSERT_EQ(asset->usedStreams.size(), 1u);
    EXPECT_EQ(mask(asset->usedStreams[0]->root) & 1u, 1u);
    StreamPose* byName = nullptr;
    EXPECT_TRUE(asset->streamsByName.find(L"Anim", &byName));
    EXPECT_EQ(byName, asset->usedStreams[0]);
}

namespace {

// Takes a copy of the scene's masks at two moments of a frame change, which can't be seen from
// outside because selecting a frame runs through both. It is registered from construction to
// destruction, so it must not outlive the observer hub or the data it refers to.
class MaskProbe : public qScopePlaybackObserver
{
public:
    explicit MaskProbe(qScopeData& data) : m_data(data) { g_observerHub->addPlaybackObserver(this); }
    virtual ~MaskProbe() { g_observerHub->removePlaybackObserver(this); }
    void onFrameBegin(std::uint32_t) override { atBegin = masks(); }
    void onFrameDecoded(std::uint32_t) override { atDecoded = masks(); }
    void onFrameDecodedLate(std::uint32_t) override {}
    std::vector<unsigned> atBegin, atDecoded;

private:
    // The agents' masks come first and the streams' masks after them, in one list. The test
    // therefore tells them apart by counting values, not by position.
    std::vector<unsigned> masks() const
    {
        std::vector<unsigned> out;
        for (const nvsg::GroupSharedPtr& group : {m_data.agentGroup, m_data.streamGroup}) {
            nvutil::ReadLock<nvsg::Group> lock(*group);
            for (unsigned i = 0; i < group->getNumberOfChildren(); ++i)
                out.push_back(group->getChild(i)->getTraversalMask());
        }
        return out;
    }
    qScopeData& m_data;
};

} // namespace

// Between the two snapshots the decode has to switch on exactly the agents of the new frame. A
// record still visible at the start would leave an agent of the former frame on screen.
TEST(Decoding, FrameBeginHidesEverythingAndTheFrameShowsItsAgents)
{
    DecodingSession session;
    runtimesim::SceneOptions options;
    options.agents = 4;
    ASSERT_TRUE(session.load(simulatorFrames(options, 3)));
    // Declared after the session, so it is destroyed first and unregisters while the session still
    // exists.
    MaskProbe probe(*session.data);
    session.playback().onFrameSelected(2);
    ASSERT_EQ(session.playback().lastDecodedFrame, 2) << session.takeLog();
    ASSERT_FALSE(probe.atBegin.empty());
    for (unsigned m : probe.atBegin)
        EXPECT_EQ(m, 0u);
    // The frame's agents drawn; their streams stay hidden (no agent shows "Animation").
    runtimesim::SimScene plan(options);
    int placed = 0;
    // The comparison adds 1 for a filled slot and 0 for an empty one, which gives the number of
    // agents the plan places in frame 2.
    for (int slot = 0; slot < 32; ++slot)
        placed += plan.slotAsset(slot, 2) >= 0;
    ASSERT_GT(placed, 0);
    EXPECT_EQ(std::count(probe.atDecoded.begin(), probe.atDecoded.end(), 0xFFFFFFFFu), placed);
    // The number of non-zero masks equals the number of full masks. Nothing is therefore left
    // partly visible, and the streams are all at 0.
    EXPECT_EQ(std::count_if(probe.atDecoded.begin(), probe.atDecoded.end(), [](unsigned m) { return m != 0; }), placed);
}

// Decodes frames in the order 0, 5, 9, 0, 5, 5 and compares full dumps. Values left over from
// frame 9, or from an earlier pass over the same frame, would show as a difference.
TEST(Decoding, RedecodingGivesIdenticalTrees)
{
    DecodingSession session;
    runtimesim::SceneOptions options;
    options.agents = 6;
    ASSERT_TRUE(session.load(simulatorFrames(options, 12)));
    qScopeData& data = *session.data;
    qScopeNetPlayback& playback = session.playback();
    const std::wstring zero = sessionTrees(data);
    ASSERT_TRUE(playback.decodeFrame(0)) << session.takeLog();
    EXPECT_EQ(sessionTrees(data), zero);

    ASSERT_TRUE(playback.decodeFrame(5));
    const std::wstring five = sessionTrees(data);
    EXPECT_TRUE(contains(five, L"[Agent-05]"));
    ASSERT_TRUE(playback.decodeFrame(9));
    ASSERT_TRUE(playback.decodeFrame(0));
    ASSERT_TRUE(playback.decodeFrame(5));
    EXPECT_EQ(sessionTrees(data), five);
    ASSERT_TRUE(playback.decodeFrame(5));
    EXPECT_EQ(sessionTrees(data), five);
    EXPECT_FALSE(contains(session.takeLog(), L"Error"));
}

// Follows one record through release and reuse. Slot 3 holds asset 0 in frames 1 and 2, asset 1 in
// frame 3 and nothing in frame 4.
TEST(Decoding, SlotChangingAssetSwapsRecords)
{
    DecodingSession session;
    Bytes zero = tinyZeroFrame();
    // A second asset (index 1) described by its descriptor only: no parts.
    WireWriter(zero).begin(wire::kSelectAsset, wire::kPersistentKind).u16(1).end();
    WireWriter(zero).begin(wire::kAssetDescriptor, wire::kPersistentKind).chars("Empty", 8).u16(1).u16(2).u16(0).u32(0).u32(0).u32(0).end();
    // Builds a step in which only slot 3 can be filled. The argument is the asset index for that
    // slot, or -1 to leave it empty.
    auto slots = [](std::int8_t slot3) {
        Bytes bytes;
        WireWriter w(bytes);
        w.begin(wire::kBeginStep).zeros(2).f32(0.016f).end();
        w.begin(wire::kAgentState);
        for (int s = 0; s < 32; ++s)
            w.s8(s == 3 ? slot3 : -1);
        w.end();
        w.begin(wire::kEndStep).end();
        return bytes;
    };
    ASSERT_TRUE(session.load({zero, slots(0), slots(0), slots(1), slots(-1)}));
    qScopeData& data = *session.data;
    ASSERT_TRUE(session.playback().decodeFrame(1));
    AgentRecord* first = data.agents[3];
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(session.playback().decodeFrame(2));
    EXPECT_EQ(data.agents[3], first); // same asset: kept
    ASSERT_TRUE(session.playback().decodeFrame(3));
    ASSERT_NE(data.agents[3], nullptr);
    EXPECT_EQ(data.agents[3]->asset, data.assets[1]);
    // A released record is not destroyed. It loses its slot number, its root is renamed so that
    // Agent-03 is free for the next record, and it goes back to the free list of its own asset.
    EXPECT_EQ(first->slot, -1);
    EXPECT_TRUE(contains(first->root->name(), L"Agent-Disabled-["));
    EXPECT_EQ(data.assets[0]->freeAgents.back(), first);
    EXPECT_EQ(std::wstring(data.agents[3]->root->name()), L"Agent-03");
    // An empty slot is a null pointer in the agents array, so code that walks the slots has to
    // test for it.
    ASSERT_TRUE(session.playback().decodeFrame(4));
    EXPECT_EQ(data.agents[3], nullptr);
    // Back to asset 0: the released record is the one taken again.
    ASSERT_TRUE(session.playback().decodeFrame(1));
    EXPECT_EQ(data.agents[3], first);
}

// A quaternion holds the sine of half the angle, so an angle of 0.6 gives sin(0.3). Twist turns
// about z, the first lean about y, and the second lean about x with the opposite sign.
TEST(Decoding, RigFollowsJointAngles)
{
    // Simple angles of the rig's two joints, in the desired value set.
    EXPECT_NEAR(twistLeanToQuat(0.6f, 0, 0).z, std::sin(0.3f), 1e-6);
    EXPECT_NEAR(twistLeanToQuat(0, 0.6f, 0).y, std::sin(0.3f), 1e-6);
    EXPECT_NEAR(twistLeanToQuat(0, 0, 0.6f).x, -std::sin(0.3f), 1e-6);
    EXPECT_EQ(twistLeanToQuat(0, 0, 0).w, 1.0f);

    DecodingSession session;
    ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame({0.5f, {0.3f, 0, 0}}), tinyFrame({1.0f, {0, 0, 0}})}));
    ASSERT_TRUE(session.playback().decodeFrame(1));
    AgentRecord* agent = session.data->agents[0];
    auto orientation = [](const AgentEffector* joint) {
        nvutil::ReadLock<nvsg::Transform> lock(*joint->transform);
        return joint->transform->getTrafo();
    };
    // Elbow: about its Z axis by the angle, at its anchor in the parent part.
    nvmath::Trafo elbow = orientation(agent->joints[0]);
    // The desired elbow angle in frame 1 is 0.5, so z is sin(0.25) and w is cos(0.25). The
    // translation of 1 along y is the anchor given in the joint's descriptor.
    EXPECT_NEAR(elbow.getOrientation().z, std::sin(0.25f), 1e-5);
    EXPECT_NEAR(elbow.getOrientation().w, std::cos(0.25f), 1e-5);
    EXPECT_NEAR(elbow.getTranslation().y, 1.0f, 1e-6);
    // Neck: x sign flag set, so its twist turns the other way.
    EXPECT_NEAR(orientation(agent->joints[1]).getOrientation().z, -std::sin(0.15f), 1e-5);

    // Frame 2 asks for an elbow angle of 1.0 and reports half of it, 0.5, as actual. The expected
    // sin(0.25) thus proves that the actual set is used; the desired one would give sin(0.5).
    agent->displayedValueSet = 1; // actual: half the desired angle
    session.playback().decodeFrame(2);
    EXPECT_NEAR(orientation(agent->joints[0]).getOrientation().z, std::sin(0.25f), 1e-5);
}

// The joints lead from Arm to Head and back to Arm. Building the tree has to notice that Arm has
// been visited already, or it would descend without end.
TEST(Decoding, JointsThatFormARingAreListedAndRiggedOnce)
{
    Bytes zero;
    WireWriter w(zero);
    identity(w);
    for (std::uint16_t t = 0; t < kTokenCount; ++t)
        w.begin(wire::kAddStringToCache, wire::kPersistentKind).u16(t).chars(kTexts[t], std::char_traits<char>::length(kTexts[t]) + 1).end();
    w.begin(wire::kSelectAsset, wire::kPersistentKind).u16(0).end();
    // Four part slots, three described: the fourth is reported and keeps its place.
    w.begin(wire::kAssetDescriptor, wire::kPersistentKind).chars("Ring", 8).u16(0).u16(1).u16(0).u32(4).u32(3).u32(0).end();
    for (std::uint16_t p = 0; p < 3; ++p)
        w.begin(wire::kGPartDescriptor, wire::kPersistentKind).u16(p).u16(p).u16(0).u8(1).zeros(3).vec3({0.1f, 0, 0}).end();
    // Root to Arm, Arm to Head, and Head back to Arm.
    const std::uint8_t links[3][2] = {{0, 1}, {1, 2}, {2, 1}};
    for (std::uint8_t j = 0; j < 3; ++j)
        w.begin(wire::kEffector1DofDescriptor, wire::kPersistentKind).zeros(2).u16(kElbow).u8(j).u8(j).u8(links[j][0]).u8(links[j][1]).end();
    Bytes frame;
    WireWriter f(frame);
    f.begin(wire::kBeginStep).zeros(2).f32(0.016f).end();
    f.begin(wire::kAgentState).s8(0);
    for (int s = 1; s < 32; ++s)
        f.s8(-1);
    f.end();
    f.begin(wire::kEndStep).end();

    DecodingSession session;
    ASSERT_TRUE(session.load({zero, frame}));
    ASSERT_TRUE(session.data->hierarchiesBuilt());
    EXPECT_TRUE(contains(session.takeLog(), L"Missing part 3 in Asset 0"));
    const qStore::Root* root = session.data->assets[0]->root.get();
    EXPECT_NE(lookup(root, L"Hierarchy/Root/Arm/Head"), nullptr);
    // Head has no children: the third joint leads back to a part that is already listed, so it
    // adds no node.
    EXPECT_TRUE(lookup(root, L"Hierarchy/Root/Arm/Head")->children.empty());
    ASSERT_TRUE(session.playback().decodeFrame(1));
    EXPECT_TRUE(session.data->agents[0]->getBoundingSphere().isValid());
    // There is a transform for the part that was never described too, so part indices can be used
    // on this vector without shifting.
    EXPECT_EQ(session.data->agents[0]->partTransforms.size(), 4u);
}

// Each of the four component kinds keeps a visible flag and an outlined flag of its own. The loop
// leaves the visible flags inverted, and the last check of this test relies on that.
TEST(Decoding, ComponentsVisibilityAndOutlines)
{
    DecodingSession session;
    ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame()}));
    ASSERT_TRUE(session.playback().decodeFrame(1));
    AgentRecord* agent = session.data->agents[0];
    const bool visibleAtFirst[4] = {true, false, true, false};
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(agent->isComponentVisible(kind), visibleAtFirst[kind]) << kind;
        agent->setComponentVisible(kind, !visibleAtFirst[kind]);
        EXPECT_EQ(agent->isComponentVisible(kind), !visibleAtFirst[kind]) << kind;
        EXPECT_FALSE(agent->isComponentOutlined(kind));
        agent->setComponentOutlined(kind, true);
        EXPECT_TRUE(agent->isComponentOutlined(kind)) << kind;
    }
    // A kind outside the four is answered with false.
    EXPECT_FALSE(agent->isComponentVisible(7));
    // Highlighted contacts are always outlined.
    EXPECT_EQ(mask(agent->highlightLines.getGeoNode()) & kNodeOutlinedBit, kNodeOutlinedBit);

    // Contacts go to the contact or the highlight list by their word.
    ContactRecord* a = agent->addContact();
    // Contact b is the second one added, so its index is 1. That is the word set below, while the
    // word for a stays 0.
    ContactRecord* b = agent->addContact();
    ASSERT_TRUE(a != nullptr && b != nullptr);
    a->normal[1] = 1.0f;
    b->normal[0] = 1.0f;
    agent->highlightWords[1] = 1;
    agent->buildContactLines();
    EXPECT_EQ(agent->contactLines.getPoints().size(), 0u); // flushed and cleared
    EXPECT_EQ(b->highlightIndex, 1);

    // The texts are joined in the order they are added, with a comma and a space between them.
    // Nothing stands before the first or after the last.
    agent->appendSummary(1, L"SetGait");
    agent->appendSummary(1, L"Jump");
    agent->appendSummary(1, L"Stop");
    EXPECT_EQ(agent->summaries[1]->string(), L"SetGait, Jump, Stop");
    session.playback().decodeFrame(1);
    EXPECT_EQ(agent->summaries[1]->length(), 0u); // the agent placed again starts it empty
    // The loop above turned Rig on. Decoding the frame again empties the summaries but must keep
    // this choice of the user.
    EXPECT_TRUE(agent->isComponentVisible(AgentRecord::Rig)); // settings belong to the record
}

// The zoom is due once after each scan, at the first selected frame, whatever its number.
// Selecting more frames must not move the view again, but loading another capture makes the next
// selection zoom once more.
TEST(Decoding, AutoZoomOnceOnTheFirstFrameAfterAScan)
{
    int zooms = 0;
    nvmath::Sphere3f last;
    qScopeSeams::installViewportZoom([&](const nvmath::Sphere3f& sphere) {
        ++zooms;
        last = sphere;
    });
    {
        DecodingSession session;
        ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame(), tinyFrame()}));
        EXPECT_EQ(zooms, 0); // frame 0 never zooms
        session.playback().onFrameSelected(1);
        EXPECT_EQ(zooms, 1);
        EXPECT_GT(last.radius, 0.0f);
        EXPECT_NEAR(last.center.z, 5.0f, 0.5f); // the parts sit at z = 5
        session.playback().onFrameSelected(2);
        session.playback().onFrameSelected(1);
        EXPECT_EQ(zooms, 1);
        ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame(), tinyFrame()}));
        // Frame 2 is chosen first this time, which shows that the zoom does not depend on frame 1.
        session.playback().onFrameSelected(2);
        EXPECT_EQ(zooms, 2);
    }
    qScopeSeams::installViewportZoom(nullptr);
}

// The session asks for the console object when it is constructed and gives it back when it is
// destroyed, without needing a capture in between. The inner block ends the session before the
// deletions are counted and the functions are taken out.
TEST(Decoding, ConsoleVMIsCreatedAndDeletedThroughItsSeam)
{
    int created = 0, deleted = 0;
    DebugLineList* given = nullptr;
    qScopeSeams::installConsoleVM(
        [&](DebugLineList* lines) {
            ++created;
            given = lines;
            // The address of a local counter serves as the handle. The functions here only compare
            // it and do not read through it; what counts is that the same pointer comes back.
            return reinterpret_cast<qScopeSCUDVMData*>(&created);
        },
        [&](qScopeSCUDVMData* vm) { deleted += vm == reinterpret_cast<qScopeSCUDVMData*>(&created); });
    {
        DecodingSession session;
        EXPECT_EQ(created, 1);
        EXPECT_EQ(given, &session.data->scriptLines);
    }
    EXPECT_EQ(deleted, 1);
    qScopeSeams::installConsoleVM(nullptr, nullptr);
}

// ---- refusals ----

TEST(Decoding, RefusalsFailTheFrameWithTheirMessage)
{
    // Each case puts one bad packet, or a broken tail, into frame 2 behind a valid frame 1. The
    // selected agent is still agent 0 with its two joints, as the expected messages say.
    struct Case
    {
        const char* name;
        std::function<void(WireWriter&)> packets;
        const wchar_t* message;
        // Raw bytes for packets that the writer would not produce. The first six are the header:
        // two marker bytes, the packet id, the kind, and the length with its high byte first. A
        // length of 0x0190 is 400, far more than the 8 bytes present, and a length of 3 is less
        // than the header itself.
        Bytes rawTail = {};
    };
    auto none = [](WireWriter&) {};
    const Case cases[] = {
        {"ping", [](WireWriter& w) { w.begin(wire::kPing).zeros(2).u32(1).end(); }, L"Error in qScopeNetPlayback::handlePing"},
        {"string outside frame 0", [](WireWriter& w) { w.begin(wire::kAddStringToCache).u16(40).chars("late", 5).end(); },
         L"Error in qScopeNetPlayback::handleAddStringToCache"},
        {"agent slot 40", [](WireWriter& w) { w.begin(wire::kSelectAgent).u16(40).end(); }, L"Error in qScopeNetPlayback::handleSelectAgent"},
        {"empty asset slot", [](WireWriter& w) { w.begin(wire::kSelectAsset).u16(9).end(); }, L"Error in qScopeNetPlayback::handleSelectAsset"},
        {"asset 40 in agent state",
         [](WireWriter& w) {
             w.begin(wire::kAgentState).s8(40);
             for (int s = 1; s < 32; ++s)
                 w.s8(-1);
             w.end();
         },
         L"AgentState gives slot 0 asset 40"},
        {"too few transforms",
         [](WireWriter& w) {
             // The count matches the two transforms in the packet, so the packet itself is
             // consistent. It is refused because the asset has three parts.
             w.begin(wire::kTransformStream).u8(2).s8(0).s8(0).u8(0).u16(kAnim).transform({}).transform({}).end();
         },
         L"[TransformStreamPacket] sending wrong number of TMs for asset (got 2, expected 3)"},
        {"too many transforms",
         [](WireWriter& w) { w.begin(wire::kTransformStream).u8(33).s8(0).s8(0).u8(0).u16(kAnim).end(); },
         L"Error in qScopeNetPlayback::handleTransformStream"},
        {"stream of asset 40", [](WireWriter& w) { w.begin(wire::kTransformStream).u8(0).s8(40).s8(0).u8(0).u16(kAnim).end(); },
         L"TransformStream names asset 40"},
        {"part 99",
         [](WireWriter& w) { w.begin(wire::kGPartUpdate).zeros(2).transform({}).vec3({}).vec3({}).u32(0).u32(0).u16(0).u8(99).end(); },
         L"GPartUpdate of part 99"},
        {"joint 50",
         [](WireWriter& w) { w.begin(wire::kEffector1DofUpdate).u8(50).end(); },
         L"Invalid effector index [50] in Effector1DofUpdate (agent 0 has 2)"},
        {"joint 9 3-DoF", [](WireWriter& w) { w.begin(wire::kEffector3DofUpdate).u8(9).end(); },
         L"Invalid effector index [9] in Effector3DofUpdate (agent 0 has 2)"},
        {"limits of an empty slot", [](WireWriter& w) { w.begin(wire::kEffectorModifyLimits).u8(0).u8(0).s16(12).end(); },
         L"Error in qScopeNetPlayback::kvhv_handleEffectorModifyLimits"},
        {"limits of joint 7", [](WireWriter& w) { w.begin(wire::kEffectorModifyLimits).u8(7).u8(0).s16(0).end(); },
         L"Invalid effector index [7] in EffectorModifyLimits (agent 0 has 2)"},
        {"invalid id 28", none, L"Packet parsed with invalid ID (28)", {0xFE, 0xB0, 28, 0, 0, 8, 0, 0}},
        {"truncated packet", none, L"Malformed packet", {0xFE, 0xB0, 5, 0, 0x01, 0x90, 0, 0}},
        {"length below the header", none, L"Malformed packet", {0xFE, 0xB0, 7, 0, 0, 3}},
        {"tail shorter than a header", none, L"Malformed packet", {0xFE, 0xB0, 7}},
    };
    for (const Case& c : cases) {
        DecodingSession session;
        ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame(), tinyFrameWith(c.packets, c.rawTail)})) << c.name;
        // The scan accepts the capture in spite of the bad packet, and the refusal comes only when
        // frame 2 is decoded in full.
        ASSERT_TRUE(session.data->hierarchiesBuilt()) << c.name;
        // Drops the messages of the scan, so that what is found below was written by the two
        // selections.
        session.takeLog();
        session.playback().onFrameSelected(1);
        session.playback().onFrameSelected(2);
        const std::wstring log = session.takeLog();
        EXPECT_TRUE(contains(log, c.message)) << c.name << "\n" << std::string(log.begin(), log.end());
        EXPECT_TRUE(contains(log, L"Error(s) encountered while processing network data for frame 2")) << c.name;
        // A failed decode does not advance lastDecodedFrame, which stays on the last frame that
        // was decoded as a whole.
        EXPECT_EQ(session.playback().lastDecodedFrame, 1) << c.name;
        // The model stays usable: the next selection decodes again.
        session.playback().onFrameSelected(1);
        EXPECT_EQ(session.playback().lastDecodedFrame, 1) << c.name;
        EXPECT_NE(session.data->agents[0], nullptr) << c.name;
    }
}

// Frame 0 describes what the later frames refer to, so an error in it can't be skipped like a
// damaged step: the whole scan fails and no hierarchy is built.
TEST(Decoding, ZeroFrameRefusalsFailTheScan)
{
    struct Case
    {
        const char* name;
        Bytes zero;
        const wchar_t* message;
    };
    Bytes badPart = tinyZeroFrame();
    WireWriter(badPart).begin(wire::kGPartDescriptor, wire::kPersistentKind).u16(3).u16(0).end();
    // Joint index 1 is in range, as the asset has two joints, but type index 1 is not, since only
    // one of them is a 1-DoF joint. Both indices have to be checked.
    Bytes badJoint = tinyZeroFrame();
    WireWriter(badJoint).begin(wire::kEffector1DofDescriptor, wire::kPersistentKind).zeros(2).u16(kElbow).u8(1).u8(1).u8(0).u8(1).end();
    // The joint's own indices are valid here, and the refusal comes from the part it links to, 5,
    // in an asset of three parts.
    Bytes undescribedPart = tinyZeroFrame();
    WireWriter(undescribedPart).begin(wire::kEffector1DofDescriptor, wire::kPersistentKind).zeros(2).u16(kElbow).u8(0).u8(0).u8(0).u8(5).end();
    Bytes noAsset = tinyZeroFrame();
    WireWriter(noAsset).begin(wire::kAssetDescriptor, wire::kPersistentKind).chars("X", 8).u16(40).end();
    // The asset index is valid and only the part count of 100000 is too large.
    Bytes hugeAsset = tinyZeroFrame();
    WireWriter(hugeAsset).begin(wire::kAssetDescriptor, wire::kPersistentKind).chars("X", 8).u16(0).u16(1).u16(0).u32(100000).end();
    const Case cases[] = {
        {"version 60", tinyZeroFrame("Hv_Y", 60),
         L"ERROR! Identity Packet - qScope protocol version 61 expected, got 60, cannot continue analysis."},
        {"foreign game", tinyZeroFrame("Xx_Y"), L"ERROR! Identity Packet - Unknown runtime target GameID (Xx_Y)."},
        {"part index 3", badPart, L"Invalid part index [3] in GPartDescriptorPacket (asset 0 has 3)"},
        {"joint type index", badJoint, L"Invalid joint index [1], type index [1] in Effector1DofDescriptorPacket (asset 0 has 2, 1 1Dofs)"},
        {"joint to an undescribed part", undescribedPart, L"links parts 0 and 5"},
        {"asset index 40", noAsset, L"Error in qScopeNetPlayback::kvhv_handleAssetDescriptor"},
        {"huge part table", hugeAsset, L"asks for 100000 parts"},
    };
    for (const Case& c : cases) {
        DecodingSession session;
        // load returns true although the scan fails, because the capture itself could be read. The
        // failure has to be taken from the log, the missing hierarchies and the last readable
        // frame.
        ASSERT_TRUE(session.load({c.zero, tinyFrame()})) << c.name;
        const std::wstring log = session.takeLog();
        EXPECT_TRUE(contains(log, c.message)) << c.name << "\n" << std::string(log.begin(), log.end());
        EXPECT_TRUE(contains(log, L"Disabling playback.")) << c.name;
        EXPECT_FALSE(session.data->hierarchiesBuilt()) << c.name;
        EXPECT_EQ(session.store().lastReadableFrame(), -1) << c.name;
        // A good capture afterwards scans again.
        ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame()})) << c.name;
        EXPECT_TRUE(session.data->hierarchiesBuilt()) << c.name;
    }
}

// The protocol lets the runtime send AgentState and TransformStream as persistent packets; in
// the zero frame they are passed over with a warning and the capture stays whole.
TEST(Decoding, PersistentAgentStatesAndStreamsInTheZeroFrameAreSkipped)
{
    // The two packets are valid in themselves, with known assets and the right number of
    // transforms. What makes them special is the frame they are in: frame 0 places no agents.
    Bytes zero = tinyZeroFrame();
    {
        WireWriter w(zero);
        w.begin(wire::kAgentState, wire::kPersistentKind).s8(0);
        for (int s = 1; s < 32; ++s)
            w.s8(-1);
        w.end();
        w.begin(wire::kTransformStream, wire::kPersistentKind).u8(3).s8(0).s8(-1).u8(0).u16(kAnim).end();
    }
    DecodingSession session;
    ASSERT_TRUE(session.load({zero, tinyFrame(), tinyFrame()}));
    const std::wstring log = session.takeLog();
    EXPECT_TRUE(contains(log, L"AgentState in the zero frame skipped (slot 0, asset 0)")) << std::string(log.begin(), log.end());
    EXPECT_TRUE(contains(log, L"TransformStream in the zero frame skipped (asset 0, agent -1)"));
    EXPECT_FALSE(contains(log, L"Disabling playback."));
    EXPECT_TRUE(session.data->hierarchiesBuilt());
    EXPECT_EQ(session.store().lastReadableFrame(), 2);
    EXPECT_TRUE(session.playback().decodeFrame(1));
    // Skipping the early AgentState loses nothing for the steps, as frame 1 brings its own and
    // fills slot 0.
    EXPECT_NE(session.data->agents[0], nullptr);
}

// Two ways to ask for a frame that does not exist: decodeFrame with an index past the end returns
// false without a message, while a failed selection is reported in the log.
TEST(Decoding, FrameOutOfRangeAndNegativeSelection)
{
    DecodingSession session;
    std::vector<std::wstring> decodeTimes;
    qScopeStatusBar::setOutput(
        [](void* context, int field, const std::wstring& text) {
            if (field == 1)
                static_cast<std::vector<std::wstring>*>(context)->push_back(text);
        },
        &decodeTimes);
    ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame()}));
    session.takeLog();
    EXPECT_FALSE(session.playback().decodeFrame(2));
    EXPECT_EQ(session.takeLog(), L"");
    // The largest unsigned value is the observer's way to pass -1, and the message shows the
    // signed number again.
    session.playback().onFrameSelected(std::uint32_t(-1));
    EXPECT_TRUE(contains(session.takeLog(), L"Error(s) encountered while processing network data for frame -1"));
    // The output holds a pointer to decodeTimes, which is destroyed before the session. It has to
    // be taken out here, so that no later status text is written to a dead vector.
    qScopeStatusBar::setOutput(nullptr, nullptr);
    ASSERT_EQ(decodeTimes.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the text begins with "DC ".
    EXPECT_EQ(decodeTimes[0].rfind(L"DC ", 0), 0u);
    EXPECT_EQ(decodeTimes[0].substr(decodeTimes[0].size() - 2), L"ms");
}

// ---- flags, timing, messages ----

TEST(Decoding, DecodingFlagsHoldAcrossAScan)
{
    // Switching one category on and off again must leave the other as it was, so only SkipTasks
    // remains. The flags are the user's choice and loading another capture must not reset them.
    DecodingSession session;
    ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame()}));
    session.playback().setDecodingCategorySkipped(qScopeNetPlayback::SkipTasks, true);
    session.playback().setDecodingCategorySkipped(qScopeNetPlayback::SkipDebugDraw, true);
    session.playback().setDecodingCategorySkipped(qScopeNetPlayback::SkipDebugDraw, false);
    EXPECT_EQ(session.playback().decodingFlags, std::uint32_t(qScopeNetPlayback::SkipTasks));
    ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrame()}));
    EXPECT_EQ(session.playback().decodingFlags, std::uint32_t(qScopeNetPlayback::SkipTasks));
    // With tasks skipped a TaskVar before any task is passed over.
    ASSERT_TRUE(session.load({tinyZeroFrame(), tinyFrameWith([](WireWriter& w) { w.begin(wire::kTaskVar).end(); })}));
    EXPECT_TRUE(session.playback().decodeFrame(1));
}

// A step of 0.015625 s is 15.625 ms, which a float holds exactly, so the remainders can be worked
// out by hand. Frames 2 and 4 carry a DirectInvoke, the message the search looks for.
TEST(Decoding, FrameAtTimeAndFramesWithMessages)
{
    DecodingSession session;
    auto step = [](bool invoke, int updates) {
        Bytes bytes;
        WireWriter w(bytes);
        w.begin(wire::kBeginStep).zeros(2).f32(0.015625f).end();
        w.begin(wire::kAgentState).s8(0);
        for (int s = 1; s < 32; ++s)
            w.s8(-1);
        w.end();
        w.begin(wire::kSelectAgent).u16(0).end();
        if (invoke)
            w.begin(wire::kDirectInvoke).u16(kLoco).u16(0).u16(0).u8(0).end();
        for (int i = 0; i < updates; ++i)
            w.begin(wire::kCharacterUpdate).end();
        w.begin(wire::kEndStep).end();
        return bytes;
    };
    ASSERT_TRUE(session.load({tinyZeroFrame(), step(false, 9), step(true, 0), step(false, 0), step(true, 0), step(false, 0)}));
    qScopeNetPlayback& playback = session.playback();
    // Frame 1 holds 9 character updates, but the activity record stores at most 7.
    EXPECT_EQ(playback.getActivityRecords()[1].characterUpdates, 7);
    float remainder = -1;
    struct TimeCase { std::int32_t start; float elapsed; int frames; float remainder; };
    // Whole frame durations are taken off the elapsed time, beginning with the start frame's own:
    // 40 - 2 * 15.625 leaves 8.75 after 2 frames. From frame 0, which lasts 0 ms, one frame is
    // passed at once. From frame 5, the last, only one can be taken and 84.375 is left over.
    for (const TimeCase& c : {TimeCase{1, 40.0f, 2, 8.75f}, TimeCase{1, 31.25f, 2, 0.0f}, TimeCase{0, 0.0f, 1, 0.0f}, TimeCase{5, 100.0f, 1, 84.375f}}) {
        EXPECT_EQ(playback.frameAtTime(c.start, c.elapsed, remainder), c.frames) << c.start << " " << c.elapsed;
        EXPECT_NEAR(remainder, c.remainder, 1e-4) << c.start << " " << c.elapsed;
    }
    struct MessageCase { std::int32_t from; int step; std::int32_t found; };
    // The search begins next to the start frame and goes in the direction of the step, so from 2
    // it finds 4. When there is no further match it returns the start frame, as with 4 forwards
    // and 2 backwards.
    for (const MessageCase& c : {MessageCase{1, 1, 2}, MessageCase{2, 1, 4}, MessageCase{4, 1, 4}, MessageCase{4, -1, 2},
                                 MessageCase{2, -1, 2}, MessageCase{5, -1, 4}}) {
        EXPECT_EQ(playback.findFrameWithMessages(c.from, c.step), c.found) << c.from << " " << c.step;
    }
    std::vector<std::int32_t> progress;
    EXPECT_TRUE(playback.decodeAllFrames([&](std::int32_t f) { progress.push_back(f); }));
    // Progress is reported for frames 1 to 4; frame 0 and the last frame, 5, are not in the list.
    EXPECT_EQ(progress, (std::vector<std::int32_t>{1, 2, 3, 4}));
}

// With no capture loaded there are no activity records to search, and the result is -1 in place of
// the start frame.
TEST(Decoding, FramesWithMessagesBeforeAnyScan)
{
    DecodingSession session;
    EXPECT_EQ(session.playback().findFrameWithMessages(3, 1), -1);
}
