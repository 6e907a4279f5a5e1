#pragma once

// Anchors and handles: an owner holds an Anchor; a Handle set on it turns invalid when
// the anchor (and so its owner) is destroyed.

#include "platform/kvx2foundation/KVX2FoundationExport.h"

#include <memory>

namespace kvx {

class KVX2FOUNDATION_API Anchor
{
public:
    Anchor() : m_alive(std::make_shared<char>(0)) {}
    Anchor(const Anchor&) : Anchor() {} // a copied owner is a new owner
    Anchor& operator=(const Anchor&) { return *this; }
    ~Anchor() = default;

private:
    friend class Handle;
    std::shared_ptr<char> m_alive;
};

class KVX2FOUNDATION_API Handle
{
public:
    Handle() = default;
    explicit Handle(const Anchor& anchor) : m_alive(anchor.m_alive) {}
    void set(const Anchor& anchor) { m_alive = anchor.m_alive; }
    void reset() { m_alive.reset(); }
    bool isValid() const { return !m_alive.expired(); }

private:
    std::weak_ptr<char> m_alive;
};

/// Base of every object the database hands out through a factory.
class KVX2FOUNDATION_API APIBase
{
public:
    virtual ~APIBase();
};

} // namespace kvx
