/*
 * Converts between nodes or elements and text paths, and builds larger edits out of basic
 * DataInterface operations. In a path, '|' separates node names, '.' introduces an attribute, [n]
 * picks an array element and a backslash makes the next character literal. Parsing goes through
 * two splitters, one for node paths and one for attribute paths, whose results are then looked up
 * in the tree. The editing helpers send their operations through the interface passed as top, so
 * that link sees a series of ordinary small edits. A helper that fails part way leaves its earlier
 * changes in place.
 */
#include "platform/kvdatabase2/Utilities.h"

#include <map>

namespace db2 {

namespace {

bool isPathToken(wchar_t c)
{
    return c == L'|' || c == L'.' || c == L'[' || c == L']' || c == L'\\';
}

// Splits a node path into unescaped names; false on a dangling escape or empty name.
bool splitNodePath(const String& path, bool& absolute, kvx::StringArray& names)
{
    names.clear();
    // A leading '|' marks an absolute path and is no separator, so scanning starts after it: |a|b
    // gives the names a and b.
    absolute = !path.empty() && path[0] == L'|';
    std::size_t i = absolute ? 1 : 0;
    if (i == path.size())
        return absolute; // "|" alone is the root; "" is nothing
    String current;
    for (; i < path.size(); ++i) {
        const wchar_t c = path[i];
        if (c == L'\\') {
            if (++i == path.size())
                return false;
            // Whatever follows the backslash is taken literally, so b\|c is the single name b|c.
            current.push_back(path[i]);
        } else if (c == L'|') {
            // Catches doubled separators, as in a||b.
            if (current.empty())
                return false;
            names.push_back(std::move(current));
            current.clear();
        } else if (isPathToken(c)) {
            // What arrives here is an unescaped '.', '[' or ']', which a node path cannot contain;
            // an attribute path has to be split first.
            return false;
        } else {
            current.push_back(c);
        }
    }
    // A trailing separator, as in a|, leaves the last name empty.
    if (current.empty())
        return false;
    names.push_back(std::move(current));
    return true;
}

Node* childNamed(Node* parent, const String& name)
{
    for (Node* child : parent->children())
        if (child->name() == name)
            return child;
    return nullptr;
}

// Splits "nodepath.attr[3]" at the first unescaped '.', and the index off the end.
bool splitAttributePath(const String& path, String& nodePart, String& attribute, long long& index)
{
    // As an example, |a|b.w[3] gives nodePart |a|b, attribute w and index 3.
    std::size_t dot = String::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == L'\\') {
            ++i;
            continue;
        }
        if (path[i] == L'.') {
            dot = i;
            break;
        }
    }
    // The node part keeps its escapes because dbu_pathToNode resolves them later; the attribute is
    // unescaped below. Without a dot the whole text is the attribute.
    nodePart = dot == String::npos ? String() : path.substr(0, dot);
    String rest = dot == String::npos ? path : path.substr(dot + 1);
    index = -1;
    if (!rest.empty() && rest.back() == L']') {
        // For w[3], open is 1 and the number is 4 - 1 - 2 = 1 character long. Negative numbers are
        // refused, which keeps -1 free to mean that no index was written.
        const std::size_t open = rest.find_last_of(L'[');
        if (open == String::npos || !parseNumber(rest.substr(open + 1, rest.size() - open - 2), index) || index < 0)
            return false;
        rest.resize(open);
    }
    attribute.clear();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == L'\\' && i + 1 < rest.size())
            ++i;
        attribute.push_back(rest[i]);
    }
    return !attribute.empty();
}

} // namespace

int dbu_pathToNode(const String& path, Node* start, Node*& out)
{
    out = nullptr;
    bool absolute = false;
    kvx::StringArray names;
    if (!splitNodePath(path, absolute, names))
        return 1;
    Node* node = start;
    // For an absolute path, start merely selects the database, since the search begins at its
    // root. A relative path is searched from start downwards.
    if (absolute) {
        if (start == nullptr)
            return 1;
        node = start->core()->root();
    }
    if (node == nullptr)
        return 1;
    for (const String& name : names) {
        node = childNamed(node, name);
        if (node == nullptr)
            return 1;
    }
    out = node;
    return 0;
}

int dbu_pathToAttribute(const String& path, Node* start, Element*& out)
{
    out = nullptr;
    String nodePart, attribute;
    long long index = -1;
    if (!splitAttributePath(path, nodePart, attribute, index))
        return 1;
    Node* node = start;
    // An empty node part means that the attribute belongs to start itself.
    if (!nodePart.empty() && dbu_pathToNode(nodePart, start, node) != 0)
        return 1;
    if (node == nullptr)
        return 1;
    Element* element = node->findElement(attribute);
    if (element == nullptr)
        return 1;
    // An index requires an array and an array requires an index: w[3] fails on a plain attribute,
    // and w alone fails on an array. dbu_pathToAttributeArray handles the latter.
    if (index >= 0) {
        element = element->isAttributeArray() ? element->arrayElement(std::size_t(index)) : nullptr;
        if (element == nullptr)
            return 1;
    } else if (element->isAttributeArray()) {
        return 1;
    }
    out = element;
    return 0;
}

bool dbu_splitAttributePath(const String& path, String& nodePart, String& attribute, long long& index)
{
    return splitAttributePath(path, nodePart, attribute, index);
}

int dbu_pathToAttributeArray(const String& path, Node* start, Element*& out)
{
    out = nullptr;
    String nodePart, attribute;
    long long index = -1;
    if (!splitAttributePath(path, nodePart, attribute, index) || index >= 0)
        return 1;
    Node* node = start;
    if (!nodePart.empty() && dbu_pathToNode(nodePart, start, node) != 0)
        return 1;
    Element* element = node != nullptr ? node->findElement(attribute) : nullptr;
    if (element == nullptr || !element->isAttributeArray())
        return 1;
    out = element;
    return 0;
}

// Appends without clearing out, which the path writers below use to build a path piece by piece.
// The two strings must be different objects, because out grows while name is being read.
void dbu_escapePathTokens(const String& name, String& out)
{
    for (wchar_t c : name) {
        if (isPathToken(c))
            out.push_back(L'\\');
        out.push_back(c);
    }
}

int dbu_nodeToPath(const Node* node, const Node* relativeTo, String& out)
{
    out.clear();
    if (node == nullptr)
        return 1;
    // Names are collected from the node upwards and written in reverse. For b under a under the
    // root, the chain is b, a and the text |a|b. If node is relativeTo itself, the path is empty
    // and the result still 0.
    std::vector<const Node*> chain;
    for (const Node* n = node; n != relativeTo; n = n->parent()) {
        if (n == nullptr)
            return 1; // relativeTo is no ancestor
        if (n->parent() == nullptr && relativeTo == nullptr)
            break; // the root itself is written as the leading '|'
        chain.push_back(n);
    }
    if (relativeTo == nullptr)
        out.push_back(L'|');
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            out.push_back(L'|');
        dbu_escapePathTokens((*it)->name(), out);
    }
    return 0;
}

int dbu_attributeToPath(const Element* element, const Node* relativeTo, String& out)
{
    out.clear();
    if (element == nullptr)
        return 1;
    const Element* attribute = element->isArrayElement() ? element->arrayParent() : element;
    String nodePath;
    // An element of relativeTo itself is written without node part or dot, which
    // splitAttributePath reads back as an attribute of the start node.
    if (element->node() != relativeTo) {
        if (dbu_nodeToPath(element->node(), relativeTo, nodePath) != 0)
            return 1;
        out = nodePath;
        out.push_back(L'.');
    }
    dbu_escapePathTokens(attribute->name(), out);
    if (element->isArrayElement())
        out += L"[" + numberText((long long)element->id()) + L"]";
    return 0;
}

int dbu_validatePath(const String& path)
{
    bool absolute = false;
    kvx::StringArray names;
    // Checks syntax alone; no node is looked up, so a valid path need not lead anywhere.
    return splitNodePath(path, absolute, names) ? 0 : 1;
}

int dbu_destroyNodeRecursively(DataInterface* top, Node* node)
{
    if (top == nullptr || node == nullptr || node->parent() == nullptr)
        return 1;
    // Children are destroyed last to first and before their parent. Undone in reverse, the parent
    // returns first and then its children from the first on, so recorded indexes fit again. A
    // failure has to end the loop, as the same child would remain last.
    while (Node* child = node->lastChild())
        if (int status = dbu_destroyNodeRecursively(top, child); status != 0)
            return status;
    return top->db_destroyLeafNode(node);
}

int dbu_destroyNodeButNotChildren(DataInterface* top, Node* node)
{
    if (top == nullptr || node == nullptr || node->parent() == nullptr)
        return 1;
    Node* parent = node->parent();
    // Inserting before node keeps the order: p, n with children x and y in n becomes p, x, n, then
    // p, x, y, n and finally p, x, y.
    while (Node* child = node->firstChild())
        if (int status = top->db_reparentNode(child, parent, node, nullptr); status != 0)
            return status;
    return top->db_destroyLeafNode(node);
}

int dbu_resizeAttributeArray(DataInterface* top, Element* array, std::size_t size)
{
    if (top == nullptr || array == nullptr)
        return 1;
    if (int status = top->db_lockAttributeArray(array); status != 0)
        return status;
    const int status = top->db_resizeAttributeArray(array, size);
    // The array is unlocked even when the resize failed, and the caller receives the resize
    // status.
    top->db_unlockAttributeArray(array);
    return status;
}

int dbu_copyAndDestroyReference(DataInterface* top, Element* destination)
{
    if (top == nullptr || destination == nullptr || destination->input() == nullptr)
        return 1;
    // The value is copied while the input can still be reached, then written into the destination
    // once the reference is gone.
    const Value kept = destination->input()->value();
    if (int status = top->db_destroyReference(destination); status != 0)
        return status;
    Value* value = nullptr;
    if (top->db_lockAttribute(destination, value) != 0)
        return 1;
    *value = kept;
    return top->db_unlockAttribute(destination);
}

int dbu_transferReferences(DataInterface* top, Element* a, Element* b)
{
    if (top == nullptr || a == nullptr || b == nullptr || a == b)
        return 1;
    if (Element* input = a->input()) {
        if (top->db_destroyReference(a) != 0 || top->db_createReference(input, b, false) != 0)
            return 1;
    }
    // The loop walks a copy of the outputs, because destroying references changes the list itself.
    for (Element* output : std::vector<Element*>(a->outputs()))
        if (top->db_destroyReference(output) != 0 || top->db_createReference(b, output, false) != 0)
            return 1;
    return 0;
}

namespace {

struct Copier
{
    DataInterface* top;
    bool references;
    std::map<const Element*, Element*> copies; // source element -> its copy
    std::vector<const Element*> connected;     // source elements with an input
    bool children = true;                      // the subtree comes along

    bool setValue(const Element* from, Element* to)
    {
        // Registration comes before the early return below, so an element whose value is not
        // copied can still be connected later.
        if (from->input() != nullptr)
            connected.push_back(from);
        copies[from] = to;
        if (to->kind() == kNull || to->kind() == kVertexBuffer)
            return true;
        Value* stored = nullptr;
        if (top->db_lockAttribute(to, stored) != 0)
            return false;
        *stored = from->value();
        return top->db_unlockAttribute(to) == 0;
    }

    bool element(const Element* from, Element* to)
    {
        if (!from->isAttributeArray())
            return setValue(from, to);
        // The array is registered as well as its elements, so a reference to the array as a whole
        // can also be mapped to the copy.
        copies[from] = to;
        if (dbu_resizeAttributeArray(top, to, from->arraySize()) != 0)
            return false;
        for (std::size_t i = 0; i < from->arraySize(); ++i)
            if (!setValue(from->arrayElement(i), to->arrayElement(i)))
                return false;
        return true;
    }

    int node(const Node* from, Node* parent, Node* next, const String& name, Node*& out)
    {
        out = nullptr;
        const String& wanted = name.empty() ? from->name() : name;
        // A node with a payload or an unknown type name is carried over by type name, module and
        // payload, and returns before the element and child loops.
        if (!from->payload().empty() || !from->unknownTypeName().empty()) {
            if (int status = top->db_createUnknownNode(from->unknownTypeName(), from->unknownModuleId(), wanted.c_str(),
                                                       parent, next, out);
                status != 0)
                return status;
            out->setPayload(from->payload());
            out->setUnknownModuleVersion(from->unknownModuleVersion());
            return 0;
        }
        if (int status = top->db_createNode(from->nodeTemplate()->typeId(), wanted.c_str(), parent, next, out); status != 0)
            return status;
        out->setFlags(from->flags());
        for (std::size_t id = 0; id < from->elementCount(); ++id) {
            const Element* source = from->element(id);
            Element* target = nullptr;
            // Dynamic elements have to be created on the copy. The others already exist there,
            // since both nodes share a typeId, and are matched by id.
            if (source->isDynamic()) {
                if (top->db_createDynamicElement(source->definition(), source->name().c_str(), out, target) != 0)
                    return 1;
            } else {
                target = out->element(id);
            }
            if (target == nullptr || !element(source, target))
                return 1;
            target->setFlags(source->flags());
        }
        // The empty name makes children keep their own names. With children set to false, an empty
        // list ends the copy at this node.
        for (const Node* child : children ? from->children() : std::vector<Node*>()) {
            Node* copy = nullptr;
            if (int status = node(child, out, nullptr, String(), copy); status != 0)
                return status;
        }
        return 0;
    }

    // Runs after the copying is complete, since an input may belong to a node copied later than
    // its destination.
    void connect(const Node* topSource)
    {
        for (const Element* from : connected) {
            Element* destination = copies[from];
            const Element* input = from->input();
            auto inside = copies.find(input);
            // If x drives y and both were copied, the copy of x drives the copy of y. If x lies
            // outside the subtree but in the same core, the original x drives the copy too.
            if (inside != copies.end())
                top->db_createReference(inside->second, destination, false);
            else if (input->node()->core() == destination->node()->core() && !input->node()->isDescendantOf(topSource))
                top->db_createReference(const_cast<Element*>(input), destination, false);
        }
    }
};

} // namespace

int dbu_copyNodeRecursively(DataInterface* top, Node* node, Node* parent, Node* next, const String& name, bool references,
                            Node*& out)
{
    out = nullptr;
    if (top == nullptr || node == nullptr || node->parent() == nullptr || parent == nullptr)
        return 1;
    if (parent == node || parent->isDescendantOf(node))
        return 1; // a copy inside itself would never end
    Copier copier{top, references, {}, {}};
    if (int status = copier.node(node, parent, next, name, out); status != 0)
        return status;
    // Without this step the copies still receive values, but no inputs.
    if (references)
        copier.connect(node);
    return 0;
}

int dbu_copyNodeWithNoReferences(DataInterface* top, Node* node, Node* parent, Node* next, const String& name, Node*& out)
{
    out = nullptr;
    if (top == nullptr || node == nullptr || node->parent() == nullptr || parent == nullptr)
        return 1;
    // The last initializer switches children off. With no recursion, parent needs no check against
    // lying below node.
    Copier copier{top, false, {}, {}, false};
    return copier.node(node, parent, next, name, out);
}

} // namespace db2
