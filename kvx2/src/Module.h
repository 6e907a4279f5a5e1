#pragma once

// Modules: the owners of node types (and, later, translators, commands and the rest).

#include "kvx2/src/Collections.h"
#include "kvx2/src/Status.h"
#include "platform/kvdatabase2/Store.h"

namespace kvx {

class Node;
class NodeTemplate;

using RegisterAttributesFunction = Status (*)(NodeTemplate& nodeTemplate);
using RegisterComputeSetsFunction = Status (*)(NodeTemplate& nodeTemplate);
using CreateNodeFunction = Node* (*)();

class KVX2_API Module
{
public:
    virtual ~Module();
    virtual void setModuleInfo(const String& moduleId, unsigned dataVersion) = 0;
    virtual Status registerNode(const wchar_t* typeName, unsigned typeId, unsigned baseTypeId,
                                RegisterAttributesFunction registerAttributes,
                                RegisterComputeSetsFunction registerComputeSets, CreateNodeFunction create,
                                const wchar_t* docString, bool isAbstract) = 0;
    virtual Status unregisterNode(unsigned typeId) = 0;
};

/// The attribute database's factory for one registered node type.
class ModuleNodeInfo : public db2::APIBaseFactory
{
public:
    kvx::APIBase* create(db2::Node* node) override;
    void destroy(kvx::APIBase* object) override;

    CreateNodeFunction createFunction = nullptr;
    unsigned typeId = 0;
    unsigned baseTypeId = 0;
    NodeTemplate* frameworkTemplate = nullptr;
    db2::NodeTemplate* databaseTemplate = nullptr;
};

class KVX2_API ModuleInstance : public Module
{
public:
    ModuleInstance() = default;
    ~ModuleInstance() override;

    void setModuleInfo(const String& moduleId, unsigned dataVersion) override;
    /// kFail (logged) without a module id or with data version 0.
    Status init();
    /// Empties every list but the node types; always kSuccess.
    Status term();
    Status registerNode(const wchar_t* typeName, unsigned typeId, unsigned baseTypeId,
                        RegisterAttributesFunction registerAttributes, RegisterComputeSetsFunction registerComputeSets,
                        CreateNodeFunction create, const wchar_t* docString, bool isAbstract) override;
    Status unregisterNode(unsigned typeId) override;
    /// The module owns the translator the function makes; the host is told.
    Status registerFileTranslator(FileTranslator* (*create)());
    Status unregisterFileTranslator(unsigned translatorId);
    FileTranslator* findTranslator(unsigned translatorId) const;
    /// The module owns the behaviour; unregistering deletes it.
    Status registerReparentBehaviour(ReparentBehaviour* behaviour);
    Status unregisterReparentBehaviour(ReparentBehaviour* behaviour);
    Status registerDragDropBehaviour(DragDropBehaviour* behaviour);
    Status unregisterDragDropBehaviour(DragDropBehaviour* behaviour);

    String getModuleId() const;
    unsigned getDataVersion() const;
    std::size_t getNumNodes() const { return m_nodeTypes.size(); }
    const pod_vector<ModuleNodeInfo*>& getNodeTypes() const { return m_nodeTypes; }
    db2::Module* getDatabaseModule() const { return m_databaseModule; }

private:
    void freeNodeType(ModuleNodeInfo* info);

    pod_vector<ModuleNodeInfo*> m_nodeTypes;
    FileTranslators m_translators;
    ReparentBehaviours m_reparentBehaviours;
    DragDropBehaviours m_dragDropBehaviours;
    db2::Module* m_databaseModule = nullptr;
};

} // namespace kvx
