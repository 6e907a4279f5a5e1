/*
 * Records every successful database operation into a pending change set and hands that set to
 * observers once a commit succeeds. Each db_ override forwards to the next DataInterface link
 * first and touches the records only when the status is 0, so a failed call leaves them as they
 * were; db_clear is the exception. Records that cancel out are retracted, and changes to a node
 * created in the same set are mostly covered by its creation record. On commit the pending set is
 * copied to the committed one, emptied, sorted and reported. A modification counter lets the
 * pre-report passes detect that observers are still writing.
 */
#include "platform/kvdatabase2/ChangeManager.h"

#include <algorithm>

namespace db2 {

ChangeSet::~ChangeSet() = default;
DataObserver::~DataObserver() = default;
DataPreObserver::~DataPreObserver() = default;

// Linear scan by pointer identity, so the cost grows with the number of records of that kind; the
// change manager runs it on most operations.
bool ChangeSet::contains(NodeKind kind, const Node* n) const
{
    for (std::size_t i = 0, count = nodeCount(kind); i < count; ++i)
        if (node(kind, i) == n)
            return true;
    return false;
}

bool ChangeSet::contains(ElementKind kind, const Element* e) const
{
    for (std::size_t i = 0, count = elementCount(kind); i < count; ++i)
        if (element(kind, i) == e)
            return true;
    return false;
}

bool ChangeSet::empty() const
{
    for (int k = 0; k < kNumNodeKinds; ++k)
        if (nodeCount(NodeKind(k)) != 0)
            return false;
    for (int k = 0; k < kNumElementKinds; ++k)
        if (elementCount(ElementKind(k)) != 0)
            return false;
    return true;
}

namespace {

// A destroyed node is detached, so its depth is where it stood when it went.
const Node* placeOf(const Node* node)
{
    return node->parent() != nullptr ? node->parent() : node->formerParent();
}

// Counts the steps up to a node that has neither a parent nor a former parent, which gets depth 0.
// The walk also passes through destroyed ancestors: if C was destroyed under P, and P then under
// the root, C still gets depth 2 and P depth 1.
unsigned depthOf(const Node* node)
{
    unsigned depth = 0;
    for (const Node* n = placeOf(node); n != nullptr; n = placeOf(n))
        ++depth;
    return depth;
}

// Returns 0 for a node without a current parent, which includes detached ones, so destroyed nodes
// of equal depth compare as equivalent.
std::size_t siblingIndex(const Node* node)
{
    if (node->parent() == nullptr)
        return 0;
    const auto& siblings = node->parent()->children();
    return std::size_t(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
}

} // namespace

// Compares the pair (depth, sibling index). Nodes at the same depth and index under different
// parents are equivalent, so their relative order is left to the sort that uses this functor.
bool BreadthFirstSortFunctor::operator()(const Node* a, const Node* b) const
{
    const unsigned da = depthOf(a), db = depthOf(b);
    if (da != db)
        return da < db;
    return siblingIndex(a) < siblingIndex(b);
}

ChangeManager::ChangeManager(DataInterface* next, ChangeSet* committed, ChangeSet* pending, void* userData)
    : DataInterface(next), m_committed(committed), m_pending(pending), m_userData(userData)
{
}

// Keeps the first record of a kind and ignores later ones. After renames A to B to C in one set,
// the record therefore still carries A as the previous name, which is the name observers last
// knew.
void ChangeManager::recordNodeOnce(ChangeSet::NodeKind kind, Node* node, const String* previousName)
{
    if (createdHere(node) || m_pending->contains(kind, node))
        return;
    m_pending->recordNode(kind, node, previousName);
    ++m_modifications;
}

void ChangeManager::retractElementsOf(Node* node)
{
    // Walks each list from its end because retractElement removes entries while the loop runs; the
    // i-- > 0 test also copes with an empty list despite the unsigned index.
    for (int k = 0; k < ChangeSet::kNumElementKinds; ++k) {
        const auto kind = ChangeSet::ElementKind(k);
        for (std::size_t i = m_pending->elementCount(kind); i-- > 0;) {
            Element* element = m_pending->element(kind, i);
            if (element != nullptr && element->node() == node) {
                m_pending->retractElement(kind, element);
                ++m_modifications;
            }
        }
    }
}

int ChangeManager::db_createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out)
{
    const int status = DataInterface::db_createNode(typeId, name, parent, next, out);
    if (status == 0) {
        m_pending->recordNode(ChangeSet::kCreated, out, nullptr);
        ++m_modifications;
    }
    return status;
}

int ChangeManager::db_createUnknownNode(const String& typeName, const String& moduleId, const wchar_t* name,
                                        Node* parent, Node* next, Node*& out)
{
    const int status = DataInterface::db_createUnknownNode(typeName, moduleId, name, parent, next, out);
    if (status == 0) {
        m_pending->recordNode(ChangeSet::kCreated, out, nullptr);
        ++m_modifications;
    }
    return status;
}

int ChangeManager::db_destroyLeafNode(Node* node)
{
    if (node == nullptr)
        return 1;
    // Must be read before the retraction below, which removes the creation record this test looks
    // for.
    const bool wasCreated = createdHere(node);
    const int status = DataInterface::db_destroyLeafNode(node);
    if (status != 0)
        return status;
    // A node made and unmade in one set leaves no trace; otherwise only its end is news.
    for (int k = 0; k < ChangeSet::kNumNodeKinds; ++k)
        while (m_pending->retractNode(ChangeSet::NodeKind(k), node) >= 0)
            ++m_modifications;
    // Drops the element records of the node too, so that the report does not list elements whose
    // node is gone.
    retractElementsOf(node);
    if (!wasCreated)
        m_pending->recordNode(ChangeSet::kDestroyed, node, nullptr);
    ++m_modifications;
    return 0;
}

int ChangeManager::db_renameNode(Node* node, const wchar_t* name)
{
    // Copied before forwarding, since the node's name is different afterwards. Comparing it with
    // the resulting name means a rename to the same name records nothing.
    const String previous = node != nullptr ? node->name() : String();
    const int status = DataInterface::db_renameNode(node, name);
    if (status == 0 && previous != node->name())
        recordNodeOnce(ChangeSet::kRenamed, node, &previous);
    return status;
}

int ChangeManager::db_reparentNode(Node* node, Node* parent, Node* next, const wchar_t* name)
{
    const String previous = node != nullptr ? node->name() : String();
    const int status = DataInterface::db_reparentNode(node, parent, next, name);
    if (status == 0) {
        // A move can also change the name, so one call may leave both a reparented and a renamed
        // record.
        recordNodeOnce(ChangeSet::kReparented, node);
        if (previous != node->name())
            recordNodeOnce(ChangeSet::kRenamed, node, &previous);
    }
    return status;
}

int ChangeManager::db_reorderNode(Node* node, Node* next)
{
    const int status = DataInterface::db_reorderNode(node, next);
    if (status == 0)
        recordNodeOnce(ChangeSet::kReordered, node);
    return status;
}

int ChangeManager::db_createDynamicElement(const AttributeDefinition& definition, const wchar_t* name, Node* node,
                                           Element*& out)
{
    const int status = DataInterface::db_createDynamicElement(definition, name, node, out);
    if (status == 0 && !createdHere(node)) {
        m_pending->recordElement(out->isAttributeArray() ? ChangeSet::kArrayCreated : ChangeSet::kAttributeCreated, out);
        ++m_modifications;
    }
    return status;
}

int ChangeManager::db_destroyDynamicElement(Element* element)
{
    if (element == nullptr)
        return 1;
    // The array flag, the creation test and the owning node are all taken before the element is
    // destroyed; afterwards the pointer serves only as a key into the records.
    const bool array = element->isAttributeArray();
    const auto createdKind = array ? ChangeSet::kArrayCreated : ChangeSet::kAttributeCreated;
    const bool wasCreated = m_pending->contains(createdKind, element);
    Node* node = element->node();
    const int status = DataInterface::db_destroyDynamicElement(element);
    if (status != 0 || createdHere(node))
        return status;
    // Clears every earlier record of the element. One created in this set then vanishes without
    // trace, while one that existed before ends with just its destroyed record.
    for (int k = 0; k < ChangeSet::kNumElementKinds; ++k)
        if (m_pending->contains(ChangeSet::ElementKind(k), element)) {
            m_pending->retractElement(ChangeSet::ElementKind(k), element);
            ++m_modifications;
        }
    if (!wasCreated) {
        m_pending->recordElement(array ? ChangeSet::kArrayDestroyed : ChangeSet::kAttributeDestroyed, element);
        ++m_modifications;
    }
    return status;
}

int ChangeManager::db_renameDynamicElement(Element* element, const wchar_t* name)
{
    const int status = DataInterface::db_renameDynamicElement(element, name);
    if (status == 0 && !createdHere(element->node())) {
        const auto kind = element->isAttributeArray() ? ChangeSet::kArrayRenamed : ChangeSet::kAttributeRenamed;
        if (!m_pending->contains(kind, element)) {
            m_pending->recordElement(kind, element);
            ++m_modifications;
        }
    }
    return status;
}

int ChangeManager::db_resizeAttributeArray(Element* array, std::size_t size)
{
    const int status = DataInterface::db_resizeAttributeArray(array, size);
    if (status == 0 && !createdHere(array->node()) && !m_pending->contains(ChangeSet::kArrayResized, array)) {
        m_pending->recordElement(ChangeSet::kArrayResized, array);
        ++m_modifications;
    }
    return status;
}

int ChangeManager::db_createReference(Element* source, Element* destination, bool single)
{
    const int status = DataInterface::db_createReference(source, destination, single);
    if (status == 0) {
        // Recorded even when the destination's node was created in this set, unlike the other
        // element operations.
        m_pending->recordElement(ChangeSet::kReferenceCreated, destination);
        ++m_modifications;
    }
    return status;
}

int ChangeManager::db_destroyReference(Element* destination)
{
    const int status = DataInterface::db_destroyReference(destination);
    if (status == 0) {
        // Creating and then destroying a reference within one set cancels out; only a reference
        // that predates the set gets a destroyed record.
        if (m_pending->contains(ChangeSet::kReferenceCreated, destination))
            m_pending->retractElement(ChangeSet::kReferenceCreated, destination);
        else
            m_pending->recordElement(ChangeSet::kReferenceDestroyed, destination);
        ++m_modifications;
    }
    return status;
}

int ChangeManager::db_unlockAttribute(Element* element)
{
    const int status = DataInterface::db_unlockAttribute(element);
    if (status == 0 && element != nullptr && !createdHere(element->node())) {
        // An attribute changed twice is recorded once.
        if (!m_pending->contains(ChangeSet::kAttributeChanged, element)) {
            m_pending->recordElement(ChangeSet::kAttributeChanged, element);
            ++m_modifications;
        }
        // Marks the owning node as well: changing two attributes of one node yields two attribute
        // records but a single node record.
        recordNodeOnce(ChangeSet::kChanged, element->node());
    }
    return status;
}

// Repeats until a pass leaves the counter unchanged. If the first pass moves it from 5 to 6, a
// second runs, and 6 before and after ends with 0. Repeating a change already recorded does not
// move the counter, so an observer that sets the same attribute in every pass still settles. The
// commit methods below do not call this themselves.
int ChangeManager::preReportChanges(bool transient)
{
    for (int pass = 0; pass < kMaxPreReportPasses; ++pass) {
        const unsigned before = m_modifications;
        m_preObservers.notify([&](DataPreObserver* observer) { observer->preChange(this, m_pending, transient); });
        if (m_modifications == before)
            return 0;
    }
    return 1;
}

int ChangeManager::report(bool transient)
{
    if (m_pending->empty())
        return 0; // nothing changed: no one needs telling
    m_committed->assign(*m_pending);
    // Emptied before the observers run, so anything they write while being notified is collected
    // for the next report instead of being mixed into this one.
    m_pending->clear();
    m_committed->sortCreated();
    m_committed->sortDestroyed();
    m_observers.notify([&](DataObserver* observer) { observer->changed(this, m_committed, transient); });
    m_committed->clear();
    return 0;
}

int ChangeManager::db_commit(const wchar_t* description, const char* file, int line)
{
    const int status = DataInterface::db_commit(description, file, line);
    // A failed commit keeps the pending records, so a later successful one still reports them.
    if (status != 0)
        return status;
    return report(false);
}

int ChangeManager::db_commitTransient()
{
    const int status = DataInterface::db_commitTransient();
    if (status != 0)
        return status;
    return report(true);
}

int ChangeManager::db_clear()
{
    // Both sets hold plain pointers to nodes and elements, so they are emptied before the content
    // is cleared. The counter moves as well, so a clear during a pre-report pass counts as a
    // write.
    m_pending->clear();
    m_committed->clear();
    ++m_modifications;
    const int status = DataInterface::db_clear();
    // A clear is never a commit: observers hear only that the content went.
    m_observers.notify([&](DataObserver* observer) { observer->cleared(this); });
    return status;
}

} // namespace db2
