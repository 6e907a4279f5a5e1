#pragma once

// The links between scene-graph transforms, their shapes and the data nodes behind them, made
// through the nodes' attributes by name: a node type that lacks an attribute simply skips the
// step that needs it.

#include "kvx2/src/Attribute.h"

namespace kvx {

class Node;

namespace sceneGraphLinks {

Attribute attributeOf(Node* node, const wchar_t* name);
/// Makes the source attribute drive the destination; false when either is missing.
bool connectByName(Node* source, const wchar_t* sourceName, Node* destination, const wchar_t* destinationName,
                   bool replace);
/// The child's bounds feed new elements of the parent's child-bound arrays.
void connectChildBounds(Node* parent, Node* child);
/// The child takes the parent's world matrix and scale, and feeds its bounds.
void connectChildTransform(Node* parent, Node* child);
/// The instance takes its local matrix and scale from the transform data node.
void setTransformNode(Node* instance, Node* transform);
/// The shape instance shows the data node, unless it shows one already.
void connectToInstance(Node* data, Node* instance);

} // namespace sceneGraphLinks
} // namespace kvx
