/*
 * Passes the input points on as the output geometry and, for meshes, unpacks them into per-corner
 * arrays in the same compute. Those arrays and their status live in members of the mesh, not in
 * attributes, so their getters first read OutputGeometry to make the compute run. The bounding box
 * and vertex picking read Points directly and do not depend on the unpacking.
 */
#include "kvx2/src/nodes/GeometryNodes.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/SelectionRequest.h"
#include "kvx2/src/nodes/NodeAllocation.h"
#include "kvx2/src/nodes/NodeHelpers.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"

#include <cfloat>

namespace kvx {

using nodes::addComputeSet;
using nodes::affectsRenderFlag;
using nodes::in;
using nodes::out;

// ---- GeometryNode

Node* GeometryNode::create() { return allocateNode<GeometryNode>(); }
Status GeometryNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, ShapeNode::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"A Geometry object in a scene", false);
}
Status GeometryNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status GeometryNode::registerAttributes(NodeTemplate& t)
{
    const unsigned render = affectsRenderFlag();
    t.addVertexBufferAttribute(kPoints, L"Points", VertexBufferOptions().flags(render).docString(L"Input Geometry"));
    t.addVertexBufferAttribute(kPointTweaks, L"PointTweaks",
                               VertexBufferOptions().flags(render).docString(L"Adjustments made to the input Points"));
    t.addBoolAttribute(kIsIntermediateObject, L"IsIntermediateObject",
                       BoolOptions().defaultValue(false).docString(L"Whether the geometry is an intermediate step in the creation of "
                                                                   L"another geometry (and therefore should not be rendered)"));
    t.addVertexBufferAttribute(kOutputGeometry, L"OutputGeometry", VertexBufferOptions().flags(render).docString(L"The output geometry"));
    return Status::kSuccess;
}

// The two indices are positions in the compute set, not attribute ids. They are parameters because
// the mesh's set has one more input, which moves the output from position 2 to 3.
bool GeometryNode::geometryCompute(void** e, std::size_t pointsIndex, std::size_t outputIndex)
{
    ComputeAttribute output = out(e, outputIndex);
    VertexBuffer* buffer = output.lockVertexBuffer();
    if (buffer == nullptr)
        return false;
    // A shallow copy shares the streams instead of duplicating the vertex data. The buffer stays
    // locked until the unlock below, which has to follow every successful lock.
    buffer->shallowCopy(in(e, pointsIndex).asVertexBuffer());
    output.unlock();
    return true;
}

// Inputs 7, 8; outputs 10, 6. The tweaks are an input but are not applied.
bool GeometryNode::computeGeometry(const Node&, void** e)
{
    return geometryCompute(e, 0, 2);
}

Status GeometryNode::registerComputeSets(NodeTemplate& t)
{
    // kInstances is never written by the compute; as an output it carries a change of the points
    // on to the shape's instances.
    return addComputeSet(t, {kPoints, kPointTweaks}, {kOutputGeometry, kInstances}, computeGeometry);
}

// Only grows the box it is given, in local space, so the caller chooses its starting state.
// Without positions the box is left alone and the call still succeeds.
Status GeometryNode::calculateLocalBoundingBox(sgTransformNode*, sgShapeNode*, BoundingBox& box)
{
    if (const Vector3Array* positions = getPoints().get<Vector3Array>(kPositions))
        for (const Vector3& p : *positions)
            box.expand(p);
    return Status::kSuccess;
}

void GeometryNode::selectComponents(SelectionRequest& request, sgTransformNode* transform)
{
    if (!request.getFilter().shouldSelectComponent(MeshNode::kVertices))
        return;
    const Vector3Array* positions = getPoints().get<Vector3Array>(kPositions);
    if (positions == nullptr)
        return;
    // The frustum or ray is moved into local space once, which is cheaper than transforming every
    // vertex to world space.
    const Matrix toLocal = transform != nullptr ? transform->getWorldMatrix().quickInvert() : Matrix();
    UIntArray selected;
    if (request.isFrustumTest()) {
        const Frustum frustum = request.getFrustum(toLocal);
        selected.reserve(128);
        // Whatever is not clearly outside counts, so vertices on the frustum's boundary are taken
        // too. The indices come out in ascending order.
        for (std::size_t i = 0; i < positions->size(); ++i)
            if (frustum.test((*positions)[i], 0.00001f) != Frustum::kTestOutside)
                selected.push_back(unsigned(i));
    } else {
        // The ray moves into local space like the frustum does.
        const Ray ray = request.getRay(toLocal);
        // A ray would hardly ever hit a bare point, so each vertex is tested as a cube 0.002 wide.
        // That size is in local units: under a world scale of 10 the cube is 0.02 wide.
        const Vector3 half{0.001f, 0.001f, 0.001f};
        float best = FLT_MAX;
        bool found = false;
        unsigned nearest = 0;
        for (std::size_t i = 0; i < positions->size(); ++i) {
            const Vector3& p = (*positions)[i];
            const BoundingBox box{p - half, p + half};
            float t = 0.0f;
            if (!box.intersects(ray, 0.00001f, t))
                continue;
            // Ranks by the distance from the ray's origin to the vertex itself, not by the hit
            // distance t. Squares keep the order without a root: 3 and 5 compare as 9 and 25. On a
            // tie the lower index stays.
            const Vector3 d = p - ray.origin;
            const float squared = d.dot(d);
            if (squared < best) {
                best = squared;
                nearest = unsigned(i);
                found = true;
            }
        }
        if (found)
            selected.push_back(nearest);
    }
    // With nothing hit, the selection list gets no entry for this node.
    if (!selected.empty())
        request.getSelectionList().add(this, MeshNode::kVertices, selected);
}

// ---- MeshNode

Node* MeshNode::create() { return allocateNode<MeshNode>(); }
Status MeshNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, GeometryNode::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"A triangular mesh in the current scene", false);
}
Status MeshNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
Status MeshNode::registerAttributes(NodeTemplate&) { return Status::kSuccess; }
Status MeshNode::registerComputeSets(NodeTemplate& t)
{
    // The intermediate switch is an input here, so turning it off reruns the compute and unpacks a
    // mesh that was skipped before.
    return addComputeSet(t, {kPoints, kPointTweaks, kIsIntermediateObject}, {kOutputGeometry, kInstances}, computeMesh);
}

const IntArray* MeshNode::getNormalIndices() const
{
    const IntArray* normals = getPoints().get<IntArray>(kNormalIndices);
    return normals != nullptr ? normals : getIndices();
}

const Vector2Array* MeshNode::getTextureCoordinates(unsigned set) const
{
    // Relies on the four texture coordinate stream ids being consecutive: set 2 reads kTexCoords0
    // + 2.
    return set < 4 ? getPoints().get<Vector2Array>(kTexCoords0 + set) : nullptr;
}

const MeshUnpacking& MeshNode::unpacked() const
{
    getAttribute(kOutputGeometry).asVertexBuffer(); // brings the compute up to date
    return m_unpacked;
}

Status MeshNode::getUnpackStatus() const
{
    // Without this read, the status could describe the points held before the latest change.
    getAttribute(kOutputGeometry).asVertexBuffer();
    return m_unpackStatus;
}

// Inputs 7, 8, 9; outputs 10, 6.
bool MeshNode::computeMesh(const Node& node, void** e)
{
    // The compute receives a const node, but the unpacked arrays and the status are members that
    // it has to update.
    auto& mesh = const_cast<MeshNode&>(static_cast<const MeshNode&>(node));
    if (!geometryCompute(e, 0, 3))
        return false;
    // An intermediate mesh still passes its geometry on, since the copy is already done. Only the
    // unpacking is skipped, and the earlier arrays and status remain.
    if (in(e, 2).asBool())
        return true;
    String error;
    if (!mesh.m_unpacked.compute(in(e, 0).asVertexBuffer(), &error)) {
        // The previous unpacked arrays stay; nothing past a stream's end is read.
        mesh.m_unpackStatus = Status::kFail_nodeDataCorrupt;
        Application::logError(L"Mesh '%s' was not unpacked: %s.", node.getName().c_str(), error.c_str());
        return false;
    }
    // Clears the failure left by an earlier compute once the data unpacks again.
    mesh.m_unpackStatus = Status::kSuccess;
    return true;
}

} // namespace kvx
