/*
 * Stores what a commit touched in one list per kind of change and answers questions about it.
 * Recording a node also files its object under its own type and each base type, which turns
 * queries by type into a map lookup; retracting, assigning and clearing keep these tables in step
 * with the lists. The views read the lists through the db2::ChangeSet interface. For type tables,
 * previous names and flags they need the concrete record, found by dynamic_cast, and give an empty
 * answer when the record is of another class.
 */
#include "kvx2/src/ChangeSet.h"

#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Node.h"

#include <algorithm>

namespace kvx {

namespace {

// Lets lookups by type return a reference even when nothing is filed. The list is built on first
// use and shared by all such answers.
const Nodes& emptyNodes()
{
    static const Nodes empty;
    return empty;
}

// These ids are compared with a node's own template id, without walking the base templates, so a
// derived type does not match.
constexpr unsigned kSelectionNodeType = 2018;
constexpr unsigned kSelectionEntryType = 2019;

} // namespace

void DatabaseChangeSetImpl::addToTypes(NodeKind kind, db2::Node* node)
{
    Node* object = InternalUtilities::getNode(node);
    if (object == nullptr)
        return;
    // Climbs from the node's own template to the root. If type 30 derives from 20 and 20 from 10,
    // the object is filed under 30, 20 and 10, and a query for 10 finds it.
    for (const db2::NodeTemplate* t = node->nodeTemplate(); t != nullptr; t = t->base())
        m_byType[kind][t->typeId()].push_back(object);
}

void DatabaseChangeSetImpl::removeFromTypes(NodeKind kind, db2::Node* node)
{
    Node* object = InternalUtilities::getNode(node);
    for (const db2::NodeTemplate* t = node->nodeTemplate(); t != nullptr; t = t->base()) {
        auto entry = m_byType[kind].find(t->typeId());
        // addToTypes files an object along the whole chain of templates, so a missing table ends
        // the walk.
        if (entry == m_byType[kind].end())
            return;
        Nodes& list = entry->second;
        auto it = std::find(list.begin(), list.end(), object);
        if (it == list.end())
            return; // stop at the first list that does not hold it
        // Takes out one occurrence per type, matching the one that a single addToTypes call put
        // in.
        list.erase(it);
    }
}

void DatabaseChangeSetImpl::recordNode(NodeKind kind, db2::Node* node, const String* previousName)
{
    // A node without a kvx object is left out of the lists as well as the type tables.
    if (node == nullptr || InternalUtilities::getNode(node) == nullptr)
        return;
    m_nodes[kind].push_back(node);
    addToTypes(kind, node);
    // Names are appended in step with m_nodes[kRenamed], so index i means the same rename in both
    // as long as each rename is recorded with its previous name.
    if (kind == kRenamed && previousName != nullptr)
        m_previousNames.push_back(*previousName);
    if (kind == kDestroyed && node->nodeTemplate()->typeId() == kSelectionEntryType) {
        // Only an entry of the selection itself (or one at the top) changes the selection.
        const db2::Node* parent = node->parent() != nullptr ? node->parent() : node->formerParent();
        // A parent without a parent of its own is a root, which covers entries at the top. An
        // entry nested in some other node leaves the flag alone.
        if (parent != nullptr &&
            (parent->parent() == nullptr || parent->nodeTemplate()->typeId() == kSelectionNodeType))
            m_selectionChanged = true;
    }
}

void DatabaseChangeSetImpl::recordElement(ElementKind kind, db2::Element* element)
{
    if (element == nullptr)
        return;
    m_elements[kind].push_back(element);
    const db2::Node* node = element->node();
    const bool entry = node->nodeTemplate()->typeId() == kSelectionEntryType;
    // A new connection counts only when an entry is the receiving end and a selection node is the
    // source.
    if (kind == kReferenceCreated && entry && element->input() != nullptr &&
        element->input()->node()->nodeTemplate()->typeId() == kSelectionNodeType)
        m_selectionChanged = true;
    // For a removed connection the source is not examined; that it ended at an entry is enough.
    if (kind == kReferenceDestroyed && entry)
        m_selectionChanged = true;
}

// Returns the position the node had, or -1 if it was not recorded under this kind. Only the first
// occurrence is removed.
int DatabaseChangeSetImpl::retractNode(NodeKind kind, db2::Node* node)
{
    auto& list = m_nodes[kind];
    const auto it = std::find(list.begin(), list.end(), node);
    if (it == list.end())
        return -1;
    // Taken before the erase, which invalidates the iterator.
    const int position = int(it - list.begin());
    list.erase(it);
    removeFromTypes(kind, node);
    // The name at the same position must go too, or later names would shift against their nodes.
    // Removing position 1 of three renames moves the third to index 1 in both lists.
    if (kind == kRenamed && std::size_t(position) < m_previousNames.size())
        m_previousNames.erase(m_previousNames.begin() + position);
    return position;
}

void DatabaseChangeSetImpl::retractElement(ElementKind kind, db2::Element* element)
{
    auto& list = m_elements[kind];
    const auto it = std::find(list.begin(), list.end(), element);
    // An element that was not recorded is ignored. m_selectionChanged keeps its value, as it is
    // lowered by clear() and not by a retraction.
    if (it != list.end())
        list.erase(it);
}

db2::Node* DatabaseChangeSetImpl::node(NodeKind kind, std::size_t i) const
{
    return i < m_nodes[kind].size() ? m_nodes[kind][i] : nullptr;
}

db2::Element* DatabaseChangeSetImpl::element(ElementKind kind, std::size_t i) const
{
    return i < m_elements[kind].size() ? m_elements[kind][i] : nullptr;
}

void DatabaseChangeSetImpl::assign(const db2::ChangeSet& other)
{
    // Without this check clear() would empty the source before it is read.
    if (&other == this)
        return;
    clear();
    // Reads through the base interface, so a source of any class will do. The type tables are
    // rebuilt from the nodes instead of being copied.
    for (int k = 0; k < kNumNodeKinds; ++k)
        for (std::size_t i = 0; i < other.nodeCount(NodeKind(k)); ++i) {
            db2::Node* n = other.node(NodeKind(k), i);
            m_nodes[k].push_back(n);
            addToTypes(NodeKind(k), n);
        }
    for (int k = 0; k < kNumElementKinds; ++k)
        for (std::size_t i = 0; i < other.elementCount(ElementKind(k)); ++i)
            m_elements[k].push_back(other.element(ElementKind(k), i));
    // Names and the selection flag exist only in this class; with another source they stay as
    // clear() left them, empty and false.
    if (const auto* record = dynamic_cast<const DatabaseChangeSetImpl*>(&other)) {
        m_previousNames = record->m_previousNames;
        m_selectionChanged = record->m_selectionChanged;
    }
}

void DatabaseChangeSetImpl::clear()
{
    for (auto& list : m_nodes)
        list.clear();
    for (auto& list : m_elements)
        list.clear();
    // Since map entries are not erased, a reference obtained from nodesOfType stays valid over a
    // clear, although its list is then empty.
    for (auto& table : m_byType)
        for (auto& entry : table)
            entry.second.clear(); // the tables keep their entries
    m_previousNames.clear();
    m_selectionChanged = false;
}

void DatabaseChangeSetImpl::reserve()
{
    // Capacity only; sizes and contents stay the same. The next loop starts at 1 because kCreated
    // is taken to be kind 0.
    m_nodes[kCreated].reserve(32768);
    for (int k = 1; k < kNumNodeKinds; ++k)
        m_nodes[k].reserve(1024);
    m_previousNames.reserve(1024);
    // Relies on the order of the enum: kReferenceCreated and the kinds after it get 4096 places,
    // those before it 1024.
    for (int k = 0; k < kNumElementKinds; ++k)
        m_elements[k].reserve(k >= kReferenceCreated ? 4096 : 1024);
}

void DatabaseChangeSetImpl::sortCreated()
{
    // Stable, so nodes that compare equal keep the order in which they were recorded. The type
    // tables are not sorted and keep recording order.
    std::stable_sort(m_nodes[kCreated].begin(), m_nodes[kCreated].end(), db2::BreadthFirstSortFunctor());
}

void DatabaseChangeSetImpl::sortDestroyed()
{
    // Deepest first, so observers hear of children before their parents; nodes of one depth
    // come in reverse order of destruction.
    auto& destroyed = m_nodes[kDestroyed];
    // Sorting and then reversing is not the same as sorting with the opposite comparison. With P
    // at depth 1 and then Q and R at depth 2, the sort gives P, Q, R and the reversal R, Q, P; an
    // opposite stable sort would give Q, R, P.
    std::stable_sort(destroyed.begin(), destroyed.end(), db2::BreadthFirstSortFunctor());
    std::reverse(destroyed.begin(), destroyed.end());
}

const Nodes& DatabaseChangeSetImpl::nodesOfType(NodeKind kind, unsigned typeId) const
{
    // Uses find instead of operator[], which would add an entry and cannot be called on a const
    // map.
    const auto it = m_byType[kind].find(typeId);
    return it == m_byType[kind].end() ? emptyNodes() : it->second;
}

// ---- the view

DatabaseChangeSet::~DatabaseChangeSet() = default;

Node* DatabaseChangeSet::nodeAt(db2::ChangeSet::NodeKind kind, std::size_t i) const
{
    return InternalUtilities::getNode(m_changes->node(kind, i));
}

Attribute DatabaseChangeSet::attributeAt(db2::ChangeSet::ElementKind kind, std::size_t i) const
{
    db2::Element* e = m_changes->element(kind, i);
    // No handle is given out for an element whose node is destroyed. The result can therefore be
    // empty even when i is below the count, and callers must test it.
    if (e == nullptr || e->node()->isDestroyed())
        return Attribute();
    return Attribute(e);
}

AttributeArray DatabaseChangeSet::ResizedAttributeArray(std::size_t i) const
{
    db2::Element* e = m_changes->element(db2::ChangeSet::kArrayResized, i);
    return AttributeArray(e != nullptr && !e->node()->isDestroyed() ? e : nullptr);
}

const Nodes& DatabaseChangeSet::ofType(db2::ChangeSet::NodeKind kind, unsigned typeId) const
{
    // The type tables belong to DatabaseChangeSetImpl; a record of another class yields the shared
    // empty list.
    const auto* record = dynamic_cast<const DatabaseChangeSetImpl*>(m_changes);
    return record != nullptr ? record->nodesOfType(kind, typeId) : emptyNodes();
}

AttributeArray DatabaseChangeSet::arrayAt(db2::ChangeSet::ElementKind kind, std::size_t i) const
{
    db2::Element* e = m_changes->element(kind, i);
    return AttributeArray(e != nullptr && !e->node()->isDestroyed() ? e : nullptr);
}

namespace {

// Destroyed nodes have left the tree: their former parents say where they were.
bool isBelow(const db2::Node* node, const db2::Node* ancestor)
{
    // The walk starts at the parent, so a node is not below itself. A null on either side gives
    // false.
    if (node == nullptr || ancestor == nullptr)
        return false;
    // The former parent is tried at each step, because ancestors may have been destroyed as well.
    // If A held B and B held C, and both B and C are gone, the walk from C still reaches B and
    // then A.
    for (const db2::Node* up = node->parent() != nullptr ? node->parent() : node->formerParent(); up != nullptr;
         up = up->parent() != nullptr ? up->parent() : up->formerParent())
        if (up == ancestor)
            return true;
    return false;
}

} // namespace

bool DatabaseChangeSet::descendantOfType(db2::ChangeSet::NodeKind kind, const Node* ancestor, unsigned typeId) const
{
    const db2::Node* top = InternalUtilities::getNode(ancestor);
    // Goes through the nodes filed under typeId, so nodes of derived types count too. The cost
    // grows with their number times their depth.
    for (Node* node : ofType(kind, typeId))
        if (isBelow(InternalUtilities::getNode(static_cast<const Node*>(node)), top))
            return true;
    return false;
}

bool DatabaseChangeSet::wasDescendantTypeCreated(const Node* ancestor, unsigned typeId) const
{
    return descendantOfType(db2::ChangeSet::kCreated, ancestor, typeId);
}

bool DatabaseChangeSet::wasDescendantTypeDestroyed(const Node* ancestor, unsigned typeId) const
{
    return descendantOfType(db2::ChangeSet::kDestroyed, ancestor, typeId);
}

bool DatabaseChangeSet::wasDescendantTypeReparented(const Node* ancestor, unsigned typeId) const
{
    // A node is placed by its current parent if it has one: after a move from A to B it counts as
    // below B.
    return descendantOfType(db2::ChangeSet::kReparented, ancestor, typeId);
}

bool DatabaseChangeSet::wasDescendantTypeReordered(const Node* ancestor, unsigned typeId) const
{
    return descendantOfType(db2::ChangeSet::kReordered, ancestor, typeId);
}

bool DatabaseChangeSet::wasDescendantTypeRenamed(const Node* ancestor, unsigned typeId) const
{
    return descendantOfType(db2::ChangeSet::kRenamed, ancestor, typeId);
}

bool DatabaseChangeSet::wasDescendantTypeChanged(const Node* ancestor, unsigned typeId) const
{
    return descendantOfType(db2::ChangeSet::kChanged, ancestor, typeId);
}

bool DatabaseChangeSet::wasDescendantTypeChanged(const Node* ancestor, unsigned typeId, const std::size_t* attributes,
                                                 std::size_t count) const
{
    const db2::Node* top = InternalUtilities::getNode(ancestor);
    for (Node* node : ofType(db2::ChangeSet::kChanged, typeId)) {
        const db2::Node* stored = InternalUtilities::getNode(static_cast<const Node*>(node));
        // Nodes elsewhere in the tree are passed over before their attributes are looked up.
        if (!isBelow(stored, top))
            continue;
        // With a null list or a count of 0 nothing is tested, so the answer is false even if such
        // a node changed.
        for (std::size_t i = 0; attributes != nullptr && i < count; ++i)
            if (m_changes->contains(db2::ChangeSet::kAttributeChanged, stored->element(attributes[i])))
                return true;
    }
    return false;
}

bool DatabaseChangeSet::hasChanged(const Node* node) const
{
    return m_changes->contains(db2::ChangeSet::kChanged, InternalUtilities::getNode(node));
}

bool DatabaseChangeSet::hasChanged(const ConstAttribute& attribute) const
{
    return m_changes->contains(db2::ChangeSet::kAttributeChanged, attribute.element());
}

bool DatabaseChangeSet::wasRenamed(const Node* node) const
{
    return m_changes->contains(db2::ChangeSet::kRenamed, InternalUtilities::getNode(node));
}

bool DatabaseChangeSet::wasRenamed(const ConstAttribute& attribute) const
{
    // The handle may stand for a plain attribute or an array, and the two are recorded under
    // separate kinds, so both lists are asked.
    return m_changes->contains(db2::ChangeSet::kAttributeRenamed, attribute.element()) ||
           m_changes->contains(db2::ChangeSet::kArrayRenamed, attribute.element());
}

bool DatabaseChangeSet::wasResized(const ConstAttributeArray& array) const
{
    return m_changes->contains(db2::ChangeSet::kArrayResized, array.element());
}

bool DatabaseChangeSet::wasDestroyed(const ConstAttribute& attribute) const
{
    // Asks both kinds for the same reason as wasRenamed.
    return m_changes->contains(db2::ChangeSet::kAttributeDestroyed, attribute.element()) ||
           m_changes->contains(db2::ChangeSet::kArrayDestroyed, attribute.element());
}

bool DatabaseChangeSet::hasTopologicalChange() const
{
    // The counts are unsigned, so the sum is 0 only when all six are. Renames, value changes and
    // array resizes do not count.
    return CreatedNodeCount() + DestroyedNodeCount() + ReparentedNodeCount() + ReorderedNodeCount() +
               CreatedReferenceCount() + DestroyedReferenceCount() !=
           0;
}

bool DatabaseChangeSet::hasChangedAny(const ConstAttributes& attributes) const
{
    // Stops at the first changed attribute; hasChangedAll stops at the first unchanged one.
    for (const ConstAttribute& attribute : attributes)
        if (hasChanged(attribute))
            return true;
    return false;
}

bool DatabaseChangeSet::hasChangedAll(const ConstAttributes& attributes) const
{
    for (const ConstAttribute& attribute : attributes)
        if (!hasChanged(attribute))
            return false;
    return true;
}

bool DatabaseChangeSet::wasRenamedAny(const ConstAttributes& attributes) const
{
    for (const ConstAttribute& attribute : attributes)
        if (wasRenamed(attribute))
            return true;
    return false;
}

bool DatabaseChangeSet::wasRenamedAll(const ConstAttributes& attributes) const
{
    for (const ConstAttribute& attribute : attributes)
        if (!wasRenamed(attribute))
            return false;
    return true;
}

bool DatabaseChangeSet::wasDestroyed(const Node* node) const
{
    return m_changes->contains(db2::ChangeSet::kDestroyed, InternalUtilities::getNode(node));
}

bool DatabaseChangeSet::hasSelectionChanged() const
{
    // A record of another class keeps no such flag and is reported as unchanged.
    const auto* record = dynamic_cast<const DatabaseChangeSetImpl*>(m_changes);
    return record != nullptr && record->selectionChanged();
}

const wchar_t* DatabaseChangeSet::PreviousName(std::size_t i) const
{
    const auto* record = dynamic_cast<const DatabaseChangeSetImpl*>(m_changes);
    if (record == nullptr || i >= record->previousNames().size())
        return nullptr;
    // The pointer refers to the record's own string, so copy the text if it is needed after the
    // record is cleared or altered.
    return record->previousNames()[i].c_str();
}

// ---- scene records

void SceneChangeSetImpl::recordNode(NodeKind kind, db2::Node* node, const String* previousName)
{
    DatabaseChangeSetImpl::recordNode(kind, node, previousName);
    // A new node may alter what is shown, so its creation is enough, whatever its type.
    if (kind == kCreated && node != nullptr)
        m_visibilityChanged = true;
}

void SceneChangeSetImpl::recordElement(ElementKind kind, db2::Element* element)
{
    // The base files the element; the test after it raises the flag for a whole attribute but not
    // for an array element. The node's template must carry all bits of the mask.
    DatabaseChangeSetImpl::recordElement(kind, element);
    // A scene-graph node's first own attribute is its visibility.
    if (kind == kAttributeChanged && element != nullptr && !element->isArrayElement() && element->id() == 6 &&
        (element->node()->nodeTemplate()->flags() & m_mask) == m_mask)
        m_visibilityChanged = true;
}

void SceneChangeSetImpl::assign(const db2::ChangeSet& other)
{
    if (&other == this)
        return;
    // The base calls the virtual clear(), which here also lowers m_visibilityChanged. It then
    // fills the lists directly and not through recordNode, so copied creations do not raise the
    // flag; it is taken from the source if that is a scene record and stays false otherwise.
    DatabaseChangeSetImpl::assign(other);
    if (const auto* record = dynamic_cast<const SceneChangeSetImpl*>(&other))
        m_visibilityChanged = record->m_visibilityChanged;
}

void SceneChangeSetImpl::clear()
{
    // The base part must be cleared too, as it holds the lists, names and selection flag.
    DatabaseChangeSetImpl::clear();
    m_visibilityChanged = false;
}

bool SceneChangeSet::hasVisibilityChange() const
{
    // A view may be built over a plain database record, in which case the answer is false.
    const auto* record = dynamic_cast<const SceneChangeSetImpl*>(this->record());
    return record != nullptr && record->visibilityChanged();
}

} // namespace kvx
