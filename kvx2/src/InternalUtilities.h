#pragma once

// The bridge between the framework's objects and the attribute database's.

#include "kvx2/src/KVX2Export.h"
#include "platform/kvdatabase2/Store.h"

namespace db2 {
class ChangeManager;
class DataObserver;
class DataPreObserver;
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
class AttributeArray;
class ConstAttributeArray;
class LegacyAttribute;
class LegacyAttributeArray;
class LegacyNode;
class Database;
class DatabaseObserver;
class DatabasePreObserver;
class SceneObserver;
class ScenePreObserver;
class Settings;
class SettingsObserver;
class SettingsPreObserver;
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
    /// Deletes the framework template over the node's database template and unbinds it;
    /// nothing when there is none.
    static void deleteNodeTemplate(Node* node);
    static NodeTemplate* getNodeTemplate(const db2::NodeTemplate* databaseTemplate);
    static NodeTemplate* getNodeTemplate(const db2::Node* node);
    /// Null for a null node or one not bound to a database node.
    static db2::NodeTemplate* getNodeTemplate(const Node* node);
    /// New, unbound node objects from the KVTL allocator; null when it has no room.
    static Node* newNode();
    static Node* newUnknownNode();
    static Node* newLegacyNode();
    /// Binds a new framework node to its database node and database.
    static void setNodeInternals(Node* node, db2::Node* databaseNode, Database* database);
    /// Destroys a framework node made by a node factory.
    static void deleteNode(Node* node);

    static Node* getNode(db2::Node* node);
    static const Node* getNode(const db2::Node* node);
    static db2::Node* getNode(const Node* node);
    static Node* getNode(db2::Node& node) { return getNode(&node); }
    static const Node* getNode(const db2::Node& node) { return getNode(&node); }
    static db2::Node* getNode(const Node& node) { return getNode(&node); }
    /// The legacy node bound to the database node; null for a node of any other type.
    static LegacyNode* getLegacyNode(db2::Node* node);
    static db2::Element* getAttribute(const ConstAttribute& attribute);
    static Attribute getAttribute(db2::Element* element);
    static ConstAttribute getAttribute(const db2::Element* element);
    static db2::Element* getAttributeArray(const ConstAttributeArray& array);
    /// Invalid for null or an element that is not an attribute array.
    static AttributeArray getAttributeArray(db2::Element* array);
    static ConstAttributeArray getAttributeArray(const db2::Element* array);
    static LegacyAttribute getLegacyAttribute(db2::Element* element);
    static LegacyAttributeArray getLegacyAttributeArray(db2::Element* array);
    static db2::Element* getElement(const ConstAttribute& attribute);
    static db2::Element* getElement(const ConstAttributeArray& array);
    /// The database adapters an observer hands to the change manager.
    static db2::DataObserver* getObserver(const DatabaseObserver& observer);
    static db2::DataObserver* getObserver(const SceneObserver& observer);
    static db2::DataObserver* getObserver(const SettingsObserver& observer);
    static db2::DataPreObserver* getPreObserver(const DatabasePreObserver& observer);
    static db2::DataPreObserver* getPreObserver(const ScenePreObserver& observer);
    static db2::DataPreObserver* getPreObserver(const SettingsPreObserver& observer);
    static Database* getDatabase(const db2::Node* node);
    /// The framework database a manager of its chain belongs to; null for null.
    static Database* getDatabase(const db2::CoreManager* core);
    static Database* getDatabase(const db2::ChangeManager* changes);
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

    static Settings* createSettingsDatabase(const String& name);
    /// A new plain database with the service flags.
    static Database* createDatabase(const String& name, unsigned flags);
    /// A new scene with the service flags (the compute service is always added).
    static Scene* createScene(const String& name, unsigned flags);
    /// Deletes a database of any kind; nothing for null.
    static void destroyDatabase(Database* database);

    /// From radians, metres or 24ths of a second (unit types 1, 2, 4) to the units chosen in
    /// the roaming global settings; other unit types, or no settings node, leave the value.

    static float convertFromInternalUnits(float value, unsigned unitType);
    static double convertFromInternalUnits(double value, unsigned unitType);
    static float convertToInternalUnits(float value, unsigned unitType);
    static double convertToInternalUnits(double value, unsigned unitType);
};

} // namespace kvx
