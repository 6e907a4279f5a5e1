/*
 * Keeps the tables that describe node classes and their attributes. Each typed adder fills one
 * AttributeDecl and passes it to a shared private step that stores it by index. Collection
 * definitions build their own declaration, and NodeDef merges its list with those of its super
 * classes. Registry maps a namespace and class id to a definition, and NodeDefRegistrar ties such
 * an entry to an object's lifetime. Definitions are held as plain pointers throughout, so they
 * must outlive whatever refers to them.
 */
#include "platform/kvdatabase/Definitions.h"

#include "platform/kvdatabase/Database.h"

#include <algorithm>

namespace db {

// The header's extern declaration gives this object external linkage; a const at namespace scope
// would otherwise be private to this file.
const std::wstring EmptyString;

namespace {

KVutils::BasicLogger* g_logger = nullptr;

} // namespace

bool initLibrary(KVutils::BasicLogger* logger, const std::wstring& version, int reserved)
{
    (void)version;
    (void)reserved;
    // Only the pointer is kept, so the logger must live until termLibrary or the next initLibrary
    // call, which replaces it.
    g_logger = logger;
    return true;
}

void termLibrary()
{
    // Drops the pointer without deleting the logger; libraryLogger returns null from here on.
    g_logger = nullptr;
}

KVutils::BasicLogger* libraryLogger()
{
    return g_logger;
}

// A replacement keeps the position of the earlier declaration: after indices 0, 1, 2, declaring 1
// again leaves the order 0, 1, 2. Names are not compared, so two indices may share one.
void AttributeDeclarations::add(AttributeDecl decl)
{
    // A redeclared index replaces the earlier declaration, so each index names one attribute.
    auto same = std::find_if(m_declarations.begin(), m_declarations.end(),
                             [&](const AttributeDecl& d) { return d.index == decl.index; });
    if (same != m_declarations.end())
        *same = std::move(decl);
    else
        m_declarations.push_back(std::move(decl));
}

namespace {

AttributeDecl declaration(const std::wstring& name, int index, AttributeKind kind, int option)
{
    AttributeDecl d;
    d.name = name;
    d.index = index;
    d.kind = kind;
    d.option = option;
    return d;
}

} // namespace

void AttributeDeclarations::addInt(const std::wstring& name, int index, int option, int, int defaultValue, int minimum,
                                   int maximum)
{
    AttributeDecl d = declaration(name, index, AttributeKind::Int, option);
    d.intDefault = defaultValue;
    d.intMin = minimum;
    d.intMax = maximum;
    add(std::move(d));
}

// Limits and default are widened to the double fields shared with Double attributes, which loses
// nothing; kind is what tells the two apart.
void AttributeDeclarations::addFloat(const std::wstring& name, int index, int option, int, float defaultValue,
                                     float minimum, float maximum)
{
    AttributeDecl d = declaration(name, index, AttributeKind::Float, option);
    d.realDefault = double(defaultValue);
    d.realMin = double(minimum);
    d.realMax = double(maximum);
    add(std::move(d));
}

void AttributeDeclarations::addDouble(const std::wstring& name, int index, int option, int, double defaultValue,
                                      double minimum, double maximum)
{
    AttributeDecl d = declaration(name, index, AttributeKind::Double, option);
    d.realDefault = defaultValue;
    d.realMin = minimum;
    d.realMax = maximum;
    add(std::move(d));
}

void AttributeDeclarations::addString(const std::wstring& name, int index, int option, int,
                                      const std::wstring& defaultValue)
{
    AttributeDecl d = declaration(name, index, AttributeKind::String, option);
    d.stringDefault = defaultValue;
    add(std::move(d));
}

void AttributeDeclarations::addBool(const std::wstring& name, int index, int option, int, bool defaultValue)
{
    AttributeDecl d = declaration(name, index, AttributeKind::Bool, option);
    d.boolDefault = defaultValue;
    add(std::move(d));
}

// The name is copied now but the definition is kept by pointer, so it must be non-null and outlive
// this object.
void AttributeDeclarations::addCompound(const CompoundAttributeDef* definition, int index)
{
    AttributeDecl d;
    d.name = definition->getName();
    d.index = index;
    d.kind = AttributeKind::Compound;
    d.compound = definition;
    add(std::move(d));
}

// The definition is used only during this call, yet the stored declaration still points to its
// element or node definition.
void AttributeDeclarations::addAttributeDef(const CollectionDef* definition, int index)
{
    add(definition->declaration(index));
}

// The result points into the vector, so a later add call may leave it dangling.
const AttributeDecl* AttributeDeclarations::findDeclaration(int index) const
{
    for (const AttributeDecl& d : m_declarations)
        if (d.index == index)
            return &d;
    return nullptr;
}

// When several indices share a name, the one stored first is returned.
const AttributeDecl* AttributeDeclarations::findDeclaration(const std::wstring& name) const
{
    for (const AttributeDecl& d : m_declarations)
        if (d.name == name)
            return &d;
    return nullptr;
}

CompoundAttributeDef::CompoundAttributeDef(const std::wstring& name, int, int) : m_name(name) {}

CompoundAttribute* CompoundAttributeDef::makeAttribute(CompoundAttribute* parent, void* place, int flag) const
{
    // The caller provides storage large and aligned enough for a CompoundAttribute, and must end
    // its life with a destructor call rather than delete.
    if (place != nullptr)
        return new (place) CompoundAttribute(this, parent, flag);
    return new CompoundAttribute(this, parent, flag & 0xff);
}

AttributeArrayDef::AttributeArrayDef(const std::wstring& name, const CompoundAttributeDef* element, int, int, bool)
    : m_name(name), m_element(element)
{
}

AttributeDecl AttributeArrayDef::declaration(int index) const
{
    AttributeDecl d;
    d.name = m_name;
    d.index = index;
    d.kind = AttributeKind::Array;
    d.compound = m_element;
    return d;
}

NodeContainerDef::NodeContainerDef(const std::wstring& name, const NodeDef* node, int, int) : m_name(name), m_node(node)
{
}

AttributeDecl NodeContainerDef::declaration(int index) const
{
    AttributeDecl d;
    d.name = m_name;
    d.index = index;
    d.kind = AttributeKind::Container;
    d.node = m_node;
    return d;
}

// Starts from the super class's merged list and lets this class override by index. If the super
// class declares 0 and 1 and this class 1 and 2, the result is the super class's 0, then this
// class's 1 and 2. The pointers refer to the definitions' own vectors and last only while those
// are unchanged.
std::vector<const AttributeDecl*> NodeDef::allDeclarations() const
{
    std::vector<const AttributeDecl*> out;
    // A root class may name itself as its super class; without the second test that would recurse
    // forever.
    if (const NodeDef* super = getSuperClass(); super != nullptr && super != this)
        out = super->allDeclarations();
    for (const AttributeDecl& d : declarations()) {
        auto same = std::find_if(out.begin(), out.end(), [&](const AttributeDecl* e) { return e->index == d.index; });
        if (same != out.end())
            *same = &d;
        else
            out.push_back(&d);
    }
    return out;
}

// Definitions are compared by address, and a class counts as its own kind. A null argument gives
// false.
bool NodeDef::isKindOf(const NodeDef* other) const
{
    // A definition that is its own super class ends the walk, just as a null one does.
    for (const NodeDef* d = this; d != nullptr; d = d->getSuperClass() == d ? nullptr : d->getSuperClass())
        if (d == other)
            return true;
    return false;
}

// Built on first use, so static registrars in other source files can reach it whatever the
// initialization order. Because their constructors call this, the registry is also destroyed after
// them.
Registry& Registry::getInstance()
{
    static Registry registry;
    return registry;
}

int Registry::getNewTypeID()
{
    return m_nextTypeId++;
}

// With duplicate ids the earliest registration wins; a later one shows up once the earlier is
// removed.
const NodeDef* Registry::findDefinition(const std::wstring& namespaceId, const std::wstring& classId) const
{
    for (const Entry& e : m_entries)
        if (e.namespaceId == namespaceId && e.classId == classId)
            return e.definition;
    return nullptr;
}

void Registry::registerDefinition(const NodeDef* definition, const std::wstring& namespaceId, const std::wstring& classId)
{
    m_entries.push_back({definition, namespaceId, classId});
}

// Removes every entry of this definition, whatever ids it was registered under; does nothing if
// there is none.
void Registry::unregisterDefinition(const NodeDef* definition)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.definition == definition; }),
                    m_entries.end());
}

NodeDefRegistrar::NodeDefRegistrar(const NodeDef* definition, const std::wstring& namespaceId, const std::wstring& classId)
    : m_definition(definition)
{
    Registry::getInstance().registerDefinition(definition, namespaceId, classId);
}

NodeDefRegistrar::~NodeDefRegistrar()
{
    Registry::getInstance().unregisterDefinition(m_definition);
}

} // namespace db
