#pragma once

// Data read from an older file that no current type claims; it has a node template of its own.

#include "kvx2/src/Node.h"

namespace kvx {

class KVX2_API LegacyNode : public Node
{
public:
    static constexpr unsigned kClassTypeId = 2017;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"LegacyNode"; }
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);

    ~LegacyNode() override;
    void setHandled(bool handled);
    bool isHandled() const;
    void setAllLegacyAttributesHandled();

protected:
    LegacyNode() = default;
};

class KVX2_API LegacyNodeFactory : public db2::UnknownAPINodeFactory
{
public:
    kvx::APIBase* create(db2::Node* node) override;
    void destroy(kvx::APIBase* object) override;
    static LegacyNodeFactory& instance();
};

} // namespace kvx
