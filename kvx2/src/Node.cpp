#include "kvx2/src/Node.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Behaviours.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Module.h"
#include "platform/kvdatabase2/Library.h"
#include "platform/kvdatabase2/Utilities.h"
#include "platform/kvx2foundation/Files.h"

#include <new>

namespace kvx {

namespace {

DataInterfaceDispatcher* dispatcherOf(const Node* node)
{
    return InternalUtilities::getDataInterfaceDispatcher(node->getDatabase());
}

Node* wrap(db2::Node* node)
{
    return node != nullptr ? InternalUtilities::getNode(node) : nullptr;
}

} // namespace

Node* Node::create()
{
    void* block = kvtl::KVTLAlloc(sizeof(Node));
    return block != nullptr ? new (block) Node : nullptr;
}

Status Node::Register(Module& module)
{
    return module.registerNode(TypeName(), kClassTypeId, kNoTypeId, registerAttributes, nullptr, create,
                               L"Basic Node Type", false);
}

Status Node::Unregister(Module& module)
{
    return module.unregisterNode(kClassTypeId);
}

Status Node::registerAttributes(NodeTemplate& t)
{
    t.addNullAttribute(0, L"Anchor", NullOptions());
    t.addStringArrayAttribute(1, L"Tags", StringArrayOptions());
    t.addIntAttribute(2, L"ExplicitWatch",
                      IntOptions().flags(db2::raiseFlag() | db2::dontSaveFlag() | db2::excludeFromWatchFlag()));
    t.addBoolAttribute(3, L"Renameable", BoolOptions().defaultValue(true));
    t.addBoolAttribute(4, L"Deletable", BoolOptions().defaultValue(true));
    t.addBoolAttribute(5, L"Reparentable", BoolOptions().defaultValue(true));
    return Status::kSuccess;
}

Node::~Node() = default;

bool Node::supportsComponentType(unsigned) const
{
    return false;
}

void Node::selectComponents(SelectionRequest&)
{
}

// ---- hierarchy

Node* Node::getParent() const { return m_node != nullptr ? wrap(m_node->parent()) : nullptr; }
Node* Node::getFirstChild() const { return m_node != nullptr ? wrap(m_node->firstChild()) : nullptr; }
Node* Node::getLastChild() const { return m_node != nullptr ? wrap(m_node->lastChild()) : nullptr; }
Node* Node::getPreviousSibling() const { return m_node != nullptr ? wrap(m_node->previousSibling()) : nullptr; }
Node* Node::getNextSibling() const { return m_node != nullptr ? wrap(m_node->nextSibling()) : nullptr; }

Node* Node::getFirstChild(unsigned typeId) const
{
    for (Node* child = getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->is(typeId))
            return child;
    return nullptr;
}

Node* Node::getFirstChild(const String& typeName) const
{
    for (Node* child = getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->is(typeName))
            return child;
    return nullptr;
}

Node* Node::findChild(const String& name, bool caseSensitive) const
{
    for (Node* child = getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        const String& childName = child->getName();
        if (caseSensitive ? childName == name : stringCompareIgnoreCase(childName, name) == 0)
            return child;
    }
    return nullptr;
}

bool Node::isDescendantOf(const Node* node) const
{
    return node != nullptr && m_node != nullptr && m_node->isDescendantOf(node->m_node);
}

unsigned Node::calcHierarchyDepth(const Node* ancestor) const
{
    unsigned depth = 0;
    for (const Node* n = this; n != nullptr && n != ancestor; n = n->getParent())
        ++depth;
    return depth;
}

Status Node::reorder(Node* before)
{
    DataInterfaceDispatcher* dispatcher = dispatcherOf(this);
    return dispatcher != nullptr ? dispatcher->reorderNode(this, before) : Status::kFail;
}

Status Node::moveUp()
{
    Node* previous = getPreviousSibling();
    return previous != nullptr ? reorder(previous) : Status::kFail;
}

Status Node::moveDown()
{
    Node* next = getNextSibling();
    if (next == nullptr)
        return Status::kFail;
    return reorder(next->getNextSibling());
}

// ---- type

const NodeTemplate* Node::getNodeTemplate() const
{
    return m_node != nullptr ? static_cast<const NodeTemplate*>(m_node->nodeTemplate()->userData()) : nullptr;
}

unsigned Node::getTypeId() const
{
    return m_node != nullptr ? m_node->nodeTemplate()->typeId() : kNoTypeId;
}

String Node::getTypeString() const
{
    return m_node != nullptr ? m_node->nodeTemplate()->typeName() : String();
}

String Node::getModuleString() const
{
    const db2::Module* module = m_node != nullptr ? m_node->nodeTemplate()->module() : nullptr;
    return module != nullptr ? module->id() : String();
}

String Node::docString() const
{
    return m_node != nullptr ? m_node->nodeTemplate()->docString() : String();
}

bool Node::isDerivedFrom(unsigned typeId) const
{
    const NodeTemplate* t = nullptr;
    if (!Application::lookupNodeTemplate(getTypeId(), t))
        return m_node != nullptr && m_node->nodeTemplate()->isDerivedFrom(typeId);
    return t->isDerivedFrom(typeId);
}

bool Node::is(unsigned typeId) const
{
    return m_node != nullptr && m_node->nodeTemplate()->isDerivedFrom(typeId);
}

bool Node::is(const String& typeName) const
{
    for (const db2::NodeTemplate* t = m_node != nullptr ? m_node->nodeTemplate() : nullptr; t != nullptr; t = t->base())
        if (t->typeName() == typeName)
            return true;
    return false;
}

bool Node::templateHasFlag(unsigned bits) const
{
    return m_node != nullptr && (m_node->nodeTemplate()->flags() & bits) == bits;
}

// ---- flags and state

bool Node::hasFlag(unsigned bits) const { return m_node != nullptr && (m_node->flags() & bits) == bits; }
void Node::setFlag(unsigned bits)
{
    if (m_node != nullptr)
        m_node->setFlags(m_node->flags() | bits);
}
void Node::clearFlag(unsigned bits)
{
    if (m_node != nullptr)
        m_node->setFlags(m_node->flags() & ~bits);
}
bool Node::isDestroyed() const { return m_node == nullptr || m_node->isDestroyed(); }
const Anchor& Node::getAnchor() const { return m_node != nullptr ? m_node->anchor() : ConstAttribute::EmptyAttributeAnchor; }
std::size_t Node::getNumElements() const { return m_node != nullptr ? m_node->elementCount() : 0; }

// ---- attributes

ConstAttribute Node::getAttribute(std::size_t id) const
{
    db2::Element* e = m_node != nullptr ? m_node->element(id) : nullptr;
    return ConstAttribute(e != nullptr && !e->isAttributeArray() ? e : nullptr);
}

Attribute Node::getAttribute(std::size_t id)
{
    db2::Element* e = m_node != nullptr ? m_node->element(id) : nullptr;
    return Attribute(e != nullptr && !e->isAttributeArray() ? e : nullptr);
}

ConstAttributeArray Node::getAttributeArray(std::size_t id) const
{
    db2::Element* e = m_node != nullptr ? m_node->element(id) : nullptr;
    return ConstAttributeArray(e != nullptr && e->isAttributeArray() ? e : nullptr);
}

AttributeArray Node::getAttributeArray(std::size_t id)
{
    db2::Element* e = m_node != nullptr ? m_node->element(id) : nullptr;
    return AttributeArray(e != nullptr && e->isAttributeArray() ? e : nullptr);
}

bool Node::isAttributeArray(std::size_t id) const
{
    db2::Element* e = m_node != nullptr ? m_node->element(id) : nullptr;
    return e != nullptr && e->isAttributeArray();
}

ConstAttribute Node::findAttribute(const String& name) const
{
    db2::Element* e = m_node != nullptr ? m_node->findElement(name) : nullptr;
    return ConstAttribute(e != nullptr && !e->isAttributeArray() ? e : nullptr);
}

Attribute Node::findAttribute(const String& name)
{
    db2::Element* e = m_node != nullptr ? m_node->findElement(name) : nullptr;
    return Attribute(e != nullptr && !e->isAttributeArray() ? e : nullptr);
}

ConstAttributeArray Node::findAttributeArray(const String& name) const
{
    db2::Element* e = m_node != nullptr ? m_node->findElement(name) : nullptr;
    return ConstAttributeArray(e != nullptr && e->isAttributeArray() ? e : nullptr);
}

AttributeArray Node::findAttributeArray(const String& name)
{
    db2::Element* e = m_node != nullptr ? m_node->findElement(name) : nullptr;
    return AttributeArray(e != nullptr && e->isAttributeArray() ? e : nullptr);
}

LegacyAttribute Node::findLegacyAttribute(const String& name) const
{
    if (m_node != nullptr)
        for (const auto& element : m_node->legacyElements())
            if (element->name() == name && !element->isAttributeArray())
                return LegacyAttribute(element.get());
    return LegacyAttribute();
}

LegacyAttributeArray Node::findLegacyAttributeArray(const String& name) const
{
    if (m_node != nullptr)
        for (const auto& element : m_node->legacyElements())
            if (element->name() == name && element->isAttributeArray())
                return LegacyAttributeArray(element.get());
    return LegacyAttributeArray();
}

Status Node::findAttributeByPath(const String& path, Attribute& out)
{
    db2::Element* element = nullptr;
    if (m_node == nullptr || db2::dbu_pathToAttribute(path, m_node, element) != 0)
        return Status::kFail;
    out = Attribute(element);
    return Status::kSuccess;
}

std::size_t Node::addDynamic(const wchar_t* name, const CommonOptions& options)
{
    DataInterfaceDispatcher* dispatcher = dispatcherOf(this);
    if (dispatcher == nullptr)
        return 0;
    const std::size_t id = getNumElements();
    db2::Element* created = nullptr;
    if (!dispatcher->createDynamicElement(options.definition(), name, this, created))
        return 0;
    return id; // 0 is the built-in anchor, so 0 always means failure
}

std::size_t Node::addIntAttribute(const wchar_t* n, const IntOptions& o) { return addDynamic(n, o); }
std::size_t Node::addBoolAttribute(const wchar_t* n, const BoolOptions& o) { return addDynamic(n, o); }
std::size_t Node::addFloatAttribute(const wchar_t* n, const FloatOptions& o) { return addDynamic(n, o); }
std::size_t Node::addDoubleAttribute(const wchar_t* n, const DoubleOptions& o) { return addDynamic(n, o); }
std::size_t Node::addStringAttribute(const wchar_t* n, const StringOptions& o) { return addDynamic(n, o); }
std::size_t Node::addEnumAttribute(const wchar_t* n, const EnumOptions& o) { return addDynamic(n, o); }
std::size_t Node::addVector3Attribute(const wchar_t* n, const Vector3Options& o) { return addDynamic(n, o); }
std::size_t Node::addMatrixAttribute(const wchar_t* n, const MatrixOptions& o) { return addDynamic(n, o); }
std::size_t Node::addQuatAttribute(const wchar_t* n, const QuatOptions& o) { return addDynamic(n, o); }
std::size_t Node::addColourAttribute(const wchar_t* n, const ColourOptions& o) { return addDynamic(n, o); }
std::size_t Node::addVertexBufferAttribute(const wchar_t* n, const VertexBufferOptions& o) { return addDynamic(n, o); }
std::size_t Node::addNullAttribute(const wchar_t* n, const NullOptions& o) { return addDynamic(n, o); }
std::size_t Node::addIntArrayAttribute(const wchar_t* n, const IntArrayOptions& o) { return addDynamic(n, o); }
std::size_t Node::addBoolArrayAttribute(const wchar_t* n, const BoolArrayOptions& o) { return addDynamic(n, o); }
std::size_t Node::addFloatArrayAttribute(const wchar_t* n, const FloatArrayOptions& o) { return addDynamic(n, o); }
std::size_t Node::addDoubleArrayAttribute(const wchar_t* n, const DoubleArrayOptions& o) { return addDynamic(n, o); }
std::size_t Node::addStringArrayAttribute(const wchar_t* n, const StringArrayOptions& o) { return addDynamic(n, o); }
std::size_t Node::addVector3ArrayAttribute(const wchar_t* n, const Vector3ArrayOptions& o) { return addDynamic(n, o); }
std::size_t Node::addMatrixArrayAttribute(const wchar_t* n, const MatrixArrayOptions& o) { return addDynamic(n, o); }
std::size_t Node::addQuatArrayAttribute(const wchar_t* n, const QuatArrayOptions& o) { return addDynamic(n, o); }
std::size_t Node::addColourArrayAttribute(const wchar_t* n, const ColourArrayOptions& o) { return addDynamic(n, o); }

Status Node::deleteDynamic(db2::Element* element, bool array)
{
    if (element == nullptr) {
        Application::logError(array ? L"Attempt to delete invalid attribute array" : L"Attempt to delete invalid attribute");
        return Status::kFail;
    }
    if (element->node() != m_node) {
        Application::logError(array ? L"Attempt to delete attribute array owned by another node: name='%s'"
                                    : L"Attempt to delete attribute owned by another node: name='%s'",
                              element->name().c_str());
        return Status::kFail;
    }
    if (!element->isDynamic()) {
        Application::logError(array ? L"Attempt to delete a non-dynamic attribute array: name='%s'"
                                    : L"Attempt to delete a non-dynamic attribute: name='%s'",
                              element->name().c_str());
        return Status::kFail;
    }
    DataInterfaceDispatcher* dispatcher = dispatcherOf(this);
    if (dispatcher == nullptr)
        return Status::kFail;
    return array ? dispatcher->destroyDynamicAttributeArray(element) : dispatcher->destroyDynamicAttribute(element);
}

Status Node::deleteAttribute(Attribute& attribute)
{
    const Status status = deleteDynamic(attribute.element(), false);
    if (status)
        attribute = Attribute();
    return status;
}

Status Node::deleteAttribute(std::size_t id)
{
    Attribute attribute = getAttribute(id);
    return deleteAttribute(attribute);
}

Status Node::deleteAttributeArray(AttributeArray& array)
{
    const Status status = deleteDynamic(array.element(), true);
    if (status)
        array = AttributeArray();
    return status;
}

Status Node::deleteAttributeArray(std::size_t id)
{
    AttributeArray array = getAttributeArray(id);
    return deleteAttributeArray(array);
}

Status Node::renameAttribute(std::size_t id, const wchar_t* name)
{
    Attribute attribute = getAttribute(id);
    if (!attribute.isValid()) {
        Application::logError(L"Attempt to rename invalid attribute: id='%d'", int(id));
        return Status::kFail;
    }
    if (!attribute.isDynamic()) {
        Application::logError(L"Attempt to rename a non-dynamic attribute: id='%d'", int(id));
        return Status::kFail;
    }
    return dispatcherOf(this)->renameDynamicAttribute(attribute.element(), name);
}

Status Node::renameAttributeArray(std::size_t id, const wchar_t* name)
{
    AttributeArray array = getAttributeArray(id);
    if (!array.isValid()) {
        Application::logError(L"Attempt to rename invalid attribute array: id='%d'", int(id));
        return Status::kFail;
    }
    if (!array.isDynamic()) {
        Application::logError(L"Attempt to rename a non-dynamic attribute array: id='%d'", int(id));
        return Status::kFail;
    }
    return dispatcherOf(this)->renameDynamicAttributeArray(array.element(), name);
}

// ---- built-in attributes

bool Node::isRenamable() const { return getAttribute(kRenameable).asBool(); }
bool Node::isDeletable() const { return getAttribute(kDeletable).asBool(); }
bool Node::isReparentable() const { return getAttribute(kReparentable).asBool(); }
bool Node::setRenamable(bool on) { return getAttribute(kRenameable).setBool(on); }
bool Node::setDeletable(bool on) { return getAttribute(kDeletable).setBool(on); }
bool Node::setReparentable(bool on) { return getAttribute(kReparentable).setBool(on); }

bool Node::recursiveRaise()
{
    Attribute watch = getAttribute(kExplicitWatch);
    return watch.setInt(watch.asInt() + 1);
}

bool Node::recursiveLower()
{
    Attribute watch = getAttribute(kExplicitWatch);
    return watch.setInt(watch.asInt() - 1);
}

bool Node::isRaised() const
{
    return getAttribute(kExplicitWatch).asInt() > 0;
}

// ---- tags

bool Node::findTag(const String& name, std::size_t* index) const
{
    if (getTypeId() == 2017)
        return false;
    const StringArray& tags = getAttribute(kTags).asStringArray();
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i] == name) {
            if (index != nullptr)
                *index = i;
            return true;
        }
    return false;
}

bool Node::addTag(const String& name)
{
    if (getTypeId() == 2017)
        return false;
    Attribute tags = getAttribute(kTags);
    StringArray* list = tags.lockStringArray();
    if (list == nullptr)
        return false;
    list->push_back(name);
    tags.unlock();
    return true;
}

bool Node::removeTag(std::size_t index)
{
    if (getTypeId() == 2017 || index >= getAttribute(kTags).asStringArray().size())
        return false;
    Attribute tags = getAttribute(kTags);
    StringArray* list = tags.lockStringArray();
    if (list == nullptr)
        return false;
    // Swap-remove: the last tag takes the freed place.
    (*list)[index] = list->back();
    list->pop_back();
    tags.unlock();
    return true;
}

bool Node::removeTag(const String& name)
{
    std::size_t index = 0;
    return findTag(name, &index) && removeTag(index);
}

// ---- names and paths

const String& Node::getName() const
{
    static const String none;
    return m_node != nullptr ? m_node->name() : none;
}

Status Node::getPath(String& path, const Node* relativeTo) const
{
    if (m_node == nullptr)
        return Status::kFail;
    const db2::Node* base = relativeTo != nullptr ? relativeTo->m_node : nullptr;
    return db2::dbu_nodeToPath(m_node, base, path) == 0 ? Status::kSuccess : Status::kFail;
}

void Node::escapePathTokens(const String& name, String& out)
{
    db2::dbu_escapePathTokens(name, out);
}

Status Node::isChildNameValid(const wchar_t* name) const
{
    if (m_node == nullptr)
        return Status::kFail;
    return m_node->core()->isChildNameValid(m_node, name) ? Status::kSuccess : Status::kFail;
}

Status Node::setName(const wchar_t* name)
{
    return setName(name, false);
}

Status Node::setName(const wchar_t* name, bool force)
{
    if (!force && !isRenamable()) {
        Application::logWarning(L"Attempt to rename non-renamable node '%s' to '%s'.", getName().c_str(),
                                name != nullptr ? name : L"");
        return Status::kFail_cannotRenameNonRenamableNode;
    }
    DataInterfaceDispatcher* dispatcher = dispatcherOf(this);
    return dispatcher != nullptr ? dispatcher->renameNode(this, name) : Status::kFail;
}

Status Node::canRename(const wchar_t* name, bool force) const
{
    if (!force && !isRenamable())
        return Status::kFail_cannotRenameNonRenamableNode;
    if (m_database == nullptr || m_node == nullptr)
        return Status::kFail;
    return m_node->core()->canRename(m_node, name) ? Status::kSuccess : Status::kFail;
}

// ---- reparenting

Status Node::canReparent(Node* newParent, bool force) const
{
    if (!force && !isReparentable())
        return Status::kFail;
    if (newParent == getParent())
        return Status::kFail;
    if (newParent != nullptr && (newParent == this || newParent->isDescendantOf(this)))
        return Status::kFail;
    // Every behaviour interested in the new parent must agree.
    if (g_application != nullptr && newParent != nullptr)
        for (ReparentBehaviour* behaviour : g_application->getReparentBehaviours())
            if (behaviour->interestedIn(newParent) && !behaviour->canReparent(this, newParent))
                return Status::kFail;
    return Status::kSuccess;
}

Status Node::canDragDrop(Node* target) const
{
    if (g_application != nullptr)
        for (DragDropBehaviour* behaviour : g_application->getDragDropBehaviours())
            if (behaviour->interestedIn(target))
                return behaviour->canDragDrop(this, target) ? Status::kSuccess : Status::kFail;
    return Status::kFail;
}

Status Node::dragDrop(Node* target)
{
    if (Status status = canDragDrop(target); !status)
        return status;
    for (DragDropBehaviour* behaviour : g_application->getDragDropBehaviours())
        if (behaviour->interestedIn(target))
            return behaviour->onDragDrop(this, target) ? Status::kSuccess : Status::kFail;
    return Status::kFail;
}

Status Node::reparent(Node* newParent)
{
    return reparent(newParent, false);
}

Status Node::reparent(Node* newParent, bool force)
{
    if (Status status = canReparent(newParent, force); !status)
        return status;
    DataInterfaceDispatcher* dispatcher = dispatcherOf(this);
    return dispatcher != nullptr ? dispatcher->reparentNode(this, newParent, nullptr, nullptr) : Status::kFail;
}

} // namespace kvx
