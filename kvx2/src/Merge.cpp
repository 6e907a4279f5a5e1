/*
 * Copies nodes between databases in two passes. The first copies nodes and maps each source node
 * to its copy, noting input connections as attribute paths; the second looks both ends up in that
 * map and connects the copies, which works only once all nodes have been copied. merge walks the
 * whole source, parents first, so it can place each copy at once, while extract copies in
 * selection order and fixes the hierarchy afterwards. A MergeInformationNode supplies the filter
 * that limits what merge lets into the destination and what extract may cut from the source.
 */
#include "kvx2/src/Merge.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/SelectionList.h"
#include "kvx2/src/nodes/NodeAllocation.h"
#include "kvx2/src/nodes/NodeHelpers.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "kvtl/hashmap_dense_dynamic.h"

#include <vector>

namespace kvx {

// ---- merge information

Node* MergeInformationNode::create() { return allocateNode<MergeInformationNode>(); }

Status MergeInformationNode::Register(Module& module)
{
    return module.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, nullptr, create,
                               L"Settings for merging into the scene", false);
}

Status MergeInformationNode::Unregister(Module& module)
{
    return module.unregisterNode(kClassTypeId);
}

Status MergeInformationNode::registerAttributes(NodeTemplate& t)
{
    t.addIntArrayAttribute(kPermittedTypes, L"PermittedTypes",
                           IntArrayOptions().docString(L"The node types that may be merged into this database"));
    t.addBoolAttribute(kLimitSource, L"LimitSource",
                       BoolOptions().docString(L"Only merge from a database with the same source name"));
    t.addStringAttribute(kSourceName, L"SourceName",
                         StringOptions().docString(L"The name of the database whose content this database holds"));
    return Status::kSuccess;
}

// Builds a new filter from the stored integers on each call, so changes to the result take effect
// only through setPermittedTypes.
SelectionFilter MergeInformationNode::getPermittedTypes() const
{
    SelectionFilter filter;
    filter.deserialise(getAttribute(kPermittedTypes).asIntArray());
    return filter;
}

bool MergeInformationNode::setPermittedTypes(const SelectionFilter& filter)
{
    IntArray serial;
    filter.serialise(serial);
    return getAttribute(kPermittedTypes).setIntArray(serial);
}

MergeInformationNode* MergeInformationNode::getMergeInformationNode(Database* database)
{
    Node* start = database != nullptr ? database->getDefaultImportRoot() : nullptr;
    if (start == nullptr)
        return nullptr;
    // The walk leaves out the import root itself and takes the first match in depth-first order.
    NodeIterator walk(start, kClassTypeId);
    return walk.next() ? static_cast<MergeInformationNode*>(walk.node()) : nullptr;
}

const MergeInformationNode* MergeInformationNode::getMergeInformationNode(const Database* database)
{
    return getMergeInformationNode(const_cast<Database*>(database));
}

MergeInformationNode* MergeInformationNode::createMergeInformationNode(Database* database)
{
    if (database == nullptr)
        return nullptr;
    // Reusing the existing node keeps repeated calls from adding a second one, whose settings the
    // search would not reach.
    if (MergeInformationNode* found = getMergeInformationNode(database))
        return found;
    return static_cast<MergeInformationNode*>(database->createNode(kClassTypeId, L"MergeInformation", nullptr));
}

void MergeInformationNode::setMergeInformation(Database* database, bool limitSource, const SelectionFilter& permittedTypes)
{
    if (database == nullptr)
        return;
    ChangeBlock block(database, __FILE__, __LINE__, L"Set merge information");
    MergeInformationNode* node = createMergeInformationNode(database);
    if (node == nullptr)
        return;
    node->setPermittedTypes(permittedTypes);
    node->setLimitSource(limitSource);
    // Stores the database's current name. A later rename does not update it, and merge compares
    // this stored name, not the live one.
    node->setSourceName(database->getName());
}

// ---- merge and extract

namespace merge {

namespace {

constexpr unsigned kSgTransformType = 2003;

using NodeMap = kvtl::hashmap_dense_dynamic<Node*, Node*>;

/// One input connection of a copied node, by the attribute paths on both nodes.
struct Connection
{
    // Both pointers are source nodes; their copies are looked up only when the connection is
    // remade.
    Node* inputNode;
    Node* node;
    String inputPath;
    String path;
    bool single;
};

// Gives null for a null key as well as for an unmapped one, so callers can pass getParent() or an
// input's node unchecked.
Node* lookup(const NodeMap& map, Node* key)
{
    Node* found = nullptr;
    return key != nullptr && map.find(key, &found) ? found : nullptr;
}

/// Calls visit for every attribute of the node, array elements included.
template <typename Visit>
void forEachAttribute(Node* node, Visit visit)
{
    // For an array, visit gets the elements and not the array itself, each with the array's id.
    // That id is what followInputs hands to dependsOnInput.
    for (std::size_t id = 0; id < node->getNumElements(); ++id) {
        if (node->isAttributeArray(id)) {
            AttributeArray array = node->getAttributeArray(id);
            for (std::size_t i = 0; i < array.size(); ++i)
                visit(array[i], id);
        } else {
            visit(node->getAttribute(id), id);
        }
    }
}

void recordConnections(Node* node, bool noteSingle, std::vector<Connection>& out)
{
    forEachAttribute(node, [&](const Attribute& attribute, std::size_t) {
        if (!attribute.hasInputConnection())
            return;
        Attribute input = attribute.getInput();
        Connection record{input.getNode(), node, String(), String(), noteSingle && attribute.hasSingleInputConnection()};
        // The paths are built relative to their own nodes, so the same text finds the matching
        // attribute on each copy.
        input.buildPath(record.inputPath, record.inputNode);
        attribute.buildPath(record.path, node);
        out.push_back(std::move(record));
    });
}

void recreateConnections(const std::vector<Connection>& records, const NodeMap& copies, bool warn)
{
    for (const Connection& record : records) {
        Node* inputCopy = lookup(copies, record.inputNode);
        Node* copy = lookup(copies, record.node);
        // Either end may have no copy, for instance when extract was not asked to bring along the
        // node that drives a selected one. The connection is then dropped, and the remaining ones
        // are still made.
        if (inputCopy == nullptr || copy == nullptr) {
            if (warn)
                Application::logWarning(
                    L"Unable to create a connection between '%s' and '%s' one of the corresponding buffer nodes was not found",
                    record.inputNode->getName().c_str(), record.node->getName().c_str());
            continue;
        }
        Attribute input;
        Attribute destination;
        inputCopy->findAttributeByPath(record.inputPath, input);
        copy->findAttributeByPath(record.path, destination);
        if (!input.isValid() || !destination.isValid()) {
            if (warn)
                Application::logWarning(
                    L"Unable to create a connection between '%s%s' and '%s%s', one of the attributes was not found",
                    record.inputNode->getName().c_str(), record.inputPath.c_str(), record.node->getName().c_str(),
                    record.path.c_str());
            continue;
        }
        // An input the destination already has stays.
        if (!destination.hasInputConnection())
            destination.connect(input, false, record.single);
    }
}

/// True when any channel of the transform's matrix has an input.
bool isDriven(const TransformNode& transform)
{
    for (std::size_t id : {TransformNode::kTranslation, TransformNode::kRotationX, TransformNode::kRotationY,
                           TransformNode::kRotationZ, TransformNode::kScale})
        if (transform.getAttribute(id).hasInputConnection())
            return true;
    return false;
}

String pathOf(const Node* node)
{
    String path;
    node->getPath(path, nullptr);
    return path;
}

/// The working state of one extract.
struct Extraction
{
    Database* destination = nullptr;
    Database* source = nullptr;
    Node* sourceImportRoot = nullptr;
    bool connections = false;
    bool cut = false;
    SelectionFilter cutFilter;
    std::vector<Connection> records;
    std::vector<std::pair<Node*, Node*>> parented; // (source parent, source node)
    // Maps source nodes to their copies and doubles as the record of what has been copied. The
    // source import root is entered too, so it counts as copied when both databases have one.
    NodeMap copies{32, kvtl::KVTLGetDefaultAllocator()};
    NodeMap originals{32, kvtl::KVTLGetDefaultAllocator()};
    // Source nodes to delete at the very end, because the steps before that still read them.
    Nodes cutList;

    bool isCopied(Node* node) const { return lookup(copies, node) != nullptr; }
    // A cut needs both the source's permitted types and the node's own consent.
    bool cutMark(Node* node) const { return cutFilter.shouldSelect(node) && node->canCut(); }

    void copy(Node* node, bool mark, bool recordInputs)
    {
        Node* parent = node->getParent();
        // Noted before copying, since the parent may be copied later or not at all. Children of
        // the import root are left out and stay where copyNode puts them.
        if (parent != nullptr && parent != sourceImportRoot)
            parented.emplace_back(parent, node);
        // No parent is given here; reparentCopies finds the right one when every copy exists.
        Node* copied = destination->copyNode(node, node->getName(), nullptr, false, false);
        if (copied == nullptr)
            return;
        copies.insert(node, copied);
        originals.insert(copied, node);
        if (recordInputs)
            recordConnections(node, true, records);
        if (cut && mark)
            cutList.push_back(node);
    }

    // Copies the nodes that this node's inputs come from, then theirs, and so on. An input that
    // already has a copy is not entered again, which ends the recursion on a loop of connections.
    void followInputs(Node* node, bool mark)
    {
        std::vector<Node*> inputs;
        forEachAttribute(node, [&](const Attribute& attribute, std::size_t id) {
            if (attribute.hasInputConnection() && node->dependsOnInput(id))
                inputs.push_back(attribute.getInput().getNode());
        });
        for (Node* input : inputs) {
            if (input == nullptr || isCopied(input) || input == sourceImportRoot)
                continue;
            // The mark is handed down the chain: if a node may not be cut, the inputs reached
            // through it stay in the source as well, even those that could be cut on their own.
            const bool inputMark = mark && cutMark(input);
            copy(input, inputMark, true);
            followInputs(input, inputMark);
        }
    }

    void reparentCopies()
    {
        for (const auto& [parent, node] : parented) {
            Node* ancestorCopy = nullptr;
            // Climbs to the nearest ancestor that has a copy. With source nodes A/B/C and only A
            // and C copied, C's parent B is not found, the climb goes on to A, and C's copy goes
            // below A's copy. If nothing closer was copied, the climb can end at the import root,
            // which maps onto the destination's.
            for (Node* up = parent; up != nullptr && ancestorCopy == nullptr; up = up->getParent())
                ancestorCopy = lookup(copies, up);
            Node* copied = lookup(copies, node);
            // An entry whose node failed to copy is still in the list and is passed over here.
            if (ancestorCopy == nullptr || copied == nullptr)
                continue;
            if (copied->getParent() != ancestorCopy)
                copied->reparent(ancestorCopy, true);
            // The copy may have received another name where it was first placed. Below its final
            // parent the original name can be free again, so this has to come after the
            // reparenting.
            if (copied->getName() != node->getName() && copied->canRename(node->getName().c_str(), true) == Status::kSuccess)
                copied->setName(node->getName().c_str(), true);
        }
    }
};

} // namespace

void merge(Database* destination, Database* source, Node* destinationParentA, Node* sourceParentA,
           Node* destinationParentB, Node* sourceParentB, bool warn)
{
    if (destination == nullptr || source == nullptr)
        return;
    UndoEnsurer undo(destination);
    ChangeBlock block(destination, __FILE__, __LINE__, L"Merge Operation");

    const MergeInformationNode* destinationInfo = MergeInformationNode::getMergeInformationNode(destination);
    const MergeInformationNode* sourceInfo = MergeInformationNode::getMergeInformationNode(source);
    SelectionFilter permitted;
    if (destinationInfo != nullptr) {
        permitted = destinationInfo->getPermittedTypes();
        // The names are compared only when both databases carry merge information. Returning here
        // needs no rollback, as nothing has been copied yet.
        if (sourceInfo != nullptr && destinationInfo->getLimitSource() &&
            sourceInfo->getSourceName() != destinationInfo->getSourceName()) {
            Application::logWarning(L"Couldn't merge from '%s' into '%s'", sourceInfo->getSourceName().c_str(),
                                    destinationInfo->getSourceName().c_str());
            return;
        }
    }

    std::vector<Connection> records;
    NodeMap copies(53, kvtl::KVTLGetDefaultAllocator());
    Nodes transforms; // source nodes whose counterpart is a scene-graph transform
    Node* sourceImportRoot = source->getDefaultImportRoot();
    // Entering the import roots first makes the lookup below place their children under the
    // destination's import root.
    if (sourceImportRoot != nullptr && destination->getDefaultImportRoot() != nullptr)
        copies.insert(sourceImportRoot, destination->getDefaultImportRoot());

    // Depth-first order reaches a parent before its children, so the parent's copy is already in
    // the map when a child asks for it.
    NodeIterator walk(source->getRoot());
    while (walk.next()) {
        Node* node = walk.node();
        if (node == sourceImportRoot)
            continue;
        const String path = pathOf(node);
        if (destination->isStartupNode(path)) {
            // The destination's own startup node stands in for the source's: children are copied
            // below it, and connections from the source's node are remade from it. Its own inputs
            // are not recorded, so they stay as the destination has them.
            if (Node* own = destination->getNodeFromPath(path))
                copies.insert(node, own);
            continue;
        }
        Node* parent = node->getParent();
        Node* destinationParent = nullptr;
        // The given parents win over the map, and B is tested before A, so B decides if both
        // source parents are the same node. A parent that matches neither and has no copy leaves
        // null, and copyNode gets no parent.
        if (sourceParentB != nullptr && parent == sourceParentB)
            destinationParent = destinationParentB;
        else if (sourceParentA != nullptr && parent == sourceParentA)
            destinationParent = destinationParentA;
        else
            destinationParent = lookup(copies, parent);
        // Without merge information in the destination nothing is filtered. Startup nodes and the
        // import root were handled above and never reach this test.
        if (destinationInfo != nullptr && !permitted.shouldSelect(node)) {
            Application::logWarning(L"Couldn't merge '%s', it is a disallowed id, the operation has been cancelled.",
                                    node->getName().c_str());
            // Takes back the copies made so far, since the disallowed node may turn up after many
            // others were copied.
            block.rollback();
            return;
        }
        Node* copied = destination->copyNode(node, node->getName(), destinationParent, false, false);
        if (copied == nullptr)
            continue;
        copies.insert(node, copied);
        // The copy's type decides, but the source node is stored, because the matrix step needs
        // the original and can look the copy up from it.
        if (copied->is(kSgTransformType))
            transforms.push_back(node);
        recordConnections(node, false, records);
    }
    // Has to wait until the walk is over, because an input may come from a node that is copied
    // later than the one it drives.
    recreateConnections(records, copies, warn);
    if (destinationParentA != nullptr) {
        NodeIterator below(destinationParentA, kSgTransformType);
        below.includeRoot(true);
        // Collected before connecting, so that no walk is under way while the transforms change
        // their connections.
        Nodes found;
        while (below.next())
            found.push_back(below.node());
        // Replaces the inputs the copies brought from their source parents.
        for (Node* transform : found)
            static_cast<sgTransformNode*>(transform)->connectAllChildTransforms();
    }
    destination->update(true);

    // Copies keep their place in the world, unless something drives their channels.
    for (Node* node : transforms) {
        auto* original = nodes::nodeAs<sgTransformNode>(node);
        auto* copied = nodes::nodeAs<sgTransformNode>(lookup(copies, node));
        TransformNode* data = copied != nullptr ? copied->getTransformNode() : nullptr;
        if (original == nullptr || data == nullptr || isDriven(*data))
            continue;
        // A world matrix is the local matrix times the parent's world matrix, so the local one is
        // the wanted world matrix times the parent's inverse. With translations only, an original
        // at x = 10 whose copy sits under a parent at x = 4 gets a local x of 6.
        copied->setLocalMatrix(original->getWorldMatrix() * copied->getParentWorldMatrix().quickInvert());
        // Updated inside the loop because the list has parents before children: a child further on
        // must compute against the matrix its parent has just been given.
        destination->update(true);
    }
}

void extract(const SelectionList& selection, Database* destination, Database* source, Node* destinationRoot,
             bool connections, bool descendants, bool cut, bool warn, bool startupNodes)
{
    if (destination == nullptr || source == nullptr || destinationRoot == nullptr ||
        destinationRoot->getDatabase() != destination) {
        Application::logError(L"The destination root must exist inside of the destination database.");
        return;
    }
    UndoEnsurer undo(source);
    ChangeBlock block(source, __FILE__, __LINE__, L"Extract Operation");

    Extraction work;
    work.destination = destination;
    work.source = source;
    work.sourceImportRoot = source->getDefaultImportRoot();
    work.connections = connections;
    work.cut = cut;
    const MergeInformationNode* sourceInfo = MergeInformationNode::getMergeInformationNode(source);
    if (sourceInfo != nullptr)
        work.cutFilter = sourceInfo->getPermittedTypes();
    // With this entry isCopied is true for the import root. When either database has no import
    // root the entry is missing, which is why the loops also compare against sourceImportRoot
    // directly.
    if (work.sourceImportRoot != nullptr && destination->getDefaultImportRoot() != nullptr) {
        work.copies.insert(work.sourceImportRoot, destination->getDefaultImportRoot());
        work.originals.insert(destination->getDefaultImportRoot(), work.sourceImportRoot);
    }

    // Startup nodes go first and unmarked. One that is copied here counts as copied if it is also
    // selected, so it is not cut.
    if (startupNodes)
        for (const StartupNodeEntry* entry : source->getStartupNodes()) {
            Node* node = source->getNodeFromPath(entry->path);
            // The import root stays mapped onto the destination's, even when it is copied too.
            if (node != nullptr && destination->getNodeFromPath(entry->path) == nullptr)
                work.copy(node, false, connections);
        }

    for (std::size_t i = 0; i < selection.size(); ++i) {
        Node* node = selection.getNode(i);
        if (node == nullptr)
            continue;
        // The first copy of a node settles whether it is cut. If an earlier selected node that may
        // not be cut pulls this one in as an input, it is copied unmarked, and selecting it here
        // does not add it to the cut list.
        const bool mark = work.cutMark(node);
        if (!work.isCopied(node) && node != work.sourceImportRoot)
            work.copy(node, mark, connections);
        if (descendants) {
            NodeIterator below(node);
            Nodes found;
            while (below.next())
                found.push_back(below.node());
            for (Node* descendant : found) {
                // Each descendant is judged on its own, unlike inputs, which take over the mark of
                // the node they were reached from.
                const bool descendantMark = work.cutMark(descendant);
                if (!work.isCopied(descendant))
                    work.copy(descendant, descendantMark, connections);
                // Runs for descendants that were copied earlier too, since their inputs may not
                // have been followed then.
                if (connections)
                    work.followInputs(descendant, descendantMark);
            }
        }
        if (connections)
            work.followInputs(node, mark);
    }

    // Parents and names are settled first, then connections, then the cut. The cut must come last,
    // because reparenting climbs through source parents and reads source names, and the connection
    // warnings read those names too.
    work.reparentCopies();
    if (connections)
        recreateConnections(work.records, work.copies, warn);
    for (Node* node : work.cutList)
        source->deleteNode(node, false);
    // Brings the source's merge settings along unless they were already copied. If that node
    // itself was cut it has a copy, so the test fails before its name would be read from a deleted
    // node.
    if (sourceInfo != nullptr && !work.isCopied(const_cast<MergeInformationNode*>(sourceInfo)))
        destination->copyNode(const_cast<MergeInformationNode*>(sourceInfo), sourceInfo->getName(), nullptr, false, false);
    destination->update(true);
}

} // namespace merge
} // namespace kvx
