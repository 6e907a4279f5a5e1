#pragma once

// Small helpers shared by the built-in node types: reading compute elements, registering a
// type in one line, and the id lists of compute sets.

#include "kvx2/src/Module.h"
#include "kvx2/src/Node.h"

#include <initializer_list>
#include <vector>

namespace kvx::nodes {

inline ConstAttribute in(void** elements, std::size_t index)
{
    return ConstAttribute(static_cast<db2::Element*>(elements[index]));
}

inline ComputeAttribute out(void** elements, std::size_t index)
{
    return ComputeAttribute(static_cast<db2::Element*>(elements[index]));
}

constexpr std::size_t kEndOfIds = ~std::size_t(0);

/// Adds one compute set from two id lists.
inline Status addComputeSet(NodeTemplate& t, std::initializer_list<std::size_t> inputs,
                            std::initializer_list<std::size_t> outputs, ComputeFunction function)
{
    std::vector<std::size_t> ins(inputs), outs(outputs);
    ins.push_back(kEndOfIds);
    outs.push_back(kEndOfIds);
    return t.addComputeSet(ins.data(), outs.data(), function);
}

/// The node that owns the input of an attribute, or null.
inline Node* inputOwner(const ConstAttribute& attribute)
{
    const ConstAttribute input = attribute.getInput();
    return input.isValid() ? const_cast<Node*>(input.getNode()) : nullptr;
}

/// A node of the type when it is one (or derives from it).
template <typename T>
T* nodeAs(Node* node)
{
    return node != nullptr && node->is(T::kClassTypeId) ? static_cast<T*>(node) : nullptr;
}
template <typename T>
const T* nodeAs(const Node* node)
{
    return node != nullptr && node->is(T::kClassTypeId) ? static_cast<const T*>(node) : nullptr;
}

} // namespace kvx::nodes

#include "kvx2/src/HostApplication.h"

namespace kvx::nodes {

/// The attribute flag of values that change what a viewport draws.
inline unsigned affectsRenderFlag()
{
    return HostApplication::getDynamicFlags().affectsRender;
}

} // namespace kvx::nodes
