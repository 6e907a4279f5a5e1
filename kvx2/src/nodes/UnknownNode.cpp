/*
 * Builds and tears down the framework objects of two node kinds, unknown and legacy. A factory's
 * create() makes the object, hangs a new framework template on the database node's own template,
 * then ties object, node and database together. Its destroy() deletes the object, whose destructor
 * gives the template back. The legacy kind also passes handled flags through to the database node,
 * which holds them.
 */
#include "kvx2/src/nodes/UnknownNode.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/nodes/LegacyNode.h"
#include "kvx2/src/nodes/NodeAllocation.h"

#include <new>

namespace kvx {

namespace {

// Both kinds of node get a framework template over their own database template.
void bindOwnTemplate(db2::Node* node)
{
    db2::NodeTemplate* own = node->nodeTemplate();
    const NodeTemplate* base = nullptr;
    // The template registered for Node serves as the base, since neither kind has a more specific
    // one to build on.
    Application::lookupNodeTemplate(Node::kClassTypeId, base);
    own->setUserData(InternalUtilities::newNodeTemplate(own, base, false));
}

} // namespace

Node* UnknownNode::create()
{
    return allocateNode<UnknownNode>();
}

Status UnknownNode::Register(Module& module)
{
    return module.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, nullptr, create,
                               L"Unkown Node", false);
}

Status UnknownNode::Unregister(Module& module)
{
    return module.unregisterNode(kClassTypeId);
}

Status UnknownNode::registerAttributes(NodeTemplate&)
{
    // Nothing is added to the template, so the type declares no attributes of its own beyond its
    // registered base, Node.
    return Status::kSuccess;
}

UnknownNode::~UnknownNode()
{
    // Undoes bindOwnTemplate(). This body runs before Node's destructor, while the Node part of
    // the object still exists.
    InternalUtilities::deleteNodeTemplate(this);
}

kvx::APIBase* UnknownNodeFactory::create(db2::Node* node)
{
    Node* object = InternalUtilities::newUnknownNode();
    // Leaving before bindOwnTemplate() keeps the database node's template untouched when no object
    // could be made.
    if (object == nullptr)
        return nullptr;
    bindOwnTemplate(node);
    InternalUtilities::setNodeInternals(object, node, InternalUtilities::getDatabase(node));
    return object;
}

void UnknownNodeFactory::destroy(kvx::APIBase* object)
{
    // The downcast holds for pointers from create(), which start out as Node*.
    InternalUtilities::deleteNode(static_cast<Node*>(object));
}

UnknownNodeFactory& UnknownNodeFactory::instance()
{
    static UnknownNodeFactory factory;
    return factory;
}

Node* LegacyNode::create()
{
    return allocateNode<LegacyNode>();
}

Status LegacyNode::Register(Module& module)
{
    return module.registerNode(TypeName(), kClassTypeId, Node::kClassTypeId, registerAttributes, nullptr, create,
                               L"Legacy Node", false);
}

Status LegacyNode::Unregister(Module& module)
{
    return module.unregisterNode(kClassTypeId);
}

Status LegacyNode::registerAttributes(NodeTemplate&)
{
    return Status::kSuccess;
}

LegacyNode::~LegacyNode()
{
    InternalUtilities::deleteNodeTemplate(this);
}

void LegacyNode::setHandled(bool handled)
{
    if (db2::Node* raw = InternalUtilities::getNode(static_cast<const Node*>(this)))
        raw->setHandled(handled);
}

bool LegacyNode::isHandled() const
{
    const db2::Node* raw = InternalUtilities::getNode(static_cast<const Node*>(this));
    // Without a database node the answer is false, just as setHandled() then does nothing.
    return raw != nullptr && raw->isHandled();
}

void LegacyNode::setAllLegacyAttributesHandled()
{
    if (db2::Node* raw = InternalUtilities::getNode(static_cast<const Node*>(this)))
        for (const auto& element : raw->legacyElements()) {
            // Marks the element, then its array entries one level down: two elements, one of them
            // with three entries, take five calls. The node's own flag is not touched.
            element->setHandled(true);
            for (std::size_t i = 0; i < element->arraySize(); ++i)
                element->arrayElement(i)->setHandled(true);
        }
}

kvx::APIBase* LegacyNodeFactory::create(db2::Node* node)
{
    Node* object = InternalUtilities::newLegacyNode();
    if (object == nullptr)
        return nullptr;
    bindOwnTemplate(node);
    InternalUtilities::setNodeInternals(object, node, InternalUtilities::getDatabase(node));
    return object;
}

void LegacyNodeFactory::destroy(kvx::APIBase* object)
{
    InternalUtilities::deleteNode(static_cast<Node*>(object));
}

LegacyNodeFactory& LegacyNodeFactory::instance()
{
    static LegacyNodeFactory factory;
    return factory;
}

} // namespace kvx
