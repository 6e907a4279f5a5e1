#pragma once

// The change-tracking link: records every operation into a pending change set, collapsing
// what cancels out, tells pre-observers before a commit and observers after it.

#include "platform/kvdatabase2/ChangeSet.h"
#include "platform/kvdatabase2/DataInterface.h"
#include "platform/kvdatabase2/ObserverManager.h"

namespace db2 {

class ChangeManager;

class KVDATABASE2_API DataObserver
{
public:
    virtual ~DataObserver();
    /// transient: the report of an update() rather than a commit.
    virtual void changed(ChangeManager* manager, ChangeSet* changes, bool transient) = 0;
    virtual void cleared(ChangeManager* manager) = 0;
};

class KVDATABASE2_API DataPreObserver
{
public:
    virtual ~DataPreObserver();
    virtual void preChange(ChangeManager* manager, ChangeSet* pending, bool transient) = 0;
};

class KVDATABASE2_API ChangeManager : public DataInterface
{
public:
    /// Pre-observers get at most this many passes to stop writing.
    static constexpr int kMaxPreReportPasses = 16;

    ChangeManager(DataInterface* next, ChangeSet* committed, ChangeSet* pending, void* userData);

    void* userData() const { return m_userData; }
    ObserverManager<DataObserver>& observers() { return m_observers; }
    ObserverManager<DataPreObserver>& preObservers() { return m_preObservers; }
    ChangeSet* pending() const { return m_pending; }
    ChangeSet* committed() const { return m_committed; }

    /// Tells the pre-observers about the pending changes, again while they add to them;
    /// non-zero when they still write after kMaxPreReportPasses passes.
    int preReportChanges(bool transient);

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
    int db_unlockAttribute(Element* element) override;
    int db_commit(const wchar_t* description, const char* file, int line) override;
    int db_commitTransient() override;
    int db_clear() override;

private:
    bool createdHere(const Node* node) const { return m_pending->contains(ChangeSet::kCreated, node); }
    void recordNodeOnce(ChangeSet::NodeKind kind, Node* node, const String* previousName = nullptr);
    void retractElementsOf(Node* node);
    int report(bool transient);

    unsigned m_modifications = 0; // every record or retract, so pre-report passes see writes
    ChangeSet* m_committed;
    ChangeSet* m_pending;
    void* m_userData;
    ObserverManager<DataObserver> m_observers;
    ObserverManager<DataPreObserver> m_preObservers;
};

} // namespace db2
