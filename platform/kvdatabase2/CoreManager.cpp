/*
 * Keeps the node tree, the elements on each node and the connections between elements, and carries
 * out the edits that the links above pass down. Edits return 0 when done and 1 when refused, and
 * they test their arguments before touching the tree. Each child is held both in its parent's
 * ordered list and in a name index, which insertChild() and detach() keep in step. Nodes and
 * dynamic elements destroyed one at a time move to m_recent, then m_older, and are freed as
 * commits age them; db_clear() frees nodes at once.
 */
#include "platform/kvdatabase2/CoreManager.h"
#include "platform/kvdatabase2/ComputeManager.h"

#include <algorithm>

namespace db2 {

// The root has an empty name and no parent, and its type may lack a factory, unlike types made
// through db_createNode(). With no registry or an unknown type there is no root, and creating a
// node without a parent then fails.
CoreManager::CoreManager(NodeRegistry* registry, unsigned rootTypeId, APIBaseFactory* unknownFactory,
                         APIBaseFactory* legacyFactory, void* userData)
    : DataInterface(nullptr), m_registry(registry), m_unknownFactory(unknownFactory), m_legacyFactory(legacyFactory),
      m_userData(userData)
{
    NodeTemplate* rootTemplate = registry != nullptr ? registry->lookup(rootTypeId) : nullptr;
    if (rootTemplate != nullptr)
        m_root = makeNode(rootTemplate, String(), nullptr, nullptr, rootTemplate->factory());
}

// The root goes last, after everything below it. Freeing a node uses its template and factory, so
// those must outlive this object.
CoreManager::~CoreManager()
{
    db_clear();
    bury(m_recent);
    bury(m_older);
    if (m_root != nullptr)
        freeNode(m_root);
}

bool CoreManager::isNameValid(const wchar_t* name)
{
    if (name == nullptr || *name == L'\0')
        return false;
    for (const wchar_t* c = name; *c != L'\0'; ++c)
        if (*c < 0x20 || *c == 0x7f)
            return false;
    return true;
}

// The except node may hold the name already, which lets a node keep its own name. With no parent
// only the form of the name is tested.
bool CoreManager::isChildNameValid(const Node* parent, const wchar_t* name, const Node* except) const
{
    if (!isNameValid(name))
        return false;
    if (parent == nullptr)
        return true;
    const auto found = parent->m_childrenByName.find(name);
    return found == parent->m_childrenByName.end() || found->second == except;
}

bool CoreManager::canRename(const Node* node, const wchar_t* name) const
{
    return node != nullptr && node != m_root && isChildNameValid(node->m_parent, name, node);
}

// The wanted name must already have passed isNameValid(): no suffix cures a control character, and
// the search would not end. With "box" and "box1" taken, the result is "box2" and the next search
// for "box" starts at 2, finds it used and goes on to 3.
String CoreManager::uniqueChildName(const Node* parent, const String& wanted, const Node* except) const
{
    if (isChildNameValid(parent, wanted.c_str(), except))
        return wanted;
    // The lowest free numeric suffix keeps sibling names unique. The search starts where
    // the last one for this name ended, so many siblings of one name are named in linear time.
    unsigned& from = const_cast<Node*>(parent)->m_freeSuffixFrom[wanted];
    for (unsigned n = std::max(from, 1u);; ++n) {
        String candidate = wanted + numberText((long long)n);
        if (isChildNameValid(parent, candidate.c_str(), except)) {
            from = n;
            return candidate;
        }
    }
}

// Must run while the child still has its old name, since that is the key. All suffix starts are
// dropped because the freed name may lie below one of them: once "box1" is gone, a start of 3 for
// "box" would skip it.
void CoreManager::forgetChildName(Node* parent, const Node* child)
{
    const auto found = parent->m_childrenByName.find(child->m_name);
    if (found != parent->m_childrenByName.end() && found->second == child)
        parent->m_childrenByName.erase(found);
    parent->m_freeSuffixFrom.clear();
}

// Puts the node before next, or last when next is null. The name must be final by now, as it
// becomes the index key, and the node must already be detached from any former parent.
void CoreManager::insertChild(Node* parent, Node* node, Node* next)
{
    auto& siblings = parent->m_children;
    auto at = next != nullptr ? std::find(siblings.begin(), siblings.end(), next) : siblings.end();
    siblings.insert(at, node);
    node->m_parent = parent;
    parent->m_childrenByName[node->m_name] = node;
}

void CoreManager::detach(Node* node)
{
    if (node->m_parent == nullptr)
        return;
    auto& siblings = node->m_parent->m_children;
    // From the back: clearing takes the last child each time.
    const auto at = std::find(siblings.rbegin(), siblings.rend(), node);
    // A reverse iterator's base() lies one element further on, so stepping once more first gives
    // the forward iterator to the same node. For a, b, c with c found, next(at) refers to b and
    // its base() to c.
    if (at != siblings.rend())
        siblings.erase(std::next(at).base());
    forgetChildName(node->m_parent, node);
    node->m_parent = nullptr;
}

// An element's id equals its place in m_elements, with template attributes first. The definition
// is borrowed from the template, which therefore has to live as long as the node is in use. Arrays
// start without items and get no default value.
void CoreManager::fillElements(Node* node)
{
    const NodeTemplate* t = node->m_template;
    for (std::size_t id = 0; id < t->attributeCount(); ++id) {
        auto element = std::make_unique<Element>();
        element->m_node = node;
        element->m_id = id;
        element->m_name = t->attributeName(id);
        element->m_definition = t->definition(id);
        if (!element->m_definition->isArray)
            element->m_value = element->m_definition->defaultValue;
        node->m_elements.push_back(std::move(element));
    }
}

Node* CoreManager::makeNode(NodeTemplate* nodeTemplate, const String& name, Node* parent, Node* next,
                            APIBaseFactory* factory)
{
    Node* node = new Node;
    node->m_name = name;
    node->m_template = nodeTemplate;
    node->m_core = this;
    fillElements(node);
    if (parent != nullptr)
        insertChild(parent, node, next);
    ++nodeTemplate->m_liveNodes;
    ++m_nodeCount;
    // The object is created last, so its factory receives a node that already has its elements,
    // its parent and its place in the counts.
    if (factory != nullptr)
        node->m_object = factory->create(node);
    return node;
}

// The caller detaches the node first; this only cuts connections, destroys the object and releases
// the memory.
void CoreManager::freeNode(Node* node)
{
    node->m_destroyed = true;
    // A destroyed node takes its connections with it.
    for (const auto& element : node->m_elements) {
        db_destroyReference(element.get());
        // Iterates over a copy, because each db_destroyReference() erases an entry from m_outputs.
        for (Element* output : std::vector<Element*>(element->m_outputs))
            db_destroyReference(output);
    }
    if (node->m_object != nullptr) {
        APIBaseFactory* factory = node->m_template->factory();
        if (factory != nullptr)
            factory->destroy(node->m_object);
        node->m_object = nullptr;
    }
    // The count and the factory are both reached through the template, so they are dealt with
    // before the erase below, which deletes the template of an unknown or legacy node.
    --node->m_template->m_liveNodes;
    --m_nodeCount;
    m_ownTemplates.erase(node);
    delete node;
}

void CoreManager::renumber(Node* node)
{
    for (std::size_t i = 0; i < node->m_elements.size(); ++i)
        node->m_elements[i]->m_id = i;
}

// A null parent means the root, and a missing or empty name falls back to the type name. A name
// already in use is not an error: the node gets a numeric suffix. A given next must be a child of
// the chosen parent.
int CoreManager::db_createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out)
{
    out = nullptr;
    NodeTemplate* t = m_registry != nullptr ? m_registry->lookup(typeId) : nullptr;
    if (t == nullptr || t->factory() == nullptr)
        return 1;
    if (parent == nullptr)
        parent = m_root;
    if (parent == nullptr || parent->m_core != this || (next != nullptr && next->m_parent != parent))
        return 1;
    const String wanted = name != nullptr && *name != L'\0' ? String(name) : t->typeName();
    if (!isNameValid(wanted.c_str()))
        return 1;
    out = makeNode(t, uniqueChildName(parent, wanted, nullptr), parent, next, t->factory());
    return 0;
}

// The node gets a private copy of the unknown type's template and remembers the type name and
// module id it was asked for. A name is required here, with no fallback to the type name.
int CoreManager::db_createUnknownNode(const String& typeName, const String& moduleId, const wchar_t* name,
                                      Node* parent, Node* next, Node*& out)
{
    out = nullptr;
    NodeTemplate* unknown = m_registry != nullptr ? m_registry->lookup(m_unknownTypeId) : nullptr;
    if (unknown == nullptr || m_unknownFactory == nullptr)
        return 1;
    if (parent == nullptr)
        parent = m_root;
    if (parent == nullptr || (next != nullptr && next->m_parent != parent) || !isNameValid(name))
        return 1;
    auto own = std::make_unique<NodeTemplate>(unknown->typeName(), unknown->typeId(), unknown->module(), m_unknownFactory,
                                              unknown->docString());
    own->mergeTemplate(unknown);
    Node* node = new Node;
    node->m_name = uniqueChildName(parent, name, nullptr);
    node->m_template = own.get();
    node->m_core = this;
    node->m_unknownType = typeName;
    node->m_unknownModule = moduleId;
    fillElements(node);
    insertChild(parent, node, next);
    // Counted on the private copy, not on the registry's template, and done before own is moved
    // away. Moving the unique_ptr leaves the template at the same address, so node->m_template
    // stays valid.
    ++own->m_liveNodes;
    ++m_nodeCount;
    m_ownTemplates[node] = std::move(own);
    node->m_object = m_unknownFactory->create(node);
    out = node;
    return 0;
}

// Not one of the chain's db_ calls: callers use the core directly, so no other link sees the new
// node. It is built like an unknown node but from the legacy type, flagged as legacy and added as
// the last child.
int CoreManager::createLegacyNode(const String& typeName, const String& moduleId, const wchar_t* name, Node* parent,
                                  Node*& out)
{
    out = nullptr;
    NodeTemplate* legacy = m_registry != nullptr ? m_registry->lookup(m_legacyTypeId) : nullptr;
    if (legacy == nullptr || m_legacyFactory == nullptr)
        return 1;
    if (parent == nullptr)
        parent = m_root;
    if (!isNameValid(name))
        return 1;
    auto own = std::make_unique<NodeTemplate>(legacy->typeName(), legacy->typeId(), legacy->module(), m_legacyFactory,
                                              legacy->docString());
    own->mergeTemplate(legacy);
    Node* node = new Node;
    node->m_name = uniqueChildName(parent, name, nullptr);
    node->m_template = own.get();
    node->m_core = this;
    node->m_unknownType = typeName;
    node->m_unknownModule = moduleId;
    node->m_legacy = true;
    fillElements(node);
    insertChild(parent, node, nullptr);
    ++own->m_liveNodes;
    ++m_nodeCount;
    m_ownTemplates[node] = std::move(own);
    node->m_object = m_legacyFactory->create(node);
    out = node;
    return 0;
}

// Legacy elements live in a list of their own with ids counted from 0, so such an id is no index
// into m_elements. The definition is built from the value's kind and owned by the element.
Element* CoreManager::addLegacyElement(Node* node, const String& name, const Value& value)
{
    if (node == nullptr)
        return nullptr;
    auto element = std::make_unique<Element>();
    element->m_node = node;
    element->m_id = node->m_legacyElements.size();
    element->m_name = name;
    element->m_ownDefinition = std::make_unique<AttributeDefinition>(value.kind);
    element->m_definition = element->m_ownDefinition.get();
    element->m_value = value;
    element->m_legacy = true;
    node->m_legacyElements.push_back(std::move(element));
    return node->m_legacyElements.back().get();
}

Element* CoreManager::addLegacyArray(Node* node, const String& name, const std::vector<Value>& items, Kind kind)
{
    Element* array = addLegacyElement(node, name, Value(kind));
    if (array == nullptr)
        return nullptr;
    array->m_ownDefinition->isArray = true;
    for (const Value& value : items) {
        auto item = std::make_unique<Element>();
        item->m_node = node;
        item->m_id = array->m_arrayElements.size();
        item->m_name = name;
        item->m_definition = array->m_definition;
        item->m_arrayParent = array;
        // An item of another kind is replaced by a fresh Value of the array's kind rather than
        // skipped, so later items keep their positions.
        item->m_value = value.kind == kind ? value : Value(kind);
        item->m_legacy = true;
        array->m_arrayElements.push_back(std::move(item));
    }
    return array;
}

// Nodes with children are refused, so a subtree has to be destroyed from the leaves up.
// Connections of the attributes and of their array items are cut now, but the memory stays until
// the graveyard is buried.
int CoreManager::db_destroyLeafNode(Node* node)
{
    if (node == nullptr || node == m_root || node->m_core != this || !node->m_children.empty())
        return 1;
    for (const auto& element : node->m_elements) {
        db_destroyReference(element.get());
        for (Element* output : std::vector<Element*>(element->m_outputs))
            db_destroyReference(output);
        for (const auto& item : element->m_arrayElements) {
            db_destroyReference(item.get());
            for (Element* output : std::vector<Element*>(item->m_outputs))
                db_destroyReference(output);
        }
    }
    // Saved first, because detach() clears m_parent.
    node->m_formerParent = node->m_parent;
    detach(node);
    node->m_destroyed = true;
    --m_nodeCount;
    m_recent.nodes.push_back(node);
    return 0;
}

void CoreManager::bury(Graveyard& graveyard)
{
    for (Node* node : graveyard.nodes) {
        // The node left the count when it was destroyed and freeNode() subtracts again. With 5
        // nodes, destroying one gives 4; here the count goes to 5 and back to 4.
        ++m_nodeCount; // freeNode counts it out once more
        freeNode(node);
    }
    graveyard.nodes.clear();
    graveyard.elements.clear();
}

// Once m_older is buried it is empty, so the swap also leaves m_recent empty. A node destroyed
// before commit 1 moves to m_older at commit 1 and is freed at commit 2.
void CoreManager::ageGraveyards()
{
    bury(m_older);
    std::swap(m_older, m_recent);
}

// A name used by a sibling is refused here, whereas creating and reparenting add a suffix. The old
// index entry is dropped before m_name changes, as it is found by that name.
int CoreManager::db_renameNode(Node* node, const wchar_t* name)
{
    if (!canRename(node, name))
        return 1;
    forgetChildName(node->m_parent, node);
    node->m_name = name;
    node->m_parent->m_childrenByName[node->m_name] = node;
    return 0;
}

int CoreManager::db_reparentNode(Node* node, Node* parent, Node* next, const wchar_t* name)
{
    if (node == nullptr || node == m_root || node->m_core != this)
        return 1;
    if (parent == nullptr)
        parent = m_root;
    // Moving a node under itself or one of its descendants would cut the branch off from the root
    // and close a cycle.
    if (parent->m_core != this || parent == node || parent->isDescendantOf(node))
        return 1;
    if (next != nullptr && (next->m_parent != parent || next == node))
        return 1;
    const String wanted = name != nullptr ? String(name) : node->m_name;
    if (!isNameValid(wanted.c_str()))
        return 1;
    // Chosen while the node is still in place; passing it as the exception lets it keep its name
    // when the parent stays the same. The order below matters too: detach() needs the old name and
    // insertChild() the new one.
    const String unique = uniqueChildName(parent, wanted, node);
    detach(node);
    node->m_name = unique;
    insertChild(parent, node, next);
    return 0;
}

int CoreManager::db_reorderNode(Node* node, Node* next)
{
    if (node == nullptr || node->m_parent == nullptr || node == next)
        return 1;
    Node* parent = node->m_parent;
    if (next != nullptr && next->m_parent != parent)
        return 1;
    detach(node);
    insertChild(parent, node, next);
    return 0;
}

int CoreManager::db_createDynamicElement(const AttributeDefinition& definition, const wchar_t* name, Node* node,
                                         Element*& out)
{
    out = nullptr;
    if (node == nullptr || node->m_core != this || !isNameValid(name) || node->findElement(name) != nullptr)
        return 1;
    auto element = std::make_unique<Element>();
    element->m_node = node;
    element->m_id = node->m_elements.size();
    element->m_name = name;
    element->m_ownDefinition.reset(definition.clone());
    // Compute sets belong to the template and list its attributes, so a dynamic element is tied to
    // none, whatever the given definition says. The change is made on the clone, not on the
    // caller's definition.
    element->m_ownDefinition->computeSetIndex = -1;
    element->m_definition = element->m_ownDefinition.get();
    if (!definition.isArray)
        element->m_value = definition.defaultValue;
    out = element.get();
    node->m_elements.push_back(std::move(element));
    return 0;
}

int CoreManager::db_destroyDynamicElement(Element* element)
{
    if (element == nullptr || !element->isDynamic() || element->isArrayElement())
        return 1;
    Node* node = element->m_node;
    auto& elements = node->m_elements;
    const auto it = std::find_if(elements.begin(), elements.end(), [&](const auto& e) { return e.get() == element; });
    if (it == elements.end())
        return 1;
    db_destroyReference(element);
    for (Element* output : std::vector<Element*>(element->m_outputs))
        db_destroyReference(output);
    // The element is moved to the graveyard, not freed, and the erase then removes the emptied
    // slot. Later elements move down one id: of 5, 6 and 7, removing 6 turns 7 into 6, so ids held
    // elsewhere go stale.
    m_recent.elements.push_back(std::move(*it));
    elements.erase(it);
    renumber(node);
    return 0;
}

int CoreManager::db_renameDynamicElement(Element* element, const wchar_t* name)
{
    if (element == nullptr || !element->isDynamic() || element->isArrayElement() || !isNameValid(name))
        return 1;
    Element* other = element->m_node->findElement(name);
    if (other != nullptr && other != element)
        return 1;
    element->m_name = name;
    return 0;
}

// Shrinks from the end, so remaining items keep their ids: going from 5 to 3 drops item 4, then
// item 3. Dropped items bypass the graveyard and are freed at once, which is why their connections
// are cut first. New items start with the definition's default value.
int CoreManager::db_resizeAttributeArray(Element* array, std::size_t size)
{
    if (array == nullptr || !array->isAttributeArray())
        return 1;
    auto& items = array->m_arrayElements;
    while (items.size() > size) {
        Element* last = items.back().get();
        db_destroyReference(last);
        for (Element* output : std::vector<Element*>(last->m_outputs))
            db_destroyReference(output);
        items.pop_back();
    }
    while (items.size() < size) {
        auto element = std::make_unique<Element>();
        element->m_node = array->m_node;
        element->m_id = items.size();
        element->m_name = array->m_name;
        element->m_definition = array->m_definition;
        element->m_arrayParent = array;
        element->m_value = array->m_definition->defaultValue;
        items.push_back(std::move(element));
    }
    return 0;
}

void CoreManager::releaseDestroyed()
{
    bury(m_recent);
    bury(m_older);
}

// Without a compute link nothing can be computed, so the stored value is accepted and the flag
// cleared.
void CoreManager::pullDirty(Element* element)
{
    if (m_compute != nullptr)
        m_compute->pull(element);
    else
        element->setDirty(false);
}

int CoreManager::db_createReference(Element* source, Element* destination, bool single)
{
    if (source == nullptr || destination == nullptr || source == destination || destination->m_input != nullptr)
        return 1;
    // A value-less attribute may refer to one of any kind; otherwise values flow between like kinds.
    if (source->m_node->m_core != this || destination->m_node->m_core != this ||
        (source->kind() != destination->kind() && source->kind() != kNull))
        return 1;
    // Whole arrays cannot be connected, only their items. A source already held by a single
    // connection takes no further outputs.
    if (source->isAttributeArray() || destination->isAttributeArray() || source->m_singleOutput)
        return 1;
    // An element has at most one input, so following m_input from the source meets everything that
    // drives it. If a drives b and b drives c, connecting c to a walks c, b, a and is refused.
    for (const Element* up = source; up != nullptr; up = up->m_input)
        if (up == destination)
            return 1; // a loop of connections has no value
    destination->m_input = source;
    destination->m_singleInput = single;
    source->m_singleOutput = single;
    source->m_outputs.push_back(destination);
    return 0;
}

// m_input and the source's m_outputs are always set as a pair, so the find succeeds. An element
// with no input returns 1, which cleanup code here ignores, calling this without checking first.
int CoreManager::db_destroyReference(Element* destination)
{
    if (destination == nullptr || destination->m_input == nullptr)
        return 1;
    auto& outputs = destination->m_input->m_outputs;
    outputs.erase(std::find(outputs.begin(), outputs.end(), destination));
    if (destination->m_singleInput)
        destination->m_input->m_singleOutput = false;
    destination->m_input = nullptr;
    destination->m_singleInput = false;
    return 0;
}

// Locks are counted, not exclusive: a second lock succeeds as well. The pointer leads to the
// element's own stored value, not to that of a connected source, and lasts only as long as the
// element.
int CoreManager::db_lockAttribute(Element* element, Value*& value)
{
    value = nullptr;
    if (element == nullptr || element->isAttributeArray())
        return 1;
    ++element->m_locks;
    value = &element->m_value;
    return 0;
}

int CoreManager::db_unlockAttribute(Element* element)
{
    if (element == nullptr || element->m_locks == 0)
        return 1;
    --element->m_locks;
    return 0;
}

int CoreManager::db_lockAttributeArray(Element* array)
{
    if (array == nullptr || !array->isAttributeArray())
        return 1;
    ++array->m_locks;
    return 0;
}

int CoreManager::db_unlockAttributeArray(Element* array)
{
    if (array == nullptr || array->m_locks == 0)
        return 1;
    --array->m_locks;
    return 0;
}

int CoreManager::db_commit(const wchar_t*, const char*, int)
{
    ageGraveyards();
    return 0;
}

int CoreManager::db_commitTransient()
{
    ageGraveyards();
    return 0;
}

// Empties both graveyards and then the tree, but keeps the root.
int CoreManager::db_clear()
{
    bury(m_recent);
    bury(m_older);
    if (m_root == nullptr)
        return 0;
    // Leaves first, so no node outlives its children.
    while (!m_root->m_children.empty()) {
        // Follows the last child down to a leaf, so each removal takes the last entry of its
        // parent's list, which detach() finds at once when searching from the back.
        Node* node = m_root->m_children.back();
        while (!node->m_children.empty())
            node = node->m_children.back();
        detach(node);
        freeNode(node);
    }
    return 0;
}

} // namespace db2
