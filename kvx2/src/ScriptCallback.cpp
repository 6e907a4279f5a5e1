/*
 * Keeps two tables from node type id to script callback and runs the callback that belongs to a
 * node's type or to a given type. A callback is accepted only if its argument types equal the
 * framework's signature for that table, so init must run before any registration. Each record
 * pairs the callback with a handle on its anchor, and the runs check that handle before they touch
 * the pointer. The overloads that take a type name look up the id and pass it to the overloads
 * that take an id.
 */
#include "kvx2/src/ScriptCallback.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Node.h"
#include "kvtl/hashmap_dense_dynamic.h"

namespace kvx {

ScriptArgs& ScriptArgs::arg(unsigned type, const String& name)
{
    m_types.push_back(type);
    m_names.push_back(name);
    return *this;
}

bool ScriptArgs::signaturesMatch(const ScriptArgs& a, const ScriptArgs& b)
{
    return a.m_types == b.m_types;
}

String ScriptArgs::toString() const
{
    // Indexed by the values of ScriptArgs::Type, so a new type needs its text at the same
    // position. A number past the end adds no type text, only the name.
    static const wchar_t* const kTypeTexts[] = {L"kvx::Database",      L"kvx::String",      L"kvx::Node",
                                                L"kvx::Nodes",         L"kvx::SelectionList", L"kvx::StringArray",
                                                L"kvx::StringArrays"};
    String text;
    for (std::size_t i = 0; i < m_types.size(); ++i) {
        if (m_types[i] < sizeof kTypeTexts / sizeof kTypeTexts[0])
            text += kTypeTexts[m_types[i]];
        // The comma follows the last argument too: a single kNode argument called "node" gives
        // "kvx::Node node,".
        text += L' ';
        text += m_names[i];
        text += L',';
    }
    return text;
}

ScriptCallback::~ScriptCallback() = default;

// A default for implementations to override. The runs below do not ask it; they rely on the
// record's handle.
bool ScriptCallback::isValid() const
{
    return true;
}

namespace {

// The callback is not owned and may be destroyed while its record is still in a table, so the
// pointer may be used only after the handle proves valid.
struct CallbackRecord
{
    Handle handle;
    ScriptCallback* callback;
};

using CallbackTable = kvtl::hashmap_dense_dynamic<unsigned, CallbackRecord*>;

Status registerIn(CallbackTable& table, unsigned typeId, ScriptCallback* callback, const ScriptArgs* signature)
{
    // The null tests must come first, since the comparison dereferences both. The signature is
    // null before init and after term, which makes registration fail. A type stays taken even
    // after its callback has died, until it is unregistered.
    if (callback == nullptr || signature == nullptr || !ScriptArgs::signaturesMatch(callback->getSignature(), *signature) ||
        table.contains(typeId))
        return Status::kFail;
    auto* record = new CallbackRecord{Handle(callback->getAnchor()), callback};
    // A table that refuses the entry has not kept the record, so it is freed here.
    if (!table.insert(typeId, record)) {
        delete record;
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status unregisterFrom(CallbackTable& table, unsigned typeId)
{
    // The record is copied out of the table before the erase, as it could not be reached
    // afterwards. Only the record is deleted; the callback stays with its owner.
    CallbackRecord* record = nullptr;
    if (!table.find(typeId, &record))
        return Status::kFail;
    table.erase(typeId);
    delete record;
    return Status::kSuccess;
}

// Leaves the entries pointing at deleted records, so it fits only just before the table itself
// goes away, as in the destructor.
void freeRecords(CallbackTable& table)
{
    table.for_each([](unsigned, CallbackRecord*& record) { delete record; });
}

} // namespace

class CallbackManager::Impl
{
public:
    CallbackTable associatedNodes{15};
    CallbackTable attributeGroups{15};
};

const ScriptArgs* CallbackManager::AssociatedNodesCallbackSignature = nullptr;
const ScriptArgs* CallbackManager::AttributeGroupsCallbackSignature = nullptr;

void CallbackManager::init()
{
    // The null checks make a repeated init harmless. Each arg call returns the object it was
    // called on, so the address taken at the end of the chain is that of the new object, which
    // term deletes. The order of the arguments must match the order in which the run methods add
    // them.
    if (AssociatedNodesCallbackSignature == nullptr)
        AssociatedNodesCallbackSignature = &(new ScriptArgs(ScriptArgs::kNode, L"node"))
                                                ->arg(ScriptArgs::kNodes, L"associatedNodes")
                                                .arg(ScriptArgs::kStringArray, L"desiredOrder");
    if (AttributeGroupsCallbackSignature == nullptr)
        AttributeGroupsCallbackSignature = &(new ScriptArgs(ScriptArgs::kNodes, L"selectedNodes"))
                                                ->arg(ScriptArgs::kStringArrays, L"validAttributes")
                                                .arg(ScriptArgs::kStringArray, L"rebuildAttributes");
}

void CallbackManager::term()
{
    delete AssociatedNodesCallbackSignature;
    delete AttributeGroupsCallbackSignature;
    // Nulling the pointers lets init build the signatures again and makes a second term delete
    // nothing.
    AssociatedNodesCallbackSignature = nullptr;
    AttributeGroupsCallbackSignature = nullptr;
}

CallbackManager::CallbackManager() : m_impl(new Impl) {}

CallbackManager::~CallbackManager()
{
    freeRecords(m_impl->associatedNodes);
    freeRecords(m_impl->attributeGroups);
    delete m_impl;
}

Status CallbackManager::registerAssociatedNodesCallback(unsigned typeId, ScriptCallback* callback)
{
    return registerIn(m_impl->associatedNodes, typeId, callback, AssociatedNodesCallbackSignature);
}

Status CallbackManager::registerAssociatedNodesCallback(const String& typeName, ScriptCallback* callback)
{
    const unsigned typeId = Application::lookupTypeId(typeName);
    return typeId == 0xFFFFFFFFu ? Status::kFail_invalidArgument : registerAssociatedNodesCallback(typeId, callback);
}

Status CallbackManager::registerAttributeGroupsCallback(unsigned typeId, ScriptCallback* callback)
{
    return registerIn(m_impl->attributeGroups, typeId, callback, AttributeGroupsCallbackSignature);
}

Status CallbackManager::registerAttributeGroupsCallback(const String& typeName, ScriptCallback* callback)
{
    const unsigned typeId = Application::lookupTypeId(typeName);
    return typeId == 0xFFFFFFFFu ? Status::kFail_invalidArgument : registerAttributeGroupsCallback(typeId, callback);
}

Status CallbackManager::unRegisterAssociatedNodesCallback(unsigned typeId)
{
    return unregisterFrom(m_impl->associatedNodes, typeId);
}

Status CallbackManager::unRegisterAssociatedNodesCallback(const String& typeName)
{
    const unsigned typeId = Application::lookupTypeId(typeName);
    return typeId == 0xFFFFFFFFu ? Status::kFail_invalidArgument : unRegisterAssociatedNodesCallback(typeId);
}

Status CallbackManager::unRegisterAttributeGroupsCallback(unsigned typeId)
{
    return unregisterFrom(m_impl->attributeGroups, typeId);
}

Status CallbackManager::unRegisterAttributeGroupsCallback(const String& typeName)
{
    const unsigned typeId = Application::lookupTypeId(typeName);
    return typeId == 0xFFFFFFFFu ? Status::kFail_invalidArgument : unRegisterAttributeGroupsCallback(typeId);
}

Status CallbackManager::runAssociatedNodesCallback(Node* node, Nodes& nodes, StringArray& order)
{
    // A limit of 1 means two levels: the node's own callback, then those of the nodes it appended,
    // but no further.
    return runAssociatedNodes(node, nodes, order, 0, 1);
}

Status CallbackManager::runAssociatedNodes(Node* node, Nodes& nodes, StringArray& order, unsigned depth, unsigned limit)
{
    // Running out of depth, a null node and a type without a callback all count as success; only a
    // callback that no longer lives is a failure.
    if (depth > limit || node == nullptr)
        return Status::kSuccess;
    CallbackRecord* record = nullptr;
    if (!m_impl->associatedNodes.find(node->getTypeId(), &record))
        return Status::kSuccess;
    if (!record->handle.isValid())
        return Status::kFail;
    // Remembers where the callback's additions begin. If the list holds two nodes on entry and the
    // callback appends three, the loop below follows indices 2 to 4 and leaves the caller's own
    // nodes alone.
    const std::size_t before = nodes.size();
    ScriptCallContext context;
    record->callback->beginCall(&context);
    record->callback->addNodeArg(&context, *node);
    record->callback->addNodesArg(&context, nodes);
    record->callback->addStringArrayArg(&context, order);
    record->callback->call(&context);
    if (depth < limit) {
        // Second-level nodes wait in a list of their own, so the list being read does not change
        // during the loop, and they end up behind all first-level ones. Each inner callback starts
        // with an empty list, while the order array is shared. The status of an inner run is
        // dropped, and duplicates are kept.
        Nodes collected;
        const std::size_t after = nodes.size();
        for (std::size_t i = before; i < after; ++i) {
            Nodes inner;
            runAssociatedNodes(nodes[i], inner, order, depth + 1, limit);
            for (Node* found : inner)
                collected.push_back(found);
        }
        for (Node* found : collected)
            nodes.push_back(found);
    }
    return Status::kSuccess;
}

Status CallbackManager::runAttributeGroupsCallback(unsigned typeId, Nodes& selectedNodes, StringArrays& validAttributes,
                                                   StringArray& rebuildAttributes)
{
    CallbackRecord* record = nullptr;
    // Unlike the associated nodes, a type without a callback is a failure here, the same as a dead
    // callback.
    if (!m_impl->attributeGroups.find(typeId, &record) || !record->handle.isValid())
        return Status::kFail;
    ScriptCallContext context;
    record->callback->beginCall(&context);
    record->callback->addNodesArg(&context, selectedNodes);
    record->callback->addStringArraysArg(&context, validAttributes);
    record->callback->addStringArrayArg(&context, rebuildAttributes);
    record->callback->call(&context);
    return Status::kSuccess;
}

} // namespace kvx
