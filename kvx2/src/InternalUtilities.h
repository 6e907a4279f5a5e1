#pragma once

// The bridge between the framework's objects and the attribute database's.

#include "kvx2/src/KVX2Export.h"
#include "platform/kvdatabase2/Store.h"

namespace db2 {
class ChangeManager;
class ComputeManager;
class CoreManager;
class DataInterface;
class DataInterfaceLogger;
class Migrator;
class UndoManager;
}

namespace kvx {

class ConstAttribute;
class Attribute;
class Database;
class Migrator;
class DataInterfaceDispatcher;
class Node;
class NodeTemplate;
class Scene;

class KVX2_API InternalUtilities
{
public:
    static db2::NodeRegistry* getNodeRegistry();
    /// A framework migrator and the adapter the database library holds for it.
    static db2::Migrator* getMigrator(Migrator* migrator);
    static Migrator* getMigrator(db2::Migrator* adapter);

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
    // The links of a database's chain; null when the database does not build one.
    static db2::ChangeManager* getChangeManager(const Database* database);
    static db2::ComputeManager* getComputeManager(const Database* database);
    static db2::DataInterfaceLogger* getComputationLogger(const Database* database);
    static db2::UndoManager* getUndoManager(const Database* database);
    static db2::DataInterfaceLogger* getDataInterfaceLogger(const Database* database);
    /// The address of the link just under the database's top-level guard.
    static db2::DataInterface** getDebugDataInterfacePtr(const Database* database);

    /// From radians, metres or 24ths of a second (unit types 1, 2, 4) to the units chosen in
    /// the roaming global settings; other unit types, or no settings node, leave the value.
    /// A new scene with the service flags (the compute service is always added).
    static Scene* createScene(const String& name, unsigned flags);
    /// Deletes a database of any kind; nothing for null.
    static void destroyDatabase(Database* database);

    static float convertFromInternalUnits(float value, unsigned unitType);
    static double convertFromInternalUnits(double value, unsigned unitType);
    static float convertToInternalUnits(float value, unsigned unitType);
    static double convertToInternalUnits(double value, unsigned unitType);
};

} // namespace kvx
