#pragma once

// Walks over the framework's data. One pattern for all: construct (or reset), then call
// next until it returns false, reading the current item after each true result.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/Database.h"

#include <vector>

namespace kvx {

class NodeTemplate;

class KVX2_API AttributeIterator
{
public:
    void begin(Node* node);
    bool next();
    Attribute getAttr() const;

private:
    db2::Node* m_node = nullptr;
    std::size_t m_position = 0;
    bool m_started = false;
};

/// Depth-first below a start node, stopping on nodes of the filter type or a derived type.
class KVX2_API NodeIterator
{
public:
    explicit NodeIterator(unsigned typeId = 2000) : m_typeId(typeId) {}
    NodeIterator(Node* start, unsigned typeId = 2000) { reset(start, typeId); }

    void reset(Node* start, unsigned typeId = 2000);
    /// Visit the start node itself too.
    void includeRoot(bool on) { m_includeRoot = on; }
    /// The next step does not go below the current node.
    void skipChildren(bool on) { m_skipChildren = on; }
    bool next();
    Node* node() const { return m_current; }

private:
    bool step();

    Node* m_start = nullptr;
    Node* m_current = nullptr;
    unsigned m_typeId = 2000;
    bool m_includeRoot = false;
    bool m_skipChildren = false;
    bool m_started = false;
};

class KVX2_API ConstNodeIterator
{
public:
    explicit ConstNodeIterator(unsigned typeId = 2000) : m_walk(typeId) {}
    ConstNodeIterator(const Node* start, unsigned typeId = 2000) : m_walk(const_cast<Node*>(start), typeId) {}
    void reset(const Node* start, unsigned typeId = 2000) { m_walk.reset(const_cast<Node*>(start), typeId); }
    void includeRoot(bool on) { m_walk.includeRoot(on); }
    void skipChildren(bool on) { m_walk.skipChildren(on); }
    bool next() { return m_walk.next(); }
    const Node* node() const { return m_walk.node(); }

private:
    NodeIterator m_walk;
};

/// The first node below start of the type that carries the tag; null when none.
KVX2_API Node* findFirstTag(const String& tag, Node* start, unsigned typeId, std::size_t* tagIndex);

/// The host's databases of the kinds in the mask (1 settings, 2 databases, 4 scenes), as a
/// snapshot taken at reset, so databases may come and go during the walk.
class KVX2_API DatabaseIterator
{
public:
    explicit DatabaseIterator(unsigned mask = 7) { reset(mask); }
    void reset(unsigned mask);
    bool next();
    Database* getDatabase() const { return m_position >= 0 && std::size_t(m_position) < m_snapshot.size() ? m_snapshot[std::size_t(m_position)] : nullptr; }

private:
    Databases m_snapshot;
    long m_position = -1;
};

/// The host's registered node types in registration order, optionally of one module.
class KVX2_API NodeTypeIterator
{
public:
    explicit NodeTypeIterator(const wchar_t* moduleId = nullptr) { reset(moduleId); }
    void reset(const wchar_t* moduleId);
    bool next();
    unsigned nodeTypeId() const;
    const NodeTemplate* nodeTemplate() const;

private:
    String m_module;
    std::size_t m_position = 0;
    bool m_started = false;
};

/// The attributes an attribute drives, from the last connected backwards. The current one
/// may be disconnected during the walk.
class KVX2_API ReverseOutputIterator
{
public:
    ReverseOutputIterator() = default;
    explicit ReverseOutputIterator(const Attribute& source) : m_source(source) {}
    void reset() { m_started = false; }
    bool next();
    Attribute getAttribute() const { return m_current; }

private:
    Attribute m_source;
    Attribute m_current;
    std::vector<db2::Element*> m_remaining; // read ahead, so disconnecting is safe
    bool m_started = false;
};

class KVX2_API ConstReverseOutputIterator
{
public:
    ConstReverseOutputIterator() = default;
    explicit ConstReverseOutputIterator(const ConstAttribute& source) : m_source(source) {}
    void reset() { m_started = false; }
    bool next();
    ConstAttribute getAttribute() const { return m_current; }

private:
    ConstAttribute m_source;
    ConstAttribute m_current;
    std::size_t m_index = 0;
    bool m_started = false;
};

class KVX2_API StartupNodeIterator
{
public:
    StartupNodeIterator() = default;
    explicit StartupNodeIterator(const StartupNodeEntry* entry) : m_entry(entry) {}
    void reset(const StartupNodeEntry* entry)
    {
        m_entry = entry;
        m_firstStep = true;
    }
    bool next();
    unsigned getTypeId() const { return m_entry != nullptr ? m_entry->typeId : 0xFFFFFFFFu; }
    const wchar_t* getName() const { return m_entry != nullptr ? m_entry->name.c_str() : nullptr; }
    const wchar_t* getPath() const { return m_entry != nullptr ? m_entry->path.c_str() : nullptr; }

private:
    const StartupNodeEntry* m_entry = nullptr;
    bool m_firstStep = true;
};

} // namespace kvx
