/*
 * Gives one shared name to each list type that passes between the library's classes. Nearly all
 * are pod_vector lists of raw pointers, so the type itself says nothing about who owns the objects
 * pointed to. StringArrays uses vector instead, because its elements are arrays rather than plain
 * pointers. The Const variants hold pointers through which the objects cannot be changed.
 */
#pragma once

// The named collections that the library's operations take and return.

#include "kvx2/src/Containers.h"
#include "platform/kvx2foundation/Types.h"

namespace kvx {

// Forward declarations are enough here because the lists store only pointers; code that
// dereferences an element must include the header of its class.
class Attribute;
class AttributeArray;
class Command;
class ConstAttribute;
class ConstAttributeArray;
class Database;
class DragDropBehaviour;
class ExtremityNode;
class FileTranslator;
class LegacyNode;
class LimbNode;
class MaterialNode;
class Migrator;
class Module;
class Node;
class PhysicsJointNode;
class ReparentBehaviour;
class Scene;
class Settings;
class ShapeNode;
class Tool;
class Viewport;
class sgShapeNode;
class sgTransformNode;

using Nodes = pod_vector<Node*>;
using Databases = pod_vector<Database*>;
using Scenes = pod_vector<Scene*>;
using SettingsDatabases = pod_vector<Settings*>;
using Commands = pod_vector<Command*>;
using Modules = pod_vector<Module*>;
using Migrators = pod_vector<Migrator*>;
using FileTranslators = pod_vector<FileTranslator*>;
using Tools = pod_vector<Tool*>;
using Viewports = pod_vector<Viewport*>;
using ReparentBehaviours = pod_vector<ReparentBehaviour*>;
using DragDropBehaviours = pod_vector<DragDropBehaviour*>;
using LegacyNodes = pod_vector<LegacyNode*>;
using MaterialNodes = pod_vector<MaterialNode*>;
using ShapeNodes = pod_vector<ShapeNode*>;
using sgShapeNodes = pod_vector<sgShapeNode*>;
using sgTransformNodes = pod_vector<sgTransformNode*>;
using ConstSgTransformNodes = pod_vector<const sgTransformNode*>;
using ExtremityNodes = pod_vector<ExtremityNode*>;
using ConstExtremityNodes = pod_vector<const ExtremityNode*>;
using ConstLimbNodes = pod_vector<const LimbNode*>;
using PhysicsJointNodes = pod_vector<PhysicsJointNode*>;
using StringArrays = vector<StringArray>;

} // namespace kvx
