#pragma once

// A node whose type is not registered (its module or plug-in is missing). It keeps its data
// so that saving writes it back unchanged, and has a node template of its own.

#include "kvx2/src/Node.h"

namespace kvx {

class KVX2_API UnknownNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2016;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"UnknownNode"; }
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    ~UnknownNode() override;

protected:
    UnknownNode() = default;
};

/// Makes the framework object of a node the database could not give a registered type.
class KVX2_API UnknownNodeFactory : public db2::UnknownAPINodeFactory
{
public:
    kvx::APIBase* create(db2::Node* node) override;
    void destroy(kvx::APIBase* object) override;
    static UnknownNodeFactory& instance();
};

} // namespace kvx
