#pragma once

// What one commit (or one pending report) changed, by kind. The framework supplies the
// implementation; the change manager records into it and retracts what cancels out.

#include "platform/kvdatabase2/Store.h"

namespace db2 {

class KVDATABASE2_API ChangeSet
{
public:
    enum NodeKind { kCreated = 0, kChanged, kDestroyed, kReparented, kReordered, kRenamed, kNumNodeKinds };
    enum ElementKind {
        kAttributeCreated = 0, kAttributeDestroyed, kAttributeRenamed, kArrayCreated, kArrayDestroyed, kArrayRenamed,
        kArrayResized, kReferenceCreated, kReferenceDestroyed, kAttributeChanged, kNumElementKinds
    };

    virtual ~ChangeSet();
    /// previousName is used by kRenamed only.
    virtual void recordNode(NodeKind kind, Node* node, const String* previousName) = 0;
    virtual void recordElement(ElementKind kind, Element* element) = 0;
    /// The position the record had, or -1 when it was not recorded.
    virtual int retractNode(NodeKind kind, Node* node) = 0;
    virtual void retractElement(ElementKind kind, Element* element) = 0;
    virtual std::size_t nodeCount(NodeKind kind) const = 0;
    virtual std::size_t elementCount(ElementKind kind) const = 0;
    virtual Node* node(NodeKind kind, std::size_t i) const = 0;
    virtual Element* element(ElementKind kind, std::size_t i) const = 0;
    virtual void assign(const ChangeSet& other) = 0;
    virtual void clear() = 0;
    virtual void reserve() = 0;
    virtual void sortCreated() = 0;
    virtual void sortDestroyed() = 0;

    bool contains(NodeKind kind, const Node* node) const;
    bool contains(ElementKind kind, const Element* element) const;
    bool empty() const;
};

/// Orders nodes by depth (a destroyed node by where it stood), then by their place among
/// their siblings.
struct KVDATABASE2_API BreadthFirstSortFunctor
{
    bool operator()(const Node* a, const Node* b) const;
};

} // namespace db2
