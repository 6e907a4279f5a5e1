#pragma once

// The bridge between the framework's objects and the attribute database's.

#include "kvx2/src/KVX2Export.h"
#include "platform/kvdatabase2/Store.h"

namespace db2 {
class CoreManager;
}

namespace kvx {

class ConstAttribute;
class Attribute;
class Database;
class DataInterfaceDispatcher;
class Node;
class NodeTemplate;

class KVX2_API InternalUtilities
{
public:
    static db2::NodeRegistry* getNodeRegistry();

    static NodeTemplate* newNodeTemplate(db2::NodeTemplate* databaseTemplate, const NodeTemplate* base, bool isAbstract);
    static void deleteNodeTemplate(NodeTemplate* nodeTemplate);
    /// Binds a new framework node to its database node and database.
    static void setNodeInternals(Node* node, db2::Node* databaseNode, Database* database);
    /// Destroys a framework node made by a node factory.
    static void deleteNode(Node* node);

    static Node* getNode(db2::Node* node);
    static const Node* getNode(const db2::Node* node);
    static db2::Node* getNode(const Node* node);
    static db2::Element* getAttribute(const ConstAttribute& attribute);
    static Attribute getAttribute(db2::Element* element);
    static Database* getDatabase(const db2::Node* node);
    static DataInterfaceDispatcher* getDataInterfaceDispatcher(const Database* database);
    static db2::CoreManager* getCoreManager(const Database* database);

    /// From radians, metres or 24ths of a second (unit types 1, 2, 4) to the units chosen in
    /// the roaming global settings; other unit types, or no settings node, leave the value.
    static float convertFromInternalUnits(float value, unsigned unitType);
    static double convertFromInternalUnits(double value, unsigned unitType);
    static float convertToInternalUnits(float value, unsigned unitType);
    static double convertToInternalUnits(double value, unsigned unitType);
};

} // namespace kvx
