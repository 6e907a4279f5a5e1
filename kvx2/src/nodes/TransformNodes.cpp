/*
 * Turns editable transform channels into a local matrix, and quaternions into Euler angles, as
 * nodes of an attribute graph. Each concrete node declares its attributes and then lists inputs
 * and outputs in a compute set; the compute function finds its values by position in that list.
 * Both transform nodes feed computeLocalTransform, and its result leaves through LocalMatrix,
 * which connectToInstance wires into a scene-graph transform. setLocalMatrix runs the other way,
 * splitting a matrix into channels around the existing pre- and post-rotations. The manipulator
 * hooks hand attribute handles to a manipulator instead of values. The nodes' state lives in
 * attributes, so the ids, the compute-set lists and the positions read by the compute functions
 * must change together.
 */
#include "kvx2/src/nodes/TransformNodes.h"

#include "kvx2/src/manips/RotateManipulator.h"
#include "kvx2/src/manips/TranslateManipulator.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/nodes/NodeAllocation.h"
#include "kvx2/src/nodes/NodeHelpers.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"

#include <cmath>

namespace kvx {

using nodes::addComputeSet;
using nodes::affectsRenderFlag;
using nodes::in;
using nodes::out;

namespace {

// Shared by TransformNode and QuatToEulerNode so that both offer the same numbering. It returns
// the options it was given, which lets the callers go on chaining settings onto them.
EnumOptions& addRotationOrderChoices(EnumOptions& options)
{
    // The position of a name is the integer stored in the attribute, and the compute functions
    // cast that integer straight to RotationOrder. The list must therefore keep the order of the
    // enumerators: a stored 2 is shown as YXZ and has to mean YXZ when cast.
    const wchar_t* names[] = {L"XYZ", L"XZY", L"YXZ", L"YZX", L"ZXY", L"ZYX"};
    for (unsigned i = 0; i < 6; ++i)
        options.choice(i, names[i]);
    return options;
}

// Default for both Scale attributes, so that a new node leaves sizes alone; a zero scale would
// collapse the local matrix.
const Vector3 kUnitScale{1, 1, 1};

} // namespace

// ---- TransformBaseNode

Node* TransformBaseNode::create() { return allocateNode<TransformBaseNode>(); }
Status TransformBaseNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, registerComputeSets, create, L"", false);
}
Status TransformBaseNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }
// LocalMatrix is declared only here, with id 6. The derived transform nodes number their own
// attributes from 7 and name this one as the output of their compute sets.
Status TransformBaseNode::registerAttributes(NodeTemplate& t)
{
    t.addMatrixAttribute(kLocalMatrix, L"LocalMatrix",
                         MatrixOptions().flags(affectsRenderFlag()).docString(L"Output Transform as a Local matrix"));
    return Status::kSuccess;
}
// The base has no channels to compute from, so it adds no set; the derived classes supply the one
// that fills LocalMatrix.
Status TransformBaseNode::registerComputeSets(NodeTemplate&) { return Status::kSuccess; }

// A plain failure tells the caller that this node type has no translation to drive; the derived
// classes override both hooks.
Status TransformBaseNode::connectTranslation(manips::TranslateManipulator&, sgTransformNode&) { return Status::kFail; }
Status TransformBaseNode::connectRotation(manips::RotateManipulator&, sgTransformNode&) { return Status::kFail; }

// Hands over this node's own Translation, together with the instance's matrices and the pre- and
// main rotation angles that set the frame of the drag. PosQuatTransformNode differs in passing the
// sources that feed its channels.
Status TransformNode::connectTranslation(manips::TranslateManipulator& manip, sgTransformNode& instance)
{
    return manip.connectFrame(getAttribute(kTranslation), instance.getAttribute(sgTransformNode::kParentWorldMatrix),
                              instance.getAttribute(sgTransformNode::kWorldMatrix), instance.getAttribute(sgTransformNode::kLocalMatrix),
                              getAttribute(kPreRotationX), getAttribute(kPreRotationY), getAttribute(kPreRotationZ),
                              getAttribute(kRotationX), getAttribute(kRotationY), getAttribute(kRotationZ));
}

// The rotation order goes along with the three angles because they describe a rotation only in
// combination with it.
Status TransformNode::connectRotation(manips::RotateManipulator& manip, sgTransformNode& instance)
{
    return manip.connect(getAttribute(kRotationX), getAttribute(kRotationY), getAttribute(kRotationZ), getAttribute(kRotationOrder),
                         instance.getAttribute(sgTransformNode::kParentWorldMatrix), getAttribute(kTranslation));
}

// Fills both handles or reports false. The second lookup is skipped when the first one fails, so
// the outputs are to be used only after a true result.
bool PosQuatTransformNode::findDrivenSources(Attribute& translationSource, Attribute& rotationSource)
{
    // A manipulator drives whatever feeds these attributes through single connections; a
    // chain with a shared link has no one attribute to drive.
    return getAttribute(kTranslation).findSingleInputChainSource(translationSource) == Status::kSuccess &&
           getAttribute(kRotation).findSingleInputChainSource(rotationSource) == Status::kSuccess;
}

Status PosQuatTransformNode::connectTranslation(manips::TranslateManipulator& manip, sgTransformNode& instance)
{
    Attribute translationSource, rotationSource;
    // Both chains must resolve even though only the translation is being dragged, since the
    // rotation source is part of the frame passed below.
    if (!findDrivenSources(translationSource, rotationSource))
        return Status::kFail;
    return manip.connectFrame(translationSource, instance.getAttribute(sgTransformNode::kParentWorldMatrix),
                              instance.getAttribute(sgTransformNode::kWorldMatrix), instance.getAttribute(sgTransformNode::kLocalMatrix),
                              getAttribute(kPreRotation), rotationSource);
}

// Same condition as for the translation: the manipulator also takes the translation source, so
// either chain failing refuses the whole connection. No rotation order is passed, as a quaternion
// needs none.
Status PosQuatTransformNode::connectRotation(manips::RotateManipulator& manip, sgTransformNode& instance)
{
    Attribute translationSource, rotationSource;
    if (!findDrivenSources(translationSource, rotationSource))
        return Status::kFail;
    return manip.connect(rotationSource, instance.getAttribute(sgTransformNode::kParentWorldMatrix), translationSource);
}

// Makes this node the driver of the instance's LocalMatrix. False covers a null instance, an input
// that is already taken and a refused connection.
bool TransformBaseNode::connectToInstance(sgTransformNode* instance)
{
    if (instance == nullptr)
        return false;
    Attribute local = instance->getAttribute(sgTransformNode::kLocalMatrix);
    // An existing driver is kept rather than replaced; a caller that wants to switch has to
    // disconnect the old one first.
    if (local.hasInputConnection())
        return false;
    // connect is called on the receiving attribute and takes the source as its argument, so data
    // flows from this node to the instance.
    return bool(local.connect(getAttribute(kLocalMatrix), false, false));
}

namespace {

// Gives the owner of the first connection that the reverse iterator reaches, or null when the
// attribute feeds nothing. The iterator has to be advanced once before it refers to an attribute.
Node* firstOutputOwner(const ConstAttribute& source)
{
    ConstReverseOutputIterator it = source.getOutputs();
    if (!it.next())
        return nullptr;
    return const_cast<Node*>(it.getAttribute().getNode());
}

// Adds to the list without clearing it, and judges success by the whole list, so entries present
// before the call count too. A node fed through two of its attributes is listed twice.
Status appendOutputOwners(const ConstAttribute& source, Nodes& out)
{
    ConstReverseOutputIterator it = source.getOutputs();
    while (it.next())
        if (const Node* owner = it.getAttribute().getNode())
            out.push_back(const_cast<Node*>(owner));
    return out.empty() ? Status::kFail : Status::kSuccess;
}

} // namespace

Node* TransformBaseNode::getFirstInstance() const { return firstOutputOwner(getAttribute(kLocalMatrix)); }
Status TransformBaseNode::getInstances(Nodes& out) const { return appendOutputOwners(getAttribute(kLocalMatrix), out); }

// ---- TransformNode

Node* TransformNode::create() { return allocateNode<TransformNode>(); }
Status TransformNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, TransformBaseNode::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"Transform turns logical transform data (Translate, Rotate, Scale) into a local matrix", false);
}
Status TransformNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status TransformNode::registerAttributes(NodeTemplate& t)
{
    const unsigned render = affectsRenderFlag();
    struct Channel { std::size_t id; const wchar_t* name; const wchar_t* doc; };
    // The nine angles differ only in id, name and text; the loop below gives them all the same
    // zero default, angle unit and render flag.
    const Channel angles[] = {
        {kPostRotationX, L"PostRotationX", L"Third euler x axis rotation applied to transform"},
        {kPostRotationY, L"PostRotationY", L"Third euler y axis rotation applied to transform"},
        {kPostRotationZ, L"PostRotationZ", L"Third euler z axis rotation applied to transform"},
        {kPreRotationX, L"PreRotationX", L"First euler x rotation applied to transform"},
        {kPreRotationY, L"PreRotationY", L"First euler y rotation applied to transform"},
        {kPreRotationZ, L"PreRotationZ", L"First euler z rotation applied to transform"},
        {kRotationX, L"RotationX", L"Second euler x rotation applied to transform"},
        {kRotationY, L"RotationY", L"Second euler y rotation applied to transform"},
        {kRotationZ, L"RotationZ", L"Second euler z rotation applied to transform"},
    };
    for (const Channel& a : angles)
        t.addFloatAttribute(unsigned(a.id), a.name, FloatOptions().defaultValue(0.0f).unitType(kUnitAngle).flags(render).docString(a.doc));
    EnumOptions order;
    t.addEnumAttribute(kRotationOrder, L"RotationOrder",
                       addRotationOrderChoices(order).defaultValue(0).flags(render).docString(L"The order in which rotation channels are evaluated in."));
    t.addVector3Attribute(kScale, L"Scale", Vector3Options().defaultValue(kUnitScale).flags(render).docString(L"Scale applied to transform"));
    t.addVector3Attribute(kScalePivot, L"ScalePivot",
                          Vector3Options().unitType(kUnitDistance).flags(render).docString(L"Point to scale about"));
    t.addVector3Attribute(kScalePivotTranslation, L"ScalePivotTranslation",
                          Vector3Options().unitType(kUnitDistance).flags(render)
                              .docString(L"Translation to apply to transform after scaling, before rotation"));
    // ShowAxis is left out of the compute set, so it plays no part in LocalMatrix.
    t.addBoolAttribute(kShowAxis, L"ShowAxis", BoolOptions().defaultValue(false).flags(render).docString(L"Show the axis"));
    t.addVector3Attribute(kTranslation, L"Translation",
                          Vector3Options().flags(render).docString(L"Translation to apply to the transform"));
    return Status::kSuccess;
}

namespace {

// Reads three neighbouring entries as X, Y and Z, which works because the compute set lists each
// triple in that order.
Quat eulerQuat(void** e, std::size_t x, RotationOrder order)
{
    return Quat::fromEuler({in(e, x).asFloat(), in(e, x + 1).asFloat(), in(e, x + 2).asFloat()}, order);
}

// Inputs in set order: 7..15 angles (post, pre, main), 16 order, 17 scale, 21 translation,
// 18 pivot, 19 pivot translation; output LocalMatrix.
bool computeTransformNode(const Node&, void** e)
{
    // Entry positions count from 0 in the compute-set list, not from the attribute ids:
    // RotationOrder has id 16 but is the tenth input, hence 9. LocalMatrix follows the fourteen
    // inputs, hence 14. One order serves all three angle triples.
    const RotationOrder order = RotationOrder(in(e, 9).asInt());
    const Quat post = eulerQuat(e, 0, order), pre = eulerQuat(e, 3, order), rotation = eulerQuat(e, 6, order);
    Matrix local;
    TransformNode::computeLocalTransform(in(e, 12).asVector3(), in(e, 10).asVector3(), in(e, 13).asVector3(), in(e, 11).asVector3(),
                                         pre, post, rotation, local);
    return out(e, 14).setMatrix(local);
}

} // namespace

Status TransformNode::registerComputeSets(NodeTemplate& t)
{
    // The order of this list is the contract with computeTransformNode. Translation stands before
    // the two pivots here although its id is the highest, so inserting or moving an entry shifts
    // the positions read there.
    return addComputeSet(t, {kPostRotationX, kPostRotationY, kPostRotationZ, kPreRotationX, kPreRotationY, kPreRotationZ, kRotationX,
                             kRotationY, kRotationZ, kRotationOrder, kScale, kTranslation, kScalePivot, kScalePivotTranslation},
                         {kLocalMatrix}, computeTransformNode);
}

bool TransformNode::computeLocalTransform(const Vector3& scalePivot, const Vector3& scale, const Vector3& scalePivotTranslation,
                                          const Vector3& translation, const Quat& preRotation, const Quat& postRotation,
                                          const Quat& rotation, Matrix& out)
{
    // The pre-rotation applies first, the rotation second, the post-rotation third.
    const Quat r = Quat::multiply(postRotation, Quat::multiply(rotation, preRotation));
    // Each product appends a later step, as the matrices are row-vector. Moving the pivot to the
    // origin and back around the scale keeps the pivot fixed: with pivot x = 1 and scale 2, a
    // point at x = 3 goes to 2, 4 and then 5, while x = 1 goes to 0, 0 and back to 1.
    out = Matrix::fromTranslation(-scalePivot);
    out = out * Matrix::fromScale(scale);
    out = out * Matrix::fromTranslation(scalePivot);
    // Being applied before the rotation, this offset turns with it; the final translation comes
    // after and does not.
    out = out * Matrix::fromTranslation(scalePivotTranslation);
    out = out * Matrix::fromQuat(r);
    out = out * Matrix::fromTranslation(translation);
    return true;
}

namespace {

// The quaternion of the Euler triple whose X attribute is first.
Quat tripleQuat(const TransformNode& node, std::size_t first)
{
    // Relies on the Y and Z ids following the X id directly, as the enum lays them out.
    return Quat::fromEuler({node.getAttribute(first).asFloat(), node.getAttribute(first + 1).asFloat(), node.getAttribute(first + 2).asFloat()},
                           node.getRotationOrder());
}

// Inverse of tripleQuat. The angles are worked out for the order in force now, so the order has to
// be set beforehand: changing it later leaves the angles as they are and makes them mean another
// rotation.
void setTriple(TransformNode& node, std::size_t first, const Quat& q)
{
    Vector3 v;
    Quat::toEuler(q, v, node.getRotationOrder());
    node.getAttribute(first).setFloat(v.x);
    node.getAttribute(first + 1).setFloat(v.y);
    node.getAttribute(first + 2).setFloat(v.z);
}

} // namespace

void TransformNode::getRotation(Quat& q) const { q = tripleQuat(*this, kRotationX); }
void TransformNode::getPreRotation(Quat& q) const { q = tripleQuat(*this, kPreRotationX); }
void TransformNode::getPostRotation(Quat& q) const { q = tripleQuat(*this, kPostRotationX); }
void TransformNode::setRotation(const Quat& q) { setTriple(*this, kRotationX, q); }
void TransformNode::setPreRotation(const Quat& q) { setTriple(*this, kPreRotationX, q); }
void TransformNode::setPostRotation(const Quat& q) { setTriple(*this, kPostRotationX, q); }

void TransformNode::setRotationEditable(bool editable)
{
    // Walks the ids 13 to 16, which are the three main angles and the order. An id inserted
    // between them in the enum would be switched as well.
    for (std::size_t id = kRotationX; id <= kRotationOrder; ++id)
        getAttribute(id).setEditable(editable);
}

namespace {

// The main rotation r with pre * r * post = q.
Quat mainRotation(Quat q, Quat pre, Quat post)
{
    // The conjugate equals the inverse only for unit quaternions, so all three are normalised
    // before the outer rotations are cancelled.
    q.normalise();
    pre.normalise();
    post.normalise();
    // pre first, r second, post third: q = post * r * pre in the product's own order.
    return post.conjugate() * q * pre.conjugate();
}

} // namespace

// Splits m into scale, rotation and translation and solves for the main rotation that fits between
// the stored pre- and post-rotations. Scale followed by rotation always has perpendicular axes, so
// a sheared m cannot be reproduced exactly.
void TransformNode::setLocalMatrix(const Matrix& m)
{
    const Vector3 scale = m.getScale();
    const Vector3 translation = m.getTranslation();
    Matrix rotationPart = m;
    // Scale has to be taken out before the quaternion is read, as the conversion expects unit
    // axes; the scale itself was saved from m above.
    rotationPart.orthonormalise();
    Quat q = rotationPart.toQuat();
    Quat pre, post;
    getPreRotation(pre);
    getPostRotation(post);
    Vector3 euler;
    // The Euler angles are complete before any channel is written, and they use the node's present
    // rotation order, which this method does not change.
    Quat::toEuler(mainRotation(q, pre, post), euler, getRotationOrder());

    struct Channel { std::size_t id; const wchar_t* message; };
    // The table also fixes the order of writing. If Scale is locked, for instance, the three
    // angles have already changed while the scale, pivots and translation keep their old values.
    const Channel channels[] = {
        {kRotationX, L"rotationX for node '%s' is not settable."},
        {kRotationY, L"rotationY for node '%s' is not settable."},
        {kRotationZ, L"rotationZ for node '%s' is not settable."},
        {kScale, L"scale for node '%s' is not settable."},
        {kScalePivot, L"scale pivot for node '%s' is not settable."},
        {kScalePivotTranslation, L"scale pivot translation for node '%s' is not settable."},
        {kTranslation, L"translation for node '%s' is not settable."},
    };
    for (const Channel& channel : channels) {
        Attribute a = getAttribute(channel.id);
        if (!a.isSettable()) {
            String path;
            getPath(path, nullptr);
            Application::logError(channel.message, path.c_str());
            return;
        }
        switch (channel.id) {
        case kRotationX: a.setFloat(euler.x); break;
        case kRotationY: a.setFloat(euler.y); break;
        case kRotationZ: a.setFloat(euler.z); break;
        case kScale: a.setVector3(scale); break;
        // Zero pivots reduce the computation to scale, rotation, translation, so m's translation
        // can be stored as it is. A leftover pivot of x = 1 with scale 2 would shift the result by
        // -1 in x before the rotation.
        case kScalePivot:
        case kScalePivotTranslation: a.setVector3(Vector3::kZero); break;
        // Stands for kTranslation, the one remaining id in the table; a further row needs its own
        // case or it would be given the translation.
        default: a.setVector3(translation); break;
        }
    }
}

// Picks the row of m with the largest absolute dot product against the direction and rotates the
// whole basis so that this row lies along it. The rows are compared as they are, so they should
// have equal length for the largest product to mean the smallest angle.
void TransformNode::orientToClosestAxis(const Matrix& m, const Vector3& direction, Matrix& out)
{
    Vector3 d = direction;
    // A direction without length cannot be normalised, so the X axis takes its place.
    if (!d.normalise())
        d = Vector3::kOneX;
    const float dots[3] = {m.row(0).dot(d), m.row(1).dot(d), m.row(2).dot(d)};
    for (int axis = 0; axis < 3; ++axis) {
        const float a = std::fabs(dots[axis]);
        // The comparison is strict on both sides, so at most one axis qualifies. With dots of 0.7,
        // 0.7 and 0.1 none does, the loop runs out and out is never written.
        if (!(a > std::fabs(dots[(axis + 1) % 3]) && a > std::fabs(dots[(axis + 2) % 3])))
            continue;
        // An axis pointing away is turned onto the opposite direction, which keeps the turn within
        // 90 degrees. With a dot of -0.9 the axis ends up along -d, parallel to the requested
        // direction but reversed.
        if (dots[axis] < 0.0f)
            d = -d;
        // The chosen row itself is turned onto the direction, not the unit axis of its index.
        const Matrix turned = m * Matrix::fromQuat(Quat::forRotation(m.row(axis), d));
        for (int r = 0; r < 3; ++r)
            out.setRow(r, turned.row(r));
        // Only the first three rows are filled. Row 3, the translation of a row-vector matrix,
        // stays as the caller had it, since the product above also swings m's translation around
        // the origin. The product is finished before the first write, so out may be the same
        // matrix as m.
        for (int r = 0; r < 3; ++r)
            out.at(r, 3) = turned.at(r, 3);
        return;
    }
}

// ---- PosQuatTransformNode

Node* PosQuatTransformNode::create() { return allocateNode<PosQuatTransformNode>(); }
Status PosQuatTransformNode::Register(Module& m)
{
    return m.registerNode(TypeName(), kClassTypeId, TransformBaseNode::kClassTypeId, registerAttributes, registerComputeSets, create,
                          L"PosQuatTransform turns logical PosQuatTransform data (Translate, Rotate, Scale) into a local matrix", false);
}
Status PosQuatTransformNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status PosQuatTransformNode::registerAttributes(NodeTemplate& t)
{
    const unsigned render = affectsRenderFlag();
    t.addQuatAttribute(kPostRotation, L"PostRotation", QuatOptions().flags(render).docString(L"Third rotation applied to PosQuatTransform"));
    t.addQuatAttribute(kPreRotation, L"PreRotation", QuatOptions().flags(render).docString(L"First rotation applied to PosQuatTransform"));
    t.addQuatAttribute(kRotation, L"Rotation", QuatOptions().flags(render).docString(L"Second rotation applied to PosQuatTransform"));
    t.addVector3Attribute(kScale, L"Scale", Vector3Options().defaultValue(kUnitScale).flags(render).docString(L"Scale applied to PosQuatTransform"));
    t.addVector3Attribute(kScalePivot, L"ScalePivot", Vector3Options().unitType(kUnitDistance).flags(render).docString(L"Point to scale about"));
    t.addVector3Attribute(kScalePivotTranslation, L"ScalePivotTranslation",
                          Vector3Options().unitType(kUnitDistance).flags(render)
                              .docString(L"Translation to apply to PosQuatTransform after scaling, before rotation"));
    // As in TransformNode, this flag is not an input of the compute set.
    t.addBoolAttribute(kShowAxis, L"ShowAxis", BoolOptions().defaultValue(false).flags(render).docString(L"Show the axis"));
    t.addVector3Attribute(kTranslation, L"Translation",
                          Vector3Options().unitType(kUnitDistance).flags(render).docString(L"Translation to apply to the PosQuatTransform"));
    return Status::kSuccess;
}

namespace {

// Inputs in set order: 7 post, 8 pre, 9 rotation, 10 scale, 14 translation, 11 pivot, 12 pivot translation.
bool computePosQuat(const Node&, void** e)
{
    Matrix local;
    // Positions again follow the compute-set list: 0 to 2 are post, pre and main rotation, 3
    // scale, 4 translation, 5 and 6 the pivots, and 7 the output. computeLocalTransform takes pre
    // before post, so entry 1 is passed ahead of entry 0.
    TransformNode::computeLocalTransform(in(e, 5).asVector3(), in(e, 3).asVector3(), in(e, 6).asVector3(), in(e, 4).asVector3(),
                                         in(e, 1).asQuat(), in(e, 0).asQuat(), in(e, 2).asQuat(), local);
    return out(e, 7).setMatrix(local);
}

} // namespace

Status PosQuatTransformNode::registerComputeSets(NodeTemplate& t)
{
    // computePosQuat reads by position in this list, so the two have to be edited together.
    return addComputeSet(t, {kPostRotation, kPreRotation, kRotation, kScale, kTranslation, kScalePivot, kScalePivotTranslation},
                         {kLocalMatrix}, computePosQuat);
}

// Same split as TransformNode's, but the rotation is stored as a quaternion, with no Euler angles
// or order involved. Settability is not checked and nothing is logged; each write is tried
// whatever became of the one before.
void PosQuatTransformNode::setLocalMatrix(const Matrix& m)
{
    const Vector3 scale = m.getScale();
    // The rotation of a scaled matrix is read from its unit axes; read directly, any scale
    // but 1 would tilt it.
    Matrix rotationPart = m;
    rotationPart.orthonormalise();
    const Quat rotation = mainRotation(rotationPart.toQuat(), getPreRotation(), getPostRotation());
    getAttribute(kRotation).setQuat(rotation);
    getAttribute(kScale).setVector3(scale);
    // Both pivots are cleared so that the translation of m can go into Translation unchanged.
    getAttribute(kScalePivot).setVector3(Vector3::kZero);
    getAttribute(kScalePivotTranslation).setVector3(Vector3::kZero);
    getAttribute(kTranslation).setVector3(m.getTranslation());
}

// ---- QuatToEulerNode

Node* QuatToEulerNode::create() { return allocateNode<QuatToEulerNode>(); }
Status QuatToEulerNode::Register(Module& m)
{
    // The cast selects the factory without parameters, because create is overloaded in this class
    // with the wiring helper and the bare name would be ambiguous to a reader.
    return m.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, registerComputeSets,
                          static_cast<Node* (*)()>(&QuatToEulerNode::create), L"Converts a quaternion to Euler angles.", false);
}
Status QuatToEulerNode::Unregister(Module& m) { return m.unregisterNode(kClassTypeId); }

Status QuatToEulerNode::registerAttributes(NodeTemplate& t)
{
    t.addQuatAttribute(kInputQuaternion, L"InputQuaternion", QuatOptions().docString(L"The quaternion to convert to Euler angles"));
    EnumOptions order;
    t.addEnumAttribute(kRotationOrder, L"RotationOrder",
                       addRotationOrderChoices(order).docString(L"Sets the rotation order for the output Euler angles."));
    t.addFloatAttribute(kRotationX, L"RotationX", FloatOptions().docString(L"The output X rotation value (in radians)"));
    t.addFloatAttribute(kRotationY, L"RotationY", FloatOptions().docString(L"The output Y rotation value (in radians)"));
    t.addFloatAttribute(kRotationZ, L"RotationZ", FloatOptions().docString(L"The output Z rotation value (in radians)"));
    return Status::kSuccess;
}

namespace {

// Entries 0 and 1 are the quaternion and the order, 2 to 4 the angles. The outputs are written in
// turn, and the first one that fails ends the chain and makes the whole computation report
// failure.
bool computeEuler(const Node&, void** e)
{
    Vector3 v;
    Quat::toEuler(in(e, 0).asQuat(), v, RotationOrder(in(e, 1).asInt()));
    return out(e, 2).setFloat(v.x) && out(e, 3).setFloat(v.y) && out(e, 4).setFloat(v.z);
}

} // namespace

Status QuatToEulerNode::registerComputeSets(NodeTemplate& t)
{
    return addComputeSet(t, {kInputQuaternion, kRotationOrder}, {kRotationX, kRotationY, kRotationZ}, computeEuler);
}

// Checks the handles first, then creates a converter node and wires it between the quaternion and
// the three float attributes. Nothing is created when a check fails.
bool QuatToEulerNode::create(Attribute quaternion, Attribute rotationOrder, Attribute x, Attribute y, Attribute z, Node* parent)
{
    // Validity is tested ahead of the types, and the short-circuit keeps getTypeId from being
    // called on an invalid handle. The checks also come before the quaternion's node is
    // dereferenced below.
    if (!quaternion.isValid() || !rotationOrder.isValid() || !x.isValid() || !y.isValid() || !z.isValid() ||
        x.getTypeId() != kAttributeFloat || y.getTypeId() != kAttributeFloat || z.getTypeId() != kAttributeFloat ||
        rotationOrder.getTypeId() != kAttributeEnum || quaternion.getTypeId() != kAttributeQuat) {
        Application::logError(L"EulerToQuatNode::create() - Invalid inputs");
        return false;
    }
    Node* owner = quaternion.getNode();
    if (parent == nullptr)
        parent = owner;
    // The database is taken from the quaternion's node even when the caller supplies another
    // parent.
    Database* database = owner->getDatabase();
    Node* converter = database->createNode(kClassTypeId, L"QuatToEuler", parent);
    // A refused creation leaves nothing to wire.
    if (converter == nullptr)
        return false;
    // The receiving attribute makes each connection, so the direction changes halfway: the
    // converter's inputs take the quaternion and order, then x, y and z take the converter's
    // outputs.
    converter->getAttribute(kInputQuaternion).connect(quaternion, false, false);
    converter->getAttribute(kRotationOrder).connect(rotationOrder, false, false);
    x.connect(converter->getAttribute(kRotationX), false, false);
    y.connect(converter->getAttribute(kRotationY), false, false);
    z.connect(converter->getAttribute(kRotationZ), false, false);
    return true;
}

} // namespace kvx
