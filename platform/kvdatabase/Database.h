#pragma once

// Attributes, nodes and databases. A database is the root node of a tree of nodes whose
// attributes are declared by their definitions; every write goes through the database's
// change blocks, which group writes into named undo steps and tell the observers.

#include "platform/kvdatabase/Definitions.h"
#include "platform/kvdatabase/Image.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace db {

class Database;

/// Base of every attribute; a node is an attribute too (a compound with a name).
class KVDATABASE_API Attribute
{
public:
    Attribute(const AttributeDecl* declaration, Attribute* parent);
    virtual ~Attribute();
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;

    AttributeKind getKind() const { return m_declaration->kind; }
    const std::wstring& getAttributeName() const { return m_declaration->name; }
    int getIndex() const { return m_declaration->index; }
    const AttributeDecl& declaration() const { return *m_declaration; }
    Attribute* getParent() const { return m_parent; }

    /// The database the attribute lives in, or null for a detached tree.
    Database* getDatabase() const;

    /// Restores the declared default (containers and arrays become empty). One change.
    void setToDefaultValue();
    /// Deletes the attribute from what holds it: an array element, a node in a container,
    /// a dynamic attribute. Declared attributes cannot be removed; false then.
    bool remove();

    /// The whole content as a deterministic byte block: equal content, equal bytes.
    std::vector<std::uint8_t> saveToMemoryBlock() const;

    // Used by the library's images (snapshots and files).
    virtual void captureInto(Image& image) const = 0;
    virtual void applyFrom(const Image& image) = 0;
    virtual void resetToDefault() = 0;

protected:
    friend class Database;
    friend class AttributeArray;
    friend class NodeContainer;
    friend class Node;
    friend struct AttributeFactory;
    void setParent(Attribute* parent) { m_parent = parent; }
    void bindDeclaration(const AttributeDecl* declaration) { m_declaration = declaration; }
    // Every change is made between these two calls, so the database can record it.
    void beginWrite() const;
    void endWrite() const;
    virtual Database* asDatabase() { return nullptr; }
    virtual bool removeChild(Attribute* child);

private:
    const AttributeDecl* m_declaration;
    Attribute* m_parent;
};

template <typename T, AttributeKind Kind>
class ValueAttribute : public Attribute
{
public:
    using Attribute::Attribute;

    T get() const { return m_value; }
    operator T() const { return m_value; }
    ValueAttribute& operator=(const T& value)
    {
        set(value);
        return *this;
    }
    void set(const T& value)
    {
        beginWrite();
        m_value = clamp(value);
        endWrite();
    }

    void captureInto(Image& image) const override;
    void applyFrom(const Image& image) override;
    void resetToDefault() override;

private:
    T clamp(const T& value) const;
    T m_value{};
};

namespace detail {

template <typename T>
inline void storeValue(Image& image, const T& value)
{
    if constexpr (std::is_same_v<T, int>)
        image.intValue = value;
    else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        image.realValue = double(value);
    else if constexpr (std::is_same_v<T, bool>)
        image.boolValue = value;
    else
        image.text = value;
}

template <typename T>
T loadValue(const Image& image)
{
    if constexpr (std::is_same_v<T, int>)
        return int(image.intValue);
    else if constexpr (std::is_same_v<T, float>)
        return float(image.realValue);
    else if constexpr (std::is_same_v<T, double>)
        return image.realValue;
    else if constexpr (std::is_same_v<T, bool>)
        return image.boolValue;
    else
        return image.text;
}

template <typename T>
T defaultOf(const AttributeDecl& d)
{
    if constexpr (std::is_same_v<T, int>)
        return int(d.intDefault);
    else if constexpr (std::is_same_v<T, float>)
        return float(d.realDefault);
    else if constexpr (std::is_same_v<T, double>)
        return d.realDefault;
    else if constexpr (std::is_same_v<T, bool>)
        return d.boolDefault;
    else
        return d.stringDefault;
}

} // namespace detail

template <typename T, AttributeKind Kind>
T ValueAttribute<T, Kind>::clamp(const T& value) const
{
    const AttributeDecl& d = declaration();
    if constexpr (std::is_same_v<T, int>) {
        if (d.intMin <= d.intMax)
            return int(std::clamp<std::int64_t>(value, d.intMin, d.intMax));
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        if (std::isnan(value))
            return T(d.realDefault);
        if (d.realMin <= d.realMax)
            return T(std::clamp<double>(double(value), d.realMin, d.realMax));
    }
    return value;
}

template <typename T, AttributeKind Kind>
void ValueAttribute<T, Kind>::captureInto(Image& image) const
{
    image.kind = Kind;
    image.name = getAttributeName();
    image.index = getIndex();
    detail::storeValue(image, m_value);
}

template <typename T, AttributeKind Kind>
void ValueAttribute<T, Kind>::applyFrom(const Image& image)
{
    if (image.kind == Kind)
        m_value = clamp(detail::loadValue<T>(image)); // a file's out-of-range value is clamped too
}

template <typename T, AttributeKind Kind>
void ValueAttribute<T, Kind>::resetToDefault()
{
    m_value = detail::defaultOf<T>(declaration());
}

using IntAttribute = ValueAttribute<int, AttributeKind::Int>;
using FloatAttribute = ValueAttribute<float, AttributeKind::Float>;
using DoubleAttribute = ValueAttribute<double, AttributeKind::Double>;
using StringAttribute = ValueAttribute<std::wstring, AttributeKind::String>;
using BoolAttribute = ValueAttribute<bool, AttributeKind::Bool>;

/// A fixed group of attributes declared by a definition; nodes are compounds too.
class KVDATABASE_API CompoundAttribute : public Attribute
{
public:
    /// A compound attribute of definition `definition` inside `parent`.
    CompoundAttribute(const CompoundAttributeDef* definition, Attribute* parent, int flag);
    ~CompoundAttribute() override;

    Attribute* getAttribute(int index) const;
    Attribute* getAttribute(const std::wstring& name) const;
    const std::vector<std::unique_ptr<Attribute>>& attributes() const { return m_attributes; }

    /// Copies every value of other (same definition) into this one, as one change.
    CompoundAttribute& assign(const CompoundAttribute& other);
    CompoundAttribute& operator=(const CompoundAttribute& other) { return assign(other); }

    /// Destroys the object in place without freeing its memory.
    void destruct() { this->~CompoundAttribute(); }

    void captureInto(Image& image) const override;
    void applyFrom(const Image& image) override;
    void resetToDefault() override;

protected:
    // Nodes build their attributes from their node definition (super classes first).
    CompoundAttribute(const AttributeDecl* declaration, Attribute* parent);
    void buildAttributes(const std::vector<const AttributeDecl*>& declarations);
    void captureMembers(Image& image) const;
    void applyMembers(const Image& image);

private:
    std::unique_ptr<AttributeDecl> m_ownDeclaration;
    std::vector<std::unique_ptr<Attribute>> m_attributes;
};

/// An array of compound elements of one definition.
class KVDATABASE_API AttributeArray : public Attribute
{
public:
    AttributeArray(const AttributeDecl* declaration, Attribute* parent);
    ~AttributeArray() override;

    std::size_t size() const { return m_elements.size(); }
    CompoundAttribute* at(std::size_t i) const { return m_elements[i].get(); }
    CompoundAttribute& operator[](std::size_t i) const { return *m_elements[i]; }
    /// Element i as the class its element definition builds.
    template <typename T>
    T& elementAs(std::size_t i) const
    {
        return static_cast<T&>(*m_elements[i]);
    }
    /// Appends a new element with default values and returns it.
    CompoundAttribute* add(bool reserved = false);
    template <typename T>
    T* addAs()
    {
        return static_cast<T*>(add(false));
    }
    bool removeAt(std::size_t i);
    void clear();

    void captureInto(Image& image) const override;
    void applyFrom(const Image& image) override;
    void resetToDefault() override;

protected:
    bool removeChild(Attribute* child) override;

private:
    std::vector<std::unique_ptr<CompoundAttribute>> m_elements;
};

/// An array whose elements are of compound class T (its element definition builds T objects).
/// The array object is the plain one; the typed view is in the element accessors.
template <typename T>
using TypedAttributeArray = AttributeArray;

class Node;

/// A container of owned nodes.
class KVDATABASE_API NodeContainer : public Attribute
{
public:
    NodeContainer(const AttributeDecl* declaration, Attribute* parent);
    ~NodeContainer() override;

    std::size_t size() const { return m_nodes.size(); }
    Node* at(std::size_t i) const { return m_nodes[i].get(); }
    Node& operator[](std::size_t i) const { return *m_nodes[i]; }
    /// Node i as its class (the container's node type or one derived from it).
    template <typename T>
    T& nodeAs(std::size_t i) const
    {
        return static_cast<T&>(*m_nodes[i]);
    }
    /// Takes ownership of node; false (and nothing taken) for null or a node held elsewhere.
    bool add(Node* node);
    bool removeAt(std::size_t i);
    void clear();

    void captureInto(Image& image) const override;
    void applyFrom(const Image& image) override;
    void resetToDefault() override;

protected:
    bool removeChild(Attribute* child) override;

private:
    std::vector<std::unique_ptr<Node>> m_nodes;
};

/// A container of nodes of class T; the typed view is in the node accessors.
template <typename T>
using TypedNodeContainer = NodeContainer;

/// A named node of a database tree. Its declared attributes come from its definition;
/// dynamic attributes can be added by name at run time.
class KVDATABASE_API Node : public CompoundAttribute
{
public:
    static const NodeDef& Def();

    Node(const std::wstring& name, const NodeDef* definition, int flag);
    ~Node() override;

    const std::wstring& getName() const { return m_name; }
    void setName(const std::wstring& name);
    const NodeDef* getDefinition() const { return m_definition; }

    /// A new node of the same class holding a copy of this one's content, named `name`.
    Node* makeCopy(const std::wstring& name) const;

    Attribute* findDynamicAttribute(const std::wstring& name) const;
    bool isDynamic(const Attribute* attribute) const;
    IntAttribute* addDynamicInt(const std::wstring& name, int defaultValue, int minimum, int maximum);
    FloatAttribute* addDynamicFloat(const std::wstring& name, float defaultValue, float minimum, float maximum);
    BoolAttribute* addDynamicBool(const std::wstring& name, bool defaultValue);
    StringAttribute* addDynamicString(const std::wstring& name, const std::wstring& defaultValue);
    bool removeDynamicAttribute(const std::wstring& name);
    const std::vector<std::unique_ptr<Attribute>>& dynamicAttributes() const { return m_dynamic; }

    void captureInto(Image& image) const override;
    void applyFrom(const Image& image) override;
    void resetToDefault() override;

protected:
    bool removeChild(Attribute* child) override;

private:
    Attribute* addDynamic(AttributeDecl declaration);

    std::wstring m_name;
    const NodeDef* m_definition;
    std::vector<std::unique_ptr<AttributeDecl>> m_dynamicDeclarations;
    std::vector<std::unique_ptr<Attribute>> m_dynamic;
};

/// What one commit changed; the library reports that something did.
struct KVDATABASE_API ChangeSet
{
    bool contentChanged = false;
};

/// Told of every commit, undo, redo and load of a database.
class KVDATABASE_API DatabaseObserver
{
public:
    virtual ~DatabaseObserver() = default;
    virtual void onDatabaseChangedPreCommit(Database& database) { (void)database; }
    /// flag: false for ordinary changes (commits, undo, redo, loads).
    virtual void onDatabaseChanged(Database& database, const ChangeSet& changes, bool flag) = 0;
    virtual void postDatabaseChanged(Database& database) { (void)database; }
};

/// Observer list whose additions and removals made during a notification wait until it ends.
class KVDATABASE_API DatabaseObserverList
{
public:
    /// Cancels a pending removal of observer; otherwise appends it unless present.
    void add(DatabaseObserver* observer);
    void remove(DatabaseObserver* observer);
    bool contains(const DatabaseObserver* observer) const;
    std::size_t size() const { return m_observers.size(); }

    template <typename F>
    void notify(F&& call)
    {
        ++m_depth;
        for (std::size_t i = 0; i < m_observers.size(); ++i)
            if (std::find(m_pendingRemovals.begin(), m_pendingRemovals.end(), m_observers[i]) == m_pendingRemovals.end())
                call(*m_observers[i]);
        if (--m_depth == 0)
            applyPending();
    }

private:
    void applyPending();
    std::vector<DatabaseObserver*> m_observers;
    std::vector<DatabaseObserver*> m_pendingAdditions;
    std::vector<DatabaseObserver*> m_pendingRemovals;
    int m_depth = 0;
};

/// The root node of a tree, with change blocks, undo and redo, a checkpoint and observers.
class KVDATABASE_API Database : public Node
{
public:
    static const NodeDef& Def();

    /// undoLevels: how many undo steps are kept (older ones are dropped).
    Database(const std::wstring& name, const DatabaseDef* definition, bool flag, int undoLevels, int reserved);
    ~Database() override;

    /// Change blocks nest; the outermost end commits one undo step named `name` (none when
    /// nothing changed) and tells the observers, also for an empty block.
    void beginChangeBlock(int mode);
    void endChangeBlock(const std::wstring& name);
    int changeBlockDepth() const { return m_blockDepth; }

    bool undo();
    bool redo();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    const std::wstring& undoName() const;
    void clearUndoHistory();
    void clearRedoHistory();

    /// Remembers the current content; changedSinceCheckpoint compares against it.
    void setCheckpoint();
    bool changedSinceCheckpoint() const;

    DatabaseObserverList& getObservers() { return m_observers; }

    /// Replaces the whole content with `image` as one change (used by loads).
    void replaceContent(const Image& image);

protected:
    Database* asDatabase() override { return this; }

private:
    friend class Attribute;
    struct Step;
    void noteWriteBegin();
    void noteWriteEnd();
    void notify();
    void restore(const Image& image);

    int m_blockDepth = 0;
    int m_implicitDepth = 0;
    bool m_dirty = false;
    bool m_restoring = false;
    std::size_t m_undoLevels;
    std::unique_ptr<Image> m_before;
    std::unique_ptr<Image> m_checkpoint;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    DatabaseObserverList m_observers;
};

/// Opens a change block for its lifetime.
class KVDATABASE_API ChangeBlock
{
public:
    ChangeBlock(Database& database, int mode, const std::wstring& name);
    ~ChangeBlock();
    ChangeBlock(const ChangeBlock&) = delete;
    ChangeBlock& operator=(const ChangeBlock&) = delete;

private:
    Database& m_database;
    std::wstring m_name;
};

} // namespace db
