/*
 * Builds a database as a chain of write interfaces over a core, and runs change blocks, undo,
 * startup nodes, selection and files on top of it. A write goes from the dispatcher to the
 * top-level link, then down through the links the flags switched on, until it reaches the core.
 * Change blocks share one depth counter, and it is the end that brings the depth to zero that asks
 * the pre-observers and commits. With change tracking on, that commit comes back as a report to
 * the database itself, which may save the file and rebuilds the selection lists. Startup nodes are
 * kept as entries by path, parents registered before children, and outlive the nodes they
 * describe, so the nodes can be made again after a clear. Opening a file or text empties the
 * database first with undo unlinked, and a failed load ends in an empty, unnamed database.
 */
#include "kvx2/src/Database.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/FileTranslator.h"
#include "kvx2/src/nodes/SelectionNode.h"
#include "platform/kvx2foundation/Files.h"

#include <algorithm>
#include "kvx2/src/DataBaseImpl.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/NodeTemplate.h"
#include "kvx2/src/Utilities.h"
#include "kvx2/src/nodes/LegacyNode.h"
#include "kvx2/src/nodes/UnknownNode.h"
#include "platform/kvdatabase2/Library.h"
#include "platform/kvdatabase2/Utilities.h"
#include "platform/kvdatabase2/Xml.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"

#include <chrono>
#include <cstdarg>
#include <unordered_set>

namespace kvx {

// Takes ownership of the two change sets when they are given. Null ones are replaced by new ones
// when change tracking is on.
DataBaseImpl::DataBaseImpl(Database* database, const String& databaseName, unsigned chainFlags,
                           DatabaseChangeSetImpl* committed, DatabaseChangeSetImpl* pending)
    : owner(database), name(databaseName), flags(chainFlags), changes(committed), preChanges(pending)
{
    core = std::make_unique<db2::CoreManager>(InternalUtilities::getNodeRegistry(), Node::kClassTypeId,
                                              &UnknownNodeFactory::instance(), &LegacyNodeFactory::instance(), database);
    // current is the link that the next one is built on, so the order of the blocks below is the
    // order of the chain. With kChangeTracking and kUndo alone, a write passes the top level, the
    // undo manager, the change manager and then the core.
    db2::DataInterface* current = core.get();
    if ((flags & Database::kChangeTracking) != 0) {
        if (!changes)
            changes = std::make_unique<DatabaseChangeSetImpl>();
        if (!preChanges)
            preChanges = std::make_unique<DatabaseChangeSetImpl>();
        changeManager = std::make_unique<db2::ChangeManager>(current, changes.get(), preChanges.get(), database);
        current = changeManager.get();
        changeManager->observers().add(adapter()); // the database hears its own commits first
    }
    if ((flags & Database::kCompute) != 0) {
        // The compute logger goes in first, so it sits under the compute manager and is handed
        // what that passes down. It is looked at inside the kCompute branch, so kComputeLogger
        // without kCompute has no effect.
        if ((flags & Database::kComputeLogger) != 0) {
            computeLogger = std::make_unique<db2::DataInterfaceLogger>(current);
            current = computeLogger.get();
        }
        // top gets its value near the end of this constructor, so compute is given its address and
        // can find the finished top of the chain later.
        compute = std::make_unique<db2::ComputeManager>(current, core.get(), &top, 2);
        current = compute.get();
    }
    if ((flags & Database::kWatch) != 0) {
        watch = std::make_unique<db2::WatchManager>(current);
        current = watch.get();
    }
    if ((flags & Database::kDataInterfaceLogger) != 0) {
        logger = std::make_unique<db2::DataInterfaceLogger>(current);
        current = logger.get();
    }
    // The undo manager always exists; it is in the chain only while undo is on.
    undo = std::make_unique<db2::UndoManager>(current, core.get());
    // Undo sits above the loggers, watch and change tracking. Taking it out later therefore means
    // changing one link, the one under the top level.
    if ((flags & Database::kUndo) != 0)
        current = undo.get();
    // belowTop repeats what the top level writes to; relinkUnderTop changes both together.
    belowTop = current;
    topLevel = std::make_unique<TopLevelManager>(current);
    topLevel->compute = compute.get();
    top = topLevel.get();
    // The dispatcher also takes the address of top and reads it when asked for the top.
    dispatcher = std::make_unique<DataInterfaceDispatcher>(&top, core.get());
    // Room for 64 nested blocks before the vector of rollback points has to grow.
    rollbackPoints.reserve(64);
}

DataBaseImpl::~DataBaseImpl()
{
    // Undoes the add in the constructor while the change manager still exists.
    if (changeManager)
        changeManager->observers().remove(adapter());
    // Top down, as the chain was built bottom up; the core goes last with the nodes.
    topLevel.reset();
    undo.reset();
    logger.reset();
    watch.reset();
    compute.reset();
    computeLogger.reset();
    changeManager.reset();
    core.reset();
    // The change manager was given plain pointers to both sets, so they are released after it.
    preChanges.reset();
    changes.reset();
}

// Handles given out by registerStartupNode are the addresses of these node fields, so clearing the
// fields empties the handles as well. The entries stay, which is what lets refreshStartupNodes
// make the nodes again.
void DataBaseImpl::forgetStartupNodes()
{
    for (auto& entry : startupEntries)
        entry->node = nullptr;
}

// Changes what the top level writes to, leaving top itself alone, so the dispatcher needs no
// update. enableUndo passes the undo manager here and disableUndo passes the link beneath it.
void DataBaseImpl::relinkUnderTop(db2::DataInterface* link)
{
    topLevel->db_setNextInterface(link);
    belowTop = link;
}

// Called with the change manager's report of a commit, or of a transient one from update().
// Destroyed nodes are compared by address here and not read.
void DataBaseImpl::onDatabaseChanged(Database*, const DatabaseChangeSet& committed, bool transient)
{
    // A startup node deleted by force leaves its handle empty until the next rebuild.
    for (std::size_t i = 0; i < committed.DestroyedNodeCount(); ++i)
        for (auto& entry : startupEntries)
            if (entry->node == committed.DestroyedNode(i))
                entry->node = nullptr;
    // Only a real commit saves: a transient report is not one.
    const bool skip = skipNextAutoSave;
    // Cleared by the first report that arrives, transient or not, so a request to skip covers one
    // report.
    skipNextAutoSave = false;
    if (autoSave && !transient && !skip) {
        // The empty name is caught here because saveFile answers it by going to saveFileAs, which
        // opens a dialog.
        if (fileName.empty())
            Application::logWarning(L"Can't auto save '%s' database as database has no filename.", name.c_str());
        else if (!owner->saveFile(0))
            Application::logWarning(L"Auto save of '%s' database failed", name.c_str());
    }
    // Has to follow the handle cleanup above: the lists start from the selection node's handle,
    // and a selection node destroyed in this commit must read as null by now. Runs for transient
    // reports too.
    recomputeSelectionLists();
}

// The nodes are gone after a clear, so both the startup handles and the lists that refer to nodes
// are emptied.
void DataBaseImpl::onDatabaseCleared(Database*)
{
    forgetStartupNodes();
    for (SelectionList& list : selectionLists)
        list.clear();
}

namespace {

// Pushes the children so that the first one is popped first.
void pushChildren(const Node* node, std::vector<Node*>& stack)
{
    const std::size_t at = stack.size();
    for (Node* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
        stack.push_back(child);
    // Reverses the newly pushed part and leaves older entries alone. Children A, B, C end up as C,
    // B, A on the stack, so A is popped next and the walk keeps sibling order.
    std::reverse(stack.begin() + std::ptrdiff_t(at), stack.end());
}

// The attribute with that id, or each element when the id names an attribute array.
void appendAttributeOrElements(const Node* node, std::size_t id, std::vector<ConstAttribute>& out)
{
    if (!node->isAttributeArray(id)) {
        out.push_back(node->getAttribute(id));
        return;
    }
    // An empty array adds nothing, so a valid id can still leave out as it was.
    const ConstAttributeArray array = node->getAttributeArray(id);
    for (std::size_t e = 0; e < array.size(); ++e)
        out.push_back(array[e]);
}

// List 1: a depth-first walk of the whole database; a node below one of the tops comes in
// with its whole subtree, which the walk then skips.
void collectDescendantsOfSelection(Node* root, const std::vector<const Node*>& tops, SelectionList& list)
{
    std::vector<Node*> pending{root};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        // A node that is below no top is not listed, but its children still have to be looked at,
        // since a top may lie further down.
        if (std::none_of(tops.begin(), tops.end(), [node](const Node* top) { return node->isDescendantOf(top); })) {
            pushChildren(node, pending);
            continue;
        }
        // A second stack takes the whole subtree without testing the tops again. The outer walk
        // does not enter it, so its nodes are not listed a second time when one top's subtree has
        // been taken.
        std::vector<Node*> subtree{node};
        while (!subtree.empty()) {
            Node* inner = subtree.back();
            subtree.pop_back();
            list.add(inner);
            pushChildren(inner, subtree);
        }
    }
}

// List 2: from every attribute of the selected nodes, through the compute sets that take it
// as input, to whatever each of their outputs drives, and on by the same rule.
void collectAffectedBySelection(const SelectionList& selection, SelectionList& list)
{
    // A zero mask turns the flag test below off altogether.
    const unsigned skipFlag = Database::getDontAffectSelectionFlag();
    // The work starts from the attributes of the selected nodes, so a selected node itself lands
    // in the list through its own attributes unless they are flagged to be left out.
    std::vector<ConstAttribute> pending;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        const Node* node = selection.getNode(i);
        for (std::size_t id = 0; node != nullptr && id < node->getNumElements(); ++id)
            appendAttributeOrElements(node, id, pending);
    }
    // Remembers the elements already handled. Without it, a loop in the connections would keep the
    // walk going for ever.
    std::unordered_set<const db2::Element*> seen;
    SizeTArray sets;
    std::vector<ConstAttribute> ends;
    while (!pending.empty()) {
        const ConstAttribute attribute = pending.back();
        pending.pop_back();
        // The element is marked as seen before the flag test, so a flagged one is also looked at
        // just once.
        if (!attribute.isValid() || !seen.insert(attribute.element()).second)
            continue;
        // The flag counts whether it is set on the attribute's metadata or on the attribute
        // itself. It cuts the walk here: the node is not added on account of this attribute, and
        // nothing it drives is followed.
        if (skipFlag != 0 && (attribute.metaDataHasFlag(skipFlag) || attribute.hasFlag(skipFlag)))
            continue;
        const Node* node = attribute.getNode();
        list.add(const_cast<Node*>(node)); // the list holds what it is given; it writes nothing
        const NodeTemplate* nodeTemplate = node != nullptr ? node->getNodeTemplate() : nullptr;
        if (nodeTemplate == nullptr)
            continue;
        // Compute sets are looked up by the array's id, so an element is traced through the array
        // it belongs to and not through an id of its own.
        const std::size_t id = attribute.isArrayElement() ? attribute.getAttributeArray().getId() : attribute.getId();
        sets.clear();
        kvxu::findComputeSetsFromInputAttribute(*nodeTemplate, id, &sets);
        // An attribute that is the input of no set ends its branch here, after its node has been
        // added.
        for (std::size_t set : sets) {
            const std::size_t* outputs = nullptr;
            const std::size_t count = nodeTemplate->getComputeSetOutputs(set, &outputs);
            ends.clear();
            for (std::size_t o = 0; o < count; ++o)
                appendAttributeOrElements(node, outputs[o], ends);
            // Say input x of a selected node feeds output y, and y drives an input of node B. That
            // input is pushed here; when its turn comes B is added, and the walk goes on from the
            // outputs B computes from it.
            for (const ConstAttribute& end : ends)
                for (ConstReverseOutputIterator it(end); it.next();)
                    pending.push_back(it.getAttribute());
        }
    }
}

} // namespace

// Rebuilds the three lists from the selection node. List 0 is the selection and must be filled
// first, because list 1 (what lies below it) and list 2 (what it affects) are worked out from it.
void DataBaseImpl::recomputeSelectionLists()
{
    // Emptied before the early return, so a database without a selection node has three empty
    // lists and not old ones.
    for (SelectionList& list : selectionLists)
        list.clear();
    SelectionNode* selection = owner->getSelectionNode();
    if (selection == nullptr)
        return;
    selection->getSelection(selectionLists[0], false);
    // tops keeps the selected nodes that have no selected ancestor. If A and its child B are both
    // selected, tops holds A alone, and B is reached through A's subtree.
    std::vector<const Node*> tops;
    for (std::size_t i = 0; i < selectionLists[0].size(); ++i) {
        const Node* node = selectionLists[0].getNode(i);
        bool hasSelectedAncestor = false;
        // The inner loop also compares a node with itself. This depends on isDescendantOf being
        // false for the node itself; otherwise nothing would count as a top and list 1 would stay
        // empty.
        for (std::size_t j = 0; j < selectionLists[0].size() && !hasSelectedAncestor; ++j)
            hasSelectedAncestor = node->isDescendantOf(selectionLists[0].getNode(j));
        if (!hasSelectedAncestor)
            tops.push_back(node);
    }
    // With no tops there is nothing to find, so the walk over the whole database is spared.
    if (Node* root = owner->getRoot(); root != nullptr && !tops.empty())
        collectDescendantsOfSelection(root, tops, selectionLists[1]);
    collectAffectedBySelection(selectionLists[0], selectionLists[2]);
}

// ---- Database

Database::Database(const String& name, unsigned flags) : Database(name, flags, nullptr, nullptr) {}

Database::Database(const String& name, unsigned flags, DatabaseChangeSetImpl* changes, DatabaseChangeSetImpl* preChanges)
    : m_impl(nullptr)
{
    m_impl = new DataBaseImpl(this, name, flags, changes, preChanges);
    // Passing false for createNow makes the entry alone. The selection node itself appears with a
    // later refreshStartupNodes, and until then getSelectionNode answers null.
    registerStartupNode(SelectionNode::kClassTypeId, SelectionPath, 0, &m_impl->selectionSlot, false);
}

Database::~Database()
{
    // Turned off first so that nothing done while closing down can write over the user's file.
    m_impl->autoSave = false;
    // Works from the back because unregisterStartupNode refuses an entry that still has child
    // entries. Children are registered after their parents, so the last entry has none, and the
    // loop gets shorter on each round. From the front, a parent would be refused again and again.
    while (!m_impl->startupEntries.empty())
        unregisterStartupNode(m_impl->startupEntries.back()->path);
    delete m_impl;
}

StringArray Settings::listSettings() const
{
    StringArray names;
    listSettings(names);
    return names;
}

// Replaces what names held, and lists the direct children of the root without going deeper.
void Settings::listSettings(StringArray& names) const
{
    names.clear();
    for (Node* child = getRoot()->getFirstChild(); child != nullptr; child = child->getNextSibling())
        names.push_back(child->getName());
}

// A null observer, or one without an adapter, is passed over and still answered with kSuccess.
Status Settings::addSettingsObserver(SettingsObserver* observer)
{
    if (observer != nullptr && observer->adapter() != nullptr)
        impl()->changeManager->observers().add(observer->adapter());
    return Status::kSuccess;
}

Status Settings::removeSettingsObserver(SettingsObserver* observer)
{
    if (observer != nullptr)
        impl()->changeManager->observers().remove(observer->adapter());
    return Status::kSuccess;
}

Status Settings::addSettingsPreObserver(SettingsPreObserver* observer)
{
    if (observer != nullptr && observer->adapter() != nullptr)
        impl()->changeManager->preObservers().add(observer->adapter());
    return Status::kSuccess;
}

Status Settings::removeSettingsPreObserver(SettingsPreObserver* observer)
{
    if (observer != nullptr)
        impl()->changeManager->preObservers().remove(observer->adapter());
    return Status::kSuccess;
}

// Runs before ~Database, so the chain and the startup entries still exist while the nodes are
// cleared.
TempDatabase::~TempDatabase()
{
    impl()->dispatcher->db_clear();
}

// The place imports go when the caller names no parent: used by the importFile forms without one,
// and by openFile when the translator can import but not load.
Node* Database::getDefaultImportRoot()
{
    return getRoot();
}

// Makes the node with no parent and then moves it under the one asked for. The caller gets a node
// in its place or null, and failures come back as null and not as a status.
Node* Database::createNode(unsigned typeId, const wchar_t* name, Node* parent)
{
    // These two types come from the factories handed to the core in the constructor, so callers
    // are turned away.
    if (typeId == LegacyNode::kClassTypeId) {
        Application::logError(L"It is not possible to create a LegacyNode through the kvx API.");
        return nullptr;
    }
    if (typeId == UnknownNode::kClassTypeId) {
        Application::logError(L"It is not possible to create an UnknownNode through the kvx API.");
        return nullptr;
    }
    Node* node = nullptr;
    if (!m_impl->dispatcher->createNode(typeId, name, nullptr, nullptr, node))
        return nullptr;
    // No move is needed when the parent is the root or null, since the node was created without a
    // parent.
    if (parent != nullptr && parent != getRoot()) {
        if (!m_impl->dispatcher->reparentNode(node, parent, nullptr, nullptr)) {
            // The move was refused, so the new node is deleted instead of being left where it was
            // first made.
            deleteNode(node, true);
            return nullptr;
        }
    }
    return node;
}

// An unknown type name gives null without a log entry.
Node* Database::createNode(const String& typeName, const wchar_t* name, Node* parent)
{
    const db2::NodeTemplate* t = InternalUtilities::getNodeRegistry()->lookup(typeName);
    return t != nullptr ? createNode(t->typeId(), name, parent) : nullptr;
}

// force skips the isDeletable test and nothing else: the dispatcher can still refuse.
// overrideStartupNodeType needs it, because buildStartupNode marks the nodes it creates as not
// deletable.
Status Database::deleteNode(Node* node, bool recursive, bool force)
{
    if (node == nullptr)
        return Status::kFail;
    if (!force && !node->isDeletable())
        return Status::kFail;
    // The dispatcher reports a refused deletion as the failure it is.
    return recursive ? m_impl->dispatcher->destroyNodeRecursively(node)
                     : m_impl->dispatcher->destroyNodeButNotChildren(node);
}

// A null node, a request for dependencies, a target without a dispatcher and a failed copy all
// come back as null. A null parent means the root of this database.
Node* Database::copyNode(Node* node, const String& name, Node* parent, bool deep, bool withDependencies)
{
    if (node == nullptr)
        return nullptr;
    if (withDependencies) {
        Application::logError(L"Copying with dependencies not currently supported");
        return nullptr;
    }
    if (parent == nullptr)
        parent = getRoot();
    // The copy is written into the parent's database, which may be another one.
    DataInterfaceDispatcher* dispatcher = InternalUtilities::getDataInterfaceDispatcher(parent->getDatabase());
    if (dispatcher == nullptr)
        return nullptr;
    Node* copy = nullptr;
    // A deep copy takes the subtree and its connections; otherwise the node comes alone.
    const Status status = deep ? dispatcher->copyNode(node, parent, nullptr, name.c_str(), copy)
                               : dispatcher->copyNodeWithNoReferences(node, parent, nullptr, name.c_str(), copy);
    return status ? copy : nullptr;
}

void Database::deleteIf(NodeIterator& iterator, bool (*predicate)(Node* node, void* userData), void* userData)
{
    if (predicate == nullptr)
        return;
    // Deletion lags one step behind, so the iterator has moved off a node before that node goes.
    // With A, B, C and matches on A and C, A is deleted when the iterator stands on B, and C after
    // the loop. Children of a match are not deleted with it, and a refused deletion is passed
    // over.
    Node* pending = nullptr;
    while (iterator.next()) {
        if (pending != nullptr) {
            deleteNode(pending, false);
            pending = nullptr;
        }
        if (predicate(iterator.node(), userData))
            pending = iterator.node();
    }
    if (pending != nullptr)
        deleteNode(pending, false);
}

void Database::getNodes(NodeIterator& iterator, unsigned typeId) const
{
    iterator.reset(getRoot(), typeId);
}

// Taken from the root node; without a root, the database's own anchor is used.
const Anchor& Database::getElementAnchor() const
{
    return m_impl->core->root() != nullptr ? m_impl->core->root()->anchor() : m_impl->anchor;
}

// The unforced form, which refuses a node marked as not deletable.
Status Database::deleteNode(Node* node, bool recursive)
{
    return deleteNode(node, recursive, false);
}

Status Database::deleteNodeChildren(Node* node, bool recursive)
{
    for (Node* child = node != nullptr ? node->getFirstChild() : nullptr; child != nullptr;) {
        // The sibling is read before the deletion, because the child may be gone afterwards.
        // Refused deletions and a null node are not reported; the answer is kSuccess either way.
        Node* next = child->getNextSibling();
        deleteNode(child, recursive);
        child = next;
    }
    return Status::kSuccess;
}

const String& Database::getName() const { return m_impl->name; }
const String& Database::getFilename() const { return m_impl->fileName; }
void Database::setFilename(const String& fileName) { m_impl->fileName = fileName; }
const Anchor& Database::getAnchor() const { return m_impl->anchor; }

Node* Database::getRoot() const
{
    db2::Node* root = m_impl->core->root();
    return root != nullptr ? InternalUtilities::getNode(root) : nullptr;
}

std::size_t Database::numNodes() const
{
    return m_impl->core->nodeCount();
}

// A null start means the root. The path helper answers zero on success, and a path that leads
// nowhere gives null with no log entry, which is how buildStartupNode learns that a node has yet
// to be made.
Node* Database::getNodeFromPath(const String& path, Node* start) const
{
    db2::Node* from = start != nullptr ? InternalUtilities::getNode(static_cast<const Node*>(start)) : m_impl->core->root();
    db2::Node* found = nullptr;
    if (db2::dbu_pathToNode(path, from, found) != 0)
        return nullptr;
    return InternalUtilities::getNode(found);
}

// A path that leads nowhere gives a default-constructed Attribute and no log entry;
// getAttributeArrayFromPath does the same with an AttributeArray.
Attribute Database::getAttributeFromPath(const String& path, Node* start) const
{
    db2::Node* from = start != nullptr ? InternalUtilities::getNode(static_cast<const Node*>(start)) : m_impl->core->root();
    db2::Element* found = nullptr;
    return db2::dbu_pathToAttribute(path, from, found) == 0 ? Attribute(found) : Attribute();
}

AttributeArray Database::getAttributeArrayFromPath(const String& path, Node* start) const
{
    db2::Node* from = start != nullptr ? InternalUtilities::getNode(static_cast<const Node*>(start)) : m_impl->core->root();
    db2::Element* found = nullptr;
    return db2::dbu_pathToAttributeArray(path, from, found) == 0 ? AttributeArray(found) : AttributeArray();
}

// ---- change blocks

unsigned Database::getChangeBlockDepth() const
{
    return m_impl->topLevel->depth;
}

// Opens a block, possibly inside another. While pre-observers are being asked it does nothing and
// leaves blockId as it was, and endChangeBlock does the same, so pairs stay matched.
Status Database::beginChangeBlock(unsigned* blockId, const wchar_t* sourceFile, unsigned line)
{
    TopLevelManager& guard = *m_impl->topLevel;
    if (guard.reporting)
        return Status::kSuccess;
    ++guard.depth;
    // A point is stored only while undo is linked, so switching undo on or off should happen
    // outside an open block. The scope classes in this code are set up before their block for that
    // reason.
    if (m_impl->isUndoLinked())
        m_impl->rollbackPoints.push_back(m_impl->undo->createRollbackPoint());
    // The id is the block's position among the open ones: the outermost gets 0, the one inside it
    // 1. The records vector does not shrink, so the places are used again by later blocks.
    const unsigned id = m_impl->recordCount;
    if (m_impl->records.size() <= id)
        m_impl->records.resize(id + 1);
    m_impl->records[id] = {sourceFile != nullptr ? sourceFile : L"", line};
    ++m_impl->recordCount;
    if (blockId != nullptr)
        *blockId = id;
    return Status::kSuccess;
}

// Closes a block. An inner end just lowers the counters and drops its rollback point; the one that
// reaches depth zero asks the pre-observers and then commits.
Status Database::endChangeBlock(unsigned blockId, const wchar_t* sourceFile, unsigned line, const wchar_t* description)
{
    TopLevelManager& guard = *m_impl->topLevel;
    if (guard.reporting)
        return Status::kSuccess;
    if (guard.depth == 0) {
        Application::logError(L"Change block mismatch detected!");
    } else {
        --guard.depth;
        if (m_impl->isUndoLinked() && !m_impl->rollbackPoints.empty())
            m_impl->rollbackPoints.pop_back();
    }

    Status result = Status::kSuccess;
    if (guard.depth == 0) {
        bool refused = false;
        if (m_impl->changeManager) {
            // The depth is already zero here, so a pre-observer that opened and closed a block
            // would start a second commit inside this one. With reporting set, both calls return
            // at once and its edits join this commit.
            guard.reporting = true;
            refused = m_impl->changeManager->preReportChanges(false) != 0;
            guard.reporting = false;
        }
        // A refusal skips the commit and answers kFail. The writes made in the block are not
        // rolled back here.
        if (refused) {
            result = Status::kFail;
        } else {
            const std::string file = KVutils::wideToUtf8(sourceFile != nullptr ? sourceFile : L"");
            if (!m_impl->dispatcher->commit(description, file.c_str(), int(line))) {
                Application::logError(L"Commit '%s' failed", description != nullptr ? description : L"");
                result = Status::kFail;
            } else if (m_impl->clearUndoNextCommit) {
                // The history goes after a commit that worked. If the commit fails the request
                // stays set and waits for a later one.
                m_impl->undo->clearUndoHistory();
                m_impl->clearUndoNextCommit = false;
            }
        }
    }
    if (m_impl->recordCount > 0)
        --m_impl->recordCount;
    // The count was lowered just above, so it now equals the id of the block that should be
    // ending. With two open blocks, ending the inner one compares 1 with 1; ending the outer one
    // first compares 0 with 1 and is logged. The value 0xFFFFFFFF means no id and skips the check.
    if (blockId != 0xFFFFFFFFu && blockId != m_impl->recordCount)
        Application::logError(L"Change block mismatch detected. Restarting the application may be required.");
    return result;
}

// Takes back what was written since the innermost open block began, then closes that block without
// a commit. Without undo there is nothing to go back to, so the block is ended as usual, its
// writes stay, and the answer is kFail.
Status Database::rollback(unsigned blockId)
{
    if (!m_impl->isUndoLinked()) {
        Application::logError(L"Could not rollback because undo was not enabled");
        // The block still ends, so later blocks commit and the database stays usable.
        const unsigned index = m_impl->recordCount > 0 ? m_impl->recordCount - 1 : 0;
        // The record of the innermost open block supplies the file and line, so the commit is
        // reported under the place that opened it.
        const String file = index < m_impl->records.size() ? m_impl->records[index].sourceFile : String();
        const unsigned line = index < m_impl->records.size() ? m_impl->records[index].line : 0;
        endChangeBlock(blockId, file.c_str(), line, L"Rollback refused");
        return Status::kFail;
    }
    if (m_impl->rollbackPoints.empty()) {
        Application::logError(L"It is invalid to call rollback() outside of a change block");
        return Status::kFail;
    }
    TopLevelManager& guard = *m_impl->topLevel;
    if (guard.depth > 0)
        --guard.depth;
    // The last point belongs to the innermost block, so outer blocks keep what they wrote before
    // it began.
    const unsigned point = m_impl->rollbackPoints.back();
    m_impl->rollbackPoints.pop_back();
    m_impl->undo->rollback(point);
    // The outermost block ends here without a commit, so a request to clear the history at that
    // commit is dropped with it.
    if (guard.depth == 0)
        m_impl->clearUndoNextCommit = false;
    if (m_impl->recordCount > 0)
        --m_impl->recordCount;
    if (blockId != 0xFFFFFFFFu && blockId != m_impl->recordCount)
        Application::logError(L"Change block mismatch detected. Restarting the application may be required.");
    return Status::kSuccess;
}

// The undo manager's own outcome is not passed on: kSuccess means undo was enabled, and canUndo
// tells whether there is a step to take back. redo works the same way.
Status Database::undo()
{
    if (!m_impl->isUndoLinked()) {
        Application::logError(L"Could not undo because undo was not enabled");
        return Status::kFail;
    }
    m_impl->undo->undo();
    return Status::kSuccess;
}

Status Database::redo()
{
    if (!m_impl->isUndoLinked()) {
        Application::logError(L"Could not redo because undo was not enabled");
        return Status::kFail;
    }
    m_impl->undo->redo();
    return Status::kSuccess;
}

bool Database::canUndo() const { return m_impl->isUndoLinked() && m_impl->undo->canUndo(); }
bool Database::canRedo() const { return m_impl->isUndoLinked() && m_impl->undo->canRedo(); }
// Works while undo is off too, because the undo manager exists even when it is not in the chain.
void Database::clearUndoHistory() { m_impl->undo->clearUndoHistory(); }
void Database::clearUndoOnNextCommit() { m_impl->clearUndoNextCommit = true; }
bool Database::isUndoEnabled() const { return m_impl->isUndoLinked(); }

void Database::enableUndo()
{
    if (m_impl->isUndoLinked())
        return;
    // Unlinked, the undo manager recorded nothing, so what it holds is out of date.
    m_impl->undo->clearUndoHistory();
    m_impl->relinkUnderTop(m_impl->undo.get());
}

void Database::disableUndo()
{
    if (!m_impl->isUndoLinked())
        return;
    // The undo manager's next link is what it was built on, so the top level now writes past it.
    // The manager keeps that link, which lets enableUndo put it back as it is.
    m_impl->relinkUnderTop(m_impl->undo->db_getNextInterface());
}

bool Database::setMaxUndoItems(std::size_t count)
{
    m_impl->undo->setMaxUndoItems(count);
    return true;
}

// Reports the current state without a real commit, so it does not set off an autosave. With
// computeOnly it stops once the graph is computed and no observer is asked.
Status Database::update(bool computeOnly)
{
    TopLevelManager& guard = *m_impl->topLevel;
    if (guard.reporting) {
        Application::logWarning(L"It is invalid to call update() from a PreObserver.");
        return Status::kFail;
    }
    // Computed first, so the pre-observers and the transient report that follow come after the new
    // values.
    if (m_impl->compute)
        m_impl->compute->computeGraph();
    if (computeOnly)
        return Status::kSuccess;
    if (m_impl->changeManager) {
        guard.reporting = true;
        // The argument true marks this as a transient report; endChangeBlock passes false. A
        // refusal here also ends in kFail.
        const bool refused = m_impl->changeManager->preReportChanges(true) != 0;
        guard.reporting = false;
        if (refused)
            return Status::kFail;
    }
    return m_impl->dispatcher->commitTransient();
}

void Database::enableAutoSave(bool on) { m_impl->autoSave = on; }
bool Database::isAutoSavingEnabled() const { return m_impl->autoSave; }


// ---- observers

Status Database::addDatabaseObserver(DatabaseObserver* observer)
{
    if (!m_impl->changeManager) {
        Application::logError(L"addDatabaseObserver() failed. Database does not have change manager service");
        return Status::kFail;
    }
    if (observer != nullptr && observer->adapter() != nullptr)
        m_impl->changeManager->observers().add(observer->adapter());
    return Status::kSuccess;
}

Status Database::removeDatabaseObserver(DatabaseObserver* observer)
{
    if (!m_impl->changeManager) {
        Application::logError(L"removeDatabaseObserver() failed. Database does not have change manager service");
        return Status::kFail;
    }
    if (observer != nullptr)
        m_impl->changeManager->observers().remove(observer->adapter());
    return Status::kSuccess;
}

// Pre-observers are asked before a commit. When the change manager reports a refusal,
// endChangeBlock does not commit and update does not send its transient report.
Status Database::addDatabasePreObserver(DatabasePreObserver* observer)
{
    if (!m_impl->changeManager) {
        Application::logError(L"addDatabasePreObserver() failed. Database does not have change manager service");
        return Status::kFail;
    }
    if (observer != nullptr && observer->adapter() != nullptr)
        m_impl->changeManager->preObservers().add(observer->adapter());
    return Status::kSuccess;
}

Status Database::removeDatabasePreObserver(DatabasePreObserver* observer)
{
    if (!m_impl->changeManager) {
        Application::logError(L"removeDatabasePreObserver() failed. Database does not have change manager service");
        return Status::kFail;
    }
    if (observer != nullptr)
        m_impl->changeManager->preObservers().remove(observer->adapter());
    return Status::kSuccess;
}

// ---- startup nodes

Status Database::registerStartupNode(unsigned typeId, const String& path, unsigned nodeFlags, Node*** handleSlot,
                                     bool createNow)
{
    if (db2::dbu_validatePath(path) != 0 || path.empty() || path[0] != L'|' || path == L"|") {
        Application::logError(L"Invalid path '%s' passed to registerStartupNode()", path.c_str());
        return Status::kFail_invalidStartupNodePath;
    }
    // The last bar splits the path. For |a|b it is at 2, giving parent |a and name b; for |a it is
    // at 0, giving the root as parent, and the entry then has no parent entry.
    const std::size_t bar = path.find_last_of(L'|');
    const String parentPath = bar == 0 ? String(L"|") : path.substr(0, bar);
    StartupNodeEntry* parent = nullptr;
    // Insisting that the parent is registered first keeps parents ahead of children in the list,
    // which refreshStartupNodes and ~Database both rely on. A missing parent fails without a log
    // entry.
    if (parentPath != L"|") {
        const auto it = m_impl->startupByPath.find(parentPath);
        if (it == m_impl->startupByPath.end())
            return Status::kFail;
        parent = it->second;
    }
    if (InternalUtilities::getNodeRegistry() == nullptr || InternalUtilities::getNodeRegistry()->lookup(typeId) == nullptr) {
        Application::logError(L"Settings node type '%d' not found. Have you registered it? (Must be registered before object that needs settings)",
                              int(typeId));
        return Status::kFail;
    }
    if (m_impl->startupByPath.count(path) != 0)
        return Status::kFail;
    // Each entry has its own allocation, so its address holds while the vector grows. Handles,
    // parent links and the path map all point at it.
    auto entry = std::make_unique<StartupNodeEntry>();
    entry->path = path;
    entry->name = path.substr(bar + 1);
    entry->typeId = typeId;
    entry->nodeFlags = nodeFlags;
    entry->parent = parent;
    // Counted so that unregisterStartupNode can refuse to remove a parent before its children.
    if (parent != nullptr)
        ++parent->childCount;
    StartupNodeEntry* added = entry.get();
    // The entries are also linked in registration order, for callers that walk them from the first
    // one.
    if (!m_impl->startupEntries.empty()) {
        added->previous = m_impl->startupEntries.back().get();
        added->previous->next = added;
    }
    m_impl->startupEntries.push_back(std::move(entry));
    m_impl->startupByPath[path] = added;
    // The result is not checked: if building fails the registration still stands, and a later
    // refresh tries again.
    if (createNow)
        buildStartupNode(*added);
    // The caller gets the address of the node field, not the node, so one handle follows the node
    // through clears, refreshes and overrides. It is good for as long as the entry stays
    // registered.
    if (handleSlot != nullptr)
        *handleSlot = &added->node;
    return Status::kSuccess;
}

// Changes the type an entry will be built with. The new type must derive from the registered one,
// so code that expects the old type still works with the node.
Status Database::overrideStartupNodeType(unsigned typeId, const String& path, unsigned nodeFlags, Node*** handleSlot)
{
    const auto it = m_impl->startupByPath.find(path);
    if (it == m_impl->startupByPath.end()) {
        Application::logError(L"Cannot override a startup node that does not exist.");
        return Status::kFail;
    }
    StartupNodeEntry& entry = *it->second;
    const NodeTemplate* t = nullptr;
    if (!Application::lookupNodeTemplate(typeId, t)) {
        Application::logError(L"Cannot find node template for type id '%d' in overrideStartupNodeType()", int(typeId));
        return Status::kFail;
    }
    if (!t->isDerivedFrom(entry.typeId)) {
        Application::logError(L"Invalid type id '%d' passed to overrideStartupNodeType(). Type id must be of a node which subclasses existing startup node (typeid=%d)",
                              int(typeId), int(entry.typeId));
        return Status::kFail;
    }
    // The old node would be deleted with its subtree, so one that already has children is refused.
    if (entry.node != nullptr && entry.node->getFirstChild() != nullptr) {
        Application::logError(L"The startup node has already been instantiated and has children. It is not possible to override such a node.");
        return Status::kFail;
    }
    if (entry.node != nullptr) {
        ChangeBlock block(this, __FILE__, __LINE__, L"Override startup node");
        // Forced, because startup nodes made here are not deletable. No new node is created now;
        // it comes with the next build or refresh, and the handle reads null until then.
        deleteNode(entry.node, true, true);
        entry.node = nullptr;
    }
    entry.typeId = typeId;
    // The new flags are added to the ones from registration and do not replace them.
    entry.nodeFlags |= nodeFlags;
    if (handleSlot != nullptr)
        *handleSlot = &entry.node;
    return Status::kSuccess;
}

// Drops the entry and leaves any node at that path in the database. Handles to it point into the
// entry and must not be used afterwards. path may be the entry's own string, as in ~Database, so
// it must not be read once the entry is erased.
Status Database::unregisterStartupNode(const String& path)
{
    const auto it = m_impl->startupByPath.find(path);
    if (it == m_impl->startupByPath.end() || it->second->childCount != 0)
        return Status::kFail;
    StartupNodeEntry* entry = it->second;
    if (entry->parent != nullptr)
        --entry->parent->childCount;
    // All links to the entry are undone before the erase below, which frees it.
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    m_impl->startupByPath.erase(it);
    auto& entries = m_impl->startupEntries;
    for (auto e = entries.begin(); e != entries.end(); ++e)
        if (e->get() == entry) {
            entries.erase(e);
            break;
        }
    return Status::kSuccess;
}

Status Database::getStartupNodeHandle(const String& path, Node*** handleSlot) const
{
    const auto it = m_impl->startupByPath.find(path);
    if (it == m_impl->startupByPath.end() || handleSlot == nullptr)
        return Status::kFail;
    *handleSlot = &it->second->node;
    return Status::kSuccess;
}

bool Database::isStartupNode(const String& path) const
{
    return m_impl->startupByPath.count(path) != 0;
}

std::vector<const StartupNodeEntry*> Database::getStartupNodes() const
{
    std::vector<const StartupNodeEntry*> entries;
    for (const auto& entry : m_impl->startupEntries)
        entries.push_back(entry.get());
    return entries;
}

// Gives the head of the linked entries, to be followed through next in registration order. With
// nothing registered it answers kFail and leaves first alone.
Status Database::getStartupNodes(const StartupNodeEntry*& first) const
{
    if (m_impl->startupEntries.empty())
        return Status::kFail;
    first = m_impl->startupEntries.front().get();
    return Status::kSuccess;
}

// Ties an entry to the node at its path, making that node if there is none. A node that came from
// a file is thus kept with its data and not replaced by an empty one.
Status Database::buildStartupNode(StartupNodeEntry& entry)
{
    ChangeBlock block(this, __FILE__, __LINE__, L"Refresh startup node");
    Node* found = getNodeFromPath(entry.path);
    if (found != nullptr) {
        if (found->getTypeId() != entry.typeId) {
            if (found->getTypeId() != UnknownNode::kClassTypeId) {
                Application::logError(L"Startup node for the path '%s' (%d) is a different type to the node (%d) actually at that path",
                                      entry.path.c_str(), int(found->getTypeId()), int(entry.typeId));
            } else {
                // An unknown node remembers the type name it was saved with. If that is the type
                // expected here the node is accepted quietly; otherwise the difference is logged,
                // and it is kept all the same.
                const String expected = Application::lookupTypename(entry.typeId);
                const String saved = InternalUtilities::getNode(static_cast<const Node*>(found))->unknownTypeName();
                if (expected != saved)
                    Application::logError(L"Unknown node with type string '%s' found where a startup node of type '%s' was expected.",
                                          saved.c_str(), expected.c_str());
            }
        }
        entry.node = found; // kept, even of the wrong type
        return Status::kSuccess;
    }
    Node* parent = nullptr;
    if (entry.parent != nullptr) {
        // The parent is looked up by path and has to exist already, which registration order sees
        // to during a refresh.
        parent = getNodeFromPath(entry.parent->path);
        if (parent == nullptr)
            return Status::kFail;
    }
    Node* created = createNode(entry.typeId, entry.name.c_str(), parent);
    if (created == nullptr)
        return Status::kFail;
    // Flags and locks are set on newly made nodes; one found at the path above keeps the settings
    // it has.
    created->setFlag(entry.nodeFlags);
    created->setDeletable(false);
    created->setRenamable(false);
    entry.node = created;
    return Status::kSuccess;
}

Status Database::refreshStartupNodes()
{
    // The outer block holds the block that buildStartupNode opens for each entry, so the whole
    // refresh ends in a single commit.
    ChangeBlock block(this, __FILE__, __LINE__, L"Refresh startup nodes");
    for (const auto& entry : m_impl->startupEntries)
        entry->node = nullptr;
    // Runs in registration order, so parents are built before their children. An entry that fails
    // keeps a null handle, and the others are still built.
    for (const auto& entry : m_impl->startupEntries)
        buildStartupNode(*entry);
    return Status::kSuccess;
}

// ---- selection

SelectionNode* Database::getSelectionNode() const
{
    // The slot holds the address of the entry's node field, so this reads whatever node is there
    // now. The type is checked because buildStartupNode also keeps a node of the wrong type.
    Node* node = m_impl->selectionSlot != nullptr ? *m_impl->selectionSlot : nullptr;
    return node != nullptr && node->is(SelectionNode::kClassTypeId) ? static_cast<SelectionNode*>(node) : nullptr;
}

void Database::getSelectionList(SelectionList& list) const
{
    list = m_impl->selectionLists[0];
}

// An unknown type leaves the caller's list as it was.
void Database::getSelectionList(SelectionList& list, unsigned type) const
{
    if (const SelectionList* source = getSelectionList(type))
        list = *source;
}

// 0 is the selection, 1 what lies below it and 2 what it affects; anything else gives null. The
// pointer leads to the live list, which is emptied and refilled whenever the lists are recomputed.
const SelectionList* Database::getSelectionList(unsigned type) const
{
    return type < 3 ? &m_impl->selectionLists[type] : nullptr;
}

void Database::setSelectionList(const SelectionList& list)
{
    if (m_impl->selectionLocked)
        return;
    ChangeBlock block(this, __FILE__, __LINE__, L"Change selection");
    if (SelectionNode* selection = getSelectionNode())
        selection->setSelection(list, false);
    // Done at once instead of waiting for the commit report, which comes late when this block sits
    // inside another, and does not come at all without change tracking.
    m_impl->recomputeSelectionLists();
}

void Database::clearSelection()
{
    if (m_impl->selectionLocked)
        return;
    ChangeBlock block(this, __FILE__, __LINE__, L"Clear selection");
    if (SelectionNode* selection = getSelectionNode())
        selection->clearSelection();
    for (SelectionList& list : m_impl->selectionLists)
        list.clear();
}

void Database::lockSelection() { m_impl->selectionLocked = true; }
void Database::unlockSelection() { m_impl->selectionLocked = false; }
bool Database::isSelectionLocked() const { return m_impl->selectionLocked; }
void Database::updateInternal() { m_impl->recomputeSelectionLists(); }

// ---- files

namespace {

void logLoadResult(const Status& result, const String& path, const FileTranslator& translator)
{
    switch (result.code()) {
    case Status::kSuccess: Application::logInformation(L"Successfully loaded %s", path.c_str()); break;
    case Status::kSuccessfulMigration:
        Application::logInformation(L"%s was successfully imported from a legacy format and required data migration. Save in the current format to avoid this in the future.",
                                    path.c_str());
        break;
    case Status::kLoadSucceededButHadUnhandledLegacyData:
        Application::logError(L"Load succeeded but contained unhandled legacy data");
        break;
    case Status::kFail_fileNotReadable: Application::logError(L"%s is not in a recognised format", path.c_str()); break;
    default:
        if (translator.getErrorString().empty())
            Application::logError(L"Loading %s failed", path.c_str());
        else
            Application::logError(L"Loading %s failed: %s", path.c_str(), translator.getErrorString().c_str());
        break;
    }
}

// Times an import; the figure goes to the debug log.
class Timer
{
public:
    // The steady clock is used so that a change of the system time does not spoil the figure.
    void start() { m_start = std::chrono::steady_clock::now(); }
    void stop(const wchar_t* label) const
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        Application::logDebug(L"%s took %f seconds", label, seconds);
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// Migrated files and files with unhandled legacy data count as loaded, so callers keep their
// contents instead of rolling back or starting empty.
bool loaded(const Status& result)
{
    return result == Status::kSuccess || result == Status::kLoadSucceededButHadUnhandledLegacyData ||
           result == Status::kSuccessfulMigration;
}

FileTranslator* findTranslator(const String& extension, unsigned mask)
{
    return g_application != nullptr ? g_application->getFileTranslator(extension, mask) : nullptr;
}

} // namespace

// Empties the database, takes the new name and builds the startup nodes. openFile and deserialise
// also come here after a failed load, with an empty name.
Status Database::newFile(const String& fileName, bool)
{
    m_impl->dispatcher->db_clear();
    // onDatabaseCleared does the same, but it is reached through the change manager, which a
    // database without change tracking lacks.
    m_impl->forgetStartupNodes();
    m_impl->fileName = fileName;
    // Declared before the block so that it is destroyed after it: the block commits while undo is
    // unlinked, and undo comes back afterwards with an empty history.
    UndoDisabler noUndo(this);
    ChangeBlock block(this, __FILE__, __LINE__, L"File new");
    refreshStartupNodes();
    // Goes through a copy of the list, so a callback may add or remove callbacks without upsetting
    // the loop. openFile does the same.
    for (const auto& [callback, userData] : std::vector<std::pair<FileCallback, void*>>(m_impl->fileNewCallbacks))
        callback(userData);
    return Status::kSuccess;
}

Status Database::openFile(const String& path)
{
    // The translator is found before anything is cleared, so an unsupported extension leaves the
    // current contents alone.
    FileTranslator* translator = g_application != nullptr
                                     ? g_application->getFileTranslator(pathGetExtension(path), FileTranslator::kLoad | FileTranslator::kImport)
                                     : nullptr;
    if (translator == nullptr) {
        Application::logError(L"Unable to open file. Cannot find a file translator capable of loading or importing files with extension '%s'.",
                              pathGetExtension(path).c_str());
        return Status::kFail;
    }
    m_impl->dispatcher->db_clear();
    m_impl->forgetStartupNodes();
    UndoDisabler noUndo(this);
    unsigned blockId = 0xFFFFFFFFu;
    beginChangeBlock(&blockId, L"src/Database", __LINE__);
    const bool loads = (translator->getCapabilities() & FileTranslator::kLoad) != 0;
    Status result;
    // A loader brings its own startup nodes from the file, so those are filled in afterwards. An
    // importer adds to a database that is ready for use, so the startup nodes are made first.
    if (loads) {
        result = translator->loadFile(*this, getRoot(), path);
    } else {
        refreshStartupNodes();
        result = translator->importFile(*this, getDefaultImportRoot(), path);
    }
    m_impl->migratorsThatRan = translator->getMigratorsThatRan();
    logLoadResult(result, path, *translator);
    if (loaded(result)) {
        // saveFile picks its translator by the extension of this name, so only a path whose
        // translator can save is remembered.
        if ((translator->getCapabilities() & FileTranslator::kSave) != 0)
            m_impl->fileName = path;
        if (loads)
            refreshStartupNodes();
        for (const auto& [callback, userData] : std::vector<std::pair<FileCallback, void*>>(m_impl->fileOpenCallbacks))
            callback(userData);
        // Saving now would write the unhandled data away.
        m_impl->skipNextAutoSave = result == Status::kLoadSucceededButHadUnhandledLegacyData;
        endChangeBlock(blockId, L"src/Database", __LINE__, L"Open file");
        // Cleared again in case no report came to use it up, as when the commit was refused or
        // this block was inside another. Otherwise it would suppress a later autosave.
        m_impl->skipNextAutoSave = false;
        return result;
    }
    unwindOpenBlock();
    newFile(L"", false);
    return result;
}

// Closes the block by hand without a commit. Both callers have undo switched off when they open
// the block, so there is no rollback point to drop.
void Database::unwindOpenBlock()
{
    // The open's own block is left behind when it fails; drop it so no record outlives it.
    if (m_impl->topLevel->depth > 0)
        --m_impl->topLevel->depth;
    if (m_impl->recordCount > 0)
        --m_impl->recordCount;
}

const Migrators& Database::getMigratorsThatRan() const
{
    return m_impl->migratorsThatRan;
}

// Joins the filters of the translators that match the mask. For open and import it puts one entry
// for all of them in front: extensions a and b give All Supported Files|*.a;*.b| and then the
// separate filters.
String Database::getFileDialogFilter(unsigned mask)
{
    String text;
    String extensions;
    if (g_application != nullptr)
        for (FileTranslator* translator : g_application->getFileTranslators()) {
            if ((translator->getCapabilities() & mask) == 0)
                continue;
            if (!text.empty()) {
                text += L"|";
                extensions += L";";
            }
            extensions += L"*." + translator->extension();
            text += translator->filter();
        }
    if ((mask & (FileTranslator::kLoad | FileTranslator::kImport)) != 0)
        text = L"All Supported Files|" + extensions + L"|" + text;
    return text;
}

// A mask with several capabilities gets one dialog, chosen in the order load, save, import,
// export. path is emptied first, so a failure does not leave an earlier path in it.
Status Database::showFileDialog(unsigned mask, String& path)
{
    path.clear();
    UIServices* ui = Application::getUIServices();
    if (ui == nullptr) {
        Application::logError(L"Cannot show file dialog in in command line mode.");
        return Status::kFail;
    }
    const String filter = getFileDialogFilter(mask);
    int answer = 0;
    if ((mask & FileTranslator::kLoad) != 0)
        answer = ui->showOpenFileDialog(L"Open", filter.c_str(), path);
    else if ((mask & FileTranslator::kSave) != 0)
        answer = ui->showSaveFileDialog(L"Save", filter.c_str(), path);
    else if ((mask & FileTranslator::kImport) != 0)
        answer = ui->showOpenFileDialog(L"Import", filter.c_str(), path);
    else if ((mask & FileTranslator::kExport) != 0)
        answer = ui->showSaveFileDialog(L"Export", filter.c_str(), path);
    else {
        Application::logError(L"Failed to show file dialog. Invalid file translator capabilities.");
        return Status::kFail;
    }
    return answer == UIServices::kDialogCancelled ? Status::kUserCancelled : Status::kSuccess;
}

Status Database::openFile()
{
    String path;
    if (showFileDialog(FileTranslator::kLoad, path) == Status::kUserCancelled)
        return Status::kUserCancelled;
    const Status result = openFile(path);
    if (result == Status::kSuccess || result == Status::kSuccessfulMigration)
        return result;
    // Only a host with a user interface is told in a message box.
    if (UIServices* ui = Application::getUIServices()) {
        if (result == Status::kLoadSucceededButHadUnhandledLegacyData)
            ui->showMessage(L"Versioning failure",
                            L"%s contains unhandled legacy data which could cause the application to not function "
                            L"correctly and/or data loss if saved. Contact Corvane.",
                            UIServices::kErrorMessage, 0, path.c_str());
        else
            ui->showMessage(L"File load failure", L"Could not open %s.", UIServices::kErrorMessage, 0, path.c_str());
    }
    return result;
}

// Adds a file's contents under parent as one step that can be taken back. Unlike openFile it
// clears nothing first.
Status Database::importFile(const String& path, Node* parent)
{
    if (parent == nullptr)
        return Status::kFail;
    Timer timer;
    timer.start();
    FileTranslator* translator = findTranslator(pathGetExtension(path), FileTranslator::kImport);
    if (translator == nullptr) {
        Application::logError(L"Unable to import file. Cannot find a file translator capable of importing files with extension '%s'.",
                              pathGetExtension(path).c_str());
        return Status::kFail;
    }
    // The rollback below needs undo, so it is switched on for the time of the import if it was
    // off. It must come before the block, so that the block stores a rollback point when it begins
    // and has ended before undo goes off again.
    UndoEnsurer undo(this);
    ChangeBlock block(this, __FILE__, __LINE__, L"Import %s", path.c_str());
    const Status result = translator->importFile(*this, parent, path);
    m_impl->migratorsThatRan = translator->getMigratorsThatRan();
    logLoadResult(result, path, *translator);
    if (loaded(result))
        timer.stop(L"Import");
    else
        block.rollback();
    return result;
}

Status Database::importFile(const String& path)
{
    return importFile(path, getDefaultImportRoot());
}

Status Database::importFile()
{
    String path;
    if (showFileDialog(FileTranslator::kImport, path) == Status::kUserCancelled)
        return Status::kUserCancelled;
    return importFile(path, getDefaultImportRoot());
}

Status Database::exportFile(const SelectionList& selection, const String& path)
{
    FileTranslator* translator = findTranslator(pathGetExtension(path), FileTranslator::kExport);
    if (translator == nullptr) {
        Application::logError(L"Unable to export file. Cannot find a file translator capable of exporting files with extension '%s'.",
                              pathGetExtension(path).c_str());
        return Status::kFail;
    }
    const Status result = translator->exportFile(*this, selection, path);
    if (!result)
        Application::logError(L"Unable to export '%s'.", path.c_str());
    return result;
}

Status Database::exportFile()
{
    String path;
    if (showFileDialog(FileTranslator::kExport, path) == Status::kUserCancelled)
        return Status::kUserCancelled;
    SelectionList all;
    // Everything means the direct children of the root; the root itself is not put in the list.
    for (Node* child = getRoot()->getFirstChild(); child != nullptr; child = child->getNextSibling())
        all.add(child);
    return exportFile(all, path);
}

Status Database::exportSelected()
{
    String path;
    if (showFileDialog(FileTranslator::kExport, path) == Status::kUserCancelled)
        return Status::kUserCancelled;
    return exportFile(m_impl->selectionLists[0], path);
}

Status Database::saveFileAs(unsigned flags)
{
    String path;
    if (showFileDialog(FileTranslator::kSave, path) == Status::kUserCancelled)
        return Status::kUserCancelled;
    return saveFileAs(path, flags);
}

Status Database::saveFileCopy(const Nodes& nodes, unsigned flags)
{
    String path;
    if (showFileDialog(FileTranslator::kSave, path) == Status::kUserCancelled)
        return Status::kUserCancelled;
    return saveFileCopy(path, nodes, flags);
}

// Without a file name it falls back to the dialog. Otherwise the translator is chosen by the
// extension of the current name and is given the children of the root.
Status Database::saveFile(unsigned flags)
{
    if (m_impl->fileName.empty())
        return saveFileAs(flags);
    FileTranslator* translator =
        g_application != nullptr ? g_application->getFileTranslator(pathGetExtension(m_impl->fileName), FileTranslator::kSave) : nullptr;
    if (translator == nullptr) {
        Application::logError(L"Unable to save file. Cannot find a file translator capable of saving files with extension '%s'.",
                              pathGetExtension(m_impl->fileName).c_str());
        return Status::kFail;
    }
    Nodes nodes;
    for (Node* child = getRoot()->getFirstChild(); child != nullptr; child = child->getNextSibling())
        nodes.push_back(child);
    return translator->saveFile(*this, nodes, m_impl->fileName, flags);
}

Status Database::saveFileAs(const String& path, unsigned flags)
{
    // The empty list tells saveFileCopy to save everything. The database takes the new name once
    // the save has worked, so a failed one keeps the old name.
    Nodes nodes;
    const Status result = saveFileCopy(path, nodes, flags);
    if (result)
        m_impl->fileName = path;
    return result;
}

Status Database::saveFileCopy(const String& path, const Nodes& nodes, unsigned flags)
{
    // The lowest flag bit picks the xml translator whatever the path's extension is; the path
    // itself is not changed.
    const String extension = (flags & 1u) != 0 ? String(L"xml") : pathGetExtension(path);
    FileTranslator* translator = findTranslator(extension, FileTranslator::kSave);
    if (translator == nullptr) {
        Application::logError(L"Unable to save file. Cannot find a file translator capable of saving files with extension '%s'.",
                              pathGetExtension(path).c_str());
        return Status::kFail;
    }
    Nodes all;
    if (nodes.empty())
        for (Node* child = getRoot()->getFirstChild(); child != nullptr; child = child->getNextSibling())
            all.push_back(child);
    const Status result = translator->saveFile(*this, nodes.empty() ? all : nodes, path, flags);
    if (!result)
        Application::logError(L"Unable to save '%s'", path.c_str());
    return result;
}

Status Database::serialise(std::string& text, unsigned flags) const
{
    db2::SaveStrategyXML saver(L"kvx", (flags & 4u) != 0 ? 1u : 0u);
    saver.addChildNodes(m_impl->core->root());
    return saver.save(text) == 0 ? Status::kSuccess : Status::kFail;
}

// Replaces the contents with those in text. Stricter than openFile: anything but kSuccess, a
// migrated or partly handled load included, leaves the database empty.
Status Database::deserialise(const std::string& text)
{
    m_impl->dispatcher->db_clear();
    m_impl->forgetStartupNodes();
    UndoDisabler noUndo(this);
    unsigned blockId = 0xFFFFFFFFu;
    beginChangeBlock(&blockId, L"src/Database", __LINE__);
    const Status result = m_impl->dispatcher->loadMemory(text, getRoot(), 0);
    if (result != Status::kSuccess) {
        // As for a failed open: empty, with no file name, so nothing saves over the user's file.
        unwindOpenBlock();
        newFile(L"", false);
        return result;
    }
    refreshStartupNodes();
    endChangeBlock(blockId, L"src/Database", __LINE__, L"deserialise");
    return Status::kSuccess;
}

bool Database::isKVXFile(const String& path)
{
    return db2::isFileReadable(path);
}

void Database::addOnFileOpenCallback(FileCallback callback, void* userData)
{
    m_impl->fileOpenCallbacks.emplace_back(callback, userData);
}

void Database::removeOnFileOpenCallback(FileCallback callback, void* userData)
{
    auto& list = m_impl->fileOpenCallbacks;
    // A callback is known by its function and userData together. If the same pair was added twice
    // it is called twice, and this removes both.
    list.erase(std::remove(list.begin(), list.end(), std::make_pair(callback, userData)), list.end());
}

void Database::addOnFileNewCallback(FileCallback callback, void* userData)
{
    m_impl->fileNewCallbacks.emplace_back(callback, userData);
}

void Database::removeOnFileNewCallback(FileCallback callback, void* userData)
{
    auto& list = m_impl->fileNewCallbacks;
    list.erase(std::remove(list.begin(), list.end(), std::make_pair(callback, userData)), list.end());
}

// ---- undo scopes

UndoDisabler::UndoDisabler(Database* database) : m_database(database), m_wasOn(database->isUndoEnabled())
{
    if (m_wasOn)
        m_database->disableUndo();
}

UndoDisabler::~UndoDisabler()
{
    if (m_wasOn)
        m_database->enableUndo();
}

UndoEnsurer::UndoEnsurer(Database* database) : m_database(database), m_wasOn(database->isUndoEnabled())
{
    if (!m_wasOn)
        m_database->enableUndo();
}

UndoEnsurer::~UndoEnsurer()
{
    if (!m_wasOn) {
        // Steps recorded during the scope are thrown away, since the caller had undo off. When it
        // was on already, nothing is touched and the steps stay.
        m_database->clearUndoHistory();
        m_database->disableUndo();
    }
}

// ---- watches

Status Database::watchNodeForChanges(Node* node)
{
    if (!m_impl->watch) {
        Application::logError(L"watchNodeForChanges() failed. Database does not have watch manager service");
        return Status::kFail;
    }
    if (node == nullptr)
        return Status::kFail;
    m_impl->watch->watch(InternalUtilities::getNode(static_cast<const Node*>(node)));
    return Status::kSuccess;
}

Status Database::removeWatch(Node* node)
{
    if (!m_impl->watch) {
        Application::logError(L"removeWatch() failed. Database does not have watch manager service");
        return Status::kFail;
    }
    m_impl->watch->removeWatch(InternalUtilities::getNode(static_cast<const Node*>(node)));
    return Status::kSuccess;
}

// The node is not used: the switch applies to the watch manager as a whole.
Status Database::enableWatch(Node*, bool on)
{
    if (!m_impl->watch) {
        Application::logError(L"enableWatch() failed. Database does not have watch manager service");
        return Status::kFail;
    }
    m_impl->watch->setEnabled(on);
    return Status::kSuccess;
}

// A node that is not being watched answers kFail.
Status Database::resetWatch(Node* node)
{
    if (!m_impl->watch) {
        Application::logError(L"resetWatch() failed. Database does not have watch manager service");
        return Status::kFail;
    }
    db2::Node* raw = InternalUtilities::getNode(static_cast<const Node*>(node));
    if (!m_impl->watch->isWatched(raw))
        return Status::kFail;
    m_impl->watch->reset(raw);
    return Status::kSuccess;
}

bool Database::isNodeWatched(const Node* node) const
{
    if (!m_impl->watch) {
        Application::logError(L"isNodeWatched() failed. Database does not have watch manager service");
        return false;
    }
    return m_impl->watch->isWatched(InternalUtilities::getNode(node));
}

bool Database::hasWatchedNodeChanged(const Node* node) const
{
    if (!m_impl->watch) {
        Application::logError(L"hasWatchedNodeChanged() failed. Database does not have watch manager service");
        return false;
    }
    return m_impl->watch->hasChanged(InternalUtilities::getNode(node));
}

bool Database::isDebugModeEnabled() const
{
    return m_impl->logger && m_impl->logger->isEnabled(0x7ffff);
}

// Does nothing unless the database was built with kDataInterfaceLogger, in which case
// isDebugModeEnabled can be true. The same mask is used to ask, enable and disable, so the three
// have to stay alike.
void Database::toggleDebugMode()
{
    if (!m_impl->logger)
        return;
    if (m_impl->logger->isEnabled(0x7ffff))
        m_impl->logger->disable(0x7ffff);
    else
        m_impl->logger->enable(0x7ffff);
}

unsigned Database::getNonEditableAttributeFlag() { return HostApplication::getDynamicFlags().nonEditableAttribute; }
unsigned Database::getNonEditableNodeFlag() { return HostApplication::getDynamicFlags().nonEditableNode; }
unsigned Database::getNonUndoableAttributeFlag() { return db2::nonUndoableFlag(); }
unsigned Database::getExcludeFromWatchAttributeFlag() { return db2::excludeFromWatchFlag(); }
unsigned Database::getDontSaveAttributeFlag() { return db2::dontSaveFlag(); }
unsigned Database::getAlwaysSaveAttributeFlag() { return db2::alwaysSaveFlag(); }
unsigned Database::getDontAffectSelectionFlag() { return HostApplication::getDynamicFlags().dontAffectSelection; }

// ---- ChangeBlock

ChangeBlock::ChangeBlock(Database* database, const char* sourceFile, unsigned line, const wchar_t* format, ...)
    : m_database(database), m_line(line)
{
    // Set first so that a null format leaves an empty description.
    m_description[0] = L'\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        KVutils::formatV(m_description, 512, format, args);
        va_end(args);
    }
    const std::wstring file = KVutils::utf8ToWide(sourceFile != nullptr ? sourceFile : "");
    // At most 1023 characters are taken, which leaves room for the terminator. It is written by
    // hand because copy does not add one.
    const std::size_t length = file.size() < 1023 ? file.size() : 1023;
    file.copy(m_sourceFile, length);
    m_sourceFile[length] = L'\0';
    // With a null database the object does nothing, here or in the destructor.
    if (m_database != nullptr)
        m_database->beginChangeBlock(&m_blockId, m_sourceFile, m_line);
}

// Ends the block when the scope is left, by rollback if one was asked for. The status is dropped,
// so code that must know whether the commit went through should call beginChangeBlock and
// endChangeBlock itself.
ChangeBlock::~ChangeBlock()
{
    if (m_database == nullptr)
        return;
    if (m_rollbackRequested)
        m_database->rollback(m_blockId);
    else
        m_database->endChangeBlock(m_blockId, m_sourceFile, m_line, m_description);
}

} // namespace kvx
