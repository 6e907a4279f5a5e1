/*
 * Keeps a tree of attributes and nodes that can be captured as Image snapshots and rebuilt from
 * them, with undo built on whole-tree snapshots. A write finds its database by walking up the
 * parent pointers, which opens a change block; the outermost block compares the content before and
 * after, stores the old one as an undo step and notifies observers. The captureInto and applyFrom
 * overrides mirror each other and serve copying, undo, redo, loading and checkpoints. The
 * applyFrom and resetToDefault overrides open no change block themselves, so code that wants a
 * recorded change must wrap them.
 */
#include "platform/kvdatabase/Database.h"

#include "platform/kvdatabase/Image.h"

#include <algorithm>
#include <cmath>

namespace db {

namespace {

// Declarations of the value kinds, for the library's own base classes.
AttributeDecl nodeDeclaration()
{
    AttributeDecl d;
    d.kind = AttributeKind::Compound;
    return d;
}

} // namespace

// Builds the attribute a declaration describes, bound to that declaration.
struct AttributeFactory
{
    static std::unique_ptr<Attribute> make(const AttributeDecl* decl, Attribute* parent);
};

// The returned attribute keeps a pointer to decl rather than a copy, so decl must outlive it. A
// kind without a case gives null.
std::unique_ptr<Attribute> AttributeFactory::make(const AttributeDecl* decl, Attribute* parent)
{
    switch (decl->kind) {
    case AttributeKind::Int: return std::make_unique<IntAttribute>(decl, parent);
    case AttributeKind::Float: return std::make_unique<FloatAttribute>(decl, parent);
    case AttributeKind::Double: return std::make_unique<DoubleAttribute>(decl, parent);
    case AttributeKind::String: return std::make_unique<StringAttribute>(decl, parent);
    case AttributeKind::Bool: return std::make_unique<BoolAttribute>(decl, parent);
    case AttributeKind::Array: return std::make_unique<AttributeArray>(decl, parent);
    case AttributeKind::Container: return std::make_unique<NodeContainer>(decl, parent);
    case AttributeKind::Compound: {
        // The compound is built detached, with a declaration of its own named after its
        // definition. Binding it to decl afterwards gives it the name and index of the member it
        // fills, which captures and lookups rely on.
        std::unique_ptr<Attribute> compound(decl->compound->makeAttribute(nullptr, nullptr, 0));
        compound->setParent(parent);
        compound->bindDeclaration(decl);
        return compound;
    }
    }
    return nullptr;
}

namespace {

std::unique_ptr<Attribute> makeAttributeFor(const AttributeDecl* decl, Attribute* parent)
{
    return AttributeFactory::make(decl, parent);
}

// Definition of the two built-in classes. The m_database flag selects between Node and Database,
// so both share one implementation.
class BaseNodeDef : public DatabaseDef
{
public:
    BaseNodeDef(const wchar_t* classId, bool database)
        : m_typeId(Registry::getInstance().getNewTypeID()), m_namespace(L"db"), m_class(classId), m_database(database)
    {
    }
    int getTypeID() const override { return m_typeId; }
    const std::wstring& getNamespaceID() const override { return m_namespace; }
    const std::wstring& getClassID() const override { return m_class; }
    // Database derives from Node and Node ends the chain with null.
    const NodeDef* getSuperClass() const override { return m_database ? &Node::Def() : nullptr; }
    std::size_t getClassSize() const override { return m_database ? sizeof(Database) : sizeof(Node); }
    Node* makeNode(const std::wstring& name, void* place, int flag) const override
    {
        // A non-null place means construction in memory the caller provides; otherwise the object
        // comes from new and the caller owns it. A database made this way keeps 64 undo steps.
        if (m_database)
            return place ? new (place) Database(name, this, flag != 0, 64, 2048) : new Database(name, this, flag != 0, 64, 2048);
        return place ? new (place) Node(name, this, flag) : new Node(name, this, flag);
    }

private:
    int m_typeId;
    std::wstring m_namespace;
    std::wstring m_class;
    bool m_database;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Attribute

Attribute::Attribute(const AttributeDecl* declaration, Attribute* parent) : m_declaration(declaration), m_parent(parent) {}

Attribute::~Attribute() = default;

// The search starts at the attribute itself, so a database finds itself, and the nearest database
// on the way up wins. Null means a detached tree, whose writes are neither recorded nor announced.
Database* Attribute::getDatabase() const
{
    for (Attribute* a = const_cast<Attribute*>(this); a != nullptr; a = a->m_parent)
        if (Database* d = a->asDatabase())
            return d;
    return nullptr;
}

void Attribute::beginWrite() const
{
    if (Database* d = getDatabase())
        d->noteWriteBegin();
}

void Attribute::endWrite() const
{
    if (Database* d = getDatabase())
        d->noteWriteEnd();
}

void Attribute::setToDefaultValue()
{
    beginWrite();
    resetToDefault();
    endWrite();
}

// On success the holder destroys this object, so neither it nor any pointer to it may be used
// after a true result.
bool Attribute::remove()
{
    if (m_parent == nullptr)
        return false;
    return m_parent->removeChild(this);
}

// Default for holders whose children are fixed; arrays, containers and nodes override it for what
// they can give up.
bool Attribute::removeChild(Attribute*)
{
    return false;
}

std::vector<std::uint8_t> Attribute::saveToMemoryBlock() const
{
    Image image;
    captureInto(image);
    return imageToBytes(image);
}

// ---------------------------------------------------------------------------------------
// Values

// ---------------------------------------------------------------------------------------
// Compounds

CompoundAttribute::CompoundAttribute(const CompoundAttributeDef* definition, Attribute* parent, int)
    : CompoundAttribute(nullptr, parent)
{
    // The delegated constructor was given a null declaration, so m_ownDeclaration is set here and
    // may be filled in. Array elements keep this declaration, while compound members are later
    // bound to another.
    m_ownDeclaration->name = definition->getName();
    m_ownDeclaration->compound = definition;
    std::vector<const AttributeDecl*> declarations;
    for (const AttributeDecl& d : definition->declarations())
        declarations.push_back(&d);
    buildAttributes(declarations);
}

CompoundAttribute::CompoundAttribute(const AttributeDecl* declaration, Attribute* parent)
    : Attribute(declaration != nullptr ? declaration : new AttributeDecl(nodeDeclaration()), parent)
{
    // Takes ownership of the declaration allocated in the initializer list. This has to happen
    // here, while declaration() still returns that object and not one set later by
    // bindDeclaration.
    if (declaration == nullptr)
        m_ownDeclaration.reset(const_cast<AttributeDecl*>(&this->declaration()));
}

CompoundAttribute::~CompoundAttribute() = default;

void CompoundAttribute::buildAttributes(const std::vector<const AttributeDecl*>& declarations)
{
    for (const AttributeDecl* d : declarations) {
        std::unique_ptr<Attribute> attribute = makeAttributeFor(d, this);
        // Calls resetToDefault directly instead of setToDefaultValue, so that building a tree
        // opens no change block.
        attribute->resetToDefault();
        m_attributes.push_back(std::move(attribute));
    }
}

// Searches declared members only; a node's dynamic attributes are reached through
// findDynamicAttribute. The index is the declared one, not the position in m_attributes.
Attribute* CompoundAttribute::getAttribute(int index) const
{
    for (const auto& a : m_attributes)
        if (a->getIndex() == index)
            return a.get();
    return nullptr;
}

Attribute* CompoundAttribute::getAttribute(const std::wstring& name) const
{
    for (const auto& a : m_attributes)
        if (a->getAttributeName() == name)
            return a.get();
    return nullptr;
}

// Copies through an image of the declared members. For nodes this leaves the name and the dynamic
// attributes as they are, unlike makeCopy.
CompoundAttribute& CompoundAttribute::assign(const CompoundAttribute& other)
{
    if (&other == this)
        return *this;
    Image image;
    // Captured before anything is written, so the values applied are a separate snapshot even when
    // other lies within this compound's own tree.
    other.captureMembers(image);
    beginWrite();
    applyMembers(image);
    endWrite();
    return *this;
}

void CompoundAttribute::captureMembers(Image& image) const
{
    // Clears first, so a caller that adds more children, as Node does for dynamic attributes, must
    // do so after this call.
    image.children.clear();
    image.children.reserve(m_attributes.size());
    for (const auto& a : m_attributes) {
        image.children.emplace_back();
        a->captureInto(image.children.back());
    }
}

// Matches each stored child by name, then by index if the name is missing or has another kind. For
// example, a stored Int "Size" with index 3 goes to an Int now named "Width" with index 3, but is
// dropped if index 3 is now a String. Members with no stored child keep their current value.
void CompoundAttribute::applyMembers(const Image& image)
{
    for (const Image& child : image.children) {
        Attribute* target = getAttribute(child.name);
        if (target == nullptr || target->getKind() != child.kind)
            target = getAttribute(child.index);
        if (target != nullptr && target->getKind() == child.kind)
            target->applyFrom(child);
    }
}

void CompoundAttribute::captureInto(Image& image) const
{
    image.kind = AttributeKind::Compound;
    image.name = getAttributeName();
    image.index = getIndex();
    captureMembers(image);
}

void CompoundAttribute::applyFrom(const Image& image)
{
    if (image.kind == AttributeKind::Compound)
        applyMembers(image);
}

void CompoundAttribute::resetToDefault()
{
    for (const auto& a : m_attributes)
        a->resetToDefault();
}

// ---------------------------------------------------------------------------------------
// Arrays

AttributeArray::AttributeArray(const AttributeDecl* declaration, Attribute* parent) : Attribute(declaration, parent) {}

AttributeArray::~AttributeArray() = default;

CompoundAttribute* AttributeArray::add(bool)
{
    const CompoundAttributeDef* element = declaration().compound;
    // An array declared without an element definition cannot grow; add then returns null and opens
    // no change block.
    if (element == nullptr)
        return nullptr;
    beginWrite();
    m_elements.emplace_back(element->makeAttribute(nullptr, nullptr, 0));
    // The element is created without a parent, so its construction records nothing; from here on
    // its own writes reach the database through the array.
    m_elements.back()->setParent(this);
    endWrite();
    return m_elements.back().get();
}

bool AttributeArray::removeAt(std::size_t i)
{
    if (i >= m_elements.size())
        return false;
    beginWrite();
    m_elements.erase(m_elements.begin() + std::ptrdiff_t(i));
    endWrite();
    return true;
}

bool AttributeArray::removeChild(Attribute* child)
{
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        if (m_elements[i].get() == child)
            return removeAt(i);
    return false;
}

// Clearing an empty array leaves no undo step, since the content compares equal, yet observers are
// still told if this is the outermost block.
void AttributeArray::clear()
{
    beginWrite();
    m_elements.clear();
    endWrite();
}

void AttributeArray::captureInto(Image& image) const
{
    image.kind = AttributeKind::Array;
    image.name = getAttributeName();
    image.index = getIndex();
    image.children.resize(m_elements.size());
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i]->captureInto(image.children[i]);
}

// Replaces the elements rather than updating them, so pointers to old elements become invalid. An
// image of another kind leaves the array untouched.
void AttributeArray::applyFrom(const Image& image)
{
    if (image.kind != AttributeKind::Array || declaration().compound == nullptr)
        return;
    m_elements.clear();
    for (const Image& child : image.children) {
        m_elements.emplace_back(declaration().compound->makeAttribute(nullptr, nullptr, 0));
        m_elements.back()->setParent(this);
        m_elements.back()->applyFrom(child);
    }
}

void AttributeArray::resetToDefault()
{
    m_elements.clear();
}

// ---------------------------------------------------------------------------------------
// Containers

NodeContainer::NodeContainer(const AttributeDecl* declaration, Attribute* parent) : Attribute(declaration, parent) {}

// Defined here because Node is only forward declared where the header defines the container, and
// destroying the owned nodes needs the complete type.
NodeContainer::~NodeContainer() = default;

bool NodeContainer::add(Node* node)
{
    // A parent means that another container already owns the node. The database root has no
    // parent, so it needs its own test, or it could end up owning itself. On false the caller
    // keeps ownership.
    if (node == nullptr || node->getParent() != nullptr || node == getDatabase())
        return false;
    beginWrite();
    node->setParent(this);
    m_nodes.emplace_back(node);
    endWrite();
    return true;
}

bool NodeContainer::removeAt(std::size_t i)
{
    if (i >= m_nodes.size())
        return false;
    beginWrite();
    m_nodes.erase(m_nodes.begin() + std::ptrdiff_t(i));
    endWrite();
    return true;
}

bool NodeContainer::removeChild(Attribute* child)
{
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].get() == child)
            return removeAt(i);
    return false;
}

void NodeContainer::clear()
{
    beginWrite();
    m_nodes.clear();
    endWrite();
}

void NodeContainer::captureInto(Image& image) const
{
    image.kind = AttributeKind::Container;
    image.name = getAttributeName();
    image.index = getIndex();
    image.children.resize(m_nodes.size());
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        m_nodes[i]->captureInto(image.children[i]);
}

// Rebuilds all nodes in stored order, each with the class name and node name kept in its image.
// Old node pointers become invalid.
void NodeContainer::applyFrom(const Image& image)
{
    if (image.kind != AttributeKind::Container)
        return;
    m_nodes.clear();
    const NodeDef* declared = declaration().node;
    for (const Image& child : image.children) {
        // The stored class when it is known and fits the container, else the declared type.
        const NodeDef* def = Registry::getInstance().findDefinition(child.nodeNamespace, child.nodeClass);
        // An unknown, abstract or unrelated class falls back to the container's declared type, and
        // applyMembers then keeps whatever values still match by name or index. With no declared
        // type either, the stored node is skipped together with everything below it.
        if (def == nullptr || def->isAbstract() || (declared != nullptr && !def->isKindOf(declared)))
            def = declared;
        if (def == nullptr)
            continue;
        Node* node = def->makeNode(child.nodeName, nullptr, 0);
        node->setParent(this);
        m_nodes.emplace_back(node);
        node->applyFrom(child);
    }
}

void NodeContainer::resetToDefault()
{
    m_nodes.clear();
}

// ---------------------------------------------------------------------------------------
// Nodes

const NodeDef& Node::Def()
{
    static const BaseNodeDef definition(L"Node", false);
    return definition;
}

// A null definition means the plain Node class. The node stays detached until a container sets its
// parent.
Node::Node(const std::wstring& name, const NodeDef* definition, int)
    : CompoundAttribute(nullptr, nullptr), m_name(name), m_definition(definition != nullptr ? definition : &Def())
{
    buildAttributes(m_definition->allDeclarations());
}

Node::~Node() = default;

void Node::setName(const std::wstring& name)
{
    beginWrite();
    m_name = name;
    endWrite();
}

// The caller owns the copy, which has no parent and can be handed to NodeContainer::add.
Node* Node::makeCopy(const std::wstring& name) const
{
    Image image;
    captureInto(image);
    Node* copy = m_definition->makeNode(name, nullptr, 0);
    copy->applyFrom(image);
    // applyFrom has just set the stored name, so the requested one must be written after it.
    copy->m_name = name;
    return copy;
}

Attribute* Node::findDynamicAttribute(const std::wstring& name) const
{
    for (const auto& a : m_dynamic)
        if (a->getAttributeName() == name)
            return a.get();
    return nullptr;
}

bool Node::isDynamic(const Attribute* attribute) const
{
    return std::any_of(m_dynamic.begin(), m_dynamic.end(), [&](const auto& a) { return a.get() == attribute; });
}

// Returns null for an empty name or one already used by a dynamic or declared attribute, so that
// each name added here stays unambiguous within the node.
Attribute* Node::addDynamic(AttributeDecl declaration)
{
    if (declaration.name.empty() || findDynamicAttribute(declaration.name) != nullptr ||
        getAttribute(declaration.name) != nullptr)
        return nullptr;
    beginWrite();
    // Each declaration is held by its own pointer, so its address stays valid when the vector
    // grows; the attribute refers to it. Both vectors must stay in step, as removal uses one index
    // for both.
    m_dynamicDeclarations.push_back(std::make_unique<AttributeDecl>(std::move(declaration)));
    std::unique_ptr<Attribute> attribute = makeAttributeFor(m_dynamicDeclarations.back().get(), this);
    attribute->resetToDefault();
    m_dynamic.push_back(std::move(attribute));
    endWrite();
    return m_dynamic.back().get();
}

// Later values are clamped to minimum..maximum: with 0 and 10, setting 12 stores 10. A minimum
// above the maximum, such as 1 and 0, turns clamping off.
IntAttribute* Node::addDynamicInt(const std::wstring& name, int defaultValue, int minimum, int maximum)
{
    AttributeDecl d;
    d.name = name;
    d.kind = AttributeKind::Int;
    d.intDefault = defaultValue;
    d.intMin = minimum;
    d.intMax = maximum;
    // The cast holds because the factory builds an IntAttribute for this kind; a null from a
    // refused name passes through.
    return static_cast<IntAttribute*>(addDynamic(std::move(d)));
}

// Bounds work as for integers, and setting NaN stores the default value instead.
FloatAttribute* Node::addDynamicFloat(const std::wstring& name, float defaultValue, float minimum, float maximum)
{
    AttributeDecl d;
    d.name = name;
    d.kind = AttributeKind::Float;
    d.realDefault = double(defaultValue);
    d.realMin = double(minimum);
    d.realMax = double(maximum);
    return static_cast<FloatAttribute*>(addDynamic(std::move(d)));
}

BoolAttribute* Node::addDynamicBool(const std::wstring& name, bool defaultValue)
{
    AttributeDecl d;
    d.name = name;
    d.kind = AttributeKind::Bool;
    d.boolDefault = defaultValue;
    return static_cast<BoolAttribute*>(addDynamic(std::move(d)));
}

StringAttribute* Node::addDynamicString(const std::wstring& name, const std::wstring& defaultValue)
{
    AttributeDecl d;
    d.name = name;
    d.kind = AttributeKind::String;
    d.stringDefault = defaultValue;
    return static_cast<StringAttribute*>(addDynamic(std::move(d)));
}

bool Node::removeDynamicAttribute(const std::wstring& name)
{
    for (std::size_t i = 0; i < m_dynamic.size(); ++i) {
        if (m_dynamic[i]->getAttributeName() != name)
            continue;
        beginWrite();
        // The attribute goes before the declaration it points to. The name argument may refer to
        // the string inside that declaration, as it does when called from removeChild, so it must
        // not be read once the declaration is erased.
        m_dynamic.erase(m_dynamic.begin() + std::ptrdiff_t(i));
        m_dynamicDeclarations.erase(m_dynamicDeclarations.begin() + std::ptrdiff_t(i));
        endWrite();
        return true;
    }
    return false;
}

bool Node::removeChild(Attribute* child)
{
    for (const auto& a : m_dynamic)
        if (a.get() == child)
            return removeDynamicAttribute(a->getAttributeName());
    return false;
}

void Node::captureInto(Image& image) const
{
    image.kind = AttributeKind::Compound;
    image.isNode = true;
    image.name = getAttributeName();
    image.index = getIndex();
    image.nodeNamespace = m_definition->getNamespaceID();
    image.nodeClass = m_definition->getClassID();
    image.nodeName = m_name;
    captureMembers(image);
    for (const auto& a : m_dynamic) {
        image.children.emplace_back();
        Image& d = image.children.back();
        a->captureInto(d);
        const AttributeDecl& decl = a->declaration();
        // Dynamic attributes have no definition to be rebuilt from, so their defaults and limits
        // travel with the value and the flag tells applyFrom to recreate them.
        d.dynamic = true;
        d.intDefault = decl.intDefault;
        d.intMin = decl.intMin;
        d.intMax = decl.intMax;
        d.realDefault = decl.realDefault;
        d.realMin = decl.realMin;
        d.realMax = decl.realMax;
        d.stringDefault = decl.stringDefault;
        d.boolDefault = decl.boolDefault;
    }
}

void Node::applyFrom(const Image& image)
{
    // Drops existing dynamic attributes first, so those absent from the image vanish and those
    // present are not doubled. Declared members absent from the image end at their defaults.
    resetToDefault();
    m_name = image.nodeName;
    // Declared children are collected apart, because applyMembers would otherwise match a dynamic
    // child to a declared attribute that happens to share its index.
    Image declared;
    declared.children.reserve(image.children.size());
    for (const Image& child : image.children) {
        if (!child.dynamic) {
            declared.children.push_back(child);
            continue;
        }
        if (child.kind == AttributeKind::Compound || child.kind == AttributeKind::Array ||
            child.kind == AttributeKind::Container)
            continue; // only value attributes can be dynamic
        m_dynamicDeclarations.push_back(std::make_unique<AttributeDecl>(child.dynamicDeclaration()));
        std::unique_ptr<Attribute> attribute = makeAttributeFor(m_dynamicDeclarations.back().get(), this);
        attribute->resetToDefault();
        attribute->applyFrom(child);
        m_dynamic.push_back(std::move(attribute));
    }
    applyMembers(declared);
}

void Node::resetToDefault()
{
    CompoundAttribute::resetToDefault();
    // Attributes are destroyed before the declarations they point to.
    m_dynamic.clear();
    m_dynamicDeclarations.clear();
}

// ---------------------------------------------------------------------------------------
// Observers

void DatabaseObserverList::add(DatabaseObserver* observer)
{
    if (observer == nullptr)
        return;
    // An observer removed and added again during one notification is still in m_observers, so
    // cancelling the removal is enough and keeps its place in the order.
    auto pending = std::find(m_pendingRemovals.begin(), m_pendingRemovals.end(), observer);
    if (pending != m_pendingRemovals.end()) {
        m_pendingRemovals.erase(pending);
        return;
    }
    if (contains(observer))
        return;
    // Changing m_observers while notify walks it by index could skip or repeat observers, so the
    // change waits.
    if (m_depth > 0)
        m_pendingAdditions.push_back(observer);
    else
        m_observers.push_back(observer);
}

// During a notification the observer stays listed but notify skips it from now on, so it gets no
// further calls even in the running pass.
void DatabaseObserverList::remove(DatabaseObserver* observer)
{
    m_pendingAdditions.erase(std::remove(m_pendingAdditions.begin(), m_pendingAdditions.end(), observer),
                             m_pendingAdditions.end());
    if (m_depth > 0) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end() &&
            std::find(m_pendingRemovals.begin(), m_pendingRemovals.end(), observer) == m_pendingRemovals.end())
            m_pendingRemovals.push_back(observer);
        return;
    }
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

bool DatabaseObserverList::contains(const DatabaseObserver* observer) const
{
    return std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end() ||
           std::find(m_pendingAdditions.begin(), m_pendingAdditions.end(), observer) != m_pendingAdditions.end();
}

// Called by notify when the outermost notification ends, so no index into m_observers is in use.
void DatabaseObserverList::applyPending()
{
    for (DatabaseObserver* o : m_pendingRemovals)
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), o), m_observers.end());
    m_pendingRemovals.clear();
    for (DatabaseObserver* o : m_pendingAdditions)
        if (std::find(m_observers.begin(), m_observers.end(), o) == m_observers.end())
            m_observers.push_back(o);
    m_pendingAdditions.clear();
}

// ---------------------------------------------------------------------------------------
// Databases

struct Database::Step
{
    std::wstring name;
    Image content; // the content to go back (undo) or forward (redo) to
};

const NodeDef& Database::Def()
{
    static const BaseNodeDef definition(L"Database", true);
    return definition;
}

Database::Database(const std::wstring& name, const DatabaseDef* definition, bool, int undoLevels, int)
    : Node(name, definition != nullptr ? static_cast<const NodeDef*>(definition) : &Def(), 0),
      m_undoLevels(undoLevels > 0 ? std::size_t(undoLevels) : 1)
{
    // Ensures that m_checkpoint is non-null before changedSinceCheckpoint reads it.
    setCheckpoint();
}

Database::~Database() = default;

// Only the outermost block takes a snapshot of the whole tree. A single write outside a block
// therefore costs two full captures, one here and one at the end, so many writes are cheaper
// inside one ChangeBlock.
void Database::beginChangeBlock(int)
{
    if (m_blockDepth++ == 0) {
        m_before = std::make_unique<Image>();
        captureInto(*m_before);
        m_dirty = false;
    }
}

// An end without a matching begin is ignored. Names of inner blocks are dropped; the outermost
// name labels the step.
void Database::endChangeBlock(const std::wstring& name)
{
    if (m_blockDepth == 0)
        return;
    if (--m_blockDepth > 0)
        return;
    if (m_dirty) {
        Image after;
        captureInto(after);
        // A write may leave the content as it was, such as setting 5 where 5 was stored. Then no
        // step is added and the redo steps survive.
        if (after != *m_before) {
            m_undo.push_back({name, std::move(*m_before)});
            // With 64 levels, the 65th step pushes out the oldest.
            if (m_undo.size() > m_undoLevels)
                m_undo.erase(m_undo.begin());
            m_redo.clear();
        }
    }
    m_before.reset();
    m_dirty = false;
    // Runs after the depth has returned to zero, so an observer may write or undo from its
    // callback; a write there opens a block of its own and notifies again.
    notify();
}

// A write outside any block opens an implicit one, and m_implicitDepth counts the writes nested in
// it. Inside an explicit block the counter stays 0, so noteWriteEnd leaves closing to the block's
// owner.
void Database::noteWriteBegin()
{
    if (m_restoring)
        return;
    if (m_blockDepth == 0) {
        beginChangeBlock(1);
        m_implicitDepth = 1;
    } else if (m_implicitDepth > 0) {
        ++m_implicitDepth;
    }
    m_dirty = true;
}

void Database::noteWriteEnd()
{
    if (m_restoring || m_implicitDepth == 0)
        return;
    if (--m_implicitDepth == 0)
        endChangeBlock(EmptyString);
}

// Each stage reaches all observers before the next starts. By the first stage the content and the
// undo history are already updated.
void Database::notify()
{
    ChangeSet changes;
    changes.contentChanged = true;
    m_observers.notify([&](DatabaseObserver& o) { o.onDatabaseChangedPreCommit(*this); });
    m_observers.notify([&](DatabaseObserver& o) { o.onDatabaseChanged(*this, changes, false); });
    m_observers.notify([&](DatabaseObserver& o) { o.postDatabaseChanged(*this); });
}

// The flag keeps writes made while applying the image from opening blocks or adding steps.
// Container nodes, array elements and dynamic attributes are recreated, so pointers to them do not
// survive an undo, redo or load.
void Database::restore(const Image& image)
{
    m_restoring = true;
    applyFrom(image);
    m_restoring = false;
}

// Refused inside an open block, whose starting snapshot would no longer fit. If a value went from
// 1 to 2, the step holds 1: undo stores the current 2 for redo and restores 1, and redo swaps them
// back under the same name.
bool Database::undo()
{
    if (m_undo.empty() || m_blockDepth > 0)
        return false;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    Image current;
    captureInto(current);
    restore(step.content);
    m_redo.push_back({step.name, std::move(current)});
    notify();
    return true;
}

bool Database::redo()
{
    if (m_redo.empty() || m_blockDepth > 0)
        return false;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    Image current;
    captureInto(current);
    restore(step.content);
    m_undo.push_back({step.name, std::move(current)});
    notify();
    return true;
}

const std::wstring& Database::undoName() const
{
    return m_undo.empty() ? EmptyString : m_undo.back().name;
}

// Drops the redo steps too, while the content and the checkpoint stay unchanged.
void Database::clearUndoHistory()
{
    m_undo.clear();
    m_redo.clear();
}

void Database::clearRedoHistory()
{
    m_redo.clear();
}

void Database::setCheckpoint()
{
    m_checkpoint = std::make_unique<Image>();
    captureInto(*m_checkpoint);
}

// Compares content, not history, so undoing back to the checkpointed state reports no change.
bool Database::changedSinceCheckpoint() const
{
    Image current;
    captureInto(current);
    return current != *m_checkpoint;
}

void Database::replaceContent(const Image& image)
{
    beginChangeBlock(1);
    // Set by hand because restore suppresses the write notes that normally set it; without it
    // endChangeBlock would store no undo step. Inside an outer block the load becomes part of that
    // block's step.
    m_dirty = true;
    restore(image);
    endChangeBlock(L"Load");
}

ChangeBlock::ChangeBlock(Database& database, int mode, const std::wstring& name) : m_database(database), m_name(name)
{
    m_database.beginChangeBlock(mode);
}

// Ends the block on every way out of the scope, including an early return, and so commits what was
// written up to then.
ChangeBlock::~ChangeBlock()
{
    m_database.endChangeBlock(m_name);
}

} // namespace db
