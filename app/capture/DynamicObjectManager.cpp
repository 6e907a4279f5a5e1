/*
 * Turns recorded collision shapes into scene objects in two phases. During the scan, registerShape
 * builds a drawable per shape key or opens a mesh range, addMeshPolygon appends triangles to the
 * open range, and finishMeshes makes shapes of the ranges, so it must run before a mesh object can
 * be activated. While a frame is decoded, activateObject finds or creates the object, files its
 * matrix under the "Frame" root, moves its transform and puts it on the active list. The shape,
 * range and object maps own raw pointers that freeAll deletes; m_nodes refers to the same objects
 * without owning them.
 */
#include "app/capture/DynamicObjectManager.h"

#include "app/capture/AssetRecord.h"
#include "app/capture/ObserverHub.h"
#include "app/capture/SceneGeometry.h"
#include "app/capture/SceneNodeFlags.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/Format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <new>
#include <vector>

namespace {

// The longest entry name "[UID:%08X][A:%i | I:%i | S:%08X]" can give, with its terminator.
constexpr std::size_t kObjectNameSize = 64;

// Writes an entry's name, "[UID:%08X][A:%i | I:%i | S:%08X]" formatted, and returns its length.
// Every active object files its entry on every frame, and the general formatter was most of
// that cost.
std::size_t writeObjectName(wchar_t (&out)[kObjectNameSize], std::uint32_t uid, std::int32_t agent, std::int32_t level,
                            std::uint32_t identity)
{
    // Nothing here checks bounds. At worst the text takes 5+8+4+11+5+11+5+8+1 = 58 characters, 59
    // with the terminator, so a longer label or another field has to be counted against
    // kObjectNameSize.
    wchar_t* p = out;
    auto text = [&p](const wchar_t* s) {
        while (*s != 0)
            *p++ = *s++;
    };
    auto hex8 = [&p](std::uint32_t v) {
        // Starts at the top four bits and keeps leading zeros, so 0x2A becomes 0000002A.
        for (int shift = 28; shift >= 0; shift -= 4)
            *p++ = L"0123456789ABCDEF"[(v >> shift) & 0xFu];
    };
    auto decimal = [&p](std::int32_t v) {
        // The longest value, -2147483648, takes 11 characters, so to_chars has room for any input
        // and its error code needs no check.
        char digits[12];
        const char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        for (const char* d = digits; d != end; ++d)
            *p++ = wchar_t(*d);
    };
    text(L"[UID:");
    hex8(uid);
    text(L"][A:");
    decimal(agent);
    text(L" | I:");
    decimal(level);
    text(L" | S:");
    hex8(identity);
    text(L"]");
    *p = 0;
    // The length leaves out the terminator; activateObject adds one where it copies the text with
    // it.
    return std::size_t(p - out);
}

std::uint32_t low16(std::uint32_t v) { return v & 0xFFFFu; }
std::uint32_t high16(std::uint32_t v) { return v >> 16; }

// One step of the 16-bit-pair mixing both hashes use.
std::uint32_t mixWord(std::uint32_t h, std::uint32_t word)
{
    // Sums wrap modulo 2^32. With h = 0 and word = 0x00010002, adding the low half gives 2, the
    // shifts and XORs give 0x20802, and adding that shifted right by 11 (0x41) returns 0x20843.
    h += low16(word);
    h = (h << 16) ^ (high16(word) << 11) ^ h;
    return h + (h >> 11);
}

std::uint32_t meshHash(const nvmath::Vec3f* vertices, std::uint32_t triangles)
{
    const std::uint32_t words = 3 * triangles;
    // Starting from the word count makes the count itself part of the hash.
    std::uint32_t h = words ^ 0xFADEu;
    const float* coordinates = &vertices->x;
    for (std::uint32_t i = 0; i < words; ++i) {
        std::uint32_t bits;
        // Copies the float's bit pattern without breaking the aliasing rules. Values that compare
        // equal but differ in bits, such as 0.0 and -0.0, are therefore mixed in as different
        // words.
        std::memcpy(&bits, &coordinates[i], 4);
        h = mixWord(h, bits);
    }
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 4;
    h += h >> 17;
    h ^= h << 25;
    return h + (h >> 6);
}

std::uint64_t objectKey(std::uint32_t levelIndex, std::uint32_t shapeKey)
{
    // Widening before the shift keeps the level bits, as shifting a 32-bit value by 32 is
    // undefined. Level 2 with key 5 gives 0x0000000200000005, and no two pairs share a key.
    return (std::uint64_t(levelIndex) << 32) | shapeKey;
}

nvmath::Vec3f toVec3(const PacketVector3& v) { return {v.x, v.y, v.z}; }

// Returns false so that a caller can log and fail in a single return statement.
bool errorInActivate()
{
    qScopeNetLog::print(2, L"[qScopeNetPlayback] Error in %S", "DynamicObjectManager::activateObject");
    return false;
}

} // namespace

// ---- objects ----

std::uint32_t DynamicObject::uid(std::uint32_t levelIndex, std::uint32_t shapeKey)
{
    // Folds 64 bits of input into 32, so two objects can share a uid. It serves as the label in
    // the entry name, while lookups go through objectKey.
    std::uint32_t h = mixWord(0x51BAu, levelIndex);
    h = mixWord(h, shapeKey);
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 4;
    return h;
}

bool DynamicObject::isOutlined() const
{
    // An object without a transform counts as not outlined; the lock below would dereference the
    // null pointer.
    if (!transform)
        return false;
    nvutil::ReadLock<nvsg::Transform> lock(*transform);
    return (transform->getTraversalMask() & kNodeOutlinedBit) != 0;
}

void DynamicObject::setVisible(bool on)
{
    setNodeVisible(transform, on);
}

// ---- manager ----

DynamicObjectManager::DynamicObjectManager(const nvsg::SwitchSharedPtr& parent)
    : active(kvtl::KVTLGetDefaultAllocator()), m_meshRanges(128), m_shapes(128), m_meshHashes(32), m_objects(128),
      m_nodes(128), m_parent(parent), m_meshVertices(kvtl::KVTLGetDefaultAllocator()),
      m_meshNormals(kvtl::KVTLGetDefaultAllocator())
{
    // The results of these reservations are ignored because later appends check for themselves:
    // addMeshPolygon reserves again and activateObject tests push_back.
    active.reserve(24);
    m_meshVertices.reserve(1024);
    m_meshNormals.reserve(1024);
    const nvmath::Vec3f specular(0.1f, 0.15f, 0.1f);
    // Slot i holds material number i + 1, the numbering that materialForClass returns and
    // getMaterial expects. Shape class 9, for example, maps to number 2 and so to slot 1.
    m_materials[0] = createSimpleMaterialStateSet({0, 0.05f, 0}, {0.9f, 0.95f, 0.9f}, specular);
    m_materials[1] = createSimpleMaterialStateSet({0, 0.1f, 0}, {0.4f, 0.65f, 0.4f}, specular);
    m_materials[2] = createSimpleMaterialStateSet({0, 0.05f, 0}, {0.7f, 0.85f, 0.6f}, specular);
    m_materials[3] = createSimpleMaterialStateSet({0, 0.05f, 0}, {0.7f, 0.95f, 0.6f}, specular);
}

DynamicObjectManager::~DynamicObjectManager()
{
    // m_parent is still held at this point, so the object nodes can leave the switch before the
    // members are destroyed.
    clear();
}

int DynamicObjectManager::materialForClass(std::int32_t shapeClass)
{
    // Results must stay within 1 to 4, because getMaterial indexes its array with number - 1
    // unchecked.
    switch (shapeClass) {
    case 9:
        return 2;
    case 15:
        return 3;
    case 16:
        return 4;
    default:
        return 1;
    }
}

void DynamicObjectManager::freeAll()
{
    // The maps store plain pointers, so each value is deleted before its map is emptied.
    m_shapes.for_each([](std::uint32_t, ShapeGeometry*& shape) { delete shape; });
    m_shapes.clear();
    m_meshRanges.for_each([](std::uint32_t, MeshRange*& range) { delete range; });
    m_meshRanges.clear();
    // It pointed at one of the ranges just deleted; left set, the next addMeshPolygon would write
    // into freed memory.
    m_openRange = nullptr;
    m_objects.for_each([](std::uint64_t, DynamicObject*& object) { delete object; });
    m_objects.clear();
    // These values are the objects deleted above, so the entries are dropped without a second
    // delete.
    m_nodes.clear();
}

void DynamicObjectManager::clear()
{
    m_meshVertices.clear();
    m_meshNormals.clear();
    m_meshHashes.clear();
    // Must be read before freeAll, which empties m_objects.
    const bool hadObjects = !m_objects.empty();
    freeAll();
    // The switch holds one child per object; without the objects they could no longer be
    // looked up, so they leave with them.
    if (hadObjects && m_parent) {
        nvutil::WriteLock<nvsg::Switch> lock(*m_parent);
        m_parent->clearChildren();
    }
}

bool DynamicObjectManager::registerShape(const DynamicCollisionShapePacket& record)
{
    // Sorts the record by type: simple shapes pick an icon and go on to build geometry below,
    // while a mesh reference returns from its own case with just a range opened. Simple shapes
    // leave m_openRange alone, so a mesh stays open across them.
    const qScopeShapePrimitive shape = record.shape();
    const std::uint32_t key = record.shapeKey();
    std::int32_t image = 0;
    switch (shape.type()) {
    case eShapeSphere:
        image = kImageSphere;
        break;
    case eShapeBox:
        image = kImageBox;
        break;
    case eShapeCapsuleVertical:
        image = kImageCapsule;
        break;
    case eShapeCylinderVertical:
        image = kImageCylinder;
        break;
    case eShapeMeshRef: {
        // A repeated mesh reference opens nothing: polygons after it must not run on into
        // the mesh that is open now.
        m_openRange = nullptr;
        if (m_meshRanges.contains(key))
            return true;
        // The range starts at the current end of the shared vertex list: after a first mesh of two
        // triangles, the next begins at vertex 6. Polygons go to the open range alone, so each
        // range stays contiguous.
        auto* range = new (std::nothrow) MeshRange{std::uint32_t(m_meshVertices.size()), 0};
        // The map owns the range once insert succeeds. Deleting null does nothing, so one branch
        // covers both a failed allocation and a failed insert.
        if (range == nullptr || !m_meshRanges.insert(key, range)) {
            delete range;
            return false;
        }
        m_openRange = range;
        return true;
    }
    default: {
        const std::wstring name = KVutils::formatString(L"[ %s ]",
                                                        KVutils::formatString(L"[%S]", qScopeShapePrimitive::typeName(shape.type())).c_str());
        qScopeNetLog::print(2, L"[DynamicObjectManager] unsupported shape type %s", name.c_str());
        return false;
    }
    }
    // The first record of a key decides its geometry; repeats succeed without building it again.
    if (m_shapes.contains(key))
        return true;
    // The geometry of part shapes; only the four types above reach here, so no fallback is taken.
    nvsg::PrimitiveSharedPtr primitive = nvutil::dynamic_pointer_cast<nvsg::Primitive>(createShapeGeometry(shape));
    // The cast gives null when there is no geometry or it is not a Primitive, and such a key stays
    // unregistered.
    if (!primitive)
        return false;
    auto* geometry = new (std::nothrow) ShapeGeometry{image, primitive};
    if (geometry == nullptr || !m_shapes.insert(key, geometry)) {
        delete geometry;
        return false;
    }
    return true;
}

void DynamicObjectManager::addMeshPolygon(const PolyPacket& record)
{
    if (m_openRange == nullptr)
        return;
    const nvmath::Vec3f p0 = toVec3(record.corner(0)), p1 = toVec3(record.corner(1)), p2 = toVec3(record.corner(2));
    // One flat normal from the first three corners serves the whole polygon, both halves of a quad
    // included. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1); the opposite winding flips it.
    nvmath::Vec3f n = nvmath::cross(p1 - p0, p2 - p0);
    const float length = nvmath::length(n);
    // Corners that coincide or lie on one line give a length near zero. Their normal is left
    // undivided, which avoids a division by zero and the NaNs it would bring.
    if (double(length) > 2.220446049250313e-16)
        n = n / length;
    auto triangle = [&](const nvmath::Vec3f& a, const nvmath::Vec3f& b, const nvmath::Vec3f& c) {
        // Room in both arrays is secured before anything is written, so positions and normals stay
        // the same length and grow by whole triangles. When memory runs out the triangle is
        // dropped and not counted.
        if (!m_meshVertices.reserve(m_meshVertices.size() + 3) || !m_meshNormals.reserve(m_meshNormals.size() + 3))
            return;
        for (const nvmath::Vec3f* p : {&a, &b, &c}) {
            m_meshVertices.push_back(*p);
            m_meshNormals.push_back(n);
        }
        ++m_openRange->triangleCount;
    };
    triangle(p0, p1, p2);
    // A quad is split along the diagonal from corner 0 to corner 2, giving triangles 0-1-2 and
    // 0-2-3 with the same winding.
    if (record.isQuad())
        triangle(p0, p2, toVec3(record.corner(3)));
}

void DynamicObjectManager::finishMeshes()
{
    if (m_meshVertices.empty())
        return;
    // All meshes share this one attribute set and differ in their index sets, which is why the
    // indices below are positions in the whole list.
    nvsg::VertexAttributeSetSharedPtr vertices = nvsg::VertexAttributeSet::create();
    {
        nvutil::WriteLock<nvsg::VertexAttributeSet> lock(*vertices);
        vertices->setVertices(m_meshVertices.data(), unsigned(m_meshVertices.size()));
        vertices->setNormals(m_meshNormals.data(), unsigned(m_meshNormals.size()));
    }
    std::vector<std::uint32_t> indices;
    m_meshRanges.for_each([&](std::uint32_t key, MeshRange*& range) {
        const std::uint32_t first = range->firstVertex, triangles = range->triangleCount;
        indices.resize(std::size_t(triangles) * 3);
        // Vertices are stored three per triangle without sharing, so the indices just count up:
        // first = 6 with two triangles gives 6 to 11.
        for (std::uint32_t i = 0; i < 3 * triangles; ++i)
            indices[i] = first + i;
        nvsg::IndexSetSharedPtr indexSet = nvsg::IndexSet::create();
        {
            nvutil::WriteLock<nvsg::IndexSet> lock(*indexSet);
            indexSet->setData(indices.data(), unsigned(indices.size()));
        }
        nvsg::PrimitiveSharedPtr primitive = nvsg::Primitive::create();
        {
            nvutil::WriteLock<nvsg::Primitive> lock(*primitive);
            primitive->setPrimitiveType(nvsg::PRIMITIVE_TRIANGLES);
            primitive->setVertexAttributeSet(vertices);
            primitive->setIndexSet(indexSet);
        }
        auto* geometry = new (std::nothrow) ShapeGeometry{kImageMesh, primitive};
        // Returning from the lambda skips this one mesh; the ranges after it are still handled.
        if (geometry == nullptr)
            return;
        // A key that also came as a simple shape shows its mesh, the identity it is known by.
        ShapeGeometry** existing = m_shapes.find_value(key);
        // The map owns the old geometry, so it is deleted before its slot is overwritten.
        if (existing != nullptr) {
            delete *existing;
            *existing = geometry;
        } else if (!m_shapes.insert(key, geometry)) {
            delete geometry;
            return;
        }
        // Hashed after the shape is stored, so a key whose geometry could not be kept gets no hash
        // from this pass and is not newly marked as a mesh.
        const std::uint32_t hash = meshHash(m_meshVertices.data() + first, triangles);
        if (!m_meshHashes.assign(key, hash))
            m_meshHashes.insert(key, hash);
    });
}

// Creates the object if needed, then files, moves and lists it. An object created here stays
// registered when a later step fails, and the next call for the same level and key finds it again.
bool DynamicObjectManager::activateObject(std::int32_t frame, const DynamicCollisionShapePacket& record)
{
    const std::uint32_t key = record.shapeKey(), level = record.levelIndex();
    std::uint32_t identity = key;
    // A finished mesh replaces the identity with its hash; for other shapes the shape key set
    // above stands.
    const bool isMesh = m_meshHashes.find(key, &identity);
    const std::uint32_t uid = DynamicObject::uid(level, key);
    const PacketMatrix transform = record.objectTransform();

    DynamicObject* object = nullptr;
    if (!m_objects.find(objectKey(level, key), &object)) {
        if (!m_parent)
            return errorInActivate();
        {
            nvutil::WriteLock<nvsg::Switch> lock(*m_parent);
            // Looked up before anything is allocated, so a key without a shape leaves no half-made
            // object behind.
            ShapeGeometry* shape = nullptr;
            if (!m_shapes.find(key, &shape)) {
                qScopeNetLog::print(2, L"[DynamicObjectManager] shape data not built for dynamic instance?");
                return false;
            }
            object = new (std::nothrow) DynamicObject;
            if (object == nullptr)
                return errorInActivate();
            object->levelIndex = level;
            object->shapeKey = key;
            object->shapeIdentity = identity;
            object->imageIndex = shape->imageIndex;
            object->agent = record.agent();
            object->shapeClass = record.shapeClass();
            object->isMesh = isMesh;
            constexpr wchar_t kBranchPath[] = L"DynamicObjects/";
            // std::size counts the terminator, so one is taken off: 15 characters for the prefix.
            constexpr std::size_t kBranchLength = std::size(kBranchPath) - 1;
            wchar_t name[kObjectNameSize];
            const std::size_t nameLength = writeObjectName(name, uid, object->agent, std::int32_t(level), identity);
            wchar_t path[kBranchLength + kObjectNameSize];
            std::wmemcpy(path, kBranchPath, kBranchLength);
            std::wmemcpy(path + kBranchLength, name, nameLength + 1);
            object->pathHash = qStore::hashPath(path, kBranchLength + nameLength);
            object->geometry = createGeoNode(shape->primitive, getMaterial(materialForClass(object->shapeClass)));
            // Starts as an identity transform; the record's matrix is set further down, on each
            // activation that gets that far.
            object->transform = createTransformWithChild(object->geometry, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
            // m_objects takes ownership with a successful insert. It is the last condition tested,
            // so on any failure the object is not in the map and can be deleted here.
            if (!object->geometry || !object->transform || !m_objects.insert(objectKey(level, key), object)) {
                delete object;
                return errorInActivate();
            }
            {
                nvutil::WriteLock<nvsg::Transform> nodeLock(*object->transform);
                object->transform->setTraversalMask(kNodeVisibleBit);
            }
            // Read before addChild, while the count still equals the index the new child will get.
            // The write lock on the parent keeps others from adding a child in between.
            object->childIndex = m_parent->getNumberOfChildren();
            m_parent->addChild(object->transform);
            // The raw node pointer can serve as key because the object holds a reference to the
            // transform for as long as it exists.
            m_nodes.insert(object->transform.get(), object);
        }
        // Sent after the block above has released the write lock on the parent, so observers can
        // lock the switch themselves.
        if (g_observerHub != nullptr)
            g_observerHub->notifySceneChanged(m_parent.get());
    }

    // Refreshed for existing objects too, since the entry name written below contains the agent.
    object->agent = record.agent();
    if (!qStore::hasRegistry()) {
        qScopeNetLog::print(2, L"[DynamicObjectManager] No value-store registry: the \"Frame\" root cannot be found");
        return errorInActivate();
    }
    qStore::Root* frameRoot = qStore::findRoot(L"Frame");
    if (frameRoot == nullptr)
        return errorInActivate();
    // Both values must match. An object filed at generation 7 is refused while the root is still
    // at 7, and accepted once the root has moved to 8, even though the root pointer is unchanged.
    if (object->frameEntryRoot == frameRoot && object->frameEntryGeneration == frameRoot->generation)
        return errorInActivate(); // activated once already in this frame

    // The first object filed in a root creates the branch; those after it find it by name.
    qStore::Value* branch = frameRoot->lookup(L"DynamicObjects");
    if (branch == nullptr) {
        branch = qStore::createBranch(frameRoot, nullptr, L"DynamicObjects");
        if (branch == nullptr)
            return errorInActivate();
        branch->imageIndex = kImageFrameBranch;
    }
    wchar_t name[kObjectNameSize];
    const std::size_t nameLength = writeObjectName(name, uid, object->agent, std::int32_t(level), identity);
    qStore::Value* entry = qStore::createMatrix(frameRoot, branch, transform.data(), qStore::NameText{name, nameLength});
    if (entry == nullptr)
        return errorInActivate();
    // Recorded as soon as the entry exists, so a second record in the same frame is refused even
    // if a step below fails.
    object->frameEntry = entry;
    object->frameEntryRoot = frameRoot;
    object->frameEntryGeneration = frameRoot->generation;
    {
        nvutil::WriteLock<nvsg::Transform> lock(*object->transform);
        nvmath::Mat44f matrix;
        std::memcpy(matrix.m, transform.data(), sizeof matrix.m);
        object->transform->setMatrix(matrix);
    }
    if (!active.push_back(object))
        return errorInActivate();
    // Set last, so it names a frame in which the object also reached the active list.
    object->lastFrame = frame;
    return true;
}

DynamicObject* DynamicObjectManager::findByNode(nvsg::NodeSharedPtr node) const
{
    DynamicObject* object = nullptr;
    // The keys are the objects' transforms, so passing an object's geometry node finds nothing and
    // gives null, as a null node does.
    if (node)
        m_nodes.find(node.get(), &object);
    return object;
}

DynamicObject* DynamicObjectManager::findObject(std::uint32_t levelIndex, std::uint32_t shapeKey) const
{
    DynamicObject* object = nullptr;
    m_objects.find(objectKey(levelIndex, shapeKey), &object);
    return object;
}

const ShapeGeometry* DynamicObjectManager::findShape(std::uint32_t shapeKey) const
{
    // The manager keeps ownership of the result. The pointer ends with clear, or with finishMeshes
    // when a mesh of the same key replaces the shape.
    ShapeGeometry* shape = nullptr;
    m_shapes.find(shapeKey, &shape);
    return shape;
}

const MeshRange* DynamicObjectManager::findMeshRange(std::uint32_t shapeKey) const
{
    // The triangle count can still grow while the range is open, so it is final once the scan's
    // polygons are in.
    MeshRange* range = nullptr;
    m_meshRanges.find(shapeKey, &range);
    return range;
}

bool DynamicObjectManager::findMeshHash(std::uint32_t shapeKey, std::uint32_t& hash) const
{
    // Hashes are filled in by finishMeshes, so before it runs a newly registered mesh key is not
    // found.
    return m_meshHashes.find(shapeKey, &hash);
}
