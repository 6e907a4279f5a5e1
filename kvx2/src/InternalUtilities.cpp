#include "kvx2/src/InternalUtilities.h"

#include "kvx2/src/Attribute.h"
#include "kvx2/src/DataBaseImpl.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/NodeTemplate.h"
#include "kvx2/src/Scene.h"
#include "kvx2/src/nodes/SettingsNodes.h"

#include <new>

namespace kvx {

namespace {

class HostScene : public Scene
{
public:
    HostScene(const String& name, unsigned flags) : Scene(name, flags) {}
};

} // namespace

Scene* InternalUtilities::createScene(const String& name, unsigned flags)
{
    return new HostScene(name, flags);
}

void InternalUtilities::destroyDatabase(Database* database)
{
    delete database;
}

db2::NodeRegistry* InternalUtilities::getNodeRegistry()
{
    return g_application != nullptr ? g_application->getNodeRegistry() : nullptr;
}

NodeTemplate* InternalUtilities::newNodeTemplate(db2::NodeTemplate* databaseTemplate, const NodeTemplate* base,
                                                 bool isAbstract)
{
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

db2::Element* InternalUtilities::getAttribute(const ConstAttribute& attribute)
{
    return attribute.element();
}

Attribute InternalUtilities::getAttribute(db2::Element* element)
{
    return Attribute(element);
}

Database* InternalUtilities::getDatabase(const db2::Node* node)
{
    return node != nullptr && node->core() != nullptr ? static_cast<Database*>(node->core()->userData()) : nullptr;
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
    return database != nullptr ? &database->impl()->belowTop : nullptr;
}

namespace {

const GlobalRoamingSettingsNode* unitSettings()
{
    const Node* node = g_application != nullptr ? g_application->getGlobalRoamingSettingsNode() : nullptr;
    return node != nullptr && node->is(GlobalRoamingSettingsNode::kClassTypeId) ? static_cast<const GlobalRoamingSettingsNode*>(node)
                                                                                : nullptr;
}

float convert(float value, unsigned unitType, bool fromInternal)
{
    const GlobalRoamingSettingsNode* settings = unitSettings();
    if (settings == nullptr)
        return value;
    switch (unitType) {
    case 1: {
        const Angle::Unit shown = settings->getAngleUnits();
        return fromInternal ? Angle(value, Angle::kRadians).as(shown) : Angle(value, shown).as(Angle::kRadians);
    }
    case 2: {
        const auto shown = Distance::Unit(settings->getDistanceUnits());
        return fromInternal ? Distance(value, Distance::kMetres).as(shown) : Distance(value, shown).as(Distance::kMetres);
    }
    case 4: {
        const Time::Unit shown = settings->getTimeUnits();
        return fromInternal ? Time(value, Time::k24FPS).as(shown) : Time(value, shown).as(Time::k24FPS);
    }
    default: return value;
    }
}

} // namespace

float InternalUtilities::convertFromInternalUnits(float value, unsigned unitType) { return convert(value, unitType, true); }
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
