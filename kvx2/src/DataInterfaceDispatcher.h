#pragma once

// A database's single door for writes: each operation calls the current top of the chain
// and answers kSuccess, or logs what failed and answers kFail.

#include "kvx2/src/Collections.h"
#include "kvx2/src/Status.h"
#include "platform/kvdatabase2/CoreManager.h"

namespace kvx {

class Attribute;
class ConstAttribute;
class Node;

class KVX2_API DataInterfaceDispatcher
{
public:
    DataInterfaceDispatcher(db2::DataInterface** top, db2::CoreManager* core) : m_top(top), m_core(core) {}

    Status createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out);
    /// These two report the real outcome: a refused delete is a failure.
    Status destroyNodeRecursively(Node* node);
    Status destroyNodeButNotChildren(Node* node);
    Status renameNode(Node* node, const wchar_t* name);
    Status reparentNode(Node* node, Node* newParent, Node* next, const wchar_t* name);
    Status reorderNode(Node* node, Node* next);
    /// Copies node with its subtree and the connections inside it under parent (before next,
    /// or last); an empty name keeps the node's own.
    Status copyNode(Node* node, Node* parent, Node* next, const wchar_t* name, Node*& out);
    /// Copies the node alone, without children or connections.
    Status copyNodeWithNoReferences(Node* node, Node* parent, Node* next, const wchar_t* name, Node*& out);
    Status createDynamicElement(const db2::AttributeDefinition& definition, const wchar_t* name, Node* node,
                                db2::Element*& out);
    Status destroyDynamicAttribute(db2::Element* attribute);
    Status renameDynamicAttribute(db2::Element* attribute, const wchar_t* name);
    Status destroyDynamicAttributeArray(db2::Element* array);
    Status renameDynamicAttributeArray(db2::Element* array, const wchar_t* name);
    Status resizeAttributeArray(db2::Element* array, std::size_t size);
    Status createReference(db2::Element* source, db2::Element* destination, bool single);
    Status destroyReference(db2::Element* attribute);
    Status copyAndDestroyReference(db2::Element* attribute);
    Status transferReferences(db2::Element* first, db2::Element* second);
    Status lockAttribute(db2::Element* attribute, db2::Value*& value);
    Status unlockAttribute(db2::Element* attribute);
    Status lockAttributeArray(db2::Element* array);
    Status unlockAttributeArray(db2::Element* array);
    Status commit(const wchar_t* description, const char* sourceFile, int line);
    Status commitTransient();
    Status db_clear();
    /// Loads a file below root through the chain top (inside the caller's change block):
    /// kFail_fileNotFound for a missing file, kLoadSucceededButHadUnhandledLegacyData,
    /// kSuccessfulMigration and kFail_fileNotReadable for the loader's results.
    /// A module's nodes below root become unknown nodes (kept whole), or known again.
    Status convertKnownNodesInModuleToUnknownNodes(const db2::Module* module, Node* root);
    Status convertUnknownNodesInModuleToKnownNodes(const db2::Module* module, Node* root);
    /// When ran is given it is replaced by the migrators that ran.
    Status loadFile(const String& path, Node* root, unsigned flags, Migrators* ran = nullptr);
    Status loadMemory(const std::string& text, Node* root, unsigned flags);
    /// Attributes of the last load that kept their default because the file's value for them
    /// was not of their kind.
    std::size_t lastLoadBadValueCount() const { return m_badValues; }

    db2::DataInterface* top() const { return *m_top; }
    db2::CoreManager* core() const { return m_core; }

private:
    Status load(const std::string& text, Node* root, unsigned flags, const String& path, std::vector<db2::Migrator*>* ran);
    db2::DataInterface** m_top;
    db2::CoreManager* m_core;
    std::size_t m_badValues = 0;
};

} // namespace kvx
