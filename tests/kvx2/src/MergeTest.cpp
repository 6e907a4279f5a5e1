/*
 * Checks how nodes and their connections travel from one database to another, by merging a whole
 * source or by extracting a selection. Tests build a small source, run the operation and compare
 * the destination as a list of text lines, so order, names and connections are all checked at
 * once. Merging runs without an open change block, while extracting needs one on the destination,
 * which a helper supplies. Merge information on either side can refuse a merge or decide what an
 * extract may cut. The last test sends an extract through a file and back.
 */
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Merge.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/SelectionList.h"
#include "tests/kvx2/src/SceneFixture.h"

#include <new>
#include <string>
#include <vector>

using namespace kvx;
using namespace kvxtest;

namespace {

constexpr unsigned kItem = 9100;  // may be merged where merge information names it
constexpr unsigned kOther = 9101; // never permitted below

// Both item types registered below use this one class, so they differ in type id alone and a
// filter has nothing else to tell them apart by.
struct Item : Node
{
    static Node* create()
    {
        void* block = kvtl::KVTLAlloc(sizeof(Item));
        return block != nullptr ? new (block) Item : nullptr;
    }
    static Status registerAttributes(NodeTemplate& t)
    {
        // Ids 0 to 5 belong to the base node, so the first attribute of its own is 6.
        t.addFloatAttribute(6, L"Value", FloatOptions());
        t.addFloatAttribute(7, L"Input", FloatOptions());
        t.addFloatAttribute(8, L"Other", FloatOptions());
        return Status::kSuccess;
    }
};

/// Every node below the root but the selection node, and every connection, as text.
std::vector<std::wstring> describe(const Database* database)
{
    std::vector<std::wstring> lines;
    ConstNodeIterator walk(database->getRoot());
    while (walk.next()) {
        const Node* node = walk.node();
        if (pathOf(node) == L"|Selection")
            continue;
        lines.push_back(pathOf(node));
        // Starting at 6 passes over the base node's own attributes. A node's inputs follow its own
        // line, so makeSource gives five lines: |A, |A|Child, its input from |B, then |B and its
        // input from |A.
        for (std::size_t id = 6; id < node->getNumElements(); ++id) {
            const ConstAttribute a = node->getAttribute(id);
            if (a.hasInputConnection())
                lines.push_back(L"  " + a.getName() + L" <- " + pathOf(a.getInput().getNode()) + L"." +
                                a.getInput().getName());
        }
    }
    return lines;
}

class MergeTest : public SceneTest
{
protected:
    MergeTest()
    {
        Module* module = running.host->createModule(L"mergetest", 1);
        module->registerNode(L"MergeItem", kItem, Node::kClassTypeId, Item::registerAttributes, nullptr, Item::create,
                             L"", false);
        module->registerNode(L"OtherItem", kOther, Node::kClassTypeId, Item::registerAttributes, nullptr, Item::create,
                             L"", false);
    }

    Database* makeDatabase(const wchar_t* name)
    {
        return running.host->createDatabase(name, L"", Database::kChangeTracking);
    }

    Node* make(Database* database, unsigned type, const wchar_t* name, Node* parent = nullptr)
    {
        // The block closes on return, so callers hold a finished node and must open another block
        // to change it.
        ChangeBlock block(database, __FILE__, __LINE__, L"make");
        return database->createNode(type, name, parent);
    }

    static void connect(Node* from, const wchar_t* output, Node* to, const wchar_t* input)
    {
        // The block is on the database of the receiving node, because the connection is made on
        // its input. A failed assertion leaves only this helper, and the calling test carries on.
        ChangeBlock block(to->getDatabase(), __FILE__, __LINE__, L"connect");
        ASSERT_TRUE(to->findAttribute(input).connect(from->findAttribute(output), false, false));
    }

    /// Extract writes the destination inside the caller's change block.
    static void extractInto(const SelectionList& selection, Database* destination, Database* source, Node* root,
                            bool connections, bool descendants, bool cut, bool startupNodes)
    {
        // Only the destination gets a block here, even for a cut, which also removes nodes from
        // the source.
        ChangeBlock block(destination, __FILE__, __LINE__, L"extract");
        merge::extract(selection, destination, source, root, connections, descendants, cut, true, startupNodes);
    }

    /// Source: |A with |A|Child, |B; B.Input <- A.Value, Child.Input <- B.Value.
    Database* makeSource(const wchar_t* name = L"Source")
    {
        Database* source = makeDatabase(name);
        Node* a = make(source, kItem, L"A");
        Node* child = make(source, kItem, L"Child", a);
        Node* b = make(source, kItem, L"B");
        connect(a, L"Value", b, L"Input");
        // Child comes before B in walk order, so this input refers to a node that a copy meets
        // later. A copier that connected while walking would find no copy of B yet.
        connect(b, L"Value", child, L"Input");
        return source;
    }
};

} // namespace

TEST_F(MergeTest, MergeCopiesNodesWithClashingNamesAndRemakesTheirConnections)
{
    Database* source = makeSource();
    Database* destination = makeDatabase(L"Destination");
    Node* ownA = make(destination, kItem, L"A");
    Node* feeder = make(destination, kItem, L"Feeder");
    Node* ownB = make(destination, kItem, L"B");
    // This connection belongs to the destination alone and must survive the merge, even though a
    // second B arrives beside its target.
    connect(feeder, L"Value", ownB, L"Other");

    merge::merge(destination, source, nullptr, nullptr, nullptr, nullptr, true);

    // A and B are taken at the root, so their copies become A1 and B1. Child keeps its name
    // because A1 has no other child. The connections follow the copies: B.Input from A.Value turns
    // into B1.Input from A1.Value, never into a link to the destination's own A.
    const std::vector<std::wstring> expected = {
        L"|A", L"|Feeder", L"|B", L"  Other <- |Feeder.Value",
        L"|A1", L"|A1|Child", L"  Input <- |B1.Value",
        L"|B1", L"  Input <- |A1.Value",
    };
    EXPECT_EQ(describe(destination), expected) << "clashing names take the next free number";
    EXPECT_EQ(ownA->getName(), L"A");
    EXPECT_EQ(describe(source).size(), 5u) << "the source is untouched";
    EXPECT_TRUE(destination->canUndo() == false) << "undo was off and stays off";
}

TEST_F(MergeTest, StartupNodesOfTheDestinationAreMappedNotCopied)
{
    Database* source = makeDatabase(L"Source");
    Database* destination = makeDatabase(L"Destination");
    Node* startup = nullptr;
    // A startup node of the destination maps the source's node at that path onto it.
    {
        ChangeBlock block(destination, __FILE__, __LINE__, L"startup");
        ASSERT_TRUE(destination->registerStartupNode(kItem, L"|Shared", 0, nullptr, true));
        // Registration must create the node at once, because this pointer is used for a connection
        // soon after.
        startup = destination->getNodeFromPath(L"|Shared");
    }
    Node* feeder = make(destination, kItem, L"Feeder");
    connect(feeder, L"Value", startup, L"Input");
    Node* shared = make(source, kItem, L"Shared");
    Node* driver = make(source, kItem, L"Driver");
    connect(driver, L"Value", shared, L"Input");
    // Other is free on the destination's Shared, yet this connection is not carried over either.
    // The expected list leaves Feeder as its only input, and Driver arrives unconnected.
    connect(driver, L"Value", shared, L"Other");

    merge::merge(destination, source, nullptr, nullptr, nullptr, nullptr, true);
    const std::vector<std::wstring> expected = {L"|Shared", L"  Input <- |Feeder.Value", L"|Feeder", L"|Driver"};
    EXPECT_EQ(describe(destination), expected) << "mapped, not copied, and left as it was";
}

TEST_F(MergeTest, MergeInformationRefusesDisallowedTypesAndOtherSources)
{
    // The source holds A, Child and B of one type and Odd of another, so the first row fails on
    // Odd alone and still cancels everything. An empty filter permits nothing and stops at A. The
    // last row permits just the base type, which lets types derived from it through. With the
    // limit on, the source name stored in the merge information must equal the destination's name,
    // whatever the source database itself is called.
    const struct
    {
        const wchar_t* name;
        std::vector<unsigned> permitted;
        bool limit;
        const wchar_t* sourceName; // of the source's merge information; null for none
        bool merged;
        const wchar_t* warning;
    } rows[] = {
        {L"no filter entry for the type", {kItem}, false, nullptr, false,
         L"Couldn't merge 'Odd', it is a disallowed id, the operation has been cancelled."},
        {L"empty permitted types", {}, false, nullptr, false,
         L"Couldn't merge 'A', it is a disallowed id, the operation has been cancelled."},
        {L"permitted", {kItem, kOther, Node::kClassTypeId}, false, nullptr, true, nullptr},
        {L"limited to its own source", {Node::kClassTypeId}, true, L"Elsewhere", false,
         L"Couldn't merge from 'Elsewhere' into 'Destination'"},
        {L"the same source", {Node::kClassTypeId}, true, L"Destination", true, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Database* source = makeSource();
        make(source, kOther, L"Odd");
        // Rows with no source name leave the source without merge information.
        if (row.sourceName != nullptr) {
            ChangeBlock block(source, __FILE__, __LINE__, L"info");
            MergeInformationNode::createMergeInformationNode(source)->setSourceName(row.sourceName);
        }
        Database* destination = makeDatabase(L"Destination");
        SelectionFilter filter;
        for (unsigned type : row.permitted)
            filter.addNodeType(type);
        MergeInformationNode::setMergeInformation(destination, row.limit, filter);
        // Taken after the merge information is set, so a node that holds it appears in the list
        // before and after.
        const std::vector<std::wstring> before = describe(destination);
        // Earlier rows may have logged the same warning, and a stale one would satisfy the check
        // below.
        logger.messages.clear();

        merge::merge(destination, source, nullptr, nullptr, nullptr, nullptr, true);
        if (row.merged) {
            // Odd shows that the second type was let through, and Child that nodes below the top
            // level came along.
            EXPECT_NE(destination->getNodeFromPath(L"|Odd"), nullptr);
            EXPECT_NE(destination->getNodeFromPath(L"|A|Child"), nullptr);
        } else {
            // In the first row A, Child and B are permitted, so equal lists mean that copies
            // already allowed do not stay behind.
            EXPECT_EQ(describe(destination), before) << "rolled back whole";
            EXPECT_TRUE(logger.has(row.warning));
        }
        // Holds for both outcomes: a cancelled merge must not leave undo switched on.
        EXPECT_FALSE(destination->isUndoEnabled());
        running.host->destroyDatabase(source);
        running.host->destroyDatabase(destination);
    }
}

TEST_F(MergeTest, CopiedTransformsKeepTheirPlaceInTheWorldUnlessTheirChannelsAreDriven)
{
    // The source's transforms hang off its scene root; the destination parent they are merged
    // under moves everything below it by +10 along X.
    Scene* source = makeScene(L"Source");
    {
        ChangeBlock block(source, __FILE__, __LINE__, L"source");
        // Free stands at (1, 2, 3) in the world, and its child, offset by (0, 1, 0), at (1, 3, 3).
        sgTransformNode* free = placedTransform(source, L"Free", source->getSceneRoot(), {1, 2, 3});
        placedTransform(source, L"FreeChild", free, {0, 1, 0});
        TransformNode* drivenData = nullptr;
        placedTransform(source, L"Driven", source->getSceneRoot(), {4, 5, 6}, &drivenData);
        auto* driver = static_cast<TransformNode*>(source->createNode(kTransform, L"Driver", nullptr));
        // The driver holds the same value as the node it drives, so connecting them does not move
        // Driven in the source.
        driver->setTranslation({4, 5, 6});
        ASSERT_TRUE(drivenData->getAttribute(TransformNode::kTranslation)
                        .connect(driver->getAttribute(TransformNode::kTranslation), false, false));
    }
    Scene* scene = makeScene(L"Target");
    sgTransformNode* parent = nullptr;
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"parent");
        parent = placedTransform(scene, L"Parent", scene->getSceneRoot(), {10, 0, 0});
    }

    // Naming the scene root as the source parent puts its children directly under Parent instead
    // of bringing a second root.
    merge::merge(scene, source, parent, source->getSceneRoot(), nullptr, nullptr, true);
    auto* freeCopy = nodes::nodeAs<sgTransformNode>(scene->getNodeFromPath(L"|SceneRoot|Parent|Free"));
    auto* childCopy = nodes::nodeAs<sgTransformNode>(scene->getNodeFromPath(L"|SceneRoot|Parent|Free|FreeChild"));
    auto* drivenCopy = nodes::nodeAs<sgTransformNode>(scene->getNodeFromPath(L"|SceneRoot|Parent|Driven"));
    ASSERT_NE(freeCopy, nullptr);
    ASSERT_NE(childCopy, nullptr);
    ASSERT_NE(drivenCopy, nullptr);
    ASSERT_NE(freeCopy->getTransformNode(), nullptr);
    ASSERT_NE(drivenCopy->getTransformNode(), nullptr);
    EXPECT_TRUE(freeCopy->getWorldMatrix().getTranslation().equals({1, 2, 3}, 1e-4f)) << "kept in the world";
    // The local translation makes up for the new parent: 1 - 10 = -9 along X, with Y and Z
    // unchanged.
    EXPECT_TRUE(freeCopy->getTransformNode()->getTranslation().equals({-9, 2, 3}, 1e-4f));
    // FreeChild's parent already stands at (1, 2, 3), so its old offset of (0, 1, 0) still gives
    // the right place. Correcting it as well would shift it twice.
    EXPECT_TRUE(childCopy->getWorldMatrix().getTranslation().equals({1, 3, 3}, 1e-4f)) << "moves with its parent";
    EXPECT_TRUE(drivenCopy->getTransformNode()->getAttribute(TransformNode::kTranslation).hasInputConnection());
    // A corrected translation would be overridden by the connection, so the parent's +10 shows: 4
    // + 10 = 14.
    EXPECT_TRUE(drivenCopy->getWorldMatrix().getTranslation().equals({14, 5, 6}, 1e-4f))
        << "a driven transform keeps the local matrix it was copied with";
}

TEST_F(MergeTest, ACopyTheSceneRefusesIsSkippedAndItsChildrenFallBack)
{
    Database* source = makeDatabase(L"Loose");
    Node* transform = make(source, kSgTransform, L"T");
    // A plain database accepts an ordinary node under a transform, which a scene does not. That is
    // why this source is not a scene.
    Node* logical = make(source, Node::kClassTypeId, L"Logical", transform);
    make(source, kItem, L"Deeper", logical);
    Scene* scene = makeScene(L"Target");

    merge::merge(scene, source, nullptr, nullptr, nullptr, nullptr, true);
    EXPECT_NE(scene->getNodeFromPath(L"|SceneRoot|T"), nullptr) << "the import root maps onto the scene root";
    EXPECT_EQ(scene->getNodeFromPath(L"|SceneRoot|T|Logical"), nullptr) << "refused under a scene-graph parent";
    EXPECT_NE(scene->getNodeFromPath(L"|LogicalRoot|Deeper"), nullptr) << "its child falls back to the default place";
}

TEST_F(MergeTest, ExtractCopiesASubtreeWithItsInputsAndKeepsItsShape)
{
    Database* source = makeSource();
    Node* a = source->getNodeFromPath(L"|A");
    Node* grand = make(source, kItem, L"Grand", source->getNodeFromPath(L"|A|Child"));
    Node* outside = make(source, kItem, L"Outside");
    // Grand's input comes from outside A's subtree, two levels below the selected node, so
    // dependencies must be gathered from descendants too.
    connect(outside, L"Value", grand, L"Other");
    Database* destination = makeDatabase(L"Destination");
    make(destination, kItem, L"A");

    SelectionList selection;
    selection.add(a);
    selection.add(source->getNodeFromPath(L"|A|Child")); // also a descendant of A: copied once
    extractInto(selection, destination, source, destination->getRoot(), true, true, false, false);

    // A is taken, so the copy is A1. Child needs B, so B comes along; B in turn needs A, which is
    // already copied, and the chain ends there. Grand brings Outside in the same way. B and
    // Outside meet no namesake and keep their names.
    const std::vector<std::wstring> expected = {
        L"|A", L"|A1", L"|A1|Child", L"  Input <- |B.Value", L"|A1|Child|Grand", L"  Other <- |Outside.Value",
        L"|B", L"  Input <- |A1.Value", L"|Outside",
    };
    EXPECT_EQ(describe(destination), expected) << "inputs the subtree depends on come along, once each";
    EXPECT_NE(source->getNodeFromPath(L"|A|Child|Grand"), nullptr) << "nothing cut";

    // Without descendants, one child alone goes to the root under its own name.
    Database* second = makeDatabase(L"Second");
    SelectionList child;
    child.add(grand);
    // With connections off as well, Outside stays behind and Grand arrives with no input.
    extractInto(child, second, source, second->getRoot(), false, false, false, false);
    const std::vector<std::wstring> alone = {L"|Grand"};
    EXPECT_EQ(describe(second), alone);

    logger.messages.clear();
    // The root passed here belongs to the first destination, not to the one being written.
    extractInto(child, second, source, destination->getRoot(), false, false, false, false);
    EXPECT_TRUE(logger.has(L"The destination root must exist inside of the destination database."));
    EXPECT_EQ(describe(second), alone) << "nothing happens";
}

TEST_F(MergeTest, ExtractedCopiesFindTheirCopiedAncestorsAndTheirNames)
{
    // A child copied before its parent lands beside a namesake, then moves under the parent's
    // copy and takes its own name back.
    Database* source = makeDatabase(L"Source");
    Node* parent = make(source, kItem, L"P");
    Node* child = make(source, kItem, L"X", parent);
    Node* namesake = make(source, kItem, L"X");
    Database* destination = makeDatabase(L"Destination");
    SelectionList selection;
    // The order of selection matters. X is copied first and takes the name; the second X cannot
    // have it at the root, and P has no copy yet. Once P exists, the child moves under it and can
    // be called X again.
    selection.add(namesake);
    selection.add(child);
    selection.add(parent);
    extractInto(selection, destination, source, destination->getRoot(), false, false, false, false);
    const std::vector<std::wstring> expected = {L"|X", L"|P", L"|P|X"};
    EXPECT_EQ(describe(destination), expected);

    // Between scenes: a scene-graph node goes under the scene root (its source parent was not
    // copied, the walk up meets the mapped import root); a logical node whose ancestors were
    // not copied stays where the scene put it; a name the destination holds keeps its suffix.
    Scene* from = makeScene(L"From");
    Scene* to = makeScene(L"To");
    Node* shape = nullptr;
    Node* logical = nullptr;
    {
        ChangeBlock block(from, __FILE__, __LINE__, L"source");
        // With no parent given, a scene picks the place itself: scene-graph nodes go below
        // |SceneRoot and plain ones below |LogicalRoot.
        Node* transform = from->createNode(kSgTransform, L"T", nullptr);
        shape = from->createNode(kSgShape, L"S", transform);
        logical = from->createNode(Node::kClassTypeId, L"L", from->createNode(Node::kClassTypeId, L"G", nullptr));
    }
    {
        ChangeBlock block(to, __FILE__, __LINE__, L"namesake");
        // This S already sits under the target's scene root, so the extracted one must become S1
        // and keep that name.
        to->createNode(kSgShape, L"S", nullptr);
    }
    SelectionList picked;
    picked.add(shape);
    picked.add(logical);
    extractInto(picked, to, from, to->getRoot(), false, false, false, false);
    EXPECT_NE(to->getNodeFromPath(L"|SceneRoot|S1"), nullptr);
    EXPECT_NE(to->getNodeFromPath(L"|LogicalRoot|L"), nullptr);
    // Extracting a node does not bring its parent, so T has no copy in the target.
    EXPECT_EQ(to->getNodeFromPath(L"|SceneRoot|T"), nullptr);
}

TEST_F(MergeTest, ExtractCutsOnlyWhatTheSourcePermits)
{
    for (bool withInformation : {false, true}) {
        SCOPED_TRACE(withInformation ? "merge information" : "none");
        Database* source = makeSource();
        Node* odd = make(source, kOther, L"Odd");
        if (withInformation) {
            SelectionFilter filter;
            filter.addNodeType(kItem);
            // The filter is set on the source here, where it governs cutting. In the merge test
            // above it is set on the destination, where it governs what may enter.
            MergeInformationNode::setMergeInformation(source, false, filter);
        }
        Database* destination = makeDatabase(L"Destination");
        SelectionList selection;
        selection.add(source->getNodeFromPath(L"|B"));
        selection.add(odd);
        extractInto(selection, destination, source, destination->getRoot(), false, false, true, false);
        EXPECT_NE(destination->getNodeFromPath(L"|B"), nullptr);
        // Odd is copied although the filter leaves out its type, so the filter limits the cut and
        // not the copy.
        EXPECT_NE(destination->getNodeFromPath(L"|Odd"), nullptr);
        // Compares two truths: B must be gone exactly when merge information exists. Without any,
        // a requested cut removes nothing.
        EXPECT_EQ(source->getNodeFromPath(L"|B") == nullptr, withInformation) << "a permitted type is cut";
        EXPECT_NE(source->getNodeFromPath(L"|Odd"), nullptr) << "a type the source does not permit stays";
        EXPECT_EQ(MergeInformationNode::getMergeInformationNode(destination) != nullptr, withInformation)
            << "the merge information travels along";
        running.host->destroyDatabase(source);
        running.host->destroyDatabase(destination);
    }
}

TEST_F(MergeTest, ExtractCanBringTheSourcesMissingStartupNodes)
{
    Scene* source = makeScene(L"From");
    Node* shape = nullptr;
    {
        ChangeBlock block(source, __FILE__, __LINE__, L"shape");
        shape = source->createNode(kSgShape, L"Shape", nullptr);
    }
    Database* destination = makeDatabase(L"Plain");
    SelectionList selection;
    selection.add(shape);
    extractInto(selection, destination, source, destination->getRoot(), false, false, false, true);
    // A plain database has neither of these two nodes, so they can only have come from the scene's
    // startup nodes.
    EXPECT_NE(destination->getNodeFromPath(L"|SceneRoot"), nullptr);
    EXPECT_NE(destination->getNodeFromPath(L"|LogicalRoot|CameraSettings"), nullptr);
    // Shape sat below the source's scene root. Although |SceneRoot now exists here too, the copy
    // goes to the root that was passed in.
    EXPECT_NE(destination->getNodeFromPath(L"|Shape"), nullptr) << "a child of the import root goes to the root";
}

TEST_F(MergeTest, NativeExportExtractsAndRoundTripsByteForByte)
{
    Database* source = makeSource();
    const std::filesystem::path first = folders.path("first.xml");
    const std::filesystem::path second = folders.path("second.xml");
    SelectionList selection;
    selection.add(source->getNodeFromPath(L"|A"));
    ASSERT_TRUE(source->exportFile(selection, KVutils::utf8ToWide(first.string())));
    const std::string exported = readText(first);
    EXPECT_NE(exported.find("Child"), std::string::npos) << "with its descendants";
    // The quotes are part of the search, so a letter B elsewhere in the file does not count as a
    // match.
    EXPECT_NE(exported.find("\"B\""), std::string::npos) << "and the input it depends on";

    Database* back = makeDatabase(L"Back");
    ASSERT_TRUE(back->importFile(KVutils::utf8ToWide(first.string())));
    SelectionList again;
    again.add(back->getNodeFromPath(L"|A"));
    ASSERT_TRUE(back->exportFile(again, KVutils::utf8ToWide(second.string())));
    // The two exports come from databases with different names, so equal text also means that
    // nothing particular to one database gets into the file. Selecting A alone must again bring in
    // Child and B, in the same order.
    EXPECT_EQ(readText(second), exported);

    // An empty selection is refused before a file is created, so a failed export leaves no empty
    // file behind.
    EXPECT_EQ(source->exportFile(SelectionList(), KVutils::utf8ToWide(folders.path("none.xml").string())), Status::kFail);
    EXPECT_TRUE(logger.has(L"No nodes passed to NativeFileTranslatorXML::saveFile()."));
    EXPECT_FALSE(std::filesystem::exists(folders.path("none.xml")));
}
