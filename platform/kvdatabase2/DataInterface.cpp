/*
 * Implements a chain of links that all take the same db_ calls. The base class hands each call to
 * the next link and returns that link's status, or 1 when there is none, so a derived link
 * overrides just the calls it cares about and forwards through the base. The logger writes a line
 * before forwarding, so refused calls show up too. The watch manager keeps a changed flag per
 * watched node, raised when an attribute is unlocked and lowered only by a reset.
 */
#include "platform/kvdatabase2/DataInterface.h"

#include "platform/kvdatabase2/Library.h"

namespace db2 {

DataInterface::~DataInterface() = default;

int DataInterface::db_createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out)
{
    // Cleared before forwarding, so the caller gets null even when the chain ends here.
    out = nullptr;
    return m_next != nullptr ? m_next->db_createNode(typeId, name, parent, next, out) : 1;
}

int DataInterface::db_createUnknownNode(const String& typeName, const String& moduleId, const wchar_t* name,
                                        Node* parent, Node* next, Node*& out)
{
    out = nullptr;
    return m_next != nullptr ? m_next->db_createUnknownNode(typeName, moduleId, name, parent, next, out) : 1;
}

int DataInterface::db_destroyLeafNode(Node* node)
{
    return m_next != nullptr ? m_next->db_destroyLeafNode(node) : 1;
}

int DataInterface::db_renameNode(Node* node, const wchar_t* name)
{
    return m_next != nullptr ? m_next->db_renameNode(node, name) : 1;
}

int DataInterface::db_reparentNode(Node* node, Node* parent, Node* next, const wchar_t* name)
{
    return m_next != nullptr ? m_next->db_reparentNode(node, parent, next, name) : 1;
}

int DataInterface::db_reorderNode(Node* node, Node* next)
{
    return m_next != nullptr ? m_next->db_reorderNode(node, next) : 1;
}

int DataInterface::db_createDynamicElement(const AttributeDefinition& definition, const wchar_t* name, Node* node,
                                           Element*& out)
{
    out = nullptr;
    return m_next != nullptr ? m_next->db_createDynamicElement(definition, name, node, out) : 1;
}

int DataInterface::db_destroyDynamicElement(Element* element)
{
    return m_next != nullptr ? m_next->db_destroyDynamicElement(element) : 1;
}

int DataInterface::db_renameDynamicElement(Element* element, const wchar_t* name)
{
    return m_next != nullptr ? m_next->db_renameDynamicElement(element, name) : 1;
}

int DataInterface::db_resizeAttributeArray(Element* array, std::size_t size)
{
    return m_next != nullptr ? m_next->db_resizeAttributeArray(array, size) : 1;
}

int DataInterface::db_createReference(Element* source, Element* destination, bool single)
{
    return m_next != nullptr ? m_next->db_createReference(source, destination, single) : 1;
}

int DataInterface::db_destroyReference(Element* destination)
{
    return m_next != nullptr ? m_next->db_destroyReference(destination) : 1;
}

int DataInterface::db_lockAttribute(Element* element, Value*& value)
{
    // As with the out parameters above, a failed lock at the end of the chain leaves null instead
    // of whatever the caller's pointer held.
    value = nullptr;
    return m_next != nullptr ? m_next->db_lockAttribute(element, value) : 1;
}

int DataInterface::db_unlockAttribute(Element* element)
{
    return m_next != nullptr ? m_next->db_unlockAttribute(element) : 1;
}

int DataInterface::db_lockAttributeArray(Element* array)
{
    return m_next != nullptr ? m_next->db_lockAttributeArray(array) : 1;
}

int DataInterface::db_unlockAttributeArray(Element* array)
{
    return m_next != nullptr ? m_next->db_unlockAttributeArray(array) : 1;
}

int DataInterface::db_commit(const wchar_t* description, const char* file, int line)
{
    return m_next != nullptr ? m_next->db_commit(description, file, line) : 1;
}

int DataInterface::db_commitTransient()
{
    return m_next != nullptr ? m_next->db_commitTransient() : 1;
}

int DataInterface::db_clear()
{
    return m_next != nullptr ? m_next->db_clear() : 1;
}

// ---- DataInterfaceLogger

namespace {

// A null node or element is logged as "0", so the log lines below can be built without testing
// arguments first.
String nameOf(const Node* node)
{
    return node != nullptr ? node->name() : String(L"0");
}

String nameOf(const Element* element)
{
    return element != nullptr ? element->name() : String(L"0");
}

String textOf(const wchar_t* text)
{
    return text != nullptr ? String(text) : String(L"0");
}

} // namespace

// Each call has its own bit in the mask: a mask of 5 logs slots 0 and 2, that is db_createNode and
// db_destroyLeafNode. Callers build the text before this test, so a switched-off slot still costs
// the string work. A new slot must stay below the bit width of unsigned.
void DataInterfaceLogger::note(unsigned slot, const String& text) const
{
    if ((m_mask & (1u << slot)) != 0)
        logMessage(3, text);
}

// The pattern for all overrides here: note the call under its fixed slot, then forward the
// arguments unchanged. The sibling next is passed on but not logged.
int DataInterfaceLogger::db_createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out)
{
    note(0, L"db_createNode(" + numberText((long long)typeId) + L", " + textOf(name) + L", " + nameOf(parent) + L")");
    return DataInterface::db_createNode(typeId, name, parent, next, out);
}

int DataInterfaceLogger::db_createUnknownNode(const String& typeName, const String& moduleId, const wchar_t* name,
                                              Node* parent, Node* next, Node*& out)
{
    note(1, L"db_createUnknownNode(" + typeName + L", " + moduleId + L", " + textOf(name) + L")");
    return DataInterface::db_createUnknownNode(typeName, moduleId, name, parent, next, out);
}

int DataInterfaceLogger::db_destroyLeafNode(Node* node)
{
    note(2, L"db_destroyLeafNode(" + nameOf(node) + L")");
    return DataInterface::db_destroyLeafNode(node);
}

int DataInterfaceLogger::db_renameNode(Node* node, const wchar_t* name)
{
    note(3, L"db_renameNode(" + nameOf(node) + L", " + textOf(name) + L")");
    return DataInterface::db_renameNode(node, name);
}

// Only the node and its new parent are logged; a new name or position given in the same call does
// not show.
int DataInterfaceLogger::db_reparentNode(Node* node, Node* parent, Node* next, const wchar_t* name)
{
    note(4, L"db_reparentNode(" + nameOf(node) + L", " + nameOf(parent) + L")");
    return DataInterface::db_reparentNode(node, parent, next, name);
}

int DataInterfaceLogger::db_reorderNode(Node* node, Node* next)
{
    note(5, L"db_reorderNode(" + nameOf(node) + L", " + nameOf(next) + L")");
    return DataInterface::db_reorderNode(node, next);
}

int DataInterfaceLogger::db_createDynamicElement(const AttributeDefinition& definition, const wchar_t* name,
                                                 Node* node, Element*& out)
{
    note(6, L"db_createDynamicElement(" + textOf(name) + L", " + nameOf(node) + L")");
    return DataInterface::db_createDynamicElement(definition, name, node, out);
}

// The name is read before forwarding, while the element is still in its node.
int DataInterfaceLogger::db_destroyDynamicElement(Element* element)
{
    note(7, L"db_destroyDynamicElement(" + nameOf(element) + L")");
    return DataInterface::db_destroyDynamicElement(element);
}

int DataInterfaceLogger::db_renameDynamicElement(Element* element, const wchar_t* name)
{
    note(8, L"db_renameDynamicElement(" + nameOf(element) + L", " + textOf(name) + L")");
    return DataInterface::db_renameDynamicElement(element, name);
}

int DataInterfaceLogger::db_resizeAttributeArray(Element* array, std::size_t size)
{
    note(9, L"db_resizeAttributeArray(" + nameOf(array) + L", " + numberText((long long)size) + L")");
    return DataInterface::db_resizeAttributeArray(array, size);
}

// Logged in the order source, destination: the first name drives the second.
int DataInterfaceLogger::db_createReference(Element* source, Element* destination, bool single)
{
    note(10, L"db_createReference(" + nameOf(source) + L", " + nameOf(destination) + L")");
    return DataInterface::db_createReference(source, destination, single);
}

int DataInterfaceLogger::db_destroyReference(Element* destination)
{
    note(11, L"db_destroyReference(" + nameOf(destination) + L")");
    return DataInterface::db_destroyReference(destination);
}

int DataInterfaceLogger::db_lockAttribute(Element* element, Value*& value)
{
    note(12, L"db_lockAttribute(" + nameOf(element) + L")");
    return DataInterface::db_lockAttribute(element, value);
}

int DataInterfaceLogger::db_unlockAttribute(Element* element)
{
    note(13, L"db_unlockAttribute(" + nameOf(element) + L")");
    return DataInterface::db_unlockAttribute(element);
}

int DataInterfaceLogger::db_lockAttributeArray(Element* array)
{
    note(14, L"db_lockAttributeArray(" + nameOf(array) + L")");
    return DataInterface::db_lockAttributeArray(array);
}

int DataInterfaceLogger::db_unlockAttributeArray(Element* array)
{
    note(15, L"db_unlockAttributeArray(" + nameOf(array) + L")");
    return DataInterface::db_unlockAttributeArray(array);
}

// The file and line are forwarded but left out of the log.
int DataInterfaceLogger::db_commit(const wchar_t* description, const char* file, int line)
{
    note(16, L"db_commit(" + textOf(description) + L")");
    return DataInterface::db_commit(description, file, line);
}

int DataInterfaceLogger::db_commitTransient()
{
    note(17, L"db_commitTransient()");
    return DataInterface::db_commitTransient();
}

int DataInterfaceLogger::db_clear()
{
    note(18, L"db_clear()");
    return DataInterface::db_clear();
}

// ---- WatchManager

void WatchManager::watch(Node* node)
{
    // emplace leaves an existing entry alone, so watching a node twice does not lose a change
    // already recorded.
    if (node != nullptr)
        m_watched.emplace(node, false);
}

void WatchManager::removeWatch(Node* node)
{
    m_watched.erase(node);
}

bool WatchManager::isWatched(const Node* node) const
{
    return m_watched.count(node) != 0;
}

// False both for a watched node without changes and for one not watched at all; isWatched() tells
// the two apart.
bool WatchManager::hasChanged(const Node* node) const
{
    const auto it = m_watched.find(node);
    return it != m_watched.end() && it->second;
}

void WatchManager::reset(Node* node)
{
    // Uses find, not an insert, so resetting an unwatched node does not start watching it.
    const auto it = m_watched.find(node);
    if (it != m_watched.end())
        it->second = false;
}

// Lowers the flags but keeps the nodes watched, unlike db_clear(), which drops the entries.
void WatchManager::resetAll()
{
    for (auto& entry : m_watched)
        entry.second = false;
}

int WatchManager::db_destroyLeafNode(Node* node)
{
    const int status = DataInterface::db_destroyLeafNode(node);
    // A refused destroy leaves the node in the tree, so its watch stays as well. After a success
    // the entry has to go: keys are bare pointers, and a later node given the same address would
    // otherwise appear watched. The erase only compares the pointer.
    if (status == 0)
        m_watched.erase(node);
    return status;
}

int WatchManager::db_unlockAttribute(Element* element)
{
    // Unlocking stands for a write, as the lock gave out a pointer to the value. Attributes whose
    // definition carries the exclude flag never mark their node, and a disabled manager records
    // nothing but still forwards. The flag is kept per node, so it does not tell which attribute
    // changed.
    if (m_enabled && element != nullptr && (element->definition().metaDataFlags & excludeFromWatchFlag()) == 0) {
        const auto it = m_watched.find(element->node());
        if (it != m_watched.end())
            it->second = true;
    }
    return DataInterface::db_unlockAttribute(element);
}

int WatchManager::db_clear()
{
    // Clearing frees the nodes, so the pointers held as keys are dropped before the call goes on.
    m_watched.clear();
    return DataInterface::db_clear();
}

} // namespace db2
