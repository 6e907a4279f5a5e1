#pragma once

// The data model of the attribute database: modules, node templates and their registry,
// nodes and their elements (attributes and attribute arrays).

#include "platform/kvdatabase2/Definition.h"
#include "platform/kvx2foundation/Anchor.h"

#include <cstddef>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace db2 {

class CoreManager;
class Element;
class Migrator;
class Node;
class NodeTemplate;

constexpr std::size_t kNoId = ~std::size_t(0);
constexpr unsigned kNoType = 67535;

class Element;

/// What the loader asks a module's migrators while it reads a file of an older data
/// version. The defaults change nothing. (This loader asks nothing yet.)
class KVDATABASE2_API Migrator
{
public:
    virtual ~Migrator();
    virtual String migrateNodeTypeName(const String& typeName);
    virtual String migrateNodeModuleId(const String& moduleId, const String& typeName);
    virtual String migrateAttributeName(const String& name, Node* node);
    virtual String migrateEnumChoice(const String& choice, const String& text, Node* node);
    virtual bool migrateLegacyConnection(Element* first, Element* second);
    virtual bool onLoadBegin(Node* node, const String& first, const String& second);
    virtual bool onNodeLoaded(Node* node);
    virtual bool onLegacyNodeLoaded(Node* node);
    virtual bool onLoadSuccess(Node* node);
};

/// A module: the owner of a group of node types, with the data version of its files.
class KVDATABASE2_API Module
{
public:
    Module(const String& id, unsigned dataVersion) : m_id(id), m_dataVersion(dataVersion) {}
    const String& id() const { return m_id; }
    unsigned dataVersion() const { return m_dataVersion; }
    void setDataVersion(unsigned version) { m_dataVersion = version; }
    bool isOrphan() const { return m_orphan; }
    void setOrphan(bool orphan) { m_orphan = orphan; }
    /// 0 on success; a migrator may be registered once.
    int registerMigrator(Migrator* migrator, unsigned version);
    int unregisterMigrator(Migrator* migrator);
    /// Migrators in ascending version order.
    const std::vector<std::pair<unsigned, Migrator*>>& migrators() const { return m_migrators; }

private:
    String m_id;
    unsigned m_dataVersion;
    bool m_orphan = false;
    std::vector<std::pair<unsigned, Migrator*>> m_migrators;
};

/// 0 on success, non-zero when a module of that id is registered.
KVDATABASE2_API int registerModule(Module* module);
KVDATABASE2_API int unregisterModule(Module* module);
KVDATABASE2_API Module* lookupModule(const String& id);

/// Makes and unmakes the framework object that stands for a database node.
class KVDATABASE2_API APIBaseFactory
{
public:
    virtual ~APIBaseFactory();
    virtual kvx::APIBase* create(Node* node) = 0;
    virtual void destroy(kvx::APIBase* object) = 0;
};

/// The factory for nodes whose type or module is not registered: it gets a template made
/// for that one node, which it owns through the object it creates.
class KVDATABASE2_API UnknownAPINodeFactory : public APIBaseFactory
{
};

using ComputeFunction = bool (*)(void* userData, Node* node, Element** elements);

struct ComputeSet
{
    std::vector<std::size_t> inputs;
    std::vector<std::size_t> outputs;
    ComputeFunction function = nullptr;
    void* userData = nullptr;
};

class KVDATABASE2_API NodeTemplate
{
public:
    NodeTemplate(const String& typeName, unsigned typeId, Module* module, APIBaseFactory* factory, const String& doc);
    ~NodeTemplate();
    NodeTemplate(const NodeTemplate&) = delete;
    NodeTemplate& operator=(const NodeTemplate&) = delete;

    const String& typeName() const { return m_typeName; }
    unsigned typeId() const { return m_typeId; }
    Module* module() const { return m_module; }
    APIBaseFactory* factory() const { return m_factory; }
    const String& docString() const { return m_doc; }
    NodeTemplate* base() const { return m_base; }

    /// Inherits the base's attribute definitions (copied) ahead of any of its own.
    void mergeTemplate(NodeTemplate* base);
    /// Copies the definition in; the new id, or kNoId when the name is taken or empty.
    std::size_t addAttribute(const AttributeDefinition& definition, const String& name);
    std::size_t findAttribute(const String& name) const;
    std::size_t attributeCount() const { return m_definitions.size(); }
    AttributeDefinition* definition(std::size_t id) const { return id < m_definitions.size() ? m_definitions[id].get() : nullptr; }
    const String& attributeName(std::size_t id) const { return m_names[id]; }

    /// Id lists end at the first kNoId. 0 on success.
    int addComputeSet(const std::size_t* inputs, const std::size_t* outputs, ComputeFunction function, void* userData);
    std::size_t computeSetCount() const { return m_computeSets.size(); }
    const ComputeSet& computeSet(std::size_t index) const { return m_computeSets[index]; }

    unsigned flags() const { return m_flags; }
    void setFlags(unsigned flags) { m_flags = flags; }
    bool isDerivedFrom(unsigned typeId) const;

    /// The framework's view of this template.
    void* userData() const { return m_userData; }
    void setUserData(void* data) { m_userData = data; }
    /// Nodes of exactly this template alive in any database.
    int liveNodeCount() const { return m_liveNodes; }

private:
    friend class CoreManager;
    String m_typeName;
    unsigned m_typeId;
    Module* m_module;
    APIBaseFactory* m_factory;
    String m_doc;
    NodeTemplate* m_base = nullptr;
    std::vector<std::unique_ptr<AttributeDefinition>> m_definitions;
    std::vector<String> m_names;
    std::vector<ComputeSet> m_computeSets;
    unsigned m_flags = 0;
    void* m_userData = nullptr;
    int m_liveNodes = 0;
};

/// Templates by id and by name, walked in registration order. Does not own them.
class KVDATABASE2_API NodeRegistry
{
public:
    /// 0 on success; non-zero when the id or the name is taken.
    int registerTemplate(NodeTemplate* nodeTemplate);
    int unregisterTemplate(unsigned typeId);
    NodeTemplate* lookup(unsigned typeId) const;
    NodeTemplate* lookup(const String& typeName) const;
    const std::vector<NodeTemplate*>& templates() const { return m_ordered; }

private:
    std::vector<NodeTemplate*> m_ordered;
    std::map<unsigned, NodeTemplate*> m_byId;
    std::map<String, NodeTemplate*> m_byName;
};

/// An attribute or an attribute array of a node, or one element of an attribute array.
class KVDATABASE2_API Element
{
public:
    Node* node() const { return m_node; }
    std::size_t id() const { return m_id; }
    const String& name() const { return m_name; }
    const AttributeDefinition& definition() const { return *m_definition; }
    Kind kind() const { return m_definition->kind; }
    bool isAttributeArray() const { return m_definition->isArray && m_arrayParent == nullptr; }
    bool isDynamic() const { return m_ownDefinition != nullptr; }
    bool isArrayElement() const { return m_arrayParent != nullptr; }
    Element* arrayParent() const { return m_arrayParent; }
    std::size_t arraySize() const { return m_arrayElements.size(); }
    Element* arrayElement(std::size_t i) const { return i < m_arrayElements.size() ? m_arrayElements[i].get() : nullptr; }

    /// The value the element shows: its source's when it has an input; a computed output
    /// that is out of date is computed first.
    const Value& value() const;
    /// The element's own storage, whatever drives it.
    Value& ownValue() { return m_value; }
    const Value& ownValue() const { return m_value; }
    /// A computed output whose inputs changed since it was last computed.
    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) const { m_dirty = dirty; }
    /// The input connection is single (exclusive), and the element as a source allows only
    /// its one output.
    bool hasSingleInput() const { return m_singleInput; }
    bool hasSingleOutput() const { return m_singleOutput; }
    unsigned flags() const { return m_flags; }
    void setFlags(unsigned flags) { m_flags = flags; }
    bool isLocked() const { return m_locks > 0; }
    Element* input() const { return m_input; }
    const std::vector<Element*>& outputs() const { return m_outputs; }
    bool isOutput() const { return m_definition->computeSetIndex >= 0; }
    bool isLegacy() const { return m_legacy; }
    bool isHandled() const { return m_handled; }
    void setHandled(bool handled) { m_handled = handled; }
    const kvx::Anchor& anchor() const { return m_anchor; }

private:
    friend class CoreManager;
    friend class Node;
    Node* m_node = nullptr;
    std::size_t m_id = 0;
    String m_name;
    const AttributeDefinition* m_definition = nullptr;
    std::unique_ptr<AttributeDefinition> m_ownDefinition; // dynamic attributes only
    Element* m_arrayParent = nullptr;
    std::vector<std::unique_ptr<Element>> m_arrayElements;
    Value m_value;
    unsigned m_flags = 0;
    int m_locks = 0;
    Element* m_input = nullptr;
    std::vector<Element*> m_outputs;
    bool m_singleInput = false;
    bool m_singleOutput = false;
    mutable bool m_dirty = false;
    bool m_legacy = false;
    bool m_handled = false;
    kvx::Anchor m_anchor;
};

class KVDATABASE2_API Node
{
public:
    const String& name() const { return m_name; }
    Node* parent() const { return m_parent; }
    const std::vector<Node*>& children() const { return m_children; }
    Node* firstChild() const { return m_children.empty() ? nullptr : m_children.front(); }
    Node* lastChild() const { return m_children.empty() ? nullptr : m_children.back(); }
    Node* previousSibling() const;
    Node* nextSibling() const;
    NodeTemplate* nodeTemplate() const { return m_template; }
    CoreManager* core() const { return m_core; }
    kvx::APIBase* object() const { return m_object; }

    std::size_t elementCount() const { return m_elements.size(); }
    Element* element(std::size_t id) const { return id < m_elements.size() ? m_elements[id].get() : nullptr; }
    /// By exact name; null when absent.
    Element* findElement(const String& name) const;

    unsigned flags() const { return m_flags; }
    void setFlags(unsigned flags) { m_flags = flags; }
    bool isDestroyed() const { return m_destroyed; }
    const kvx::Anchor& anchor() const { return m_anchor; }
    bool isDescendantOf(const Node* ancestor) const;

    /// Unknown nodes: the saved type, module and raw data kept for a loss-free save.
    const String& unknownTypeName() const { return m_unknownType; }
    const String& unknownModuleId() const { return m_unknownModule; }
    /// The data version of the unknown node's module in the file it came from (0: none).
    unsigned unknownModuleVersion() const { return m_unknownModuleVersion; }
    void setUnknownModuleVersion(unsigned version) { m_unknownModuleVersion = version; }
    /// The parent a destroyed node had when it went.
    Node* formerParent() const { return m_formerParent; }
    const std::string& payload() const { return m_payload; }
    void setPayload(std::string payload) { m_payload = std::move(payload); }
    bool isLegacy() const { return m_legacy; }
    bool isHandled() const { return m_handled; }
    void setHandled(bool handled) { m_handled = handled; }
    /// Legacy data of this node (elements no template claims).
    const std::vector<std::unique_ptr<Element>>& legacyElements() const { return m_legacyElements; }

private:
    friend class CoreManager;
    String m_name;
    Node* m_parent = nullptr;
    std::vector<Node*> m_children;
    // The children by name, so a unique name is found without a scan of the siblings, and
    // for each wanted name the lowest numeric suffix not yet known to be taken (forgotten
    // whenever a child leaves or is renamed, as a freed name may be lower).
    std::unordered_map<String, Node*> m_childrenByName;
    std::unordered_map<String, unsigned> m_freeSuffixFrom;
    NodeTemplate* m_template = nullptr;
    CoreManager* m_core = nullptr;
    kvx::APIBase* m_object = nullptr;
    std::vector<std::unique_ptr<Element>> m_elements;
    std::vector<std::unique_ptr<Element>> m_legacyElements;
    unsigned m_flags = 0;
    bool m_destroyed = false;
    bool m_legacy = false;
    bool m_handled = false;
    String m_unknownType;
    String m_unknownModule;
    unsigned m_unknownModuleVersion = 0;
    Node* m_formerParent = nullptr;
    std::string m_payload;
    kvx::Anchor m_anchor;
};

} // namespace db2
