#pragma once

// The base class of every node type: a typed view of one node of a database.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/AttributeArray.h"
#include "kvx2/src/NodeTemplate.h"

namespace kvx {

class Database;
class Module;
class SelectionRequest;

class KVX2_API Node : public APIBase
{
public:
    static constexpr unsigned kClassTypeId = 2000;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"Node"; }
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    /// Built-in attribute ids.
    enum : std::size_t { kAnchor = 0, kTags = 1, kExplicitWatch = 2, kRenameable = 3, kDeletable = 4, kReparentable = 5 };

    ~Node() override;
    virtual bool canCut() const { return isDeletable(); }
    virtual bool supportsComponentType(unsigned componentType) const;
    virtual void selectComponents(SelectionRequest& request);
    /// False for the anchor and the tags, true for every other id.
    virtual bool dependsOnInput(std::size_t attributeId) const { return attributeId != 0 && attributeId != 1; }

    Database* getDatabase() const { return m_database; }

    // Hierarchy
    Node* getParent() const;
    Node* getFirstChild() const;
    Node* getLastChild() const;
    Node* getPreviousSibling() const;
    Node* getNextSibling() const;
    Node* getFirstChild(unsigned typeId) const;
    Node* getFirstChild(const String& typeName) const;
    Node* findChild(const String& name, bool caseSensitive) const;
    bool isDescendantOf(const Node* node) const;
    unsigned calcHierarchyDepth(const Node* ancestor) const;
    Status reorder(Node* before);
    Status moveUp();
    Status moveDown();

    // Type
    unsigned getTypeId() const;
    String getTypeString() const;
    String getModuleString() const;
    String docString() const;
    const NodeTemplate* getNodeTemplate() const;
    bool isDerivedFrom(unsigned typeId) const;
    bool is(unsigned typeId) const;
    bool is(const String& typeName) const;
    bool is(const Node* node) const { return node == this; }
    bool templateHasFlag(unsigned bits) const;

    // Flags and state
    bool hasFlag(unsigned bits) const;
    void setFlag(unsigned bits);
    void clearFlag(unsigned bits);
    bool isDestroyed() const;
    const Anchor& getAnchor() const;
    std::size_t getNumElements() const;

    // Attributes
    ConstAttribute getAttribute(std::size_t id) const;
    Attribute getAttribute(std::size_t id);
    ConstAttributeArray getAttributeArray(std::size_t id) const;
    AttributeArray getAttributeArray(std::size_t id);
    bool isAttributeArray(std::size_t id) const;
    ConstAttribute findAttribute(const String& name) const;
    Attribute findAttribute(const String& name);
    ConstAttributeArray findAttributeArray(const String& name) const;
    AttributeArray findAttributeArray(const String& name);
    /// Legacy data of one attribute by exact name; invalid when absent or an array.
    LegacyAttribute findLegacyAttribute(const String& name) const;
    /// Legacy data of an array by exact name; invalid when absent or not an array.
    LegacyAttributeArray findLegacyAttributeArray(const String& name) const;
    Status findAttributeByPath(const String& path, Attribute& out);

    std::size_t addIntAttribute(const wchar_t* name, const IntOptions& options);
    std::size_t addBoolAttribute(const wchar_t* name, const BoolOptions& options);
    std::size_t addFloatAttribute(const wchar_t* name, const FloatOptions& options);
    std::size_t addDoubleAttribute(const wchar_t* name, const DoubleOptions& options);
    std::size_t addStringAttribute(const wchar_t* name, const StringOptions& options);
    std::size_t addEnumAttribute(const wchar_t* name, const EnumOptions& options);
    std::size_t addVector3Attribute(const wchar_t* name, const Vector3Options& options);
    std::size_t addMatrixAttribute(const wchar_t* name, const MatrixOptions& options);
    std::size_t addQuatAttribute(const wchar_t* name, const QuatOptions& options);
    std::size_t addColourAttribute(const wchar_t* name, const ColourOptions& options);
    std::size_t addVertexBufferAttribute(const wchar_t* name, const VertexBufferOptions& options);
    std::size_t addNullAttribute(const wchar_t* name, const NullOptions& options);
    std::size_t addIntArrayAttribute(const wchar_t* name, const IntArrayOptions& options);
    std::size_t addBoolArrayAttribute(const wchar_t* name, const BoolArrayOptions& options);
    std::size_t addFloatArrayAttribute(const wchar_t* name, const FloatArrayOptions& options);
    std::size_t addDoubleArrayAttribute(const wchar_t* name, const DoubleArrayOptions& options);
    std::size_t addStringArrayAttribute(const wchar_t* name, const StringArrayOptions& options);
    std::size_t addVector3ArrayAttribute(const wchar_t* name, const Vector3ArrayOptions& options);
    std::size_t addMatrixArrayAttribute(const wchar_t* name, const MatrixArrayOptions& options);
    std::size_t addQuatArrayAttribute(const wchar_t* name, const QuatArrayOptions& options);
    std::size_t addColourArrayAttribute(const wchar_t* name, const ColourArrayOptions& options);
    Status deleteAttribute(Attribute& attribute);
    Status deleteAttribute(std::size_t id);
    Status deleteAttributeArray(AttributeArray& array);
    Status deleteAttributeArray(std::size_t id);
    Status renameAttribute(std::size_t id, const wchar_t* name);
    Status renameAttributeArray(std::size_t id, const wchar_t* name);

    // Built-in attributes
    bool isRenamable() const;
    bool isDeletable() const;
    bool isReparentable() const;
    bool setRenamable(bool on);
    bool setDeletable(bool on);
    bool setReparentable(bool on);
    bool recursiveRaise();
    bool recursiveLower();
    bool isRaised() const;

    // Tags
    bool findTag(const String& name, std::size_t* index) const;
    bool addTag(const String& name);
    bool removeTag(std::size_t index);
    bool removeTag(const String& name);

    // Names and paths
    const String& getName() const;
    Status getPath(String& path, const Node* relativeTo) const;
    static void escapePathTokens(const String& name, String& out);
    Status isChildNameValid(const wchar_t* name) const;
    Status setName(const wchar_t* name);
    Status setName(const wchar_t* name, bool force);
    Status canRename(const wchar_t* name, bool force) const;

    // Reparenting
    Status canReparent(Node* newParent, bool force) const;
    Status reparent(Node* newParent);
    Status reparent(Node* newParent, bool force);
    /// The first drag-drop behaviour interested in the target decides.
    Status canDragDrop(Node* target) const;
    Status dragDrop(Node* target);

protected:
    Node() = default;

private:
    friend class InternalUtilities;
    std::size_t addDynamic(const wchar_t* name, const CommonOptions& options);
    Status deleteDynamic(db2::Element* element, bool array);

    db2::Node* m_node = nullptr;
    Database* m_database = nullptr;
};

} // namespace kvx
