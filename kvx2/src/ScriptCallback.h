#pragma once

// Script functions as the framework calls them, and the registry of the callbacks that
// extend node types (associated nodes, attribute groups).

#include "kvx2/src/Collections.h"
#include "kvx2/src/Status.h"
#include "platform/kvx2foundation/Anchor.h"

#include <cstdint>

namespace kvx {

class SelectionList;

/// The argument types and names of a script function, in call order.
class KVX2_API ScriptArgs
{
public:
    enum Type : unsigned {
        kDatabase = 0,
        kString = 1,
        kNode = 2,
        kNodes = 3,
        kSelectionList = 4,
        kStringArray = 5,
        kStringArrays = 6,
    };

    ScriptArgs() = default;
    ScriptArgs(unsigned type, const String& name) { arg(type, name); }
    /// Appends one argument; returns this object so signatures are built as chains.
    ScriptArgs& arg(unsigned type, const String& name);

    std::size_t size() const { return m_types.size(); }
    bool empty() const { return m_types.empty(); }
    const UIntArray& getTypes() const { return m_types; }
    const StringArray& getNames() const { return m_names; }
    /// Same number of arguments and the same types in order; names do not matter.
    static bool signaturesMatch(const ScriptArgs& a, const ScriptArgs& b);
    /// "type name," for each argument.
    String toString() const;

private:
    UIntArray m_types;
    StringArray m_names;
};

/// Scratch space for one call, kept on the caller's stack; the callback's implementation
/// decides what it holds.
struct ScriptCallContext
{
    void* state = nullptr;
    std::uintptr_t words[7] = {};
};

/// A callable script function made by a scripting language.
class KVX2_API ScriptCallback
{
public:
    virtual ~ScriptCallback();
    virtual void addDatabaseArg(ScriptCallContext* context, Database& database) = 0;
    virtual void addStringArg(ScriptCallContext* context, String& text) = 0;
    virtual void addNodeArg(ScriptCallContext* context, Node& node) = 0;
    virtual void addNodesArg(ScriptCallContext* context, Nodes& nodes) = 0;
    virtual void addSelectionListArg(ScriptCallContext* context, SelectionList& list) = 0;
    virtual void addStringArrayArg(ScriptCallContext* context, StringArray& texts) = 0;
    virtual void addStringArraysArg(ScriptCallContext* context, StringArrays& lists) = 0;
    virtual void beginCall(ScriptCallContext* context) = 0;
    virtual void call(ScriptCallContext* context) = 0;
    virtual bool isValid() const;
    virtual const ScriptArgs& getSignature() const = 0;

    /// Handles set on it turn invalid when the callback is destroyed.
    const Anchor& getAnchor() const { return m_anchor; }

private:
    Anchor m_anchor;
};

/// Per node type: the callback that adds the nodes belonging with a node, and the one that
/// tells which attributes of a selection are valid. Owns its records, never the callbacks.
class KVX2_API CallbackManager
{
public:
    CallbackManager();
    virtual ~CallbackManager();
    CallbackManager(const CallbackManager&) = delete;
    CallbackManager& operator=(const CallbackManager&) = delete;

    /// The framework's signatures exist between init and term.
    static void init();
    static void term();
    static const ScriptArgs* AssociatedNodesCallbackSignature;
    static const ScriptArgs* AttributeGroupsCallbackSignature;

    /// kFail for a wrong signature or a type that already has one; kFail_invalidArgument
    /// for a type name that names no type.
    Status registerAssociatedNodesCallback(unsigned typeId, ScriptCallback* callback);
    Status registerAssociatedNodesCallback(const String& typeName, ScriptCallback* callback);
    Status registerAttributeGroupsCallback(unsigned typeId, ScriptCallback* callback);
    Status registerAttributeGroupsCallback(const String& typeName, ScriptCallback* callback);
    Status unRegisterAssociatedNodesCallback(unsigned typeId);
    Status unRegisterAssociatedNodesCallback(const String& typeName);
    Status unRegisterAttributeGroupsCallback(unsigned typeId);
    Status unRegisterAttributeGroupsCallback(const String& typeName);

    /// Appends the nodes associated with the node, and those associated with them.
    Status runAssociatedNodesCallback(Node* node, Nodes& nodes, StringArray& order);
    Status runAttributeGroupsCallback(unsigned typeId, Nodes& selectedNodes, StringArrays& validAttributes,
                                      StringArray& rebuildAttributes);

    class Impl;

private:
    Status runAssociatedNodes(Node* node, Nodes& nodes, StringArray& order, unsigned depth, unsigned limit);
    Impl* m_impl;
};

} // namespace kvx
