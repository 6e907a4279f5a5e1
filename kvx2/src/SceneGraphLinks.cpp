/*
 * Wires nodes together by connecting attributes found by name: a parent's world matrix and scale
 * drive its child, while the child's bounds drive new elements in the parent's arrays. A link
 * whose source or destination is missing is skipped without an error reaching the caller.
 */
#include "kvx2/src/SceneGraphLinks.h"

#include "kvx2/src/AttributeArray.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/Node.h"

namespace kvx::sceneGraphLinks {

// A null node gives an invalid attribute, so callers test isValid() once for both cases.
Attribute attributeOf(Node* node, const wchar_t* name)
{
    return node != nullptr ? node->findAttribute(name) : Attribute();
}

/// Makes the source attribute drive the destination; false when either is missing.
bool connectByName(Node* source, const wchar_t* sourceName, Node* destination, const wchar_t* destinationName,
                   bool replace)
{
    Attribute from = attributeOf(source, sourceName);
    Attribute to = attributeOf(destination, destinationName);
    if (!from.isValid() || !to.isValid())
        return false;
    // An existing link counts as success and is left untouched.
    if (to.getInput() == from)
        return true;
    return bool(to.connect(from, replace, false));
}

/// A new last element of the array, driven by the source attribute.
void connectIntoNewElement(Node* source, const wchar_t* sourceName, Node* destination, const wchar_t* arrayName)
{
    Attribute from = attributeOf(source, sourceName);
    AttributeArray array = destination != nullptr ? destination->findAttributeArray(arrayName) : AttributeArray();
    if (!from.isValid() || !array.isValid())
        return;
    // The old size is the new element's index: an array of 2 grows to 3 and element 2 is driven.
    // Repeated calls append again.
    const std::size_t index = array.size();
    array.resize(index + 1);
    Attribute element = array[index];
    if (element.isValid())
        element.connect(from, true, false);
}

// Both arrays grow together, so equal lengths keep a child's bounds at one index.
void connectChildBounds(Node* parent, Node* child)
{
    connectIntoNewElement(child, L"MinBound", parent, L"ChildMinBounds");
    connectIntoNewElement(child, L"MaxBound", parent, L"ChildMaxBounds");
}

void connectChildTransform(Node* parent, Node* child)
{
    if (parent == nullptr || child == nullptr)
        return;
    connectByName(parent, L"WorldMatrix", child, L"ParentWorldMatrix", false);
    connectByName(parent, L"Scale", child, L"ParentScale", false);
    connectChildBounds(parent, child);
}

void setTransformNode(Node* instance, Node* transform)
{
    connectByName(transform, L"LocalMatrix", instance, L"LocalMatrix", true);
    connectByName(transform, L"Scale", instance, L"Scale", true);
}

void connectToInstance(Node* data, Node* instance)
{
    Attribute dataNode = attributeOf(instance, L"DataNode");
    // An instance that already has a data node keeps it.
    if (dataNode.isValid() && !dataNode.hasInput())
        connectByName(data, L"Instances", instance, L"DataNode", false);
}

} // namespace kvx::sceneGraphLinks
