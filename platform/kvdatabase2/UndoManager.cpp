/*
 * Records how to reverse edits to a node database, as one link in a chain of DataInterface
 * objects. An edit is first handed on through the base class; when that returns 0, a pair of
 * closures that reverse and repeat it is appended to the open step. Commit moves the open step
 * into the list of closed steps, where m_done divides applied steps from redoable ones. Undo, redo
 * and rollback run the closures against m_next, so their edits are not recorded again. Closures
 * hold paths, names and copied values instead of node pointers, because a remade node is a
 * different object.
 */
#include "platform/kvdatabase2/UndoManager.h"

#include "platform/kvdatabase2/Library.h"
#include "platform/kvdatabase2/Utilities.h"

#include <algorithm>

namespace db2 {

namespace {

// A null node yields an empty string, which nodeAt then fails to resolve.
String pathOf(const Node* node)
{
    String path;
    dbu_nodeToPath(node, nullptr, path);
    return path;
}

// Counts from 0. The node must have a parent, so the root has to be kept away from here.
std::size_t indexOf(const Node* node)
{
    const auto& siblings = node->parent()->children();
    return std::size_t(std::find(siblings.begin(), siblings.end(), node) - siblings.begin());
}

// Where an element is: its node's path, its name and, for an array element, its index.
struct ElementPlace
{
    String nodePath;
    String name;
    long long index = -1;

    // An array element is stored as its array's name plus its own id: element 3 of array w becomes
    // name w, index 3. Index -1 marks an element outside an array.
    explicit ElementPlace(const Element* e)
        : nodePath(pathOf(e->node())), name(e->isArrayElement() ? e->arrayParent()->name() : e->name()),
          index(e->isArrayElement() ? (long long)e->id() : -1)
    {
    }

    // Searches afresh on each call, since undo and redo may have remade the node in between. A
    // path or name that no longer leads anywhere gives null.
    Element* resolve(CoreManager* core) const
    {
        Node* node = nullptr;
        if (dbu_pathToNode(nodePath, core->root(), node) != 0)
            return nullptr;
        Element* element = node->findElement(name);
        if (element != nullptr && index >= 0)
            element = element->arrayElement(std::size_t(index));
        return element;
    }
};

Node* nodeAt(CoreManager* core, const String& path)
{
    Node* node = nullptr;
    return dbu_pathToNode(path, core->root(), node) == 0 ? node : nullptr;
}

// Moves node to position index among its siblings.
int moveToIndex(DataInterface* target, Node* node, std::size_t index)
{
    // The node itself is left out, so index means its final position. With siblings A B C D,
    // moving A to 2 leaves B C D; others[2] is D, and A placed before D ends up third.
    std::vector<Node*> others;
    for (Node* sibling : node->parent()->children())
        if (sibling != node)
            others.push_back(sibling);
    // An index at or past the end of the other siblings asks for the last place, expressed as a
    // null next.
    return target->db_reorderNode(node, index < others.size() ? others[index] : nullptr);
}

int setValue(DataInterface* target, Element* element, const Value& value)
{
    Value* stored = nullptr;
    // Accepting null lets callers pass the result of a failed lookup directly and get 1 back.
    if (element == nullptr || target->db_lockAttribute(element, stored) != 0)
        return 1;
    *stored = value;
    return target->db_unlockAttribute(element);
}

// Everything needed to make a destroyed node again.
struct NodeSnapshot
{
    String parentPath;
    std::size_t index = 0;
    String name;
    unsigned typeId = 0;
    // Selects the create call in restore: by type name and module when true, by typeId otherwise.
    bool unknown = false;
    String unknownType, unknownModule;
    std::string payload;
    unsigned flags = 0;
    struct Item
    {
        String name;
        std::unique_ptr<AttributeDefinition> definition; // dynamic elements only
        bool array = false;
        Value value;
        std::vector<Value> items;
        unsigned flags = 0;
    };
    // Items are shared because Item owns a unique_ptr and so cannot be copied.
    std::vector<std::shared_ptr<Item>> elements;

    // Must run while the node still exists and has a parent. Children and references between
    // elements are not recorded.
    explicit NodeSnapshot(const Node* node)
        : parentPath(pathOf(node->parent())), index(indexOf(node)), name(node->name()),
          typeId(node->nodeTemplate()->typeId()), unknown(!node->unknownTypeName().empty() && !node->isLegacy()),
          unknownType(node->unknownTypeName()), unknownModule(node->unknownModuleId()), payload(node->payload()),
          flags(node->flags())
    {
        for (std::size_t id = 0; id < node->elementCount(); ++id) {
            const Element* e = node->element(id);
            auto item = std::make_shared<Item>();
            item->name = e->name();
            if (e->isDynamic())
                item->definition.reset(e->definition().clone());
            item->array = e->isAttributeArray();
            item->value = e->ownValue();
            item->flags = e->flags();
            for (std::size_t i = 0; i < e->arraySize(); ++i)
                item->items.push_back(e->arrayElement(i)->ownValue());
            elements.push_back(item);
        }
    }

    int restore(DataInterface* target, CoreManager* core) const
    {
        // The old parent must be back in place first, which undoing in reverse order provides.
        Node* parent = nodeAt(core, parentPath);
        if (parent == nullptr)
            return 1;
        Node* node = nullptr;
        const int status = unknown ? target->db_createUnknownNode(unknownType, unknownModule, name.c_str(), parent, nullptr, node)
                                   : target->db_createNode(typeId, name.c_str(), parent, nullptr, node);
        if (status != 0)
            return status;
        node->setFlags(flags);
        node->setPayload(payload);
        // The node was created with a null next, so its recorded position is set as a separate
        // move.
        moveToIndex(target, node, index);
        for (const auto& item : elements) {
            // Elements that came with the new node are found by name; a missing one is created if
            // it was dynamic and so has a definition. One that is still missing is skipped, and
            // the rest are restored regardless.
            Element* element = node->findElement(item->name);
            if (element == nullptr && item->definition != nullptr)
                target->db_createDynamicElement(*item->definition, item->name.c_str(), node, element);
            if (element == nullptr)
                continue;
            element->setFlags(item->flags);
            // The size comes before the values, because arrayElement(i) has to exist before it can
            // be written.
            if (item->array) {
                dbu_resizeAttributeArray(target, element, item->items.size());
                for (std::size_t i = 0; i < item->items.size(); ++i)
                    setValue(target, element->arrayElement(i), item->items[i]);
            } else if (item->value.kind != kNull) {
                setValue(target, element, item->value);
            }
        }
        return 0;
    }
};

} // namespace

UndoManager::UndoManager(DataInterface* next, CoreManager* core) : DataInterface(next), m_core(core)
{
}

// Statuses are combined with OR, so a failing operation does not stop the others, and the result
// is 0 only if all of them returned 0.
int UndoManager::apply(const Step& step, bool backwards, DataInterface* target)
{
    int result = 0;
    if (backwards) {
        // Later operations can depend on earlier ones, such as a value set on a node made in the
        // same step, so reversal starts with the last.
        for (auto it = step.rbegin(); it != step.rend(); ++it)
            result |= it->undo(target);
    } else {
        for (const Operation& op : step)
            result |= op.redo(target);
    }
    return result;
}

// The point is an earlier count of open operations. With 5 open and point 3, the last two are
// undone, the fifth first, and three stay open.
int UndoManager::rollback(unsigned point)
{
    if (point > m_open.size())
        return 1;
    Step undone(std::make_move_iterator(m_open.begin() + point), std::make_move_iterator(m_open.end()));
    m_open.resize(point);
    // Old values of locks still held are forgotten, so unlocking such an element afterwards finds
    // no entry and logs nothing.
    m_valuesAtLock.clear();
    return apply(undone, true, m_next);
}

int UndoManager::undo()
{
    if (!canUndo())
        return 1;
    // The last applied step sits at m_done - 1: with 3 applied, m_steps[2] is undone and m_done
    // becomes 2. The step stays in the list for redo.
    const int result = apply(m_steps[--m_done], true, m_next);
    // Observers and auto-save follow an undo as they follow any commit.
    m_next->db_commit(L"Undo", "", 0);
    return result;
}

int UndoManager::redo()
{
    if (!canRedo())
        return 1;
    const int result = apply(m_steps[m_done++], false, m_next);
    // The commit goes to m_next, past this class's own db_commit, so it closes no step and the
    // remaining redoable steps survive.
    m_next->db_commit(L"Redo", "", 0);
    return result;
}

// Operations in the open step are kept and still form a step at the next commit.
void UndoManager::clearUndoHistory()
{
    m_steps.clear();
    m_done = 0;
}

void UndoManager::setMaxUndoItems(std::size_t count)
{
    m_maxSteps = count;
    // The oldest steps go first and m_done shifts with them. With 5 steps, 4 applied, and a limit
    // of 3, two are erased and m_done becomes 2, leaving one to redo.
    while (m_steps.size() > m_maxSteps) {
        m_steps.erase(m_steps.begin());
        if (m_done > 0)
            --m_done;
    }
}

int UndoManager::db_createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out)
{
    const int status = DataInterface::db_createNode(typeId, name, parent, next, out);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    // Path and name are read back from the created node instead of taken from the arguments, so
    // the closures use what it really received.
    const String path = pathOf(out), parentPath = pathOf(out->parent()), made = out->name();
    const std::size_t index = indexOf(out);
    // Redo cannot rely on the caller's next pointer, which may be gone by then. It creates with a
    // null next and moves the node to the recorded index.
    log([core, path](DataInterface* t) { return t->db_destroyLeafNode(nodeAt(core, path)); },
        [core, typeId, parentPath, made, index](DataInterface* t) {
            Node* created = nullptr;
            const int s = t->db_createNode(typeId, made.c_str(), nodeAt(core, parentPath), nullptr, created);
            return s != 0 ? s : moveToIndex(t, created, index);
        });
    return status;
}

int UndoManager::db_createUnknownNode(const String& typeName, const String& moduleId, const wchar_t* name,
                                      Node* parent, Node* next, Node*& out)
{
    const int status = DataInterface::db_createUnknownNode(typeName, moduleId, name, parent, next, out);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    const String path = pathOf(out), parentPath = pathOf(out->parent()), made = out->name();
    log([core, path](DataInterface* t) { return t->db_destroyLeafNode(nodeAt(core, path)); },
        [core, typeName, moduleId, parentPath, made](DataInterface* t) {
            Node* created = nullptr;
            return t->db_createUnknownNode(typeName, moduleId, made.c_str(), nodeAt(core, parentPath), nullptr, created);
        });
    return status;
}

int UndoManager::db_destroyLeafNode(Node* node)
{
    // Null and the root have no parent to record, so the call is passed on unlogged.
    if (node == nullptr || node->parent() == nullptr)
        return DataInterface::db_destroyLeafNode(node);
    // The snapshot has to precede the destroy, as the node cannot be read afterwards. The
    // shared_ptr lets copies of the std::function share one snapshot.
    auto snapshot = std::make_shared<NodeSnapshot>(node);
    const String path = pathOf(node);
    const int status = DataInterface::db_destroyLeafNode(node);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    log([core, snapshot](DataInterface* t) { return snapshot->restore(t, core); },
        [core, path](DataInterface* t) { return t->db_destroyLeafNode(nodeAt(core, path)); });
    return status;
}

int UndoManager::db_renameNode(Node* node, const wchar_t* name)
{
    const String before = node != nullptr ? pathOf(node) : String();
    const String oldName = node != nullptr ? node->name() : String();
    const int status = DataInterface::db_renameNode(node, name);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    // A rename changes the node's own path, so both paths are kept. For |a|b renamed to c, undo
    // looks up |a|c and names it b, while redo looks up |a|b and names it c.
    const String after = pathOf(node), newName = node->name();
    log([core, after, oldName](DataInterface* t) { return t->db_renameNode(nodeAt(core, after), oldName.c_str()); },
        [core, before, newName](DataInterface* t) { return t->db_renameNode(nodeAt(core, before), newName.c_str()); });
    return status;
}

int UndoManager::db_reparentNode(Node* node, Node* parent, Node* next, const wchar_t* name)
{
    if (node == nullptr || node->parent() == nullptr)
        return DataInterface::db_reparentNode(node, parent, next, name);
    // The old place is read before the move and the new one after it, since parent, name and index
    // can change together.
    const String before = pathOf(node), oldParent = pathOf(node->parent()), oldName = node->name();
    const std::size_t oldIndex = indexOf(node);
    const int status = DataInterface::db_reparentNode(node, parent, next, name);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    const String after = pathOf(node), newParent = pathOf(node->parent()), newName = node->name();
    const std::size_t newIndex = indexOf(node);
    // Undo finds the node at its new path, redo at its old one. Both attach it first and then set
    // the index, which counts among the siblings of the parent just joined.
    log(
        [core, after, oldParent, oldName, oldIndex](DataInterface* t) {
            Node* moved = nodeAt(core, after);
            const int s = t->db_reparentNode(moved, nodeAt(core, oldParent), nullptr, oldName.c_str());
            return s != 0 ? s : moveToIndex(t, moved, oldIndex);
        },
        [core, before, newParent, newName, newIndex](DataInterface* t) {
            Node* moved = nodeAt(core, before);
            const int s = t->db_reparentNode(moved, nodeAt(core, newParent), nullptr, newName.c_str());
            return s != 0 ? s : moveToIndex(t, moved, newIndex);
        });
    return status;
}

int UndoManager::db_reorderNode(Node* node, Node* next)
{
    if (node == nullptr || node->parent() == nullptr)
        return DataInterface::db_reorderNode(node, next);
    const std::size_t oldIndex = indexOf(node);
    const int status = DataInterface::db_reorderNode(node, next);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    const String path = pathOf(node); // a reorder keeps the path
    const std::size_t newIndex = indexOf(node);
    // Indexes are stored instead of the next pointer, because that sibling may itself have been
    // destroyed and remade.
    log([core, path, oldIndex](DataInterface* t) { return moveToIndex(t, nodeAt(core, path), oldIndex); },
        [core, path, newIndex](DataInterface* t) { return moveToIndex(t, nodeAt(core, path), newIndex); });
    return status;
}

int UndoManager::db_createDynamicElement(const AttributeDefinition& definition, const wchar_t* name, Node* node,
                                         Element*& out)
{
    const int status = DataInterface::db_createDynamicElement(definition, name, node, out);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    const String path = pathOf(node), made = out->name();
    // The caller's definition is cloned because redo can run long after this call. std::function
    // needs copyable closures, hence a shared_ptr.
    std::shared_ptr<AttributeDefinition> copy(definition.clone());
    log([core, path, made](DataInterface* t) {
            Node* owner = nodeAt(core, path);
            return t->db_destroyDynamicElement(owner != nullptr ? owner->findElement(made) : nullptr);
        },
        [core, path, made, copy](DataInterface* t) {
            Element* created = nullptr;
            return t->db_createDynamicElement(*copy, made.c_str(), nodeAt(core, path), created);
        });
    return status;
}

int UndoManager::db_destroyDynamicElement(Element* element)
{
    if (element == nullptr || !element->isDynamic())
        return DataInterface::db_destroyDynamicElement(element);
    CoreManager* core = m_core;
    const String path = pathOf(element->node()), name = element->name();
    std::shared_ptr<AttributeDefinition> copy(element->definition().clone());
    // Value, items and definition are copied before the call, since the element is gone once it
    // succeeds.
    const Value value = element->ownValue();
    std::vector<Value> items;
    for (std::size_t i = 0; i < element->arraySize(); ++i)
        items.push_back(element->arrayElement(i)->ownValue());
    const int status = DataInterface::db_destroyDynamicElement(element);
    if (status != 0)
        return status;
    log(
        [core, path, name, copy, value, items](DataInterface* t) {
            Element* created = nullptr;
            const int s = t->db_createDynamicElement(*copy, name.c_str(), nodeAt(core, path), created);
            if (s != 0)
                return s;
            if (!copy->isArray)
                return setValue(t, created, value);
            dbu_resizeAttributeArray(t, created, items.size());
            for (std::size_t i = 0; i < items.size(); ++i)
                setValue(t, created->arrayElement(i), items[i]);
            return 0;
        },
        [core, path, name](DataInterface* t) {
            Node* owner = nodeAt(core, path);
            return t->db_destroyDynamicElement(owner != nullptr ? owner->findElement(name) : nullptr);
        });
    return status;
}

int UndoManager::db_renameDynamicElement(Element* element, const wchar_t* name)
{
    const String oldName = element != nullptr ? element->name() : String();
    const int status = DataInterface::db_renameDynamicElement(element, name);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    const String path = pathOf(element->node()), newName = element->name();
    // Builds a closure that finds the element by the name it has at that moment: undo searches for
    // the new name, redo for the old. One node path serves both, as renaming an element does not
    // alter it.
    auto rename = [core, path](const String& from, const String& to) {
        return [core, path, from, to](DataInterface* t) {
            Node* owner = nodeAt(core, path);
            return t->db_renameDynamicElement(owner != nullptr ? owner->findElement(from) : nullptr, to.c_str());
        };
    };
    log(rename(newName, oldName), rename(oldName, newName));
    return status;
}

int UndoManager::db_resizeAttributeArray(Element* array, std::size_t size)
{
    if (array == nullptr)
        return DataInterface::db_resizeAttributeArray(array, size);
    const ElementPlace place(array);
    // Shrinking loses values, so the whole array is saved: after going from 5 to 2, undo resizes
    // to 5 and writes five values. Redo needs just the size.
    std::vector<Value> items;
    for (std::size_t i = 0; i < array->arraySize(); ++i)
        items.push_back(array->arrayElement(i)->ownValue());
    const int status = DataInterface::db_resizeAttributeArray(array, size);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    log(
        [core, place, items](DataInterface* t) {
            Element* restored = place.resolve(core);
            if (restored == nullptr || t->db_resizeAttributeArray(restored, items.size()) != 0)
                return 1;
            for (std::size_t i = 0; i < items.size(); ++i)
                setValue(t, restored->arrayElement(i), items[i]);
            return 0;
        },
        [core, place, size](DataInterface* t) { return t->db_resizeAttributeArray(place.resolve(core), size); });
    return status;
}

int UndoManager::db_createReference(Element* source, Element* destination, bool single)
{
    const int status = DataInterface::db_createReference(source, destination, single);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    const ElementPlace from(source), to(destination);
    // A reference is destroyed through its destination, so undo needs one place and redo needs
    // both.
    log([core, to](DataInterface* t) { return t->db_destroyReference(to.resolve(core)); },
        [core, from, to, single](DataInterface* t) {
            return t->db_createReference(from.resolve(core), to.resolve(core), single);
        });
    return status;
}

int UndoManager::db_destroyReference(Element* destination)
{
    if (destination == nullptr || destination->input() == nullptr)
        return DataInterface::db_destroyReference(destination);
    // The input is read before the destroy, because afterwards the destination no longer tells
    // which element fed it.
    const ElementPlace from(destination->input()), to(destination);
    const int status = DataInterface::db_destroyReference(destination);
    if (status != 0)
        return status;
    CoreManager* core = m_core;
    log([core, from, to](DataInterface* t) { return t->db_createReference(from.resolve(core), to.resolve(core), false); },
        [core, to](DataInterface* t) { return t->db_destroyReference(to.resolve(core)); });
    return status;
}

int UndoManager::db_lockAttribute(Element* element, Value*& value)
{
    const int status = DataInterface::db_lockAttribute(element, value);
    // The value is copied before the caller writes through the returned pointer. Elements flagged
    // as non-undoable get no entry, so their unlock logs nothing.
    if (status == 0 && (element->definition().metaDataFlags & nonUndoableFlag()) == 0)
        m_valuesAtLock.emplace(element, *value); // the first lock of a nest keeps the old value
    return status;
}

int UndoManager::db_unlockAttribute(Element* element)
{
    const auto it = m_valuesAtLock.find(element);
    const int status = DataInterface::db_unlockAttribute(element);
    // While the element is still locked its entry stays, so the outermost unlock does the logging.
    // Nested locks that take a value from 1 to 2 and then 3 give one operation holding 1 and 3.
    if (status != 0 || it == m_valuesAtLock.end() || element->isLocked())
        return status;
    const Value before = std::move(it->second);
    m_valuesAtLock.erase(it);
    // A lock that leaves the value unchanged logs nothing, so it cannot cause an undo step.
    if (before.equals(element->ownValue()))
        return status;
    CoreManager* core = m_core;
    const ElementPlace place(element);
    const Value after = element->ownValue();
    log([core, place, before](DataInterface* t) { return setValue(t, place.resolve(core), before); },
        [core, place, after](DataInterface* t) { return setValue(t, place.resolve(core), after); });
    return status;
}

int UndoManager::db_commit(const wchar_t* description, const char* file, int line)
{
    // With nothing logged, no step is added and the redoable steps survive; the commit is still
    // passed on.
    if (!m_open.empty()) {
        m_steps.resize(m_done); // a new step ends what could be redone
        m_steps.push_back(std::move(m_open));
        // A moved-from vector has unspecified contents, so it is cleared for the next step.
        m_open.clear();
        // The oldest steps are dropped: with 101 steps and a limit of 100, one goes and m_done
        // becomes 100.
        if (m_steps.size() > m_maxSteps)
            m_steps.erase(m_steps.begin(), m_steps.begin() + std::ptrdiff_t(m_steps.size() - m_maxSteps));
        m_done = m_steps.size();
    }
    return DataInterface::db_commit(description, file, line);
}

int UndoManager::db_clear()
{
    // All recorded state is dropped before the clear is passed on, whatever status that returns.
    // The step limit is kept.
    m_open.clear();
    m_valuesAtLock.clear();
    clearUndoHistory();
    return DataInterface::db_clear();
}

} // namespace db2
