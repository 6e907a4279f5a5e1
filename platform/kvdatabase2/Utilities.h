#pragma once

// Path and structure utilities. Every change goes through the given chain top, so the
// links above the core see each step.
//
// Path syntax: "|" is the root, "|A|B" an absolute node path, "A|B" one relative to a
// start node; "node.attr" names an attribute, "attr[3]" an element of an attribute array.
// Inside a name the characters | . [ ] and \ are escaped with a backslash.

#include "platform/kvdatabase2/CoreManager.h"

namespace db2 {

KVDATABASE2_API int dbu_pathToNode(const String& path, Node* start, Node*& out);
KVDATABASE2_API int dbu_pathToAttribute(const String& path, Node* start, Element*& out);
/// Splits "nodepath.attr[3]" into the node path, the attribute's unescaped name and the item
/// index (-1 when there is none); false when the path is malformed.
KVDATABASE2_API bool dbu_splitAttributePath(const String& path, String& nodePart, String& attribute,
                                            long long& index);
KVDATABASE2_API int dbu_pathToAttributeArray(const String& path, Node* start, Element*& out);
/// The path of node, relative to relativeTo or, when null, absolute.
KVDATABASE2_API int dbu_nodeToPath(const Node* node, const Node* relativeTo, String& out);
KVDATABASE2_API int dbu_attributeToPath(const Element* element, const Node* relativeTo, String& out);
/// 0 when the text parses as a node path.
KVDATABASE2_API int dbu_validatePath(const String& path);
/// Appends name to out with its path characters escaped.
KVDATABASE2_API void dbu_escapePathTokens(const String& name, String& out);

/// Destroys node and everything below it, leaves first.
KVDATABASE2_API int dbu_destroyNodeRecursively(DataInterface* top, Node* node);
/// Destroys node after moving its children to its parent, in its place.
KVDATABASE2_API int dbu_destroyNodeButNotChildren(DataInterface* top, Node* node);
KVDATABASE2_API int dbu_resizeAttributeArray(DataInterface* top, Element* array, std::size_t size);
/// Removes the destination's input and leaves it holding the value it last had.
KVDATABASE2_API int dbu_copyAndDestroyReference(DataInterface* top, Element* destination);
/// Copies node and its subtree under parent (before next, or last) with the given name
/// (empty: the node's own), across databases too. With references the connections inside
/// the subtree are made again between the copies, and those from outside only when both
/// ends are in one database. 0 on success, with the copy in out.
KVDATABASE2_API int dbu_copyNodeRecursively(DataInterface* top, Node* node, Node* parent, Node* next,
                                            const String& name, bool references, Node*& out);
/// Copies the node alone (no children, no connections) under parent.
KVDATABASE2_API int dbu_copyNodeWithNoReferences(DataInterface* top, Node* node, Node* parent, Node* next,
                                                 const String& name, Node*& out);
/// Moves a's input and outputs to b.
KVDATABASE2_API int dbu_transferReferences(DataInterface* top, Element* a, Element* b);

} // namespace db2
