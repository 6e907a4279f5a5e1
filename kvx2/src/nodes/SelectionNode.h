#pragma once

// The selection kept inside a database ("|Selection"): one entry child per selected node,
// each entry connected to the node it selects, so the selection is saved and undone like
// any other data.

#include "kvx2/src/Node.h"
#include "kvx2/src/SelectionList.h"

namespace kvx {

class KVX2_API SelectionEntryNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2019;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"SelectionEntryNode"; }
    enum : std::size_t { kSelectedNode = 6, kParentSelectionNode = 7 };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    /// Connects SelectedNode from the node's anchor.
    Status select(Node* node);
    /// The selected node, or null when it has gone.
    Node* getSelection() const;

protected:
    SelectionEntryNode() = default;
};

class KVX2_API SelectionNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2018;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"SelectionNode"; }
    enum : std::size_t { kSelectionEntries = 6 };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    /// Stores the listed nodes as entries (inside a change block); unless append, the old
    /// entries go first.
    void setSelection(const SelectionList& list, bool append);
    /// The stored nodes in entry order; the list is cleared first unless append.
    void getSelection(SelectionList& list, bool append) const;
    bool empty() const { return getFirstChild() == nullptr; }
    void clearSelection();

protected:
    SelectionNode() = default;
};

} // namespace kvx
