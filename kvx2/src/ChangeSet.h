/*
 * Separates the record that is written during changes from the views that read it. A record keeps
 * its entries by kind, in order, and files nodes by type as well; a view holds one pointer to a
 * record and turns db2 nodes and elements into kvx objects and handles on each call. The scene
 * variants add a visibility flag to the record and the matching question to the view. The instance
 * classes join a record and its view in one object, written through impl() and read through the
 * inherited methods.
 */
#pragma once

// Change sets: what one commit changed, by kind. DatabaseChangeSetImpl is the record the
// database's change manager fills; DatabaseChangeSet is the read-only view observers get.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/AttributeArray.h"
#include "platform/kvdatabase2/ChangeSet.h"

#include <map>
#include <vector>

namespace kvx {

// Entries are plain pointers that the record does not delete. Nothing here removes duplicates:
// recording a node twice under one kind lists it twice.
class KVX2_API DatabaseChangeSetImpl : public db2::ChangeSet
{
public:
    // previousName is read only for kRenamed and may be null for the other kinds. Null nodes and
    // nodes without a kvx object are ignored.
    void recordNode(NodeKind kind, db2::Node* node, const String* previousName) override;
    void recordElement(ElementKind kind, db2::Element* element) override;
    // Gives the position the node had in its list, or -1 if it was not there.
    int retractNode(NodeKind kind, db2::Node* node) override;
    void retractElement(ElementKind kind, db2::Element* element) override;
    std::size_t nodeCount(NodeKind kind) const override { return m_nodes[kind].size(); }
    std::size_t elementCount(ElementKind kind) const override { return m_elements[kind].size(); }
    // Null past the end, as for element().
    db2::Node* node(NodeKind kind, std::size_t i) const override;
    db2::Element* element(ElementKind kind, std::size_t i) const override;
    // Replaces the present content; assigning a record to itself does nothing.
    void assign(const db2::ChangeSet& other) override;
    void clear() override;
    // Sets capacity aside for large commits; it records nothing.
    void reserve() override;
    // The two sorts reorder the lists by kind and not those by type, so CreatedNode(i) and
    // CreatedNodes(typeId) may follow different orders.
    void sortCreated() override;
    void sortDestroyed() override;

    /// Nodes of a kind whose type is or derives from typeId; an empty list when none.
    const Nodes& nodesOfType(NodeKind kind, unsigned typeId) const;
    // Runs parallel to the kRenamed list.
    const StringArray& previousNames() const { return m_previousNames; }
    // Once raised, the flag stays up until clear() or assign().
    bool selectionChanged() const { return m_selectionChanged; }

private:
    void addToTypes(NodeKind kind, db2::Node* node);
    void removeFromTypes(NodeKind kind, db2::Node* node);

    // Indexed by kind, so the enum values must run from 0 without gaps up to kNumNodeKinds.
    std::vector<db2::Node*> m_nodes[kNumNodeKinds];
    std::vector<db2::Element*> m_elements[kNumElementKinds];
    // Maps a type id to the objects of that type, one map per kind. An object appears under its
    // own type and each base type, so adding or removing one has to touch all those lists.
    std::map<unsigned, Nodes> m_byType[kNumNodeKinds];
    StringArray m_previousNames;
    bool m_selectionChanged = false;
};

/// The view observers receive; it does not own the record.
class KVX2_API DatabaseChangeSet
{
public:
    // The pointer is kept without a check and the counts dereference it, so it must not be null
    // and the record must outlive the view.
    explicit DatabaseChangeSet(const db2::ChangeSet* changes) : m_changes(changes) {}
    // Virtual because scene and settings views derive from this class and may be destroyed through
    // it.
    virtual ~DatabaseChangeSet();

    // Counts what was recorded, which for attributes can exceed the number of usable handles, as
    // elements of destroyed nodes are counted too.
    std::size_t CreatedNodeCount() const { return count(db2::ChangeSet::kCreated); }
    std::size_t DestroyedNodeCount() const { return count(db2::ChangeSet::kDestroyed); }
    std::size_t ReparentedNodeCount() const { return count(db2::ChangeSet::kReparented); }
    std::size_t ReorderedNodeCount() const { return count(db2::ChangeSet::kReordered); }
    std::size_t RenamedNodeCount() const { return count(db2::ChangeSet::kRenamed); }
    std::size_t ChangedNodeCount() const { return count(db2::ChangeSet::kChanged); }
    std::size_t CreatedDynamicAttributeCount() const { return count(db2::ChangeSet::kAttributeCreated); }
    std::size_t DestroyedDynamicAttributeCount() const { return count(db2::ChangeSet::kAttributeDestroyed); }
    std::size_t RenamedDynamicAttributeCount() const { return count(db2::ChangeSet::kAttributeRenamed); }
    std::size_t CreatedDynamicAttributeArrayCount() const { return count(db2::ChangeSet::kArrayCreated); }
    std::size_t DestroyedDynamicAttributeArrayCount() const { return count(db2::ChangeSet::kArrayDestroyed); }
    std::size_t RenamedDynamicAttributeArrayCount() const { return count(db2::ChangeSet::kArrayRenamed); }
    std::size_t ResizedAttributeArrayCount() const { return count(db2::ChangeSet::kArrayResized); }
    std::size_t CreatedReferenceCount() const { return count(db2::ChangeSet::kReferenceCreated); }
    std::size_t DestroyedReferenceCount() const { return count(db2::ChangeSet::kReferenceDestroyed); }
    std::size_t ChangedAttributeCount() const { return count(db2::ChangeSet::kAttributeChanged); }

    Node* CreatedNode(std::size_t i) const { return nodeAt(db2::ChangeSet::kCreated, i); }
    Node* DestroyedNode(std::size_t i) const { return nodeAt(db2::ChangeSet::kDestroyed, i); }
    Node* ReparentedNode(std::size_t i) const { return nodeAt(db2::ChangeSet::kReparented, i); }
    Node* ReorderedNode(std::size_t i) const { return nodeAt(db2::ChangeSet::kReordered, i); }
    Node* RenamedNode(std::size_t i) const { return nodeAt(db2::ChangeSet::kRenamed, i); }
    Node* ChangedNode(std::size_t i) const { return nodeAt(db2::ChangeSet::kChanged, i); }
    // The attribute accessors return an empty handle past the end and for an element whose node
    // has been destroyed, so test the result even for i below the count.
    Attribute CreatedDynamicAttribute(std::size_t i) const { return attributeAt(db2::ChangeSet::kAttributeCreated, i); }
    Attribute DestroyedDynamicAttribute(std::size_t i) const { return attributeAt(db2::ChangeSet::kAttributeDestroyed, i); }
    Attribute RenamedDynamicAttribute(std::size_t i) const { return attributeAt(db2::ChangeSet::kAttributeRenamed, i); }
    Attribute CreatedReference(std::size_t i) const { return attributeAt(db2::ChangeSet::kReferenceCreated, i); }
    Attribute DestroyedReference(std::size_t i) const { return attributeAt(db2::ChangeSet::kReferenceDestroyed, i); }
    Attribute ChangedAttribute(std::size_t i) const { return attributeAt(db2::ChangeSet::kAttributeChanged, i); }
    AttributeArray ResizedAttributeArray(std::size_t i) const;

    // The lists by type include derived types. The reference points into the record and follows
    // its later changes: after a clear the same list is empty.
    const Nodes& CreatedNodes(unsigned typeId) const { return ofType(db2::ChangeSet::kCreated, typeId); }
    const Nodes& DestroyedNodes(unsigned typeId) const { return ofType(db2::ChangeSet::kDestroyed, typeId); }
    const Nodes& ReparentedNodes(unsigned typeId) const { return ofType(db2::ChangeSet::kReparented, typeId); }
    const Nodes& ReorderedNodes(unsigned typeId) const { return ofType(db2::ChangeSet::kReordered, typeId); }
    const Nodes& RenamedNodes(unsigned typeId) const { return ofType(db2::ChangeSet::kRenamed, typeId); }
    const Nodes& ChangedNodes(unsigned typeId) const { return ofType(db2::ChangeSet::kChanged, typeId); }

    // As with single attributes, the array handle is made from a null element when the node has
    // been destroyed.
    AttributeArray CreatedDynamicAttributeArray(std::size_t i) const { return arrayAt(db2::ChangeSet::kArrayCreated, i); }
    AttributeArray DestroyedDynamicAttributeArray(std::size_t i) const { return arrayAt(db2::ChangeSet::kArrayDestroyed, i); }
    AttributeArray RenamedDynamicAttributeArray(std::size_t i) const { return arrayAt(db2::ChangeSet::kArrayRenamed, i); }

    /// Whether a node of that kind of change and type lies below the ancestor (destroyed
    /// nodes are placed where they were).
    bool wasDescendantTypeCreated(const Node* ancestor, unsigned typeId) const;
    bool wasDescendantTypeDestroyed(const Node* ancestor, unsigned typeId) const;
    bool wasDescendantTypeReparented(const Node* ancestor, unsigned typeId) const;
    bool wasDescendantTypeReordered(const Node* ancestor, unsigned typeId) const;
    bool wasDescendantTypeRenamed(const Node* ancestor, unsigned typeId) const;
    bool wasDescendantTypeChanged(const Node* ancestor, unsigned typeId) const;
    /// Also one of the listed attributes of that node must have changed.
    bool wasDescendantTypeChanged(const Node* ancestor, unsigned typeId, const std::size_t* attributes,
                                  std::size_t count) const;
    // The questions about a single node or attribute look for its underlying db2 object in the
    // list of that kind, so two handles to one element get the same answer.
    bool hasChanged(const Node* node) const;
    bool hasChanged(const ConstAttribute& attribute) const;
    bool wasRenamed(const Node* node) const;
    bool wasRenamed(const ConstAttribute& attribute) const;
    bool wasResized(const ConstAttributeArray& array) const;
    // Asks about the node's own destruction, whereas the attribute overload asks whether the
    // attribute was removed as such.
    bool wasDestroyed(const Node* node) const;
    bool wasDestroyed(const ConstAttribute& attribute) const;
    /// Nodes made, removed, moved or reordered, or connections made or removed.
    bool hasTopologicalChange() const;
    /// An empty list: false for Any, true for All.
    bool hasChangedAny(const ConstAttributes& attributes) const;
    bool hasChangedAll(const ConstAttributes& attributes) const;
    bool wasRenamedAny(const ConstAttributes& attributes) const;
    bool wasRenamedAll(const ConstAttributes& attributes) const;
    // False when the record is not a DatabaseChangeSetImpl, which alone keeps the flag.
    bool hasSelectionChanged() const;
    /// The i-th previous name of a renamed node; null past the end.
    const wchar_t* PreviousName(std::size_t i) const;

    // Lets derived views reach the record and cast it to a richer class, as SceneChangeSet does.
    const db2::ChangeSet* record() const { return m_changes; }

private:
    // Node and element kinds are separate enums, so the argument's type picks the overload and
    // thereby the group of lists.
    std::size_t count(db2::ChangeSet::NodeKind kind) const { return m_changes->nodeCount(kind); }
    std::size_t count(db2::ChangeSet::ElementKind kind) const { return m_changes->elementCount(kind); }
    Node* nodeAt(db2::ChangeSet::NodeKind kind, std::size_t i) const;
    Attribute attributeAt(db2::ChangeSet::ElementKind kind, std::size_t i) const;
    const Nodes& ofType(db2::ChangeSet::NodeKind kind, unsigned typeId) const;
    AttributeArray arrayAt(db2::ChangeSet::ElementKind kind, std::size_t i) const;
    bool descendantOfType(db2::ChangeSet::NodeKind kind, const Node* ancestor, unsigned typeId) const;

    // Not owned. Copying a view copies this pointer, and both views then read the same record.
    const db2::ChangeSet* m_changes;
};

/// The view settings observers receive; it adds nothing to the database view.
class KVX2_API SettingsChangeSet : public DatabaseChangeSet
{
public:
    using DatabaseChangeSet::DatabaseChangeSet;
};

/// The record of a scene: it also notes changes that may alter what is shown.
class KVX2_API SceneChangeSetImpl : public DatabaseChangeSetImpl
{
public:
    /// mask: the node-template flags a node must carry for its first attribute to count as
    /// its visibility.
    explicit SceneChangeSetImpl(unsigned mask) : m_mask(mask) {}
    // Both record overrides call the base first and then decide whether to raise the visibility
    // flag.
    void recordNode(NodeKind kind, db2::Node* node, const String* previousName) override;
    void recordElement(ElementKind kind, db2::Element* element) override;
    // Takes the visibility flag over only from another scene record; from any other source it ends
    // up false.
    void assign(const db2::ChangeSet& other) override;
    void clear() override;
    bool visibilityChanged() const { return m_visibilityChanged; }

private:
    // All bits must be present in the template's flags. With a mask of 6, flags of 7 pass and
    // flags of 2 do not; a mask of 0 lets each node pass.
    unsigned m_mask;
    // Raised by a node's creation or by a change of a visibility attribute, and lowered by
    // clear(). Retracting the entry later does not lower it.
    bool m_visibilityChanged = false;
};

/// The view scene observers receive.
class KVX2_API SceneChangeSet : public DatabaseChangeSet
{
public:
    using DatabaseChangeSet::DatabaseChangeSet;
    // Needs a SceneChangeSetImpl behind the view and returns false over any other record.
    bool hasVisibilityChange() const;
};

/// A change set that owns its record.
class KVX2_API DatabaseChangeSetInstance : public DatabaseChangeSet
{
public:
    // The base is constructed before the member, so the record does not exist yet when its address
    // is passed. This works because the base constructor just stores the pointer; it must not read
    // through it.
    DatabaseChangeSetInstance() : DatabaseChangeSet(&m_record) {}
    // A copied view would keep pointing at the record of the original, not at its own, so copying
    // is ruled out.
    DatabaseChangeSetInstance(const DatabaseChangeSetInstance&) = delete;
    DatabaseChangeSetInstance& operator=(const DatabaseChangeSetInstance&) = delete;
    // The way to write to the record; the inherited methods see each change at once, since they
    // read the same object.
    DatabaseChangeSetImpl& impl() { return m_record; }

private:
    DatabaseChangeSetImpl m_record;
};

class KVX2_API SceneChangeSetInstance : public SceneChangeSet
{
public:
    // The mask reaches the record after the base view has stored its address, so the same rule
    // holds: the base constructors must not use the record.
    explicit SceneChangeSetInstance(unsigned mask) : SceneChangeSet(&m_record), m_record(mask) {}
    // Not copyable for the same reason as DatabaseChangeSetInstance.
    SceneChangeSetInstance(const SceneChangeSetInstance&) = delete;
    SceneChangeSetInstance& operator=(const SceneChangeSetInstance&) = delete;
    SceneChangeSetImpl& impl() { return m_record; }

private:
    // Has to be a scene record, or hasVisibilityChange() would find none and return false.
    SceneChangeSetImpl m_record;
};

} // namespace kvx
