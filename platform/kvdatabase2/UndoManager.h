#pragma once

// The undo link: while it is in the chain it logs the inverse of every operation. A commit
// closes one undo step. Inverses find their nodes by path: they are applied strictly in
// reverse order, so each path is resolved in the state it was recorded in.

#include "platform/kvdatabase2/CoreManager.h"

#include <functional>
#include <map>

namespace db2 {

class KVDATABASE2_API UndoManager : public DataInterface
{
public:
    UndoManager(DataInterface* next, CoreManager* core);

    /// A mark in the open step that rollback returns to.
    unsigned createRollbackPoint() const { return unsigned(m_open.size()); }
    /// Undoes everything since the point, without closing a step; 0 on success.
    int rollback(unsigned point);
    int undo();
    int redo();
    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    void clearUndoHistory();
    void setMaxUndoItems(std::size_t count);
    std::size_t maxUndoItems() const { return m_maxSteps; }
    std::size_t stepCount() const { return m_steps.size(); }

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
    int db_commit(const wchar_t* description, const char* file, int line) override;
    int db_clear() override;

private:
    using Action = std::function<int(DataInterface*)>;
    struct Operation
    {
        Action undo;
        Action redo;
    };
    using Step = std::vector<Operation>;

    void log(Action undo, Action redo) { m_open.push_back({std::move(undo), std::move(redo)}); }
    static int apply(const Step& step, bool backwards, DataInterface* target);

    CoreManager* m_core;
    Step m_open;
    std::vector<Step> m_steps;
    std::size_t m_done = 0; // steps applied; those after it can be redone
    std::size_t m_maxSteps = 100;
    std::map<const Element*, Value> m_valuesAtLock;
};

} // namespace db2
