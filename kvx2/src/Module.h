#pragma once

// Modules: the owners of node types (and, later, translators, commands and the rest).

#include "kvx2/src/Collections.h"
#include "kvx2/src/Status.h"
#include "kvx2/src/Tool.h"
#include "platform/kvdatabase2/Store.h"

namespace kvx {

class Node;
class NodeTemplate;
class ScriptingLanguage;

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
    virtual Status registerFileTranslator(FileTranslator* (*create)()) = 0;
    virtual Status unregisterFileTranslator(unsigned translatorId) = 0;
    virtual Status registerCommand(const wchar_t* nameSpace, const wchar_t* name, Command* (*create)(void* userData),
                                   void* userData) = 0;
    virtual Status unregisterCommand(const wchar_t* nameSpace, const wchar_t* name) = 0;
    virtual Status registerTool(const wchar_t* name, unsigned toolId, CreateToolFunction create) = 0;
    virtual Status unregisterTool(unsigned toolId) = 0;
    virtual Status registerMigrator(Migrator* migrator, unsigned version) = 0;
    virtual Status unregisterMigrator(Migrator* migrator) = 0;
    virtual Status registerScriptingLanguage(ScriptingLanguage* language) = 0;
    virtual Status unregisterScriptingLanguage(ScriptingLanguage* language) = 0;
    virtual Status registerReparentBehaviour(ReparentBehaviour* behaviour) = 0;
    virtual Status unregisterReparentBehaviour(ReparentBehaviour* behaviour) = 0;
    virtual Status registerDragDropBehaviour(DragDropBehaviour* behaviour) = 0;
    virtual Status unregisterDragDropBehaviour(DragDropBehaviour* behaviour) = 0;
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
    Status registerFileTranslator(FileTranslator* (*create)()) override;
    Status unregisterFileTranslator(unsigned translatorId) override;
    FileTranslator* findTranslator(unsigned translatorId) const;
    /// The command manager owns the command; the module remembers its key for term.
    Status registerCommand(const wchar_t* nameSpace, const wchar_t* name, Command* (*create)(void* userData),
                           void* userData) override;
    Status unregisterCommand(const wchar_t* nameSpace, const wchar_t* name) override;
    /// The module owns the migrator once it is registered; unregistering deletes it.
    Status registerTool(const wchar_t* name, unsigned toolId, CreateToolFunction create) override;
    Status unregisterTool(unsigned toolId) override;
    Status registerMigrator(Migrator* migrator, unsigned version) override;
    Status unregisterMigrator(Migrator* migrator) override;
    /// The language stays its registrant's; the module keeps no record of it.
    Status registerScriptingLanguage(ScriptingLanguage* language) override;
    Status unregisterScriptingLanguage(ScriptingLanguage* language) override;
    /// The module owns the behaviour; unregistering deletes it.
    Status registerReparentBehaviour(ReparentBehaviour* behaviour) override;
    Status unregisterReparentBehaviour(ReparentBehaviour* behaviour) override;
    Status registerDragDropBehaviour(DragDropBehaviour* behaviour) override;
    Status unregisterDragDropBehaviour(DragDropBehaviour* behaviour) override;
    /// Everything registered and not yet taken back.
    std::size_t getNumRegisteredObjects() const;
    /// Whether nodes of this module's types live; ignoreSettings leaves out the settings databases.
    bool areNodesInUse(bool ignoreSettings) const;
    /// Hands the database record over (a plug-in keeps it registered across loads).
    void setDatabaseModule(db2::Module* record) { m_databaseModule = record; }

    String getModuleId() const;
    unsigned getDataVersion() const;
    std::size_t getNumNodes() const { return m_nodeTypes.size(); }
    const pod_vector<ModuleNodeInfo*>& getNodeTypes() const { return m_nodeTypes; }
    db2::Module* getDatabaseModule() const { return m_databaseModule; }

private:
    void freeNodeType(ModuleNodeInfo* info);

    pod_vector<ModuleNodeInfo*> m_nodeTypes;
    FileTranslators m_translators;
    struct CommandKey
    {
        String nameSpace, name;
    };
    pod_vector<CommandKey*> m_commandKeys;
    pod_vector<ToolInfo*> m_tools;
    Migrators m_migrators;
    ReparentBehaviours m_reparentBehaviours;
    DragDropBehaviours m_dragDropBehaviours;
    db2::Module* m_databaseModule = nullptr;
};

} // namespace kvx
