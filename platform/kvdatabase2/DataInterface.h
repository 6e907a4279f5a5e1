#pragma once

// The chain of data-interface links. Every write to a database passes down the chain from
// its top to the core manager at its base; each link does its own work and forwards to the
// next. Status 0 is success.

#include "platform/kvdatabase2/Store.h"

namespace db2 {

class KVDATABASE2_API DataInterface
{
public:
    explicit DataInterface(DataInterface* next = nullptr) : m_next(next) {}
    virtual ~DataInterface();

    virtual int db_createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out);
    virtual int db_createUnknownNode(const String& typeName, const String& moduleId, const wchar_t* name, Node* parent,
                                     Node* next, Node*& out);
    virtual int db_destroyLeafNode(Node* node);
    virtual int db_renameNode(Node* node, const wchar_t* name);
    /// A null name keeps the node's name.
    virtual int db_reparentNode(Node* node, Node* parent, Node* next, const wchar_t* name);
    virtual int db_reorderNode(Node* node, Node* next);
    virtual int db_createDynamicElement(const AttributeDefinition& definition, const wchar_t* name, Node* node,
                                        Element*& out);
    virtual int db_destroyDynamicElement(Element* element);
    virtual int db_renameDynamicElement(Element* element, const wchar_t* name);
    virtual int db_resizeAttributeArray(Element* array, std::size_t size);
    virtual int db_createReference(Element* source, Element* destination, bool single);
    virtual int db_destroyReference(Element* destination);
    virtual int db_lockAttribute(Element* element, Value*& value);
    virtual int db_unlockAttribute(Element* element);
    virtual int db_lockAttributeArray(Element* array);
    virtual int db_unlockAttributeArray(Element* array);
    virtual int db_commit(const wchar_t* description, const char* file, int line);
    virtual int db_commitTransient();
    virtual int db_clear();
    virtual DataInterface* db_getNextInterface() { return m_next; }
    virtual void db_setNextInterface(DataInterface* next) { m_next = next; }

protected:
    DataInterface* m_next;
};

/// Logs the operations whose bit is enabled (bit n for slot n, 0 to 18) at debug level.
class KVDATABASE2_API DataInterfaceLogger : public DataInterface
{
public:
    using DataInterface::DataInterface;

    void enable(unsigned mask) { m_mask |= mask; }
    void disable(unsigned mask) { m_mask &= ~mask; }
    bool isEnabled(unsigned mask) const { return (m_mask & mask) == mask && mask != 0; }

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

private:
    void note(unsigned slot, const String& text) const;
    unsigned m_mask = 0;
};

/// Tracks which watched nodes had an attribute changed since their last reset.
class KVDATABASE2_API WatchManager : public DataInterface
{
public:
    using DataInterface::DataInterface;

    void watch(Node* node);
    void removeWatch(Node* node);
    bool isWatched(const Node* node) const;
    /// True when a watched node had an attribute unlocked (changed) since the last reset.
    bool hasChanged(const Node* node) const;
    void reset(Node* node);
    void resetAll();
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    int db_destroyLeafNode(Node* node) override;
    int db_unlockAttribute(Element* element) override;
    int db_clear() override;

private:
    std::map<const Node*, bool> m_watched; // node -> changed
    bool m_enabled = true;
};

} // namespace db2
