/*
 * Checks the selection classes from the inside out: the filter that decides by type, the ordered
 * list of nodes and components, and the request that carries a ray or a frustum along with its
 * result list. The filter tests compare serial forms, because these show mode, component types and
 * both type lists at once. The last test joins the three: geometry tests its points against a
 * request and adds those the filter asks for to the request's list.
 */
#include "kvx2/src/SelectionRequest.h"
#include "tests/kvx2/src/nodes/NodesFixture.h"

using namespace kvx;
using namespace kvxtest;

namespace {

// The form is the mode, the component types, -1, the removed node types, -1, then the added node
// types.
IntArray serialised(const SelectionFilter& filter)
{
    IntArray out;
    filter.serialise(out);
    return out;
}

// The index is a position in the list, not a node id. The node found there is dropped, so callers
// must know which entry they ask about; an entry without components of this type gives an empty
// array.
UIntArray components(const SelectionList& list, std::size_t index, unsigned type)
{
    Node* node = nullptr;
    UIntArray out;
    list.getComponents(index, type, node, out);
    return out;
}

} // namespace

// For a type the filter walks up its bases and the first one named decides. A mesh, 2013, derives
// from 2006, which derives from 2010: adding 2010 selects it, and removing 2006 as well excludes
// it because 2006 is met first.
TEST_F(NodesTest, FilterTheNearestNamedBaseDecides)
{
    SelectionFilter shapes;
    shapes.addNodeType(2010);
    SelectionFilter shapesButGeometry = shapes;
    shapesButGeometry.removeNodeType(2006);
    SelectionFilter tie;
    tie.addNodeType(2010);
    tie.removeNodeType(2010);
    struct Case { const SelectionFilter* filter; unsigned type; bool selected; };
    const Case cases[] = {
        {&shapes, 2013, true},            // mesh, two steps below the shape
        {&shapes, 2003, false},           // transform instance: no named base
        {&shapes, ~0u, false},
        {&shapes, 4242, false},           // not registered
        {&shapesButGeometry, 2013, false}, // its disabled base is nearer
        {&shapesButGeometry, 2009, true},  // a camera derives straight from the shape
        {&shapesButGeometry, 2006, false},
        {&tie, 2010, false},              // the last call wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter->shouldSelectNodeType(c.type), c.selected) << c.type;
    EXPECT_FALSE(shapes.shouldSelect(nullptr));
    EXPECT_TRUE(shapes.shouldSelect(make<CameraNode>(L"Camera")));

    // A type listed both ways (only possible through the serial form) is disabled first.
    SelectionFilter both;
    // Reads as mode 1, no component types, 2013 removed and 2013 added. The add and remove calls
    // cannot build this, as the later call takes the type out of the other list.
    both.deserialise({1, -1, 2013, -1, 2013});
    EXPECT_FALSE(both.shouldSelectNodeType(2013));
}

TEST_F(NodesTest, FilterSerialFormRoundTrips)
{
    // A default filter has mode 1 and three empty parts, which leaves just the two separators.
    EXPECT_EQ(serialised(SelectionFilter()), (IntArray{1, -1, -1}));
    SelectionFilter filter;
    filter.setMode(3);
    // Component types keep the order of their first insertion, and the second 2 is dropped, giving
    // 2, 0. The invalid type ~0u is not stored, so the added types are 2010, 2003.
    filter.addComponentType(2);
    filter.addComponentType(0);
    filter.addComponentType(2);
    filter.addNodeType(2010);
    filter.removeNodeType(2006);
    filter.addNodeType(2003);
    filter.addNodeType(~0u);
    const IntArray form = serialised(filter);
    EXPECT_EQ(form, (IntArray{3, 2, 0, -1, 2006, -1, 2010, 2003}));
    SelectionFilter back;
    back.deserialise(form);
    EXPECT_EQ(serialised(back), form);

    // Deserialising replaces the former content: mode 2, component 5, nothing removed, 2010 added.
    // The third -1 ends the reading, so 99 is lost.
    back.deserialise({2, 5, -1, -1, 2010, -1, 99});
    EXPECT_EQ(back.getMode(), 2);
    EXPECT_TRUE(back.shouldSelectComponent(5));
    EXPECT_EQ(serialised(back), (IntArray{2, 5, -1, -1, 2010})) << "values after a third -1 are ignored";
    back.deserialise({});
    EXPECT_EQ(back.getMode(), 2) << "an empty array changes nothing";
}

TEST_F(NodesTest, FilterIntersectionSelectsWhatBothSelect)
{
    SelectionFilter shapes, meshes;
    shapes.addNodeType(2010);
    shapes.addComponentType(1);
    shapes.setMode(2);
    meshes.addNodeType(2013);
    shapes.intersect(meshes);
    // 2010 is selected by the first filter only and drops out, while 2013 stays because the first
    // filter selects it through its base. Component type 1 is missing from the second filter and
    // goes too.
    EXPECT_EQ(serialised(shapes), (IntArray{1, -1, -1, 2013}));
}

// The list holds a node once, keeps to the database of its nodes, and drops invalid additions
// without an error.
TEST_F(NodesTest, ListAddRemoveToggleWithComponents)
{
    auto* mesh = make<MeshNode>(L"Mesh");
    auto* camera = make<CameraNode>(L"Camera");
    Node* elsewhere = makeNode(L"Elsewhere"); // another database
    SelectionList list;
    list.add(mesh);
    list.add(mesh);
    // Ignored, as the list already holds a node of a different database.
    list.add(elsewhere);
    EXPECT_EQ(list.size(), 1u);
    list.toggle(camera);
    list.toggle(camera);
    EXPECT_EQ(list.size(), 1u);

    list.add(mesh, 3, {1, 2});
    EXPECT_TRUE(components(list, 0, 3).empty()) << "meshes have no component type 3";
    // The mesh is already listed as a whole; adding components refines that entry instead of
    // adding another, and the repeated 2 is stored once.
    list.add(mesh, MeshNode::kVertices, {1, 2, 2});
    EXPECT_EQ(components(list, 0, MeshNode::kVertices), (UIntArray{1, 2}));
    list.add(camera, MeshNode::kVertices, {1});
    EXPECT_FALSE(list.isSelected(camera)) << "cameras have no components";

    SelectionList copy = list;
    // Toggling works per component: 2 was selected and leaves, 5 was not and enters, so 1, 2
    // becomes 1, 5.
    copy.toggle(mesh, MeshNode::kVertices, {2, 5});
    EXPECT_EQ(components(copy, 0, MeshNode::kVertices), (UIntArray{1, 5}));
    EXPECT_EQ(components(list, 0, MeshNode::kVertices), (UIntArray{1, 2})) << "copies are independent";

    list.remove(mesh, MeshNode::kVertices, {1, 2});
    EXPECT_TRUE(list.empty()) << "a node left without components leaves the list";

    list.add(mesh);
    // Toggling a face on a mesh that is selected as a whole does not remove the mesh; its entry
    // becomes a selection of that face.
    list.toggle(mesh, MeshNode::kFaces, {1});
    UIntArray types;
    list.getComponentTypes(mesh, types);
    EXPECT_EQ(types, (UIntArray{MeshNode::kFaces}));
    EXPECT_EQ(components(list, 0, MeshNode::kFaces), (UIntArray{1}));

    // Both outputs start with content, to show that an index past the end resets them instead of
    // leaving old values behind.
    Node* node = camera;
    UIntArray out{9};
    list.getComponents(7, 0, node, out);
    EXPECT_EQ(node, nullptr);
    EXPECT_TRUE(out.empty());
}

TEST_F(NodesTest, ListOrderTypesAndListOperations)
{
    auto* shapeA = make<sgShapeNode>(L"ShapeA");
    auto* transformB = make<sgTransformNode>(L"TransformB");
    auto* shapeC = make<sgShapeNode>(L"ShapeC");
    auto* transformD = make<sgTransformNode>(L"TransformD");
    auto* mesh = make<MeshNode>(L"Mesh");
    SelectionList list;
    // The casts give the braced list one element type, without which the loop would not compile.
    for (Node* n : {static_cast<Node*>(shapeA), static_cast<Node*>(transformB), static_cast<Node*>(shapeC),
                    static_cast<Node*>(transformD)})
        list.add(n);
    EXPECT_EQ(list.getLastSelectedNode(sgTransformNode::kClassTypeId), transformD);
    EXPECT_EQ(list.getLastSelectedNode(sgShapeNode::kClassTypeId), shapeC);
    EXPECT_EQ(list.getLastSelectedNode(MeshNode::kClassTypeId), nullptr);
    // Counting accepts derived types, so the common base counts the two shapes and the two
    // transforms.
    EXPECT_EQ(list.countSelected(sgNode::kClassTypeId), 4u);
    list.remove(transformB);
    EXPECT_EQ(list.getNode(1), shapeC) << "removal keeps the order";

    SelectionList other;
    other.add(mesh, MeshNode::kEdges, {4});
    other.add(shapeA);
    // Shape A is already listed and keeps its place, so only the mesh is appended, at index 3
    // behind A, C and D.
    list.add(other);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(components(list, 3, MeshNode::kEdges), (UIntArray{4}));
    list.toggle(other);
    EXPECT_FALSE(list.isSelected(mesh)) << "its only edge toggled off";
    EXPECT_FALSE(list.isSelected(shapeA));
    // The toggle has already taken out both entries of the other list, so this removes nothing and
    // C and D remain.
    list.remove(other);
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(NodesTest, RequestsNormaliseAndDescribeRaysAndFrustums)
{
    SelectionFilter filter;
    // The corners are sorted on each axis by itself: x from 10 and 5, y from 20 and 8. A drag in
    // any direction gives the same rectangle.
    SelectionRequest request(nullptr, filter, 10, 20, 5, 8);
    EXPECT_EQ(request.minX(), 5);
    EXPECT_EQ(request.minY(), 8);
    EXPECT_EQ(request.maxX(), 10);
    EXPECT_EQ(request.maxY(), 20);

    // A ray is described with a third point beside it. That point is normally along +Y, but for a
    // ray along +Y it would lie on the ray, so +Z is used.
    request.init({0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(request.point(2), Vector3::kOneZ) << "a ray along the up vector";
    request.init({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(request.point(2), Vector3::kOneY);
    EXPECT_FALSE(request.isFrustumTest());

    // The matrix moves the ray to z = 3. The test is made with zero tolerance, so a point exactly
    // on the ray has to count as inside.
    const Frustum moved = request.getFrustum(Matrix::fromTranslation({0, 0, 3}));
    EXPECT_EQ(moved.test(Vector3{5, 0, 3}, 0.0f), Frustum::kTestInside) << "along the moved ray";
    EXPECT_EQ(moved.test(Vector3{5, 0, 0}, 0.0f), Frustum::kTestOutside);

    // A box frustum from (-1, -1) to (1, 1), near 1 and far 10 along -Z.
    const Vector3 corners[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                {-1, -1, -10}, {1, -1, -10}, {-1, 1, -10}, {1, 1, -10}};
    request.getSelectionList().add(make<MeshNode>(L"Listed"));
    request.init(corners, false);
    EXPECT_TRUE(request.getSelectionList().empty()) << "init empties the result";
    EXPECT_TRUE(request.isFrustumTest());
    // For a frustum the ray starts at the centre of the near face, the mean of the first four
    // corners, and points towards the far face with unit length.
    const Ray ray = request.getRay();
    EXPECT_TRUE(vectorNear(ray.origin, {0, 0, -1}));
    EXPECT_TRUE(vectorNear(ray.direction, {0, 0, -1}));
    EXPECT_EQ(request.getFrustum().test(Vector3{0.5f, 0.5f, -5}, 0.00001f), Frustum::kTestInside);
    EXPECT_EQ(request.getFrustum().test(Vector3{0, 0, 0}, 0.00001f), Frustum::kTestOutside);
    // The scale applies first, then the shift, so x from -1 to 1 ends up from 4 to 6: 4.5 is
    // inside and 0.5 is not. Mirroring reverses the corner winding, and the planes must still face
    // the right way.
    const Frustum mirrored = request.getFrustum(Matrix::fromScale({-1, 1, 1}) * Matrix::fromTranslation({5, 0, 0}));
    EXPECT_EQ(mirrored.test(Vector3{4.5f, 0.5f, -5}, 0.00001f), Frustum::kTestInside);
    EXPECT_EQ(mirrored.test(Vector3{0.5f, 0.5f, -5}, 0.00001f), Frustum::kTestOutside);
}

TEST_F(NodesTest, RequestsResolveAgainstASmallScene)
{
    TransformNode* data = nullptr;
    sgTransformNode* placed = transform(L"Placed", &data);
    auto* points = make<GeometryNode>(L"Points");
    VertexStream positions;
    // Points 0 and 1 coincide to force a tie, 2 lies slightly aside and 3 far out. The transform
    // moves them to z = -5, within the box's depth from -1 to -10.
    positions.values = Vector3Array{{0, 0, 0}, {0, 0, 0}, {0.5f, 0.5f, 0}, {20, 0, 0}};
    VertexBuffer buffer;
    buffer.setStream(kPositions, positions);
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"scene");
        data->setTranslation({0, 0, -5});
        points->setPoints(buffer);
    }
    SelectionFilter filter;
    filter.addComponentType(MeshNode::kVertices);
    const Vector3 corners[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                {-1, -1, -10}, {1, -1, -10}, {-1, 1, -10}, {1, 1, -10}};
    SelectionRequest marquee(nullptr, filter, 0, 0, 10, 10);
    marquee.init(corners, false);
    // The instance is passed along because it supplies the placement; without its shift the points
    // would lie at z = 0, in front of the box.
    points->selectComponents(marquee, placed);
    EXPECT_EQ(components(marquee.getSelectionList(), 0, MeshNode::kVertices), (UIntArray{0, 1, 2}));

    SelectionRequest click(nullptr, filter, 0, 0, 1, 1);
    // The ray along -Z passes through points 0 and 1 at the same depth, and a click keeps a single
    // vertex.
    click.init({0, 0, 0}, {0, 0, -1});
    points->selectComponents(click, placed);
    EXPECT_EQ(components(click.getSelectionList(), 0, MeshNode::kVertices), (UIntArray{0})) << "a tie keeps the lower index";

    SelectionRequest miss(nullptr, filter, 0, 0, 1, 1);
    const Vector3 away[8] = {{50, 50, -1}, {51, 50, -1}, {50, 51, -1}, {51, 51, -1},
                             {50, 50, -10}, {51, 50, -10}, {50, 51, -10}, {51, 51, -10}};
    miss.init(away, false);
    points->selectComponents(miss, placed);
    EXPECT_TRUE(miss.getSelectionList().empty());

    SelectionRequest unfiltered(nullptr, SelectionFilter(), 0, 0, 10, 10);
    unfiltered.init(corners, false);
    points->selectComponents(unfiltered, placed);
    EXPECT_TRUE(unfiltered.getSelectionList().empty()) << "the filter does not ask for vertices";
}
