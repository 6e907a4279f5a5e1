/*
 * Implements the scene hierarchy: visibility and bounds, transforms that combine a local with a
 * parent matrix, and shape instances that place a data node under a transform. World matrices and
 * scales travel down from parent to child through attribute connections, while bounds travel up
 * into the parent's child-bound arrays; the registered compute functions turn these inputs into
 * outputs. The connect methods of sgTransformNode make the links and the disconnect methods remove
 * them. A shape instance holds no geometry itself, so its bounds, buffers and drawing are passed
 * to the data node connected to it.
 */
#include "kvx2/src/nodes/SceneGraphNodes.h"

#include "kvx2/src/Database.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Viewport.h"
#include "kvx2/src/nodes/GeometryNodes.h"
#include "kvx2/src/nodes/DataNodes.h"
#include "kvx2/src/nodes/NodeAllocation.h"
#include "kvx2/src/nodes/NodeHelpers.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "kvx2/src/widgets/WidgetFactory.h"

#include <cmath>

namespace kvx {

using nodes::addComputeSet;
using nodes::affectsRenderFlag;
using nodes::in;
using nodes::inputOwner;
using nodes::nodeAs;
using nodes::out;

namespace {

const Vector3 kUnitScale{1, 1, 1};

unsigned noSelectionEffect()
{
    return Database::getDontAffectSelectionFlag();
}

} // namespace

// ---- sgNode

Node* sgNode::create() { return allocateNode<sgNode>(); }
Status sgNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"Node in the current scene", false);
}
Status sgNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
Status sgNode::registerAttributes(NodeTemplate& t)
{
    t.setFlag(HostApplication::getDynamicFlags().sceneNode, true);
    t.addBoolAttribute(kVisible, L"Visible", BoolOptions().defaultValue(true).flags(affectsRenderFlag()).docString(L"Whether the node is visible"));
    t.addVector3Attribute(kMinBound, L"MinBound", Vector3Options().unitType(kUnitDistance).docString(L"Minimum bound of the node"));
    t.addVector3Attribute(kMaxBound, L"MaxBound", Vector3Options().unitType(kUnitDistance).docString(L"Maximum bound of the node"));
    t.addNullAttribute(kRenderProxy, L"RenderProxy",
                       NullOptions().docString(L"For sgNodes that have no compute sets. This flag provides an empty one so that nodes "
                                               L"that affect this one can be implicitly raised."));
    return Status::kSuccess;
}
// A plain sgNode computes nothing; the derived types register their own sets for the bounds and
// the render proxy declared above.
Status sgNode::registerComputeSets(NodeTemplate&) { return Status::kSuccess; }

bool sgNode::dependsOnInput(std::size_t id) const
{
    // An input on kVisible does not count as a dependency; for other ids the base class decides.
    return id != kVisible && Node::dependsOnInput(id);
}

bool sgNode::isParentHierarchyVisible() const
{
    // The walk starts at this node and stops at the first hidden one, so one hidden ancestor hides
    // everything below it. It ends at the first parent that is not an sgNode, which also keeps the
    // cast valid.
    for (const Node* node = this; node != nullptr && node->is(kClassTypeId); node = node->getParent())
        if (!static_cast<const sgNode*>(node)->getVisible())
            return false;
    return true;
}

// ---- sgTransformNode

Node* sgTransformNode::create() { return allocateNode<sgTransformNode>(); }
Status sgTransformNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, sgNode::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"Transform in the scene, takes in a local and parent matrix and applies the resulting matrix to its children.",
                          false);
}
Status sgTransformNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status sgTransformNode::registerAttributes(NodeTemplate& t)
{
    t.setFlag(HostApplication::getDynamicFlags().transformNode, true);
    const unsigned quiet = noSelectionEffect();
    t.addVector3Attribute(kChildMinBounds, L"ChildMinBounds",
                          Vector3Options().array(true).unitType(kUnitDistance).flags(quiet).docString(L"World space minimum bounds of all child nodes"));
    t.addVector3Attribute(kChildMaxBounds, L"ChildMaxBounds",
                          Vector3Options().array(true).unitType(kUnitDistance).flags(quiet).docString(L"World space maximum bounds of all child nodes"));
    t.addVector3Attribute(kWorldMinBound, L"WorldMinBound",
                          Vector3Options().unitType(kUnitDistance).flags(quiet).docString(L"Minimum world space bound"));
    t.addVector3Attribute(kWorldMaxBound, L"WorldMaxBound",
                          Vector3Options().unitType(kUnitDistance).flags(quiet).docString(L"Maximum world space bound"));
    t.addMatrixAttribute(kLocalMatrix, L"LocalMatrix", MatrixOptions().docString(L"Local matrix from data node"));
    t.addMatrixAttribute(kParentWorldMatrix, L"ParentWorldMatrix", MatrixOptions().flags(quiet).docString(L"Parents world space matrix"));
    t.addMatrixAttribute(kWorldMatrix, L"WorldMatrix", MatrixOptions().flags(affectsRenderFlag()).docString(L"Output world space matrix"));
    t.addVector3Attribute(kScale, L"Scale", Vector3Options().defaultValue(kUnitScale).unitType(kUnitDistance).docString(L"Scale from transform node"));
    // With the default of one, a transform that has no parent connected divides by 1 when it
    // compensates, and so keeps its own matrix unchanged.
    t.addVector3Attribute(kParentScale, L"ParentScale",
                          Vector3Options().defaultValue(kUnitScale).unitType(kUnitDistance).docString(L"Scale from parent transform node"));
    t.addStringAttribute(kMapping, L"Mapping", StringOptions());
    t.addBoolAttribute(kInheritsTransform, L"InheritsTransform",
                       BoolOptions().defaultValue(true).docString(L"Whether Parent transforms affect this transform"));
    t.addBoolAttribute(kSegmentScaleCompensate, L"SegmentScaleCompensate",
                       BoolOptions().defaultValue(true).docString(L"Whether this transform should compensate for inherited scaling"));
    return Status::kSuccess;
}

namespace {

// Inputs: 16 WorldMatrix, 10 ChildMinBounds, 11 ChildMaxBounds; outputs 7, 8, 12, 13, 9.
bool computeBounds(const Node& node, void** e)
{
    BoundingBox b;
    bool first = true;
    // Elements arrive in the order of the ids given to addComputeSet, inputs before outputs. So 0
    // is the world matrix, 1 and 2 are the child minimum and maximum arrays, and 3 to 7 are the
    // outputs.
    for (std::size_t array = 1; array <= 2; ++array) {
        const ConstAttribute bounds = in(e, array);
        for (std::size_t i = 0; i < bounds.element()->arraySize(); ++i) {
            const Vector3& p = ConstAttribute(bounds.element()->arrayElement(i)).asVector3();
            // The first point replaces the box's initial contents, which would otherwise be merged
            // into the result.
            if (first)
                b.min = b.max = p, first = false;
            else
                b.grow(p);
        }
    }
    // The merged box is in this node's own space, because the bounds of a child transform already
    // include that child's local matrix. Applying the local matrix here gives the bounds that this
    // node's parent reads in turn. The local matrix is not a declared input: a change to it
    // arrives through WorldMatrix, which is computed from it.
    const BoundingBox local = b.transformUsing(static_cast<const sgTransformNode&>(node).getLocalMatrix());
    const BoundingBox world = b.transformUsing(in(e, 0).asMatrix());
    // The chain stops at the first output that cannot be written and reports failure. The render
    // proxy has no value to set, so it is only marked as changed.
    return out(e, 3).setVector3(local.min) && out(e, 4).setVector3(local.max) && out(e, 5).setVector3(world.min) &&
           out(e, 6).setVector3(world.max) && bool(out(e, 7).markAsChanged());
}

// Inputs: 20 InheritsTransform, 14 LocalMatrix, 15 ParentWorldMatrix, 18 ParentScale,
// 21 SegmentScaleCompensate; output 16 WorldMatrix.
bool computeWorldMatrix(const Node&, void** e)
{
    Matrix m = in(e, 1).asMatrix();
    // Without inheritance the local matrix is the world matrix, and neither the parent matrix nor
    // the parent scale is used.
    if (!in(e, 0).asBool())
        return out(e, 5).setMatrix(m);
    if (in(e, 4).asBool()) {
        // A zero parent scale cannot be undone; that axis keeps the inherited scale.
        const Vector3& s = in(e, 3).asVector3();
        // A parent scale of (2, 4, 0) gives the factors 0.5, 0.25 and 1. Infinite and NaN
        // components give 1 as well, so they cannot spread into the matrix through this step.
        auto inverse = [](float v) { return v != 0.0f && std::isfinite(v) ? 1.0f / v : 1.0f; };
        // The inverse scale goes in before the parent matrix is multiplied on, so that it cancels
        // the scale which that matrix brings.
        m.multiply3x3(Matrix::fromScale({inverse(s.x), inverse(s.y), inverse(s.z)}));
    }
    // The local matrix stands on the left, so a point passes through it first and through the
    // parent's matrix second.
    return out(e, 5).setMatrix(m * in(e, 2).asMatrix());
}

} // namespace

Status sgTransformNode::registerComputeSets(NodeTemplate& t)
{
    // The order of these ids fixes the element positions used in the compute functions. Adding an
    // input moves all outputs up by one, so the indices there must be changed along with the list.
    addComputeSet(t, {kWorldMatrix, kChildMinBounds, kChildMaxBounds}, {kMinBound, kMaxBound, kWorldMinBound, kWorldMaxBound, kRenderProxy},
                  computeBounds);
    return addComputeSet(t, {kInheritsTransform, kLocalMatrix, kParentWorldMatrix, kParentScale, kSegmentScaleCompensate}, {kWorldMatrix},
                         computeWorldMatrix);
}

bool sgTransformNode::canCut() const
{
    // A data node that refuses to be cut also protects the transform it drives. Without a data
    // node, only the base class decides.
    const Node* data = getDataNode();
    return Node::canCut() && (data == nullptr || data->canCut());
}

bool sgTransformNode::dependsOnInput(std::size_t id) const
{
    // The matrix and the scale that connectChildTransform links from the parent do not count as
    // dependencies of this node.
    if (id == 0 || id == 1 || id == kParentWorldMatrix || id == kParentScale)
        return false;
    return sgNode::dependsOnInput(id);
}

// The data node is whichever node drives LocalMatrix, so it need not be a TransformNode.
// getTransformNode returns null for another kind of source as well as for an unconnected matrix.
Node* sgTransformNode::getDataNode() const { return inputOwner(getAttribute(kLocalMatrix)); }
TransformNode* sgTransformNode::getTransformNode() const { return nodeAs<TransformNode>(getDataNode()); }
bool sgTransformNode::transformNodeIs(unsigned typeId) const
{
    const Node* data = getDataNode();
    return data != nullptr && data->is(typeId);
}
bool sgTransformNode::transformNodeIs(const String& typeName) const
{
    const Node* data = getDataNode();
    return data != nullptr && data->is(typeName);
}

Status sgTransformNode::setTransformNode(TransformNode* transform)
{
    if (transform == nullptr)
        return Status::kFail;
    // The matrix is connected first, and if that fails the scale is left alone. If only the scale
    // fails, the matrix stays connected. The scale is needed because child transforms read it to
    // compensate for inherited scaling.
    const Status local = getAttribute(kLocalMatrix).connect(transform->getAttribute(TransformBaseNode::kLocalMatrix), true, false);
    if (!local)
        return local;
    return getAttribute(kScale).connect(transform->getAttribute(TransformNode::kScale), true, false);
}

Status sgTransformNode::setLocalMatrix(const Matrix& m)
{
    Attribute local = getAttribute(kLocalMatrix);
    // A connected matrix takes its value from its source, so the new one has to be written to the
    // source node. This is possible for the two transform types below; with any other source the
    // call fails and changes nothing.
    if (local.hasInputConnection()) {
        Node* source = getDataNode();
        if (auto* transform = nodeAs<TransformNode>(source)) {
            transform->setLocalMatrix(m);
            return Status::kSuccess;
        }
        if (auto* posQuat = nodeAs<PosQuatTransformNode>(source)) {
            posQuat->setLocalMatrix(m);
            return Status::kSuccess;
        }
        return Status::kFail;
    }
    // An unconnected matrix is written directly, provided that it may be edited at present.
    if (!local.isEditable())
        return Status::kFail;
    return local.setMatrix(m) ? Status::kSuccess : Status::kFail;
}

sgShapeNode* sgTransformNode::getSgShape() const
{
    // Returns the first shape child, hidden or not; further shape children are ignored.
    for (Node* child = getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->is(sgShapeNode::kClassTypeId))
            return static_cast<sgShapeNode*>(child);
    return nullptr;
}

ShapeNode* sgTransformNode::getShape() const
{
    const sgShapeNode* shape = getSgShape();
    // Null can mean that there is no shape child or that the first one has no data node connected.
    return shape != nullptr ? shape->getDataNode() : nullptr;
}

Node* sgTransformNode::getChildDataNode(unsigned typeId, sgShapeNode** instance) const
{
    // Unlike getShape, this searches all shape children until one has a data node of the wanted
    // type. If none has, the caller's instance pointer is left as it was.
    for (Node* child = getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (!child->is(sgShapeNode::kClassTypeId))
            continue;
        auto* shape = static_cast<sgShapeNode*>(child);
        // The input is read directly because the shape's getDataNode returns nothing but
        // ShapeNodes, while the type asked for here may be any.
        Node* data = inputOwner(shape->getAttribute(sgShapeNode::kDataNode));
        if (data != nullptr && data->is(typeId)) {
            if (instance != nullptr)
                *instance = shape;
            return data;
        }
    }
    return nullptr;
}

BoundingBox sgTransformNode::calculateWorldFramingBoundingBox() const
{
    BoundingBox box;
    bool first = true;
    for (Node* child = getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        // Only visible shapes directly below this transform count; child transforms and what they
        // hold are left out.
        if (!child->is(sgShapeNode::kClassTypeId) || !static_cast<sgShapeNode*>(child)->getVisible())
            continue;
        const BoundingBox local = static_cast<sgShapeNode*>(child)->getLocalBoundingBox();
        // All boxes are in the same space and aligned to its axes, so two opposite corners of each
        // are enough to enclose it.
        for (const Vector3& p : {local.min, local.max}) {
            if (first)
                box.min = box.max = p, first = false;
            else
                box.grow(p);
        }
    }
    // With nothing to frame, the default box is returned without the world matrix, so that this
    // node's position is not mistaken for content.
    if (first)
        return BoundingBox();
    return box.transformUsing(getWorldMatrix());
}

void sgTransformNode::connectChildTransform(sgTransformNode* child)
{
    if (child == nullptr)
        return;
    ChangeBlock block(getDatabase(), __FILE__, __LINE__, L"Connect Child Transforms");
    child->getAttribute(kParentWorldMatrix).connect(getAttribute(kWorldMatrix), true, false);
    // The child needs its parent's scale separately, because computeWorldMatrix cancels it when
    // SegmentScaleCompensate is on.
    child->getAttribute(kParentScale).connect(getAttribute(kScale), true, false);
    connectChildBounds(child);
}

void sgTransformNode::connectChildBounds(sgNode* child)
{
    if (child == nullptr)
        return;
    ChangeBlock block(getDatabase(), __FILE__, __LINE__, L"Connect Child Bounds");
    // The minimum and maximum arrays each grow by one element per call. A child that is already
    // linked is not detected, so it should be connected once; disconnectChildBounds removes all
    // its links.
    for (auto [arrayId, boundId] : {std::pair<std::size_t, std::size_t>{kChildMinBounds, kMinBound}, {kChildMaxBounds, kMaxBound}}) {
        AttributeArray bounds = getAttributeArray(arrayId);
        // The old size is the index of the new last element: with two children linked, the array
        // grows to 3 and the new link goes to index 2.
        const std::size_t n = bounds.size();
        bounds.resize(n + 1);
        bounds[n].connect(child->getAttribute(boundId), true, false);
    }
}

void sgTransformNode::disconnectChildTransform(sgTransformNode* child)
{
    if (child == nullptr)
        return;
    for (std::size_t id : {std::size_t(kParentWorldMatrix), std::size_t(kParentScale)}) {
        Attribute a = child->getAttribute(id);
        // A child may have only one of the two connected, or neither, so each is tested before it
        // is disconnected.
        if (a.hasInputConnection())
            a.disconnect(false);
    }
    disconnectChildBounds(child);
}

void sgTransformNode::disconnectChildBounds(sgNode* child)
{
    if (child == nullptr)
        return;
    for (auto [arrayId, boundId] : {std::pair<std::size_t, std::size_t>{kChildMinBounds, kMinBound}, {kChildMaxBounds, kMaxBound}}) {
        AttributeArray bounds = getAttributeArray(arrayId);
        const Attribute source = child->getAttribute(boundId);
        // From the end, so moving the last element into a hole never skips one.
        for (std::size_t i = bounds.size(); i-- > 0;) {
            // Elements are found by the attribute that feeds them, not by the child's position in
            // the hierarchy, because removals change the order of the array.
            if (bounds[i].getInput() != source)
                continue;
            // The last link moves into the gap, so the array stays without holes but not in order:
            // removing A from the sources A, B, C leaves C, B.
            const std::size_t last = bounds.size() - 1;
            bounds[i].disconnect(false);
            if (i != last) {
                // The source is fetched before the disconnect, since the element would no longer
                // lead to it afterwards.
                Attribute lastSource = bounds[last].getInput();
                if (lastSource.isValid()) {
                    bounds[last].disconnect(false);
                    bounds[i].connect(lastSource, true, false);
                }
            }
            bounds.resize(last);
        }
    }
}

void sgTransformNode::connectAllChildTransforms()
{
    ChangeBlock block(getDatabase(), __FILE__, __LINE__, L"Create all transform parent/child connections.");
    // connectChildBounds only appends, so the arrays are emptied first; otherwise each call would
    // link all children once more.
    getAttributeArray(kChildMinBounds).resize(0);
    getAttributeArray(kChildMaxBounds).resize(0);
    for (Node* child = getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        // Transforms are tested first because they are also sgNodes. In the other order they would
        // get their bounds linked, but not their parent matrix and scale. Children of other types
        // are skipped.
        if (child->is(kClassTypeId))
            connectChildTransform(static_cast<sgTransformNode*>(child));
        else if (child->is(sgNode::kClassTypeId))
            connectChildBounds(static_cast<sgNode*>(child));
    }
}

// ---- sgShapeNode

Node* sgShapeNode::create() { return allocateNode<sgShapeNode>(); }
Status sgShapeNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, sgNode::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"Instanced geometry in the scene", false);
}
Status sgShapeNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status sgShapeNode::registerAttributes(NodeTemplate& t)
{
    t.setFlag(HostApplication::getDynamicFlags().shapeNode, true);
    t.addNullAttribute(kDataNode, L"DataNode", NullOptions().docString(L"The shape node this sgShape instances"));
    t.addNullAttribute(kMaterials, L"Materials", NullOptions().docString(L"Material Node used by this shape"));
    t.addIntArrayAttribute(kMaterialIds, L"MaterialIds", IntArrayOptions());
    return Status::kSuccess;
}

namespace {

// Input 10 DataNode; outputs 7, 8.
bool computeShapeBounds(const Node& node, void** e)
{
    const auto& shape = static_cast<const sgShapeNode&>(node);
    ShapeNode* data = shape.getDataNode();
    // Without a data node there is no geometry to measure, so the compute fails and leaves both
    // bounds unwritten.
    if (data == nullptr)
        return false;
    BoundingBox box;
    // The data node measures itself, and gets the transform and the instance because one data node
    // may be placed in several spots. The parent is null when it is not a transform.
    data->calculateLocalBoundingBox(shape.getParentSgTransform(), const_cast<sgShapeNode*>(&shape), box);
    return out(e, 1).setVector3(box.min) && out(e, 2).setVector3(box.max);
}

// Inputs 6, 11, 12; output 9.
bool computeRenderProxy(const Node&, void** e)
{
    // The three inputs take elements 0 to 2, so 3 is the proxy. It holds no value: marking it
    // passes on that visibility or material has changed.
    out(e, 3).markAsChanged();
    return true;
}

} // namespace

Status sgShapeNode::registerComputeSets(NodeTemplate& t)
{
    addComputeSet(t, {kDataNode}, {kMinBound, kMaxBound}, computeShapeBounds);
    return addComputeSet(t, {kVisible, kMaterials, kMaterialIds}, {kRenderProxy}, computeRenderProxy);
}

bool sgShapeNode::canCut() const
{
    const ShapeNode* data = getDataNode();
    // An instance cannot be cut while its data node refuses to be.
    return Node::canCut() && (data == nullptr || data->canCut());
}

bool sgShapeNode::dependsOnInput(std::size_t id) const
{
    // The data node and the material count as dependencies without asking the base class.
    if (id == kDataNode || id == kMaterials)
        return true;
    return sgNode::dependsOnInput(id);
}

// Null both when nothing is connected and when the connected node is not a ShapeNode, so callers
// have to test the result.
ShapeNode* sgShapeNode::getDataNode() const { return nodeAs<ShapeNode>(inputOwner(getAttribute(kDataNode))); }
bool sgShapeNode::dataNodeIs(unsigned typeId) const
{
    const ShapeNode* data = getDataNode();
    return data != nullptr && data->is(typeId);
}
sgTransformNode* sgShapeNode::getParentSgTransform() const { return nodeAs<sgTransformNode>(getParent()); }
MaterialNode* sgShapeNode::getMaterial() const { return nodeAs<MaterialNode>(inputOwner(getAttribute(kMaterials))); }

void sgShapeNode::setMaterial(MaterialNode* material)
{
    // An instance has one material input, so the old link is removed before the new one is made.
    // Passing null just removes it; getMaterial then returns null and meshes are drawn in the
    // viewport's status colour.
    Attribute materials = getAttribute(kMaterials);
    if (materials.hasInputConnection())
        materials.disconnect(false);
    getAttribute(kMaterialIds).setIntArray(IntArray());
    if (material != nullptr)
        materials.connect(material->getAttribute(MaterialNode::kShapeNodes), false, false);
}

Status sgShapeNode::initBuffers(gl::Device* device)
{
    // Buffers belong to the data node, so all its instances share them. For a MeshNode the first
    // call builds the technique and calls from further instances find it in place. An instance
    // without data has nothing to prepare and succeeds.
    ShapeNode* data = getDataNode();
    return data != nullptr ? data->initBuffers(device) : Status::kSuccess;
}
Status sgShapeNode::destroyBuffers(gl::Device* device)
{
    // This releases the shared buffers, so other instances of the same data node lose them as well
    // until initBuffers runs again.
    ShapeNode* data = getDataNode();
    return data != nullptr ? data->destroyBuffers(device) : Status::kSuccess;
}
Status sgShapeNode::updateBuffers(gl::Device* device)
{
    ShapeNode* data = getDataNode();
    return data != nullptr ? data->updateBuffers(device) : Status::kSuccess;
}

void sgShapeNode::setWidgetVisibility(unsigned index, bool visible)
{
    // Where getWidget finds nothing for the index, the call has no effect.
    if (widgets::WidgetBase* widget = getWidget(index))
        widget->setVisible(visible);
}

bool sgShapeNode::attachWidget(widgets::WidgetBase* widget)
{
    // The pointer is stored as given, without a test for duplicates; a widget attached twice needs
    // two calls of removeWidget.
    m_widgets.push_back(widget);
    return true;
}

bool sgShapeNode::removeWidget(widgets::WidgetBase* widget)
{
    for (widgets::WidgetBase** it = m_widgets.begin(); it != m_widgets.end(); ++it)
        if (*it == widget) {
            // Erasing may invalidate the iterator, so the method returns at once. The widget is
            // taken off the list but not deleted here.
            m_widgets.erase(it);
            return true;
        }
    return false;
}

// The data node draws once or more with styles derived from the viewport's style and the
// object's status; the status of the last call is the result.
Status sgShapeNode::render(Viewport* viewport, int status)
{
    ShapeNode* data = getDataNode();
    if (data == nullptr || viewport == nullptr)
        return Status::kSuccess;
    sgTransformNode* parent = getParentSgTransform();
    int style = viewport->getRenderStyle();
    // Shapes that are not geometry get no extra wireframe for their selection status; the status
    // is passed on for them to handle. kShadedBoxes still becomes a box followed by a shaded draw.
    if (!data->is(GeometryNode::kClassTypeId)) {
        if (style == Viewport::kShadedBoxes) {
            data->render(parent, this, viewport, status, Viewport::kBoundingBox);
            return data->render(parent, this, viewport, status, Viewport::kShaded);
        }
        return data->render(parent, this, viewport, status, style);
    }
    Status result = Status::kSuccess;
    if (style == Viewport::kShadedBoxes) {
        result = data->render(parent, this, viewport, status, Viewport::kBoundingBox);
        // The box is done, so the rest of the method continues as if the viewport were set to
        // kShaded. A selected mesh in kShadedBoxes is thus drawn three times: box, shaded surface
        // and wireframe.
        style = Viewport::kShaded;
    }
    switch (status) {
    case Viewport::kDefault: return data->render(parent, this, viewport, status, style);
    case Viewport::kLastSelected:
    case Viewport::kDescendantOfSelected:
    case Viewport::kAffectedBySelected:
    case Viewport::kSelected:
        // The surface is drawn first and the wireframe that shows the status follows. Styles
        // without a surface skip this step and get a single draw.
        if (style == Viewport::kTransparent || style == Viewport::kShaded || style == Viewport::kPeeled)
            result = data->render(parent, this, viewport, status, style);
        // In bounding-box style the highlight stays a box, so selecting an object does not bring
        // up its triangles.
        return data->render(parent, this, viewport, status, style == Viewport::kBoundingBox ? Viewport::kBoundingBox : Viewport::kWireframe);
    case Viewport::kTemplate:
    // Templates are drawn as wireframe whatever the viewport's style is.
    case Viewport::kSelectedTemplate: return data->render(parent, this, viewport, status, Viewport::kWireframe);
    // Any other status draws nothing more, so the result is that of the box drawn for
    // kShadedBoxes, or success when there was none.
    default: return result;
    }
}

} // namespace kvx
