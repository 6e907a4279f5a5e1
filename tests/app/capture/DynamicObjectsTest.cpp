/*
 * Drives DynamicObjectManager and StaticMeshBuilder with records written as wire bytes and
 * decoded, then checks the scene graph, the frame tree and the log that result. For dynamic
 * objects the flow is a scan (registerShape, addMeshPolygon, finishMeshes) followed by frame
 * decodes, where activateObject finds a shape by key and creates or reuses an object under a
 * switch. Static polygons go to the builder instead, which turns collected faces into one node
 * holding a mesh and its outline. The fixture owns the registry, the "Frame" root, the log sink
 * and the observer, and compares live object counts to find leaks. The last test runs both paths
 * over the packets of a simulated scene.
 */
#include "app/capture/DynamicObjectManager.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/SceneNodeFlags.h"
#include "app/capture/StaticMeshBuilder.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/Format.h"
#include "platform/scenix/StateSet.h"
#include "tools/runtime-sim/SimScene.h"
#include "tools/runtime-sim/WireWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using nvmath::Vec3f;
using runtimesim::WireWriter;
namespace wire = runtimesim::wire;

namespace {

constexpr std::uint32_t kStaticFlags = PolyPacket::kIsStaticGeom;

// Records made the way the decoder makes them: big-endian wire bytes, copied and converted.
template <typename Record>
Record recordFrom(const std::vector<std::uint8_t>& bytes)
{
    Record record;
    record.copyFrom(bytes.data(), bytes.size());
    // EXPECT rather than ASSERT because gtest's fatal assertions return without a value and so
    // cannot be used in a function that returns a record. A failed conversion is reported, but the
    // test goes on with the record.
    EXPECT_TRUE(record.swapEndian());
    return record;
}

// The defaults give level 1, class 0, agent -1 and a position at the origin, so calls that pass
// fewer arguments all refer to level 1. The write order below is the record's byte layout, so
// fields cannot be reordered here for readability.
DynamicCollisionShapePacket shapeRecord(std::uint8_t type, runtimesim::Vec3 dims, std::uint32_t key,
                                        std::uint32_t level = 1, std::int32_t shapeClass = 0, std::int16_t agent = -1,
                                        runtimesim::Vec3 position = {})
{
    std::vector<std::uint8_t> bytes;
    WireWriter w(bytes);
    runtimesim::Transform t;
    // The translation goes in the fourth row. That is why the activation test finds y at
    // matrix[13]: row 3 times 4, plus column 1.
    t.rows[3] = position;
    w.begin(wire::kDynamicCollisionShape).zeros(2).u8(type).zeros(3).vec3(dims);
    w.transform(t).u32(key).u32(level).s32(shapeClass).s16(agent).u16(0).end();
    return recordFrom<DynamicCollisionShapePacket>(bytes);
}

PolyPacket polyRecord(std::uint32_t flags, const std::vector<runtimesim::Vec3>& corners)
{
    std::vector<std::uint8_t> bytes;
    WireWriter w(bytes);
    // The quad flag follows from the corner count, so callers pass just the other flags. With
    // three corners the record ends after the third, and a fourth corner may be used only when
    // isQuad() holds.
    w.begin(wire::kPoly).zeros(2).u32(flags | (corners.size() == 4 ? PolyPacket::kIsQuad : 0));
    for (const runtimesim::Vec3& c : corners)
        w.vec3(c);
    w.end();
    return recordFrom<PolyPacket>(bytes);
}

Vec3f vec(const PacketVector3& v) { return {v.x, v.y, v.z}; }

// The two hashes written out from their definition, one step per line.
std::uint32_t referenceUid(std::uint32_t L, std::uint32_t S)
{
    // The low half is added first. For L = 7 this gives 0x51BA + 7 = 0x51C1.
    std::uint32_t h = 0x51BA + (L & 0xFFFF);
    // Both uses of h on the right are the old value. With L = 7 the high half adds nothing, so
    // 0x51C1 becomes 0x51C10000 ^ 0x51C1 = 0x51C151C1.
    h = (h << 16) ^ ((L >> 16) << 11) ^ h;
    h = h + (h >> 11);
    h = h + (S & 0xFFFF);
    // The same step for the second input. For S = 0x10001 the low half added 1 above, and the high
    // half contributes 1 << 11 = 0x800 here.
    h = (h << 16) ^ ((S >> 16) << 11) ^ h;
    h = h + (h >> 11);
    h = h ^ (h << 3);
    h = h + (h >> 5);
    h = h ^ (h << 4);
    return h;
}

// Takes a pointer to a mesh's first vertex and its triangle count t. The vertices must be
// contiguous, since they are read as raw 32-bit words.
std::uint32_t referenceMeshHash(const Vec3f* first, std::uint32_t t)
{
    // The count seeds the hash, so meshes with equal leading words but different sizes start
    // apart: t = 1 gives 3 ^ 0xFADE = 0xFADD, and t = 3 gives 9 ^ 0xFADE = 0xFAD7.
    std::uint32_t h = (3 * t) ^ 0xFADE;
    // The index counts 32-bit words, not vertices. For t = 3 it reads nine words, which are the
    // three coordinates of the first three vertices.
    for (std::uint32_t i = 0; i < 3 * t; ++i) {
        std::uint32_t word;
        // memcpy reads the float's bits without breaking the aliasing rules. The hash works on bit
        // patterns, so 0.0 and -0.0 hash differently although they compare equal.
        std::memcpy(&word, reinterpret_cast<const char*>(first) + 4 * i, 4);
        h = h + (word & 0xFFFF);
        h = (h << 16) ^ ((word >> 16) << 11) ^ h;
        h = h + (h >> 11);
    }
    h = h ^ (h << 3);
    h = h + (h >> 5);
    h = h ^ (h << 4);
    h = h + (h >> 17);
    h = h ^ (h << 25);
    h = h + (h >> 6);
    return h;
}

// Keeps the node of each scene-change notice in order, so tests can check both which node was
// reported and how often. The pointers are compared but not dereferenced, so they carry no
// ownership.
class SceneChanges final : public qScopeScenegraphObserver
{
public:
    virtual ~SceneChanges() = default;
    void onSelection(const nvsg::Path*, bool, bool, bool) override {}
    void onTrackingTarget(const nvsg::Path*) override {}
    void onSceneChanged(nvsg::Node* changed) override { nodes.push_back(changed); }
    std::vector<nvsg::Node*> nodes;
};

// Gives each test a fresh registry, root, switch and manager. Tests add shapes, call beginFrame()
// and then activate objects; what they leave alive is released and counted in TearDown.
class DynamicObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry must exist before the root is made, because activation finds the "Frame"
        // root through it. TearDown undoes the two in reverse.
        qStore::createRegistry();
        frame = std::make_unique<qStore::Root>(L"Frame");
        // The lambda captures nothing and gets the fixture through the self argument. The level is
        // put in front of the text, so an expected line such as "2 [DynamicObjectManager] ..."
        // includes its level.
        qScopeNetLog::setOutput([](void* self, int level, const std::wstring& line) {
            static_cast<DynamicObjects*>(self)->log.push_back(std::to_wstring(level) + L" " + line);
        }, this);
        hub.addScenegraphObserver(&changes);
        // Taken before the switch and the manager exist, so that both, and whatever the manager
        // creates, must be gone for TearDown's comparison to hold.
        liveAtStart = nvutil::RCObject::liveObjectCount();
        doSwitch = nvsg::Switch::create();
        manager = std::make_unique<DynamicObjectManager>(doSwitch);
    }
    void TearDown() override
    {
        // The manager and the switch are released before the count is read. An object that
        // something else still references then shows up as a difference.
        manager.reset();
        doSwitch.reset();
        EXPECT_EQ(nvutil::RCObject::liveObjectCount(), liveAtStart);
        hub.removeScenegraphObserver(&changes);
        // The sink holds a pointer to this fixture, so it has to be removed before the fixture is
        // destroyed.
        qScopeNetLog::setOutput(nullptr, nullptr);
        frame.reset();
        qStore::destroyRegistry();
    }

    // A frame's decode as the session runs it: the frame tree and the active list start empty.
    void beginFrame()
    {
        frame->clear();
        // The active list is public and is emptied by the caller, not by activateObject. Without
        // this, objects of the previous frame would still count as activated and be refused.
        manager->active.clear();
    }

    // Matches whole lines, level prefix included, and finds the line anywhere in the log. Tests
    // that care about order or number compare log itself.
    bool logged(const std::wstring& line) const
    {
        for (const std::wstring& l : log)
            if (l == line)
                return true;
        return false;
    }

    ObserverHub hub;
    SceneChanges changes;
    std::unique_ptr<qStore::Root> frame;
    std::vector<std::wstring> log;
    long liveAtStart = 0;
    nvsg::SwitchSharedPtr doSwitch;
    std::unique_ptr<DynamicObjectManager> manager;
};

const std::wstring kErrorInActivate = L"2 [qScopeNetPlayback] Error in DynamicObjectManager::activateObject";
const std::wstring kNotBuilt = L"2 [DynamicObjectManager] shape data not built for dynamic instance?";

} // namespace

// Runs supported and unsupported types through registration. Keys are handed out from 101 in table
// order, so the supported types get 101 to 104 and the rest 105 to 108.
TEST_F(DynamicObjects, RegisterShapeByType)
{
    struct Case
    {
        std::uint8_t type;
        bool registered;
        std::int32_t image;
        const wchar_t* message;
    };
    const Case cases[] = {
        {eShapeSphere, true, 161, nullptr},
        {eShapeBox, true, 55, nullptr},
        {eShapeCapsuleVertical, true, 42, nullptr},
        {eShapeCylinderVertical, true, 56, nullptr},
        {eShapeInvalid, false, 0, L"2 [DynamicObjectManager] unsupported shape type [ [invalid] ]"},
        {eShapeCapsule, false, 0, L"2 [DynamicObjectManager] unsupported shape type [ [Capsule] ]"},
        {eShapeCylinder, false, 0, L"2 [DynamicObjectManager] unsupported shape type [ [Cylinder] ]"},
        {9, false, 0, L"2 [DynamicObjectManager] unsupported shape type [ [invalid] ]"},
    };
    std::uint32_t key = 100;
    for (const Case& c : cases) {
        log.clear();
        ++key;
        EXPECT_EQ(manager->registerShape(shapeRecord(c.type, {0.5f, 0.25f, 0.75f}, key)), c.registered) << int(c.type);
        const ShapeGeometry* shape = manager->findShape(key);
        // A refused type must leave no shape behind and log exactly one line. The type value 9 is
        // reported under the same "[invalid]" name as eShapeInvalid.
        if (!c.registered) {
            EXPECT_EQ(shape, nullptr) << int(c.type);
            ASSERT_EQ(log.size(), 1u) << int(c.type);
            EXPECT_EQ(log[0], c.message);
            continue;
        }
        EXPECT_TRUE(log.empty()) << int(c.type);
        ASSERT_NE(shape, nullptr) << int(c.type);
        EXPECT_EQ(shape->imageIndex, c.image);
        ASSERT_TRUE(shape->primitive);
        EXPECT_EQ(shape->primitive->getPrimitiveType(), unsigned(nvsg::PRIMITIVE_TRIANGLES));
        EXPECT_GT(shape->primitive->getVertexAttributeSet()->getNumberOfVertices(), 0u);
        // the same key again keeps the geometry built first
        const nvsg::Primitive* first = shape->primitive.get();
        // The dimensions differ from the first call on purpose. Registration still succeeds, but
        // the pointer check below shows that the key decides and the new dimensions are ignored.
        EXPECT_TRUE(manager->registerShape(shapeRecord(c.type, {2, 2, 2}, key)));
        EXPECT_EQ(manager->findShape(key)->primitive.get(), first);
    }
    EXPECT_EQ(manager->shapeCount(), 4u);

    // an unsupported key's object fails the frame that activates it
    beginFrame();
    // Key 106 is the eShapeCapsule case refused above, so there is no geometry to show. The checks
    // below require that the failure leaves no object and no child under the switch.
    EXPECT_FALSE(manager->activateObject(1, shapeRecord(eShapeCapsule, {1, 1, 0}, 106)));
    EXPECT_TRUE(logged(kNotBuilt));
    EXPECT_EQ(manager->objectCount(), 0u);
    EXPECT_EQ(doSwitch->getNumberOfChildren(), 0u);
}

// A mesh reference opens a mesh, and the non-static polygons that follow are added to it until the
// next reference. All meshes share one vertex array, each as a range of it, so the order of the
// calls decides the result.
TEST_F(DynamicObjects, MeshRefMeshesFromPolygons)
{
    const std::uint32_t meshA = 0x20001, meshB = 0x20002;
    // a non-static polygon before any mesh reference belongs to no mesh
    manager->addMeshPolygon(polyRecord(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_TRUE(manager->meshVertices().empty());

    EXPECT_TRUE(manager->registerShape(shapeRecord(eShapeMeshRef, {}, meshA)));
    // The edges are (2, 0, 0) and (0, 0, -2), whose cross product (0, 4, 0) normalises to (0, 1,
    // 0). The length 4 makes the check fail if normalising is skipped.
    manager->addMeshPolygon(polyRecord(0, {{0, 0, 0}, {2, 0, 0}, {0, 0, -2}}));
    // For this quad p1 - p0 is (1, 0, 0) and p2 - p0 is (1, 0, 1), so the cross product is (0, -1,
    // 0).
    manager->addMeshPolygon(polyRecord(0, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}));
    // the same reference again: what follows it must not grow this or another mesh
    EXPECT_TRUE(manager->registerShape(shapeRecord(eShapeMeshRef, {}, meshA)));
    manager->addMeshPolygon(polyRecord(0, {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}));
    EXPECT_TRUE(manager->registerShape(shapeRecord(eShapeMeshRef, {}, meshB)));
    manager->addMeshPolygon(polyRecord(0, {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}));

    const MeshRange* a = manager->findMeshRange(meshA);
    const MeshRange* b = manager->findMeshRange(meshB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->firstVertex, 0u);
    EXPECT_EQ(a->triangleCount, 3u);
    // The first mesh has a triangle and a quad, 3 + 6 = 9 vertices. A start of 12 would mean that
    // the polygon after the repeated reference had been stored.
    EXPECT_EQ(b->firstVertex, 9u);
    EXPECT_EQ(b->triangleCount, 1u);

    const auto& v = manager->meshVertices();
    const auto& n = manager->meshNormals();
    ASSERT_EQ(v.size(), 12u);
    ASSERT_EQ(n.size(), 12u);
    // triangle: normalised (p1 - p0) x (p2 - p0) on each corner
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(n[i], Vec3f(0, 1, 0));
    // quad: p0 p1 p2 then p0 p2 p3, one normal on all six corners
    const Vec3f quad[6] = {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[3 + i], quad[i]) << i;
        EXPECT_EQ(n[3 + i], Vec3f(0, -1, 0)) << i;
    }
    EXPECT_EQ(v[9], Vec3f(0, 0, 3));

    EXPECT_EQ(manager->findShape(meshA), nullptr); // meshes become shapes at the end of the scan
    manager->finishMeshes();
    const ShapeGeometry* shapeA = manager->findShape(meshA);
    const ShapeGeometry* shapeB = manager->findShape(meshB);
    ASSERT_NE(shapeA, nullptr);
    ASSERT_NE(shapeB, nullptr);
    EXPECT_EQ(shapeA->imageIndex, 163);
    EXPECT_EQ(shapeA->primitive->getPrimitiveType(), unsigned(nvsg::PRIMITIVE_TRIANGLES));
    // Both meshes draw from the same vertex set, and just their index lists tell them apart: 0 to
    // 8 for the first, 9 to 11 for the second. The indices are absolute, not relative to the
    // mesh's first vertex.
    EXPECT_EQ(shapeA->primitive->getVertexAttributeSet().get(), shapeB->primitive->getVertexAttributeSet().get());
    EXPECT_EQ(shapeA->primitive->getVertexAttributeSet()->getNumberOfVertices(), 12u);
    EXPECT_EQ(shapeA->primitive->getIndexSet()->getData(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(shapeB->primitive->getIndexSet()->getData(), (std::vector<std::uint32_t>{9, 10, 11}));

    std::uint32_t hashA = 0, hashB = 0;
    ASSERT_TRUE(manager->findMeshHash(meshA, hashA));
    ASSERT_TRUE(manager->findMeshHash(meshB, hashB));
    // The vertex array is still filled after finishMeshes(), so the expected hash can be worked
    // out from the stored vertices at each range's start.
    EXPECT_EQ(hashA, referenceMeshHash(&v[0], 3));
    EXPECT_EQ(hashB, referenceMeshHash(&v[9], 1));
    EXPECT_NE(hashA, hashB);

    // an object of a mesh is known by its mesh's hash
    beginFrame();
    ASSERT_TRUE(manager->activateObject(1, shapeRecord(eShapeMeshRef, {}, meshA, 4)));
    const DynamicObject* object = manager->findObject(4, meshA);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isMesh);
    // The identity is the mesh's hash, while findObject and the UID still use the key. The entry
    // name below therefore has the key in its UID part and the hash in its S part.
    EXPECT_EQ(object->shapeIdentity, hashA);
    EXPECT_EQ(object->imageIndex, 163);
    const std::wstring path = L"DynamicObjects/" +
                              KVutils::formatString(L"[UID:%08X][A:-1 | I:4 | S:%08X]", DynamicObject::uid(4, meshA), hashA);
    EXPECT_NE(frame->lookup(path.c_str()), nullptr);
}

// Follows one object through creation, a refused repeat in the same frame and reuse in later
// frames, then adds a second object and a missing shape. The steps build on each other's state.
TEST_F(DynamicObjects, ActivationCreatesOnceAndOncePerFrame)
{
    const std::uint32_t box = 0x10001;
    ASSERT_TRUE(manager->registerShape(shapeRecord(eShapeBox, {1, 1, 1}, box)));
    manager->finishMeshes();

    beginFrame();
    // The dimensions are zero here because the geometry comes from the shape registered under the
    // key. This record supplies the level, agent, class and position.
    ASSERT_TRUE(manager->activateObject(1, shapeRecord(eShapeBox, {}, box, 7, 0, 3, {1, 2, 3})));
    DynamicObject* object = manager->findObject(7, box);
    ASSERT_NE(object, nullptr);
    const std::uint32_t uid = DynamicObject::uid(7, box);
    EXPECT_EQ(uid, referenceUid(7, box));
    EXPECT_EQ(object->shapeIdentity, box);
    EXPECT_FALSE(object->isMesh);
    EXPECT_EQ(object->agent, 3);
    EXPECT_EQ(object->imageIndex, 55);
    EXPECT_EQ(object->lastFrame, 1);
    EXPECT_EQ(object->childIndex, 0u);
    ASSERT_EQ(doSwitch->getNumberOfChildren(), 1u);
    EXPECT_EQ(doSwitch->getChild(0).get(), object->transform.get());
    // A new object is visible and not outlined, so its mask is 1.
    EXPECT_EQ(object->transform->getTraversalMask(), 1u);
    EXPECT_FALSE(object->isOutlined());
    EXPECT_EQ(object->transform->getMatrix().getTranslation(), Vec3f(1, 2, 3));
    ASSERT_EQ(object->transform->getNumberOfChildren(), 1u);
    EXPECT_EQ(object->transform->getChild(0).get(), object->geometry.get());
    // The notice names the switch, the node that gained a child, and not the new transform.
    EXPECT_EQ(changes.nodes, (std::vector<nvsg::Node*>{doSwitch.get()}));

    // its matrix in the frame tree, at the path its hash names
    qStore::Value* branch = frame->lookup(L"DynamicObjects");
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->imageIndex, 33);
    const std::wstring name = KVutils::formatString(L"[UID:%08X][A:3 | I:7 | S:%08X]", uid, box);
    qStore::Value* entry = frame->lookup((L"DynamicObjects/" + name).c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(object->frameEntry, entry);
    EXPECT_EQ(entry->type, qStore::TypeMatrix);
    // Element 13 is row 3, column 1, the y of the position (1, 2, 3).
    EXPECT_EQ(entry->matrix[13], 2.0f);
    EXPECT_EQ(object->pathHash, entry->pathHash);
    EXPECT_EQ(manager->active.size(), 1u);

    // once per frame, even when the agent changes the entry's name
    log.clear();
    EXPECT_FALSE(manager->activateObject(1, shapeRecord(eShapeBox, {}, box, 7, 0, 3)));
    // Agent 5 would give the entry a different name, so no clash of names in the frame tree could
    // catch this repeat. It must be recognised as the same level and key.
    EXPECT_FALSE(manager->activateObject(1, shapeRecord(eShapeBox, {}, box, 7, 0, 5)));
    EXPECT_EQ(log, (std::vector<std::wstring>{kErrorInActivate, kErrorInActivate}));

    // the next frame (or the same one decoded again) finds the object it made
    for (std::int32_t f : {2, 2}) {
        beginFrame();
        // On the second pass lastFrame is already 2 and the call must still succeed. A repeat is
        // therefore judged by what beginFrame() empties, not by comparing frame numbers, which
        // lets a frame be decoded again.
        ASSERT_TRUE(manager->activateObject(f, shapeRecord(eShapeBox, {}, box, 7, 0, 4, {0, 0, 9})));
        EXPECT_EQ(manager->findObject(7, box), object);
        EXPECT_EQ(object->lastFrame, f);
        EXPECT_EQ(object->agent, 4);
        EXPECT_EQ(object->transform->getMatrix().getTranslation(), Vec3f(0, 0, 9));
        EXPECT_EQ(manager->active.size(), 1u);
    }
    EXPECT_EQ(manager->objectCount(), 1u);
    EXPECT_EQ(doSwitch->getNumberOfChildren(), 1u);
    // The count is still one after two more activations, since a notice is sent when an object is
    // created and not when it is reused.
    EXPECT_EQ(changes.nodes.size(), 1u);

    // one shape at another level is another object; both in the same frame
    ASSERT_TRUE(manager->activateObject(2, shapeRecord(eShapeBox, {}, box, 8)));
    // No beginFrame() came before this activation, so the object at level 7 is still active and
    // the active list below holds both.
    EXPECT_EQ(manager->objectCount(), 2u);
    EXPECT_EQ(manager->findObject(8, box)->childIndex, 1u);
    EXPECT_EQ(manager->active.size(), 2u);

    // a key whose shape never came fails the frame and leaves the scene alone
    log.clear();
    EXPECT_FALSE(manager->activateObject(2, shapeRecord(eShapeBox, {}, 0x999, 7)));
    // A missing shape logs this line alone, unlike a repeated activation, which logs
    // kErrorInActivate.
    EXPECT_EQ(log, (std::vector<std::wstring>{kNotBuilt}));
    EXPECT_EQ(doSwitch->getNumberOfChildren(), 2u);
}

// The entry's name matches the printf form at the ends of every field's range: all hex digits
// upper case and zero-padded, negative and widest decimals.
TEST_F(DynamicObjects, EntryNamesAtTheEndsOfTheirFields)
{
    struct Case
    {
        std::uint32_t key, level;
        std::int16_t agent;
    };
    // The agents cover both ends of the 16-bit range. Levels are unsigned in the record but
    // printed signed: 0xFFFFFFFF appears as I:-1 and 0x80000000 as I:-2147483648. The key 0x7FFF0
    // needs padding and prints as S:0007FFF0.
    const Case cases[] = {{0x1, 0, 0}, {0xFFFFFFFF, 0xFFFFFFFF, -32768}, {0xABCDEF01, 0x80000000, 32767},
                          {0x7FFF0, 0x7FFFFFFF, -1}};
    for (const Case& c : cases)
        ASSERT_TRUE(manager->registerShape(shapeRecord(eShapeBox, {1, 1, 1}, c.key)));
    manager->finishMeshes();
    beginFrame();
    for (const Case& c : cases) {
        ASSERT_TRUE(manager->activateObject(1, shapeRecord(eShapeBox, {}, c.key, c.level, 0, c.agent)));
        const DynamicObject* object = manager->findObject(c.level, c.key);
        ASSERT_NE(object, nullptr);
        const std::wstring name = KVutils::formatString(L"[UID:%08X][A:%i | I:%i | S:%08X]", DynamicObject::uid(c.level, c.key),
                                                        int(c.agent), int(c.level), c.key);
        const qStore::Value* entry = frame->lookup((L"DynamicObjects/" + name).c_str());
        ASSERT_NE(entry, nullptr) << c.key;
        EXPECT_EQ(std::wstring(entry->name), name);
        // The object's hash must be that of the entry with this exact name, so the object and the
        // frame tree agree on the path even for the widest fields.
        EXPECT_EQ(object->pathHash, entry->pathHash);
    }
}

// Registration does not need the value store but activation does, so the shape is prepared first
// and the registry taken away afterwards.
TEST_F(DynamicObjects, ActivationWithoutARegistrySaysWhatIsMissing)
{
    const std::uint32_t box = 0x10001;
    ASSERT_TRUE(manager->registerShape(shapeRecord(eShapeBox, {1, 1, 1}, box)));
    manager->finishMeshes();
    // The root goes before the registry it was created under, the same order as in TearDown.
    frame.reset();
    qStore::destroyRegistry();
    EXPECT_FALSE(manager->activateObject(1, shapeRecord(eShapeBox, {}, box, 7, 0, 3)));
    EXPECT_TRUE(logged(L"2 [DynamicObjectManager] No value-store registry: the \"Frame\" root cannot be found"));
    EXPECT_TRUE(logged(kErrorInActivate));
    // TearDown destroys a registry, so one has to exist again. The frame stays null, and resetting
    // a null pointer there does nothing.
    qStore::createRegistry();
}

TEST_F(DynamicObjects, LookupByNodeVisibilityAndOutline)
{
    // No finishMeshes() call is needed for this shape: geometry for types other than mesh
    // references is ready as soon as registerShape returns.
    ASSERT_TRUE(manager->registerShape(shapeRecord(eShapeSphere, {0.5f, 0, 0}, 1)));
    beginFrame();
    ASSERT_TRUE(manager->activateObject(1, shapeRecord(eShapeSphere, {}, 1)));
    DynamicObject* object = manager->findObject(1, 1);
    ASSERT_NE(object, nullptr);
    // An object is found by its transform only. Its own geometry node, the parent switch and null
    // all give no object.
    EXPECT_EQ(manager->findByNode(object->transform), object);
    EXPECT_EQ(manager->findByNode(object->geometry), nullptr);
    EXPECT_EQ(manager->findByNode(doSwitch), nullptr);
    EXPECT_EQ(manager->findByNode(nullptr), nullptr);

    object->setVisible(false);
    EXPECT_EQ(object->transform->getTraversalMask(), 0u);
    setNodeOutlined(object->transform, true);
    EXPECT_TRUE(object->isOutlined());
    object->setVisible(true);
    // The outline was set while the object was hidden, and showing it again must keep that bit.
    // Visibility and outline share the mask, so a plain assignment of either would wipe the other.
    EXPECT_EQ(object->transform->getTraversalMask(), kNodeOutlinedBit | kNodeVisibleBit);
}

TEST_F(DynamicObjects, ClassMaterials)
{
    struct Case
    {
        std::int32_t shapeClass;
        int material;
        Vec3f diffuse;
    };
    // Classes 9, 15 and 16 have materials of their own and the others tried here get material 1.
    // The value 10 checks that the classes between 9 and 15 are not treated as a range, and -9
    // that the sign counts.
    const Case cases[] = {
        {0, 1, {0.9f, 0.95f, 0.9f}},  {9, 2, {0.4f, 0.65f, 0.4f}},  {15, 3, {0.7f, 0.85f, 0.6f}},
        {16, 4, {0.7f, 0.95f, 0.6f}}, {10, 1, {0.9f, 0.95f, 0.9f}}, {-9, 1, {0.9f, 0.95f, 0.9f}},
    };
    ASSERT_TRUE(manager->registerShape(shapeRecord(eShapeBox, {1, 1, 1}, 5)));
    beginFrame();
    std::uint32_t level = 0;
    for (const Case& c : cases) {
        // Each case takes a new level, so one box shape gives six separate objects in a single
        // frame and none is refused as a repeat.
        ASSERT_TRUE(manager->activateObject(1, shapeRecord(eShapeBox, {}, 5, ++level, c.shapeClass)));
        const DynamicObject* object = manager->findObject(level, 5);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->shapeClass, c.shapeClass);
        ASSERT_EQ(object->geometry->getNumberOfDrawables(), 1u);
        // The objects share the shape's primitive, and the class colour comes from the state set
        // beside it. Changing the primitive for one object would change it for the others too.
        EXPECT_EQ(object->geometry->getDrawable(0).get(), manager->findShape(5)->primitive.get());
        EXPECT_EQ(object->geometry->getStateSet(0).get(), manager->getMaterial(c.material).get()) << c.shapeClass;
        const nvsg::Material::Face& face = object->geometry->getStateSet(0)->getMaterial()->getFace();
        EXPECT_EQ(face.diffuse, c.diffuse) << c.shapeClass;
        EXPECT_EQ(face.specular, Vec3f(0.1f, 0.15f, 0.1f));
    }
}

TEST_F(DynamicObjects, ClearReleasesEverythingAndRescanRepeats)
{
    // Counted with the manager alive, because clear() must bring back the state of a new manager,
    // including whatever it creates for itself, and not the state before it existed.
    const long liveWithManager = nvutil::RCObject::liveObjectCount();
    auto scan = [&] {
        manager->registerShape(shapeRecord(eShapeCylinderVertical, {1, 0.3f, 0}, 3));
        manager->registerShape(shapeRecord(eShapeMeshRef, {}, 4));
        manager->addMeshPolygon(polyRecord(0, {{-1, 0, -1}, {1, 0, -1}, {0, 1, 0}}));
        manager->addMeshPolygon(polyRecord(0, {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}}));
        manager->finishMeshes();
    };
    scan();
    // These are copies because clear() empties the manager's own arrays, and the second scan is
    // compared with them.
    const std::vector<Vec3f> vertices(manager->meshVertices().begin(), manager->meshVertices().end());
    const std::vector<Vec3f> normals(manager->meshNormals().begin(), manager->meshNormals().end());
    beginFrame();
    ASSERT_TRUE(manager->activateObject(1, shapeRecord(eShapeCylinderVertical, {}, 3)));
    ASSERT_TRUE(manager->activateObject(1, shapeRecord(eShapeMeshRef, {}, 4)));
    EXPECT_GT(nvutil::RCObject::liveObjectCount(), liveWithManager);

    manager->clear();
    // The active list is cleared here by the caller, before the live count is read.
    manager->active.clear();
    EXPECT_EQ(nvutil::RCObject::liveObjectCount(), liveWithManager);
    EXPECT_EQ(manager->objectCount(), 0u);
    EXPECT_EQ(manager->shapeCount(), 0u);
    EXPECT_EQ(manager->findMeshRange(4), nullptr);
    std::uint32_t hash = 0;
    EXPECT_FALSE(manager->findMeshHash(4, hash));
    EXPECT_EQ(doSwitch->getNumberOfChildren(), 0u);
    EXPECT_TRUE(manager->meshVertices().empty());

    scan();
    // Equal vertices show that key 4 counts as new again. If clear() had left it known, the second
    // reference would have been taken as a repeat and its polygons dropped.
    EXPECT_EQ(std::vector<Vec3f>(manager->meshVertices().begin(), manager->meshVertices().end()), vertices);
    EXPECT_EQ(std::vector<Vec3f>(manager->meshNormals().begin(), manager->meshNormals().end()), normals);
    beginFrame();
    ASSERT_TRUE(manager->activateObject(1, shapeRecord(eShapeMeshRef, {}, 4)));
    // Just the mesh is activated this time, and numbering starts again with the emptied switch, so
    // it is child 0 although it was child 1 before.
    EXPECT_EQ(manager->findObject(1, 4)->childIndex, 0u);
    // destroying the manager with live objects releases them too (checked in TearDown)
}

// ---- static environment mesh ----

namespace {

// Holds a world node and a builder for the static tests, with a live count taken before either
// adds anything. A test adds faces, builds once and then inspects the node.
struct StaticScene
{
    StaticScene() : live(nvutil::RCObject::liveObjectCount()), world(nvsg::Transform::create()) {}

    // Adds the faces of static Poly records, as the scan does.
    void add(const PolyPacket& poly)
    {
        ASSERT_TRUE(poly.isStaticGeom());
        const Vec3f corner3 = vec(poly.corner(3));
        // The fourth corner is passed by pointer, with null meaning a triangle. It points to a
        // local variable, so it is valid just for the duration of this call.
        builder.addFace(vec(poly.corner(0)), vec(poly.corner(1)), vec(poly.corner(2)),
                        poly.isQuad() ? &corner3 : nullptr);
    }

    nvsg::GeoNodeSharedPtr buildNode()
    {
        nvsg::TransformSharedPtr t = builder.build(world);
        // An unexpected structure becomes a null result, which the tests assert on. The node
        // handed back stays attached to the world through the transform.
        if (!t || t->getNumberOfChildren() != 1)
            return nullptr;
        return nvutil::dynamic_pointer_cast<nvsg::GeoNode>(t->getChild(0));
    }

    static std::vector<Vec3f> outline(const nvsg::GeoNodeSharedPtr& node)
    {
        // Drawable 0 is the mesh and drawable 1 the outline. The cast is not checked here, so
        // callers must first make sure that the node exists.
        const nvsg::PrimitiveSharedPtr lines = nvutil::dynamic_pointer_cast<nvsg::Primitive>(node->getDrawable(1));
        const nvsg::VertexAttributeSetSharedPtr& set = lines->getVertexAttributeSet();
        return std::vector<Vec3f>(set->getVertices(), set->getVertices() + set->getNumberOfVertices());
    }

    // Members are initialised in declaration order, so the count has to stand before world.
    // Otherwise it would include the world node and the release test would compare against too
    // high a number.
    long live;
    nvsg::TransformSharedPtr world;
    StaticMeshBuilder builder;
};

// The tolerance of 0.00001 absorbs float rounding but is far below the outline's lift of 0.005, so
// a lifted point is not mistaken for an unlifted one.
bool near(const Vec3f& a, const Vec3f& b) { return nvmath::length(a - b) < 1e-5f; }

// Points are read in pairs, one pair per line, and either direction matches because the order of
// an edge's ends does not matter. Writing i + 1 < size() avoids unsigned underflow on an empty
// list.
bool hasSegment(const std::vector<Vec3f>& points, const Vec3f& a, const Vec3f& b)
{
    for (std::size_t i = 0; i + 1 < points.size(); i += 2)
        if ((near(points[i], a) && near(points[i + 1], b)) || (near(points[i], b) && near(points[i + 1], a)))
            return true;
    return false;
}

} // namespace

TEST(StaticMesh, MeshAndOutlineFromStaticPolys)
{
    StaticScene scene;
    // a unit quad on the ground and a triangle standing up along its far edge
    scene.add(polyRecord(kStaticFlags, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}));
    // Its edges (0, 0, 1) and (0, 1, 0.5) give the normal (-1, 0, 0), at 90 degrees to the quad's
    // (0, 1, 0). The shared edge at x = 1 therefore counts as a crease.
    scene.add(polyRecord(kStaticFlags, {{1, 0, 0}, {1, 0, 1}, {1, 1, 0.5f}}));
    ASSERT_TRUE(scene.builder.hasFaces());

    nvsg::TransformSharedPtr transform = scene.builder.build(scene.world);
    ASSERT_TRUE(transform);
    ASSERT_EQ(scene.world->getNumberOfChildren(), 1u);
    EXPECT_EQ(scene.world->getChild(0).get(), transform.get());
    EXPECT_EQ(transform->getMatrix(), nvmath::Mat44f());
    const nvsg::GeoNodeSharedPtr node = nvutil::dynamic_pointer_cast<nvsg::GeoNode>(transform->getChild(0));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getTraversalMask(), 1u);
    ASSERT_EQ(node->getNumberOfDrawables(), 2u);
    EXPECT_EQ(node->getStateSet(0).get(), node->getStateSet(1).get());
    const nvsg::Material::Face& face = node->getStateSet(0)->getMaterial()->getFace();
    EXPECT_EQ(face.ambient, Vec3f(0, 0.01f, 0));
    EXPECT_EQ(face.diffuse, Vec3f(0.95f, 1, 0.95f));
    EXPECT_EQ(face.specularExponent, 20.0f);
    EXPECT_EQ(face.reflectivity, 0.1f);

    const nvsg::PrimitiveSharedPtr mesh = nvutil::dynamic_pointer_cast<nvsg::Primitive>(node->getDrawable(0));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getPrimitiveType(), unsigned(nvsg::PRIMITIVE_TRIANGLES));
    EXPECT_EQ(mesh->getIndexSet()->getNumberOfIndices(), 9u); // the quad as two triangles, and one
    const nvsg::VertexAttributeSetSharedPtr& meshSet = mesh->getVertexAttributeSet();
    ASSERT_TRUE(meshSet->isEnabled(nvsg::NVSG_NORMAL));
    EXPECT_EQ(meshSet->getNormals()[0], Vec3f(0, 1, 0)); // the quad faces up

    const nvsg::PrimitiveSharedPtr lines = nvutil::dynamic_pointer_cast<nvsg::Primitive>(node->getDrawable(1));
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->getPrimitiveType(), unsigned(nvsg::PRIMITIVE_LINES));
    const std::vector<Vec3f> points = StaticScene::outline(node);
    // the quad's three free edges, the triangle's two and the crease between them; no diagonal
    EXPECT_EQ(points.size(), 12u);
    EXPECT_EQ(lines->getIndexSet()->getNumberOfIndices(), 12u);
    const nvsg::VertexAttributeSet::Attribute& colours = lines->getVertexAttributeSet()->getAttribute(nvsg::NVSG_COLOR);
    EXPECT_EQ(colours.count, 12u);
    for (float c : colours.data)
        EXPECT_EQ(c, 0.0f);
    // a free edge lifts along its face's normal
    EXPECT_TRUE(hasSegment(points, {0, 0.005f, 0}, {0, 0.005f, 1}));
    // This is the line from p0 to p2 along which the quad is split. Its two halves lie in one
    // plane, so it must not be drawn.
    EXPECT_FALSE(hasSegment(points, {0, 0.005f, 0}, {1, 0.005f, 1}));
    transform.reset();
    EXPECT_FALSE(scene.builder.hasFaces()); // the faces are used up
}

// Brackets the crease limit between 59 and 61 degrees without relying on the exact boundary, where
// rounding would decide.
TEST(StaticMesh, CreaseAngles)
{
    // two triangles hinged on the x axis: the second turned up by the angle
    struct Case
    {
        float degrees;
        bool crease;
    };
    const Case cases[] = {{0, false}, {45, false}, {59, false}, {61, true}, {90, true}, {150, true}};
    for (const Case& c : cases) {
        StaticScene scene;
        const float a = c.degrees * 3.14159265f / 180.0f;
        scene.add(polyRecord(kStaticFlags, {{0, 0, 0}, {1, 0, 0}, {0.5f, 0, -1}}));
        // The shared edge runs the opposite way from the first triangle, which keeps the windings
        // consistent. The normal comes out as (0, cos a, -sin a) against the first one's (0, 1,
        // 0), so the angle between them is the angle in the table.
        scene.add(polyRecord(kStaticFlags, {{1, 0, 0}, {0, 0, 0}, {0.5f, std::sin(a), std::cos(a)}}));
        const nvsg::GeoNodeSharedPtr node = scene.buildNode();
        ASSERT_TRUE(node) << c.degrees;
        const std::vector<Vec3f> points = StaticScene::outline(node);
        // The hinged pair has four free edges, which make 8 points. A crease adds one more segment
        // and brings it to 10.
        EXPECT_EQ(points.size(), c.crease ? 10u : 8u) << c.degrees;
        if (c.degrees == 90) {
            // the crease lifts along the mean of its faces' normals
            const Vec3f n = nvmath::normalize(Vec3f(0, 1, 0) + Vec3f(0, 0, -1));
            EXPECT_TRUE(hasSegment(points, 0.005f * n, Vec3f(1, 0, 0) + 0.005f * n));
        }
    }
}

TEST(StaticMesh, NoFacesBuildsNothingAndDegenerateFacesPointUp)
{
    {
        StaticScene scene;
        EXPECT_FALSE(scene.builder.hasFaces());
        // An empty builder returns null and must leave the world without a child, so a capture
        // with no static faces adds no empty node.
        EXPECT_FALSE(scene.builder.build(scene.world));
        EXPECT_EQ(scene.world->getNumberOfChildren(), 0u);
    }
    StaticScene scene;
    // The three corners lie on one line, so their cross product is zero and has no direction. The
    // expected normal is the upward fallback rather than the result of a division by zero.
    scene.add(polyRecord(kStaticFlags, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    const nvsg::GeoNodeSharedPtr node = scene.buildNode();
    ASSERT_TRUE(node);
    const nvsg::PrimitiveSharedPtr mesh = nvutil::dynamic_pointer_cast<nvsg::Primitive>(node->getDrawable(0));
    EXPECT_EQ(mesh->getVertexAttributeSet()->getNormals()[0], Vec3f(0, 1, 0));
}

TEST(StaticMesh, SceneIsReleasedWithTheWorld)
{
    long live = 0;
    {
        StaticScene scene;
        // Copied out because scene is gone by the time the counts are compared. The value dates
        // from before the world node was made.
        live = scene.live;
        scene.add(polyRecord(kStaticFlags, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}));
        ASSERT_TRUE(scene.buildNode());
    }
    EXPECT_EQ(nvutil::RCObject::liveObjectCount(), live);
}

// ---- a simulated capture, scanned and decoded as the decoder does it ----

namespace {

// Calls visit(id, packet, length) for every packet of a frame's bytes.
template <typename Visit>
void forEachPacket(const std::vector<std::uint8_t>& bytes, Visit visit)
{
    // The header's length covers the whole packet, header included, so adding it leads to the next
    // one. Leftover bytes too few for a header end the loop without an error.
    std::size_t at = 0;
    while (at + kPacketHeaderSize <= bytes.size()) {
        const PacketHeader header = PacketHeader::read(&bytes[at]);
        ASSERT_EQ(header.marker, kPacketMarker);
        // This also guarantees progress, as a length of zero would repeat the same packet forever.
        // The next check keeps the packet inside the buffer before visit reads it.
        ASSERT_GE(header.length, kPacketHeaderSize);
        ASSERT_LE(at + header.length, bytes.size());
        visit(header.id, &bytes[at], std::size_t(header.length));
        at += header.length;
    }
}

} // namespace

// Scans all four frames first and then decodes some of them, because meshes become shapes only at
// finishMeshes() and activation needs the shapes.
TEST_F(DynamicObjects, SimulatedCaptureScanAndDecode)
{
    runtimesim::SimScene sim(runtimesim::SceneOptions{});
    std::vector<std::vector<std::uint8_t>> frames(4);
    sim.writeZeroFrame(frames[0]);
    for (std::uint32_t f = 1; f < frames.size(); ++f)
        sim.writeFrame(f, frames[f]);

    // the scan: static faces to the environment mesh, the rest to the manager
    StaticMeshBuilder environment;
    int unsupported = 0;
    for (const auto& bytes : frames) {
        forEachPacket(bytes, [&](std::uint8_t id, const std::uint8_t* packet, std::size_t length) {
            if (id == wire::kPoly) {
                PolyPacket poly;
                poly.copyFrom(packet, length);
                // A fatal assertion inside the lambda leaves just the lambda, so a bad packet is
                // reported and skipped while the walk goes on.
                ASSERT_TRUE(poly.swapEndian());
                // The static flag splits the polygons: those with it go to the environment
                // builder, the others to the manager.
                if (!poly.isStaticGeom()) {
                    // Polygons are passed on in packet order, since the manager adds them to the
                    // mesh whose reference came last. Collecting them for later would lose that
                    // link.
                    manager->addMeshPolygon(poly);
                    return;
                }
                const Vec3f corner3 = vec(poly.corner(3));
                environment.addFace(vec(poly.corner(0)), vec(poly.corner(1)), vec(poly.corner(2)),
                                    poly.isQuad() ? &corner3 : nullptr);
            } else if (id == wire::kDynamicCollisionShape) {
                DynamicCollisionShapePacket shape;
                shape.copyFrom(packet, length);
                ASSERT_TRUE(shape.swapEndian());
                unsupported += manager->registerShape(shape) ? 0 : 1;
            }
        });
    }
    manager->finishMeshes();
    EXPECT_EQ(unsupported, 0);
    EXPECT_EQ(manager->shapeCount(), 5u);
    // the pyramid: four triangles and a quad base, sent once
    EXPECT_EQ(manager->meshVertices().size(), 18u);

    nvsg::TransformSharedPtr world = nvsg::Transform::create();
    nvsg::TransformSharedPtr staticMesh = environment.build(world);
    ASSERT_TRUE(staticMesh);
    const auto node = nvutil::dynamic_pointer_cast<nvsg::GeoNode>(staticMesh->getChild(0));
    ASSERT_TRUE(node);
    // a flat 4 x 4 ground grid and a flat ramp beside it: only their 16 + 4 free edges
    EXPECT_EQ(StaticScene::outline(node).size(), 40u);

    // decoding frames: every object of the frame shows, each made once
    for (std::int32_t f : {1, 2, 1}) {
        // Frame 1 is decoded a second time after frame 2, as when playback jumps back. The counts
        // below stay at 5 in each pass, so objects are reused while the frame tree is filled anew.
        beginFrame();
        forEachPacket(frames[std::size_t(f)], [&](std::uint8_t id, const std::uint8_t* packet, std::size_t length) {
            if (id != wire::kDynamicCollisionShape)
                return;
            DynamicCollisionShapePacket shape;
            shape.copyFrom(packet, length);
            ASSERT_TRUE(shape.swapEndian());
            EXPECT_TRUE(manager->activateObject(f, shape)) << f;
        });
        EXPECT_EQ(manager->active.size(), 5u);
        EXPECT_EQ(manager->objectCount(), 5u);
        EXPECT_EQ(doSwitch->getNumberOfChildren(), 5u);
        qStore::Value* branch = frame->lookup(L"DynamicObjects");
        ASSERT_NE(branch, nullptr);
        EXPECT_EQ(branch->children.size(), 5u);
    }
    const DynamicObject* mesh = manager->findObject(1, 0x00020001u);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->isMesh);
    std::uint32_t hash = 0;
    ASSERT_TRUE(manager->findMeshHash(0x00020001u, hash));
    EXPECT_EQ(mesh->shapeIdentity, hash);
    // Material 2 is the one that ClassMaterials expects for class 9, so this checks that the class
    // survives the path from the simulated packet to the state set.
    EXPECT_EQ(manager->findObject(1, 0x00010001u)->geometry->getStateSet(0).get(), manager->getMaterial(2).get());
    // Three passes with five activations each still give five notices, one for each object's
    // creation.
    EXPECT_EQ(changes.nodes.size(), 5u);
}
