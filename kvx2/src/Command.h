#pragma once

// Commands: named, undoable operations on a database and its selection, registered under a
// namespace and a name, optionally offered for node types and owning presets.

#include "kvx2/src/Collections.h"
#include "kvx2/src/SettingsProvider.h"
#include "kvx2/src/Status.h"

namespace kvx {

class NodeTemplate;
class ScriptArgs;
class ScriptCallback;
class SelectionList;

class KVX2_API Command : public SettingsProvider
{
public:
    ~Command() override;
    virtual const wchar_t* getName() const;
    virtual const wchar_t* getNamespace() const;
    virtual const wchar_t* getDocString() const;
    /// Node type ids ended by 0xFFFFFFFF, or null.
    virtual const unsigned* getAssociatedTypes() const;
    virtual bool canOverride() const;
    virtual bool canRun(Database* database, const SelectionList* selection, const String& presetName) const;
    virtual Status run(Database* database, const SelectionList* selection) = 0;
    virtual Status initPresets();
    virtual Node* findPreset(const String& name) const;
    /// 67535: no presets.
    virtual unsigned getPresetSettingsNodeTypeId() const;

    /// Runs inside its own change block, rolled back when run fails.
    Status execute(Database* database, const SelectionList* selection, const String& presetName);
    Status execute(Database* database, const SelectionList* selection);
    Status execute(Database* database, const String& presetName);
    Status execute(Database* database);
    void getPresets(StringArray& names) const;
    /// kFail without settings; otherwise kSuccess unless initPresets returned kFail.
    Status ensurePresetsInitiated();
    /// The preset run reads; empty outside execute.
    const String& getCurrentPreset() const { return m_currentPreset; }

protected:
    Node* createNewPreset(const String& name);

private:
    String m_currentPreset;
};

using CommandCreateFunction = Command* (*)(void* userData);

class CommandManager;

/// Walks the commands offered for a node template and its bases, most derived first.
class KVX2_API CommandIterator
{
public:
    CommandIterator() = default;
    /// False unless the iterator was prepared by findCommands.
    bool reset(const NodeTemplate* start);
    bool next();
    Command* getCommand() const { return m_command; }

private:
    friend class CommandManager;
    const NodeTemplate* m_nextTemplate = nullptr;
    std::size_t m_count = 0;
    Command* const* m_list = nullptr;
    const void* m_manager = nullptr;
    Command* m_command = nullptr;
    std::size_t m_index = 0;
};

class KVX2_API CommandManager
{
public:
    CommandManager();
    ~CommandManager();
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    /// The scripted-command signature exists between init and term.
    static void init();
    static void term();
    static const ScriptArgs* ScriptedCommandsSignature;

    /// The manager owns the command from here on, also when it refuses it.
    Status registerCommand(CommandCreateFunction create, void* userData);
    Status unregisterCommand(const String& nameSpace, const String& name);
    Status overrideCommand(CommandCreateFunction create, void* userData);
    Status registerScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                   const UIntArray& associatedTypes, ScriptCallback* callback,
                                   unsigned settingsNodeTypeId, const wchar_t* settingsNodePath);
    Status overrideScriptedCommand(const wchar_t* nameSpace, const wchar_t* name, const wchar_t* docString,
                                   const UIntArray& associatedTypes, ScriptCallback* callback,
                                   unsigned settingsNodeTypeId, const wchar_t* settingsNodePath);
    Command* findCommand(const String& nameSpace, const String& name) const;
    Status runCommand(const String& nameSpace, const String& name, Database* database, const SelectionList* selection,
                      const String& presetName);
    bool canRunCommand(const String& nameSpace, const String& name, Database* database,
                       const SelectionList* selection, const String& presetName);
    void findCommands(const NodeTemplate* start, CommandIterator& iterator) const;
    /// The commands of the nodes' types and their bases, by namespace then name, each once.
    Commands findAssociatedCommands(const Nodes& nodes) const;
    Status initialisePresets();

    class Impl;

private:
    Impl* m_impl;
};

} // namespace kvx
