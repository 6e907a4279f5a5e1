/*
 * Crosses between the framework's objects and the attribute database's by following the pointer
 * each side keeps to the other: a framework node holds its database node, while database nodes,
 * templates and managers carry the framework object as an untyped pointer that is cast back here.
 * It also creates and destroys those objects, pairing each kind with its own allocator, and hands
 * out borrowed links of a database's chain. The class keeps no state; the registry lookup and the
 * unit conversions depend on g_application and give null or the unchanged value without it.
 */
#include "kvx2/src/InternalUtilities.h"

#include "kvx2/src/Attribute.h"
#include "kvx2/src/DataBaseImpl.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/NodeTemplate.h"
#include "kvx2/src/Observers.h"
#include "kvx2/src/Scene.h"
#include "kvx2/src/nodes/LegacyNode.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "kvx2/src/nodes/UnknownNode.h"

#include <new>

namespace kvx {

namespace {

class HostScene : public Scene
{
public:
    HostScene(const String& name, unsigned flags) : Scene(name, flags) {}
};

class HostDatabase : public Database
{
public:
    HostDatabase(const String& name, unsigned flags) : Database(name, flags) {}
};

} // namespace

Settings* InternalUtilities::createSettingsDatabase(const String& name)
{
    return new Settings(name);
}

// Made with plain new to match the delete in destroyDatabase; nodes and templates come from the
// KVTL allocator instead and need their own delete functions.
Database* InternalUtilities::createDatabase(const String& name, unsigned flags)
{
    return new HostDatabase(name, flags);
}

Scene* InternalUtilities::createScene(const String& name, unsigned flags)
{
    return new HostScene(name, flags);
}

void InternalUtilities::destroyDatabase(Database* database)
{
    // The object may be a HostDatabase or another derived type, so this depends on Database having
    // a virtual destructor.
    delete database;
}

db2::NodeRegistry* InternalUtilities::getNodeRegistry()
{
    return g_application != nullptr ? g_application->getNodeRegistry() : nullptr;
}

NodeTemplate* InternalUtilities::newNodeTemplate(db2::NodeTemplate* databaseTemplate, const NodeTemplate* base,
                                                 bool isAbstract)
{
    // Allocation and construction are separate steps, so the result must go back through
    // deleteNodeTemplate, which undoes both; a plain delete would hand the block to the wrong
    // allocator.
    void* block = kvtl::KVTLAlloc(sizeof(NodeTemplate));
    return block != nullptr ? new (block) NodeTemplate(databaseTemplate, base, isAbstract) : nullptr;
}

void InternalUtilities::deleteNodeTemplate(NodeTemplate* nodeTemplate)
{
    if (nodeTemplate == nullptr)
        return;
    nodeTemplate->~NodeTemplate();
    kvtl::KVTLFree(nodeTemplate);
}

void InternalUtilities::deleteNodeTemplate(Node* node)
{
    db2::Node* raw = getNode(static_cast<const Node*>(node));
    if (raw == nullptr || raw->nodeTemplate() == nullptr)
        return;
    deleteNodeTemplate(static_cast<NodeTemplate*>(raw->nodeTemplate()->userData()));
    // Clearing the pointer makes later getNodeTemplate lookups return null instead of freed
    // memory, and turns a second call for the same template into a no-op.
    raw->nodeTemplate()->setUserData(nullptr); // the database template outlives it
}

NodeTemplate* InternalUtilities::getNodeTemplate(const db2::NodeTemplate* databaseTemplate)
{
    return databaseTemplate != nullptr ? static_cast<NodeTemplate*>(databaseTemplate->userData()) : nullptr;
}

NodeTemplate* InternalUtilities::getNodeTemplate(const db2::Node* node)
{
    return node != nullptr ? getNodeTemplate(node->nodeTemplate()) : nullptr;
}

// The argument type picks the direction: a framework node gives the database template, whereas a
// database node gives the framework template.
db2::NodeTemplate* InternalUtilities::getNodeTemplate(const Node* node)
{
    const db2::Node* raw = getNode(node);
    return raw != nullptr ? raw->nodeTemplate() : nullptr;
}

// The expected order for these three is create, then setNodeInternals, then use, and finally
// deleteNode.
Node* InternalUtilities::newNode() { return Node::create(); }
Node* InternalUtilities::newUnknownNode() { return UnknownNode::create(); }
Node* InternalUtilities::newLegacyNode() { return LegacyNode::create(); }

// Writes the framework side of the link only. The opposite direction, read by getNode through the
// database node's object(), is not set here.
void InternalUtilities::setNodeInternals(Node* node, db2::Node* databaseNode, Database* database)
{
    node->m_node = databaseNode;
    node->m_database = database;
}

void InternalUtilities::deleteNode(Node* node)
{
    if (node == nullptr)
        return;
    node->~Node();
    // The block is released at the Node address itself, so Node has to sit at the start of every
    // derived node object.
    kvtl::KVTLFree(node);
}

Node* InternalUtilities::getNode(db2::Node* node)
{
    return node != nullptr ? static_cast<Node*>(node->object()) : nullptr;
}

const Node* InternalUtilities::getNode(const db2::Node* node)
{
    return node != nullptr ? static_cast<const Node*>(node->object()) : nullptr;
}

db2::Node* InternalUtilities::getNode(const Node* node)
{
    return node != nullptr ? node->m_node : nullptr;
}

LegacyNode* InternalUtilities::getLegacyNode(db2::Node* node)
{
    Node* object = getNode(node);
    // Compares for the exact type id, which is what makes the downcast valid; a database node with
    // no bound object also gives null.
    return object != nullptr && object->getTypeId() == LegacyNode::kClassTypeId ? static_cast<LegacyNode*>(object) : nullptr;
}

db2::Element* InternalUtilities::getAttribute(const ConstAttribute& attribute)
{
    return attribute.element();
}

Attribute InternalUtilities::getAttribute(db2::Element* element)
{
    return Attribute(element);
}

ConstAttribute InternalUtilities::getAttribute(const db2::Element* element)
{
    // The handle only reads through the pointer.
    return ConstAttribute(const_cast<db2::Element*>(element));
}

db2::Element* InternalUtilities::getAttributeArray(const ConstAttributeArray& array)
{
    return array.element();
}

AttributeArray InternalUtilities::getAttributeArray(db2::Element* array)
{
    // An element of the wrong kind becomes a handle on null, so callers can test the handle and
    // need not check the element first.
    return AttributeArray(array != nullptr && array->isAttributeArray() ? array : nullptr);
}

ConstAttributeArray InternalUtilities::getAttributeArray(const db2::Element* array)
{
    // Goes through the non-const overload so that both apply the same array test, then narrows the
    // result to the const handle.
    return getAttributeArray(const_cast<db2::Element*>(array));
}

LegacyAttribute InternalUtilities::getLegacyAttribute(db2::Element* element)
{
    return LegacyAttribute(element);
}

LegacyAttributeArray InternalUtilities::getLegacyAttributeArray(db2::Element* array)
{
    return LegacyAttributeArray(array);
}

db2::Element* InternalUtilities::getElement(const ConstAttribute& attribute) { return attribute.element(); }
db2::Element* InternalUtilities::getElement(const ConstAttributeArray& array) { return array.element(); }

db2::DataObserver* InternalUtilities::getObserver(const DatabaseObserver& observer) { return observer.adapter(); }
db2::DataObserver* InternalUtilities::getObserver(const SceneObserver& observer) { return observer.adapter(); }
db2::DataObserver* InternalUtilities::getObserver(const SettingsObserver& observer) { return observer.adapter(); }
db2::DataPreObserver* InternalUtilities::getPreObserver(const DatabasePreObserver& observer) { return observer.adapter(); }
db2::DataPreObserver* InternalUtilities::getPreObserver(const ScenePreObserver& observer) { return observer.adapter(); }
db2::DataPreObserver* InternalUtilities::getPreObserver(const SettingsPreObserver& observer) { return observer.adapter(); }

Database* InternalUtilities::getDatabase(const db2::CoreManager* core)
{
    // The user data must have been stored as a Database pointer; a pointer of another type stored
    // there would be misread by this cast.
    return core != nullptr ? static_cast<Database*>(core->userData()) : nullptr;
}

Database* InternalUtilities::getDatabase(const db2::ChangeManager* changes)
{
    return changes != nullptr ? static_cast<Database*>(changes->userData()) : nullptr;
}

Database* InternalUtilities::getDatabase(const db2::Node* node)
{
    return node != nullptr ? getDatabase(node->core()) : nullptr;
}

DataInterfaceDispatcher* InternalUtilities::getDataInterfaceDispatcher(const Database* database)
{
    return database != nullptr && database->impl() != nullptr ? database->impl()->dispatcher.get() : nullptr;
}

db2::CoreManager* InternalUtilities::getCoreManager(const Database* database)
{
    return database != nullptr && database->impl() != nullptr ? database->impl()->core.get() : nullptr;
}

db2::ChangeManager* InternalUtilities::getChangeManager(const Database* database)
{
    // The impl keeps ownership, so this pointer and those from the getters below must not be
    // deleted or kept beyond the database.
    return database != nullptr ? database->impl()->changeManager.get() : nullptr;
}

db2::ComputeManager* InternalUtilities::getComputeManager(const Database* database)
{
    return database != nullptr ? database->impl()->compute.get() : nullptr;
}

db2::DataInterfaceLogger* InternalUtilities::getComputationLogger(const Database* database)
{
    return database != nullptr ? database->impl()->computeLogger.get() : nullptr;
}

db2::UndoManager* InternalUtilities::getUndoManager(const Database* database)
{
    return database != nullptr ? database->impl()->undo.get() : nullptr;
}

db2::DataInterfaceLogger* InternalUtilities::getDataInterfaceLogger(const Database* database)
{
    return database != nullptr ? database->impl()->logger.get() : nullptr;
}

db2::DataInterface** InternalUtilities::getDebugDataInterfacePtr(const Database* database)
{
    // Points at the impl's own slot, so writing through it replaces the link in the live chain
    // even though the database is passed as const.
    return database != nullptr ? &database->impl()->belowTop : nullptr;
}

namespace {

// Null without a host, before init2 has built the settings nodes, or when the node is of another
// type; the type test guards the cast.
const GlobalRoamingSettingsNode* unitSettings()
{
    const Node* node = g_application != nullptr ? g_application->getGlobalRoamingSettingsNode() : nullptr;
    return node != nullptr && node->is(GlobalRoamingSettingsNode::kClassTypeId) ? static_cast<const GlobalRoamingSettingsNode*>(node)
                                                                                : nullptr;
}

// The settings are read on each call, so a changed unit applies from the next conversion. Unit
// types are matched as whole values, not bits: 3 reaches the default case and is returned
// unchanged.
float convert(float value, unsigned unitType, bool fromInternal)
{
    const GlobalRoamingSettingsNode* settings = unitSettings();
    if (settings == nullptr)
        return value;
    switch (unitType) {
    // With degrees chosen, an internal 3.14159 comes out as about 180, and 180 goes back to about
    // 3.14159.
    case 1: {
        const Angle::Unit shown = settings->getAngleUnits();
        return fromInternal ? Angle(value, Angle::kRadians).as(shown) : Angle(value, shown).as(Angle::kRadians);
    }
    case 2: {
        const Distance::Unit shown = settings->getDistanceUnits();
        return fromInternal ? Distance(value, Distance::kMetres).as(shown) : Distance(value, shown).as(Distance::kMetres);
    }
    // The internal value counts 24ths of a second: with seconds chosen, 48 comes out as 2, and 2
    // goes back in as 48.
    case 4: {
        const Time::Unit shown = settings->getTimeUnits();
        return fromInternal ? Time(value, Time::k24FPS).as(shown) : Time(value, shown).as(Time::k24FPS);
    }
    default: return value;
    }
}

} // namespace

float InternalUtilities::convertFromInternalUnits(float value, unsigned unitType) { return convert(value, unitType, true); }
// The value passes through float, even for unit types that are not converted, so about seven
// significant digits survive: 16777217.0 returns as 16777216.0.
double InternalUtilities::convertFromInternalUnits(double value, unsigned unitType)
{
    return double(convert(float(value), unitType, true));
}
float InternalUtilities::convertToInternalUnits(float value, unsigned unitType) { return convert(value, unitType, false); }
double InternalUtilities::convertToInternalUnits(double value, unsigned unitType)
{
    return double(convert(float(value), unitType, false));
}

} // namespace kvx
