#pragma once

// The base link of every chain: the node store of one database.

#include "platform/kvdatabase2/DataInterface.h"

namespace db2 {

class ComputeManager;

class KVDATABASE2_API CoreManager : public DataInterface
{
public:
    /// The root node has type rootTypeId. userData is the framework's database.
    CoreManager(NodeRegistry* registry, unsigned rootTypeId, APIBaseFactory* unknownFactory,
                APIBaseFactory* legacyFactory, void* userData);
    ~CoreManager() override;

    Node* root() const { return m_root; }
    NodeRegistry* registry() const { return m_registry; }
    void* userData() const { return m_userData; }
    std::size_t nodeCount() const { return m_nodeCount; }
    /// The compute link of this database, which brings dirty outputs up to date when read.
    void setComputeManager(ComputeManager* compute) { m_compute = compute; }
    ComputeManager* computeManager() const { return m_compute; }
    void pullDirty(Element* element);
    /// Frees the destroyed nodes kept for observers now, before their types go away.
    void releaseDestroyed();
    /// Legacy nodes are made with this type's template (a copy per node).
    void setLegacyTypeId(unsigned typeId) { m_legacyTypeId = typeId; }
    void setUnknownTypeId(unsigned typeId) { m_unknownTypeId = typeId; }

    /// A name is valid when non-empty and free of control characters.
    static bool isNameValid(const wchar_t* name);
    /// Valid and not used by another child of parent.
    bool isChildNameValid(const Node* parent, const wchar_t* name, const Node* except = nullptr) const;
    /// Whether node may take the name (its own name is fine).
    bool canRename(const Node* node, const wchar_t* name) const;

    /// A legacy element kept on a node for data no template claims.
    Element* addLegacyElement(Node* node, const String& name, const Value& value);
    /// A legacy attribute array kept on a node, one legacy element per item, in order; every
    /// item has the kind of the first (the array's kind).
    Element* addLegacyArray(Node* node, const String& name, const std::vector<Value>& items, Kind kind);
    /// Makes a legacy node: data of a registered module that no current type claims.
    int createLegacyNode(const String& typeName, const String& moduleId, const wchar_t* name, Node* parent, Node*& out);

    int db_createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out) override;
    int db_createUnknownNode(const String& typeName, const String& moduleId, const wchar_t* name, Node* parent,
                             Node* next, Node*& out) override;
    int db_destroyLeafNode(Node* node) override;
    int db_renameNode(Node* node, const wchar_t* name) override;
    int db_reparentNode(Node* node, Node* parent, Node* next, const wchar_t* name) override;
    int db_reorderNode(Node* node, Node* next) override;
    int db_createDynamicElement(const AttributeDefinition& definition, const wchar_t* name, Node* node,
                                Element*& out) override;
    int db_destroyDynamicElement(Element* element) override;
    int db_renameDynamicElement(Element* element, const wchar_t* name) override;
    int db_resizeAttributeArray(Element* array, std::size_t size) override;
    int db_createReference(Element* source, Element* destination, bool single) override;
    int db_destroyReference(Element* destination) override;
    int db_lockAttribute(Element* element, Value*& value) override;
    int db_unlockAttribute(Element* element) override;
    int db_lockAttributeArray(Element* array) override;
    int db_unlockAttributeArray(Element* array) override;
    int db_commit(const wchar_t* description, const char* file, int line) override;
    int db_commitTransient() override;
    int db_clear() override;
    DataInterface* db_getNextInterface() override { return nullptr; }
    void db_setNextInterface(DataInterface*) override {}

private:
    Node* makeNode(NodeTemplate* nodeTemplate, const String& name, Node* parent, Node* next, APIBaseFactory* factory);
    void fillElements(Node* node);
    String uniqueChildName(const Node* parent, const String& wanted, const Node* except) const;
    void insertChild(Node* parent, Node* node, Node* next);
    /// Drops the child's name from the parent's index (the child is leaving or renamed).
    static void forgetChildName(Node* parent, const Node* child);
    void detach(Node* node);
    void freeNode(Node* node);
    static void renumber(Node* node);

    NodeRegistry* m_registry;
    APIBaseFactory* m_unknownFactory;
    APIBaseFactory* m_legacyFactory;
    void* m_userData;
    unsigned m_legacyTypeId = 2017;
    unsigned m_unknownTypeId = 2016;
    Node* m_root = nullptr;
    ComputeManager* m_compute = nullptr;
    std::size_t m_nodeCount = 0;
    std::map<Node*, std::unique_ptr<NodeTemplate>> m_ownTemplates; // unknown and legacy nodes
    // Destroyed nodes and elements stay readable until the commit after the one that
    // reported them, so observers may still look at what went.
    struct Graveyard
    {
        std::vector<Node*> nodes;
        std::vector<std::unique_ptr<Element>> elements;
    };
    Graveyard m_recent;
    Graveyard m_older;
    void bury(Graveyard& graveyard);
    void ageGraveyards();
};

} // namespace db2
