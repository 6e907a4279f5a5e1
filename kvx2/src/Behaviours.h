#pragma once

// Rules for which nodes may move under which parents, and what dropping one node on another
// does. Modules register them with the host; nodes consult them.

#include "kvx2/src/Collections.h"
#include "kvx2/src/Status.h"

namespace kvx {

/// The node types a behaviour is interested in.
class KVX2_API BehaviourTypes
{
public:
    Status addType(unsigned typeId);
    Status removeType(unsigned typeId);
    /// The node is, or derives from, a listed type.
    bool interestedIn(const Node* node) const;

private:
    pod_vector<unsigned> m_types;
};

class KVX2_API ReparentBehaviour : public BehaviourTypes
{
public:
    virtual ~ReparentBehaviour();
    virtual bool canReparent(const Node* child, const Node* newParent) const;
};

class KVX2_API DragDropBehaviour : public BehaviourTypes
{
public:
    virtual ~DragDropBehaviour();
    virtual bool onDragDrop(Node* dragged, Node* target);
    virtual bool canDragDrop(const Node* dragged, const Node* target) const;
};

/// Nothing may be moved under a node of the parent type.
class KVX2_API NoChildrenReparentBehaviour : public ReparentBehaviour
{
public:
    explicit NoChildrenReparentBehaviour(unsigned parentTypeId) { addType(parentTypeId); }
    bool canReparent(const Node*, const Node*) const override { return false; }
};

/// Under the parent type only the child type (or a derived type) may go.
class KVX2_API OneToOneReparentBehaviour : public ReparentBehaviour
{
public:
    OneToOneReparentBehaviour(unsigned parentTypeId, unsigned childTypeId) : m_childType(childTypeId) { addType(parentTypeId); }
    bool canReparent(const Node* child, const Node* newParent) const override;

private:
    unsigned m_childType;
};

/// Under the parent type only children of exactly the listed types may go.
class KVX2_API OneToManyReparentBehaviour : public ReparentBehaviour
{
public:
    explicit OneToManyReparentBehaviour(unsigned parentTypeId) { addType(parentTypeId); }
    bool addSupportedChildType(unsigned typeId);
    bool removeSupportedChildType(unsigned typeId);
    bool canReparent(const Node* child, const Node* newParent) const override;

private:
    UIntArray m_children; // ascending
};

} // namespace kvx
