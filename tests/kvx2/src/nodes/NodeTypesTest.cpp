/*
 * Pins the registered node types to hand-written tables: type ids, names and bases, and each
 * attribute's id, kind, unit and flags. Types are looked up as templates through Application, and
 * attribute details are then read from live nodes made in the fixture's scene. The tables hold
 * plain numbers instead of the classes' constants, so renumbering a type or an attribute fails
 * here even if the classes stay consistent. A separate test covers the starting values of new
 * nodes.
 */
#include "kvx2/src/Iterators.h"
#include "tests/kvx2/src/nodes/NodesFixture.h"

#include <cmath>
#include <cwchar>
#include <map>

using namespace kvx;
using namespace kvxtest;

namespace {

// The kind that getAttributeTypeId() must report for rows such as Instances and Materials, which
// use none of the named value kinds.
constexpr unsigned kNull = 21;
constexpr unsigned A = kUnitAngle, D = kUnitDistance, N = kUnitNone;

// One expected attribute. A new attribute on a listed type needs a row here, or nothing in the
// loop looks at it.
struct Row
{
    unsigned type;
    // Ids continue those of the base type. Type 2001 ends at 9 and its derived type 2003 starts at
    // 10; 2021 ends at 8 and both 2022 and 2023 start at 9. An attribute added to a base therefore
    // shifts the ids of all types derived from it.
    std::size_t id;
    const wchar_t* name;
    unsigned kind;
    bool array;
    // Declared per type, not implied by the name: Translation has no unit on 2002 but a distance
    // on 2026, and RotationX is an angle on 2002 but has no unit on 2024.
    unsigned unit;
    // Also differs between types: LocalMatrix affects rendering on 2028, while on 2003 WorldMatrix
    // carries the flag and LocalMatrix does not.
    bool affectsRender;
    bool quiet; // does not affect the selection
};

// Every type's own attributes (inherited ones are checked on the base's rows).
const Row kRows[] = {
    {2028, 6, L"LocalMatrix", kAttributeMatrix, false, N, true, false},
    {2002, 7, L"PostRotationX", kAttributeFloat, false, A, true, false},
    {2002, 8, L"PostRotationY", kAttributeFloat, false, A, true, false},
    {2002, 9, L"PostRotationZ", kAttributeFloat, false, A, true, false},
    {2002, 10, L"PreRotationX", kAttributeFloat, false, A, true, false},
    {2002, 11, L"PreRotationY", kAttributeFloat, false, A, true, false},
    {2002, 12, L"PreRotationZ", kAttributeFloat, false, A, true, false},
    {2002, 13, L"RotationX", kAttributeFloat, false, A, true, false},
    {2002, 14, L"RotationY", kAttributeFloat, false, A, true, false},
    {2002, 15, L"RotationZ", kAttributeFloat, false, A, true, false},
    {2002, 16, L"RotationOrder", kAttributeEnum, false, N, true, false},
    {2002, 17, L"Scale", kAttributeVector3, false, N, true, false},
    {2002, 18, L"ScalePivot", kAttributeVector3, false, D, true, false},
    {2002, 19, L"ScalePivotTranslation", kAttributeVector3, false, D, true, false},
    {2002, 20, L"ShowAxis", kAttributeBool, false, N, true, false},
    {2002, 21, L"Translation", kAttributeVector3, false, N, true, false},
    // Quaternions always report the angle unit.
    {2026, 7, L"PostRotation", kAttributeQuat, false, A, true, false},
    {2026, 8, L"PreRotation", kAttributeQuat, false, A, true, false},
    {2026, 9, L"Rotation", kAttributeQuat, false, A, true, false},
    {2026, 10, L"Scale", kAttributeVector3, false, N, true, false},
    {2026, 11, L"ScalePivot", kAttributeVector3, false, D, true, false},
    {2026, 12, L"ScalePivotTranslation", kAttributeVector3, false, D, true, false},
    {2026, 13, L"ShowAxis", kAttributeBool, false, N, true, false},
    {2026, 14, L"Translation", kAttributeVector3, false, D, true, false},
    {2024, 6, L"InputQuaternion", kAttributeQuat, false, A, false, false},
    {2024, 7, L"RotationOrder", kAttributeEnum, false, N, false, false},
    {2024, 8, L"RotationX", kAttributeFloat, false, N, false, false},
    {2024, 9, L"RotationY", kAttributeFloat, false, N, false, false},
    {2024, 10, L"RotationZ", kAttributeFloat, false, N, false, false},
    {2001, 6, L"Visible", kAttributeBool, false, N, true, false},
    {2001, 7, L"MinBound", kAttributeVector3, false, D, false, false},
    {2001, 8, L"MaxBound", kAttributeVector3, false, D, false, false},
    {2001, 9, L"RenderProxy", kNull, false, N, false, false},
    {2003, 10, L"ChildMinBounds", kAttributeVector3, true, D, false, true},
    {2003, 11, L"ChildMaxBounds", kAttributeVector3, true, D, false, true},
    {2003, 12, L"WorldMinBound", kAttributeVector3, false, D, false, true},
    {2003, 13, L"WorldMaxBound", kAttributeVector3, false, D, false, true},
    {2003, 14, L"LocalMatrix", kAttributeMatrix, false, N, false, false},
    {2003, 15, L"ParentWorldMatrix", kAttributeMatrix, false, N, false, true},
    {2003, 16, L"WorldMatrix", kAttributeMatrix, false, N, true, false},
    {2003, 17, L"Scale", kAttributeVector3, false, D, false, false},
    {2003, 18, L"ParentScale", kAttributeVector3, false, D, false, false},
    {2003, 19, L"Mapping", kAttributeString, false, N, false, false},
    {2003, 20, L"InheritsTransform", kAttributeBool, false, N, false, false},
    {2003, 21, L"SegmentScaleCompensate", kAttributeBool, false, N, false, false},
    {2005, 10, L"DataNode", kNull, false, N, false, false},
    {2005, 11, L"Materials", kNull, false, N, false, false},
    {2005, 12, L"MaterialIds", kAttributeIntArray, false, N, false, false},
    {2010, 6, L"Instances", kNull, false, N, false, false},
    {2009, 7, L"Distance", kAttributeFloat, false, D, false, false},
    {2009, 8, L"NearPlane", kAttributeFloat, false, D, false, false},
    {2009, 9, L"FarPlane", kAttributeFloat, false, D, false, false},
    {2009, 10, L"FOV", kAttributeFloat, false, A, false, false},
    {2009, 11, L"IsOrthographic", kAttributeBool, false, N, false, false},
    {2009, 12, L"OrthographicSize", kAttributeFloat, false, N, false, false},
    {2009, 13, L"ActiveConnection", kNull, false, N, false, false},
    {2009, 14, L"MinimumZoomDistance", kAttributeFloat, false, N, false, false},
    {2004, 7, L"JointRadius", kAttributeFloat, false, D, false, false},
    {2004, 8, L"ChildJoints", kNull, true, N, false, true},
    {2004, 9, L"Limit", kNull, false, N, false, false},
    {2004, 10, L"SoftLimit", kNull, false, N, false, false},
    {2006, 7, L"Points", kAttributeVertexBuffer, false, N, true, false},
    {2006, 8, L"PointTweaks", kAttributeVertexBuffer, false, N, true, false},
    {2006, 9, L"IsIntermediateObject", kAttributeBool, false, N, false, false},
    {2006, 10, L"OutputGeometry", kAttributeVertexBuffer, false, N, true, false},
    {2020, 6, L"ShapeNodes", kNull, false, N, false, false},
    {2020, 7, L"InputDiffuseColour", kAttributeColour, false, N, false, false},
    {2020, 8, L"OutputDiffuseColour", kAttributeColour, false, N, false, false},
    {2021, 6, L"Target World Matrices", kAttributeMatrix, true, N, false, false},
    {2021, 7, L"Target weights", kAttributeFloat, true, N, false, false},
    {2021, 8, L"Constrained Parent World matrix", kAttributeMatrix, false, N, false, false},
    {2022, 9, L"Translation", kAttributeVector3, false, D, false, false},
    {2023, 9, L"Rotation", kAttributeQuat, false, A, false, false},
    {2027, 6, L"Instances", kNull, false, N, false, false},
};

// A type whose nodes can be made, for the attribute handles; abstract types use a derived one.
unsigned concreteType(unsigned type)
{
    // A derived type inherits the attributes under the same ids, so a row written for 2021 can be
    // checked on a node of type 2022 without change.
    switch (type) {
    case 2021: return 2022;
    default: return type;
    }
}

} // namespace

// Each row is checked first against the type's template and then against a live node. The name is
// tested in both directions: from name to id on the template, from id back to name on the node.
TEST_F(NodesTest, EveryBuiltInTypeCarriesItsAttributesWithTheirOptions)
{
    // One node per concrete type, made when its first row comes up and reused for the others. Rows
    // of 2021 and 2022 share a node.
    std::map<unsigned, Node*> made;
    for (const Row& row : kRows) {
        // Names the failing row in the output. Each wide character is narrowed on its own, which
        // works because the names are plain ASCII.
        SCOPED_TRACE(testing::Message() << row.type << " " << std::string(row.name, row.name + wcslen(row.name)));
        const NodeTemplate* t = nullptr;
        // An ASSERT, because the template pointer is used right after it.
        ASSERT_TRUE(Application::lookupNodeTemplate(row.type, t));
        EXPECT_EQ(t->findAttribute(row.name), row.id);
        EXPECT_EQ(t->getAttributeTypeId(row.id), row.kind);
        EXPECT_EQ(t->isAttributeArray(row.id), row.array);
        // The template checks above have already run for this type; just the part that needs a
        // node is skipped.
        if (row.type == 2027)
            continue; // abstract: no node to look at
        // A reference into the map: a missing key is inserted as null, and assigning through the
        // reference stores the new node for later rows.
        Node*& node = made[concreteType(row.type)];
        if (node == nullptr) {
            ChangeBlock block(scene.get(), __FILE__, __LINE__, L"make");
            node = scene->createNode(concreteType(row.type), L"N", nullptr);
        }
        ASSERT_NE(node, nullptr);
        if (row.array) {
            EXPECT_EQ(node->getAttributeArray(row.id).getName(), row.name);
            EXPECT_FALSE(node->getAttributeArray(row.id).getDocString().empty());
            // An array has no unit or flags to ask for directly here, so both are read from the
            // definition of its element.
            const unsigned flags = node->getAttributeArray(row.id).element()->definition().metaDataFlags;
            // The flag is one bit in a mask, so it is reduced to true or false before it is
            // compared with the table.
            EXPECT_EQ((flags & Database::getDontAffectSelectionFlag()) != 0, row.quiet);
            EXPECT_EQ(unsigned(node->getAttributeArray(row.id).element()->definition().unitType), row.unit);
            continue;
        }
        const ConstAttribute a = node->getAttribute(row.id);
        EXPECT_EQ(a.getName(), row.name);
        EXPECT_EQ(unsigned(a.getUnitType()), row.unit);
        EXPECT_EQ(a.metaDataHasFlag(kvx::nodes::affectsRenderFlag()), row.affectsRender);
        EXPECT_EQ(a.metaDataHasFlag(Database::getDontAffectSelectionFlag()), row.quiet);
        // Mapping on 2003 and MaterialIds on 2005 must have an empty doc string, and every other
        // single attribute in the table must have text. Documenting either of the two means
        // changing this line too.
        const bool undocumented = (row.type == 2003 && row.id == 19) || (row.type == 2005 && row.id == 12);
        EXPECT_EQ(a.getDocString().empty(), undocumented);
    }
}

// Nodes are read as created, with nothing set or connected, so the values are the attributes' own
// defaults.
TEST_F(NodesTest, DefaultsAndChoicesOfNewNodes)
{
    auto* transform = make<TransformNode>(L"T");
    EXPECT_EQ(transform->getScale(), Vector3(1, 1, 1));
    EXPECT_EQ(transform->getRotationOrder(), kXYZ);
    // Compared in order: the same six names in another sequence would fail.
    EXPECT_EQ(transform->getAttribute(TransformNode::kRotationOrder).getChoices(),
              (StringArray{L"XYZ", L"XZY", L"YXZ", L"YZX", L"ZXY", L"ZYX"}));
    EXPECT_EQ(make<QuatToEulerNode>(L"Q")->getAttribute(QuatToEulerNode::kRotationOrder).getChoices()[1], L"XZY");
    EXPECT_EQ(make<PosQuatTransformNode>(L"P")->getRotation(), Quat::kIdentity);
    auto* instance = make<sgTransformNode>(L"I");
    EXPECT_TRUE(instance->getVisible());
    EXPECT_TRUE(instance->getInheritsTransform());
    EXPECT_TRUE(instance->getSegmentScaleCompensate());
    // Like the transform's scale, the parent scale starts at one on each axis, so an unconnected
    // instance is not scaled to nothing.
    EXPECT_EQ(instance->getAttribute(sgTransformNode::kParentScale).asVector3(), Vector3(1, 1, 1));
    auto* camera = make<CameraNode>(L"C");
    EXPECT_EQ(camera->getDistance(), 0.0f);
    EXPECT_EQ(camera->getNearPlane(), 5.0f);
    EXPECT_EQ(camera->getFarPlane(), 100.0f);
    // A quarter of pi, so the angle is stored in radians: about 0.785, or 45 degrees.
    EXPECT_NEAR(camera->getFOV(), 3.14159265f / 4, 1e-6f);
    EXPECT_FALSE(camera->getIsOrthographic());
    EXPECT_EQ(camera->getOrthographicSize(), 0.01f);
    // Compared with the class's own constant: the test pins that the attribute starts there, not
    // which number it is. The joint radius below is handled the same way.
    EXPECT_EQ(camera->getMinimumZoomDistance(), CameraNode::kDefaultMinimumZoomDistance);
    EXPECT_EQ(make<JointNode>(L"J")->getJointRadius(), JointNode::DefaultSize);
    EXPECT_EQ(make<MaterialNode>(L"M")->getDiffuseColour(), Colour(1, 1, 1, 1));
    // A new mesh has to start like this, because an intermediate one would ignore the points it is
    // given.
    EXPECT_FALSE(make<MeshNode>(L"Mesh")->getIsIntermediateObject());
}

// Checks nineteen types by id, name and direct base, then the total number registered. Types
// outside the table are covered by the count alone.
TEST_F(NodesTest, TheTwentyNineTypesAreRegisteredWithNamesBasesAndDocumentation)
{
    // The base is the direct parent, not the root: MeshNode 2013 leads to 2006, from there to
    // 2010, and then to 2000.
    struct Type { unsigned id; const wchar_t* name; unsigned base; };
    const Type types[] = {
        {2001, L"sgNode", 2000}, {2002, L"TransformNode", 2028}, {2003, L"sgTransformNode", 2001}, {2004, L"JointNode", 2010},
        {2005, L"sgShapeNode", 2001}, {2006, L"GeometryNode", 2010}, {2009, L"CameraNode", 2010}, {2010, L"ShapeNode", 2000},
        {2013, L"MeshNode", 2006}, {2018, L"SelectionNode", 2000}, {2019, L"SelectionEntryNode", 2000}, {2020, L"MaterialNode", 2000},
        {2021, L"ConstraintNode", 2000}, {2022, L"PointConstraintNode", 2021}, {2023, L"OrientConstraintNode", 2021},
        {2024, L"QuatToEulerNode", 2000}, {2026, L"PosQuatTransformNode", 2028}, {2027, L"Texture2DNode", 2000},
        {2028, L"TransformBaseNode", 2000},
    };
    for (const Type& type : types) {
        const NodeTemplate* t = nullptr;
        ASSERT_TRUE(Application::lookupNodeTemplate(type.id, t)) << type.id;
        EXPECT_EQ(t->typeName(), type.name);
        // Every listed type has a parent, and the next line dereferences it.
        ASSERT_NE(t->getBase(), nullptr);
        EXPECT_EQ(t->getBase()->typeId(), type.base);
    }
    std::size_t count = 0;
    // next() both advances and reports whether there is a type, so it has to run before the first
    // one is counted. Registering another type under kvx means raising the expected total.
    for (NodeTypeIterator it(L"kvx"); it.next();)
        ++count;
    EXPECT_EQ(count, 29u);
    const NodeTemplate* texture = nullptr;
    Application::lookupNodeTemplate(2027, texture);
    // Being abstract is the reason the attribute test makes no node of type 2027.
    EXPECT_TRUE(texture->isAbstract());
    const NodeTemplate* shape = nullptr;
    Application::lookupNodeTemplate(2010, shape);
    // An exact comparison: the two spaces before sgShapeNode are part of the registered text and
    // must stay in step with it.
    EXPECT_EQ(shape->docString(), L"Holds a shape in the scene, can be instanced in the viewport using an  sgShapeNode");
}
