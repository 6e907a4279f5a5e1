#pragma once

// Node objects are made through the KVTL allocator. Node classes keep their constructors
// protected, so they are built through a derived shell that adds nothing.

#include "kvtl/allocator.h"

#include <new>

namespace kvx {

class Node;

template <typename T>
struct NodeShell : T
{
};

template <typename T>
Node* allocateNode()
{
    void* block = kvtl::KVTLAlloc(sizeof(NodeShell<T>));
    return block != nullptr ? new (block) NodeShell<T> : nullptr;
}

} // namespace kvx
