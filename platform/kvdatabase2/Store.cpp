/*
 * Keeps the process-wide module table, builds and registers node templates, and answers questions
 * about nodes and elements. Modules, migrators and templates are registered as plain pointers, so
 * they must stay alive while registered, whereas attribute definitions are cloned into the
 * template that takes them. An attribute's id is its position in its template, and compute sets
 * refer to attributes by that id, so the attributes must be added first. Reading an element's
 * value can call the core manager to refresh a computed output.
 */
#include "platform/kvdatabase2/Store.h"
#include "platform/kvdatabase2/CoreManager.h"

#include <algorithm>

namespace db2 {

namespace {

std::map<String, Module*>& modules()
{
    static std::map<String, Module*> registered;
    return registered;
}

} // namespace

Migrator::~Migrator() = default;
String Migrator::migrateNodeTypeName(const String& typeName) { return typeName; }
String Migrator::migrateNodeModuleId(const String& moduleId, const String&) { return moduleId; }
String Migrator::migrateAttributeName(const String& name, Node*) { return name; }
String Migrator::migrateEnumChoice(const String& choice, const String&, Node*) { return choice; }
bool Migrator::migrateLegacyConnection(Element*, Element*) { return false; }
bool Migrator::onLoadBegin(Node*, const String&, const String&) { return true; }
bool Migrator::onNodeLoaded(Node*) { return true; }
bool Migrator::onLegacyNodeLoaded(Node*) { return true; }
bool Migrator::onLoadSuccess(Node*) { return true; }

int Module::registerMigrator(Migrator* migrator, unsigned version)
{
    if (migrator == nullptr)
        return 1;
    // The same migrator is refused even under a different version.
    for (const auto& entry : m_migrators)
        if (entry.second == migrator)
            return 1;
    // Inserts after entries of equal version, so those keep their registration order: adding 3 to
    // 1, 3, 5 puts it just before 5.
    const auto at = std::upper_bound(m_migrators.begin(), m_migrators.end(), version,
                                     [](unsigned v, const auto& entry) { return v < entry.first; });
    m_migrators.insert(at, {version, migrator});
    return 0;
}

int Module::unregisterMigrator(Migrator* migrator)
{
    const auto it = std::find_if(m_migrators.begin(), m_migrators.end(), [&](const auto& e) { return e.second == migrator; });
    if (it == m_migrators.end())
        return 1;
    m_migrators.erase(it);
    return 0;
}

int registerModule(Module* module)
{
    if (module == nullptr || module->id().empty())
        return 1;
    // An insertion under a taken id leaves the earlier module in place and returns 1.
    return modules().emplace(module->id(), module).second ? 0 : 1;
}

int unregisterModule(Module* module)
{
    const auto it = modules().find(module != nullptr ? module->id() : String());
    // The pointer must match as well, so a different module with the same id cannot remove the
    // registered one.
    if (it == modules().end() || it->second != module)
        return 1;
    modules().erase(it);
    return 0;
}

Module* lookupModule(const String& id)
{
    const auto it = modules().find(id);
    return it == modules().end() ? nullptr : it->second;
}

APIBaseFactory::~APIBaseFactory() = default;

NodeTemplate::NodeTemplate(const String& typeName, unsigned typeId, Module* module, APIBaseFactory* factory,
                           const String& doc)
    : m_typeName(typeName), m_typeId(typeId), m_module(module), m_factory(factory), m_doc(doc)
{
}

NodeTemplate::~NodeTemplate() = default;

void NodeTemplate::mergeTemplate(NodeTemplate* base)
{
    // Kept for walking the ancestry later, so the base must outlive this template.
    m_base = base;
    if (base == nullptr)
        return;
    // Base attributes take the first ids: with three in the base and two here, the own ids 0 and 1
    // become 3 and 4. Ids obtained before the merge therefore no longer hold.
    std::vector<std::unique_ptr<AttributeDefinition>> merged;
    std::vector<String> names;
    for (std::size_t i = 0; i < base->m_definitions.size(); ++i) {
        merged.emplace_back(base->m_definitions[i]->clone());
        names.push_back(base->m_names[i]);
    }
    for (std::size_t i = 0; i < m_definitions.size(); ++i) {
        merged.push_back(std::move(m_definitions[i]));
        names.push_back(m_names[i]);
    }
    m_definitions = std::move(merged);
    m_names = std::move(names);
    // Adds the base's flags to the own ones, so 1 and 4 give 5. A later setFlags replaces the
    // inherited bits too.
    m_flags |= base->m_flags;
}

std::size_t NodeTemplate::addAttribute(const AttributeDefinition& definition, const String& name)
{
    if (name.empty() || findAttribute(name) != kNoId)
        return kNoId;
    m_definitions.emplace_back(definition.clone());
    m_names.push_back(name);
    return m_definitions.size() - 1;
}

std::size_t NodeTemplate::findAttribute(const String& name) const
{
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return i;
    return kNoId;
}

int NodeTemplate::addComputeSet(const std::size_t* inputs, const std::size_t* outputs, ComputeFunction function,
                                void* userData)
{
    if (function == nullptr || inputs == nullptr || outputs == nullptr)
        return 1;
    ComputeSet set;
    // Both lists are checked before the template is touched, so an id out of range returns 1 and
    // changes nothing.
    for (const std::size_t* id = inputs; *id != kNoId; ++id) {
        if (*id >= m_definitions.size())
            return 1;
        set.inputs.push_back(*id);
    }
    for (const std::size_t* id = outputs; *id != kNoId; ++id) {
        if (*id >= m_definitions.size())
            return 1;
        set.outputs.push_back(*id);
    }
    set.function = function;
    set.userData = userData;
    // Uses the index the set is about to get, so this must come before the push: with two sets
    // present, the outputs are marked 2. An attribute that is an output of several sets keeps the
    // last one.
    for (std::size_t id : set.outputs)
        m_definitions[id]->computeSetIndex = int(m_computeSets.size());
    m_computeSets.push_back(std::move(set));
    return 0;
}

// A template counts as derived from its own type, as the walk starts at itself.
bool NodeTemplate::isDerivedFrom(unsigned typeId) const
{
    for (const NodeTemplate* t = this; t != nullptr; t = t->m_base)
        if (t->m_typeId == typeId)
            return true;
    return false;
}

int NodeRegistry::registerTemplate(NodeTemplate* nodeTemplate)
{
    // Id and name are both tested before anything is stored, which keeps the two maps and the
    // ordered list in step.
    if (nodeTemplate == nullptr || m_byId.count(nodeTemplate->typeId()) != 0 || m_byName.count(nodeTemplate->typeName()) != 0)
        return 1;
    m_byId[nodeTemplate->typeId()] = nodeTemplate;
    m_byName[nodeTemplate->typeName()] = nodeTemplate;
    m_ordered.push_back(nodeTemplate);
    return 0;
}

int NodeRegistry::unregisterTemplate(unsigned typeId)
{
    const auto it = m_byId.find(typeId);
    if (it == m_byId.end())
        return 1;
    NodeTemplate* t = it->second;
    // Reads the name from the template, so it must still be alive when it is unregistered.
    m_byName.erase(t->typeName());
    m_byId.erase(it);
    m_ordered.erase(std::find(m_ordered.begin(), m_ordered.end(), t));
    return 0;
}

NodeTemplate* NodeRegistry::lookup(unsigned typeId) const
{
    const auto it = m_byId.find(typeId);
    return it == m_byId.end() ? nullptr : it->second;
}

NodeTemplate* NodeRegistry::lookup(const String& typeName) const
{
    const auto it = m_byName.find(typeName);
    return it == m_byName.end() ? nullptr : it->second;
}

const Value& Element::value() const
{
    // Refreshes this element first, even when a driver turns out to supply the value.
    if (m_dirty && m_node != nullptr && m_node->core() != nullptr)
        m_node->core()->pullDirty(const_cast<Element*>(this));
    // A chain of connections ends at the element that drives them all.
    const Element* source = this;
    // A value-less driver is a reference only: the chain's value stops before it.
    while (source->m_input != nullptr && source->m_input != this && source->m_input->kind() == kind())
        source = source->m_input;
    // The driver at the end of the chain may itself be an outdated computed output, so it is
    // refreshed before its storage is read.
    if (source != this && source->m_dirty && source->m_node != nullptr && source->m_node->core() != nullptr)
        source->m_node->core()->pullDirty(const_cast<Element*>(source));
    // If A drives B and B drives C, all of one kind, C shows A's value; if A is of another kind, C
    // shows B's. The reference points into that element's storage, not a copy.
    return source->m_value;
}

// Scans the parent's children, so the cost grows with their number; a node without a parent gets
// null.
Node* Node::previousSibling() const
{
    if (m_parent == nullptr)
        return nullptr;
    const auto& siblings = m_parent->m_children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    // The first child has nothing before it, and stepping back from the start of the list would be
    // invalid.
    return it == siblings.begin() || it == siblings.end() ? nullptr : *(it - 1);
}

Node* Node::nextSibling() const
{
    if (m_parent == nullptr)
        return nullptr;
    const auto& siblings = m_parent->m_children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() || it + 1 == siblings.end() ? nullptr : *(it + 1);
}

// Searches the node's own elements in id order; legacy elements and the members of attribute
// arrays are not looked at.
Element* Node::findElement(const String& name) const
{
    for (const auto& element : m_elements)
        if (element->m_name == name)
            return element.get();
    return nullptr;
}

bool Node::isDescendantOf(const Node* ancestor) const
{
    if (ancestor == nullptr)
        return false;
    // Starts at the parent, so a node is not its own descendant.
    for (const Node* n = m_parent; n != nullptr; n = n->m_parent)
        if (n == ancestor)
            return true;
    return false;
}

} // namespace db2
