/*
 * Checks the lookups from an attribute to the compute sets that write or read it, the questions
 * about type inheritance, and the counting of selected nodes by base type.
 */
#include "kvx2/src/Utilities.h"
#include "tests/kvx2/src/nodes/NodesFixture.h"

using namespace kvx;
using namespace kvxtest;

TEST_F(NodesTest, ComputeSetLookupsAndTypeQueries)
{
    const NodeTemplate* t = nullptr;
    ASSERT_TRUE(Application::lookupNodeTemplate(TransformNode::kClassTypeId, t));
    EXPECT_EQ(kvxu::findComputeSetFromOutputAttribute(*t, TransformBaseNode::kLocalMatrix), 0u);
    // Translation is an input that no compute set writes, so the search answers with the largest
    // size_t instead of an index.
    EXPECT_EQ(kvxu::findComputeSetFromOutputAttribute(*t, TransformNode::kTranslation), ~std::size_t(0));
    SizeTArray sets;
    kvxu::findComputeSetsFromInputAttribute(*t, TransformNode::kTranslation, &sets);
    EXPECT_EQ(sets, (SizeTArray{0}));
    // A null result array must be tolerated.
    kvxu::findComputeSetsFromInputAttribute(*t, TransformNode::kTranslation, nullptr);

    ASSERT_TRUE(Application::lookupNodeTemplate(sgTransformNode::kClassTypeId, t));
    EXPECT_EQ(kvxu::findComputeSetFromOutputAttribute(*t, sgTransformNode::kWorldMatrix), 1u);
    sets.clear();
    kvxu::findComputeSetsFromInputAttribute(*t, sgTransformNode::kWorldMatrix, &sets);
    EXPECT_EQ(sets, (SizeTArray{0})) << "the world matrix feeds the bounds";

    EXPECT_TRUE(kvxu::isTypeIdDerivedFromBaseTypeId(2013, 2010));
    EXPECT_FALSE(kvxu::isTypeIdDerivedFromBaseTypeId(2010, 2013));
    EXPECT_TRUE(kvxu::isTypeIdDerivedFromBaseTypeId(2010, 2010));
    // An id with no registered type does not even derive from itself, unlike 2010 above.
    EXPECT_FALSE(kvxu::isTypeIdDerivedFromBaseTypeId(4242, 4242));

    SelectionList list;
    list.add(make<MeshNode>(L"Mesh"));
    list.add(make<CameraNode>(L"Camera"));
    list.add(make<TransformNode>(L"T"));
    // The mesh and the camera both derive from the shape type and the transform does not, hence 2
    // of 3.
    EXPECT_EQ(kvxu::countNodeTypeInSelection(list, ShapeNode::kClassTypeId), 2u);
    EXPECT_STREQ(Status(Status::kFail_invalidTool).asString(), L"kFail_invalidTool");
}
