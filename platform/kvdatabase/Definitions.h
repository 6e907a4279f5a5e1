#pragma once

// Node, database and attribute definitions: a definition describes one class to the
// database (identity, super class, attributes by index) and builds its objects.

#include "platform/kvdatabase/KVDatabaseExport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KVutils {
class BasicLogger;
}

namespace db {

class Attribute;
class CompoundAttribute;
class CompoundAttributeDef;
class Node;
class NodeDef;

/// The text of an unnamed object.
extern KVDATABASE_API const std::wstring EmptyString;

enum class AttributeKind : std::uint8_t { Int, Float, Double, String, Bool, Compound, Array, Container };

/// One declared attribute of a class.
struct KVDATABASE_API AttributeDecl
{
    std::wstring name;
    int index = 0;
    AttributeKind kind = AttributeKind::Int;
    int option = 0;
    std::int64_t intDefault = 0, intMin = 0, intMax = 0;
    double realDefault = 0, realMin = 0, realMax = 0;
    std::wstring stringDefault;
    bool boolDefault = false;
    const CompoundAttributeDef* compound = nullptr; // compound attribute, or an array's element
    const NodeDef* node = nullptr;                  // a container's node type
};

/// Declares attributes; shared by node and compound definitions.
class KVDATABASE_API AttributeDeclarations
{
public:
    virtual ~AttributeDeclarations() = default;

    void addInt(const std::wstring& name, int index, int option, int reserved, int defaultValue, int minimum, int maximum);
    void addFloat(const std::wstring& name, int index, int option, int reserved, float defaultValue, float minimum, float maximum);
    void addDouble(const std::wstring& name, int index, int option, int reserved, double defaultValue, double minimum,
                   double maximum);
    void addString(const std::wstring& name, int index, int option, int reserved, const std::wstring& defaultValue);
    void addBool(const std::wstring& name, int index, int option, int reserved, bool defaultValue);
    void addCompound(const CompoundAttributeDef* definition, int index);
    /// An AttributeArrayDef or a NodeContainerDef.
    void addAttributeDef(const class CollectionDef* definition, int index);

    const std::vector<AttributeDecl>& declarations() const { return m_declarations; }
    const AttributeDecl* findDeclaration(int index) const;
    const AttributeDecl* findDeclaration(const std::wstring& name) const;

private:
    void add(AttributeDecl decl);
    std::vector<AttributeDecl> m_declarations;
};

/// Describes a compound attribute (a fixed group of attributes, indices from 0).
class KVDATABASE_API CompoundAttributeDef : public AttributeDeclarations
{
public:
    CompoundAttributeDef(const std::wstring& name, int option, int reserved);
    const std::wstring& getName() const { return m_name; }
    /// Builds the attribute in place when place is given, else on the heap.
    virtual CompoundAttribute* makeAttribute(CompoundAttribute* parent, void* place, int flag) const;

private:
    std::wstring m_name;
};

/// Base of the collection attribute definitions.
class KVDATABASE_API CollectionDef
{
public:
    virtual ~CollectionDef() = default;
    virtual AttributeDecl declaration(int index) const = 0;
};

/// An array of compound elements.
class KVDATABASE_API AttributeArrayDef : public CollectionDef
{
public:
    AttributeArrayDef(const std::wstring& name, const CompoundAttributeDef* element, int option, int reserved, bool fixed);
    AttributeDecl declaration(int index) const override;

private:
    std::wstring m_name;
    const CompoundAttributeDef* m_element;
};

/// A container of owned nodes of one type (or derived types).
class KVDATABASE_API NodeContainerDef : public CollectionDef
{
public:
    NodeContainerDef(const std::wstring& name, const NodeDef* node, int option, int reserved);
    AttributeDecl declaration(int index) const override;

private:
    std::wstring m_name;
    const NodeDef* m_node;
};

/// The typed form used by node classes; the same as NodeContainerDef.
class KVDATABASE_API TypedNodeContainerDef : public NodeContainerDef
{
public:
    using NodeContainerDef::NodeContainerDef;
};

/// Describes a node class.
class KVDATABASE_API NodeDef : public AttributeDeclarations
{
public:
    virtual int getTypeID() const = 0;
    virtual const std::wstring& getNamespaceID() const = 0;
    virtual const std::wstring& getClassID() const = 0;
    virtual const NodeDef* getSuperClass() const = 0;
    virtual std::size_t getClassSize() const = 0;
    virtual bool isAbstract() const { return false; }
    /// Builds the node in place when place is given, else on the heap.
    virtual Node* makeNode(const std::wstring& name, void* place, int flag) const = 0;

    /// Every attribute of this class and its super classes, super classes first.
    std::vector<const AttributeDecl*> allDeclarations() const;
    bool isKindOf(const NodeDef* other) const;
};

/// Describes a database class.
class KVDATABASE_API DatabaseDef : public NodeDef
{
};

/// Hands out type ids.
class KVDATABASE_API Registry
{
public:
    static Registry& getInstance();
    int getNewTypeID();

    /// The definition registered under a namespace and class id, or null.
    const NodeDef* findDefinition(const std::wstring& namespaceId, const std::wstring& classId) const;
    void registerDefinition(const NodeDef* definition, const std::wstring& namespaceId, const std::wstring& classId);
    void unregisterDefinition(const NodeDef* definition);

private:
    struct Entry
    {
        const NodeDef* definition;
        std::wstring namespaceId;
        std::wstring classId;
    };
    int m_nextTypeId = 1000;
    std::vector<Entry> m_entries;
};

/// Makes a node class creatable by name for as long as it lives.
class KVDATABASE_API NodeDefRegistrar
{
public:
    NodeDefRegistrar(const NodeDef* definition, const std::wstring& namespaceId, const std::wstring& classId);
    ~NodeDefRegistrar();
    NodeDefRegistrar(const NodeDefRegistrar&) = delete;
    NodeDefRegistrar& operator=(const NodeDefRegistrar&) = delete;

private:
    const NodeDef* m_definition;
};

/// Starts the library with the logger its messages go to.
KVDATABASE_API bool initLibrary(KVutils::BasicLogger* logger, const std::wstring& version, int reserved);
KVDATABASE_API void termLibrary();
KVDATABASE_API KVutils::BasicLogger* libraryLogger();

} // namespace db
