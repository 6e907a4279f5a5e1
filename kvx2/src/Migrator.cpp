/*
 * Lets the database library call a kvx::Migrator without knowing that type. Each Migrator builds a
 * private adapter derived from the library's own migrator class; the library calls the adapter,
 * which turns nodes and elements into framework handles and passes the call to its owner's virtual
 * methods. The default methods return names unchanged, false for connections and true for load
 * events, so a subclass overrides just what it needs. The two getMigrator functions cross between
 * owner and adapter.
 */
#include "kvx2/src/Migrator.h"

#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/nodes/LegacyNode.h"
#include "platform/kvdatabase2/Store.h"

namespace kvx {

namespace {

// Forwards the library's calls to the framework migrator, with framework handles.
class MigratorImpl : public db2::Migrator
{
public:
    // Runs while the owner is still under construction, so it may store the pointer but must not
    // call through it.
    explicit MigratorImpl(kvx::Migrator* owner) : m_owner(owner) {}

    String migrateNodeTypeName(const String& typeName) override { return m_owner->migrateNodeTypeName(typeName); }
    String migrateNodeModuleId(const String& moduleId, const String& typeName) override
    {
        return m_owner->migrateNodeModuleId(moduleId, typeName);
    }
    String migrateAttributeName(const String& name, db2::Node* node) override
    {
        return m_owner->migrateAttributeName(name, InternalUtilities::getNode(node));
    }
    String migrateEnumChoice(const String& choice, const String& text, db2::Node* node) override
    {
        return m_owner->migrateEnumChoice(choice, text, InternalUtilities::getNode(node));
    }
    bool migrateLegacyConnection(db2::Element* first, db2::Element* second) override
    {
        if (first == nullptr || second == nullptr)
            return false;
        // Which side is legacy picks one of three overloads, and first and second keep their order
        // in each. With a current first and a legacy second, the (Attribute, LegacyAttribute)
        // overload runs.
        const bool firstLegacy = first->isLegacy(), secondLegacy = second->isLegacy();
        if (firstLegacy && secondLegacy) {
            // These wrappers live on the stack and are passed by reference, so an override must
            // not keep their addresses.
            LegacyAttribute a(first), b(second);
            return m_owner->migrateLegacyConnection(a, b);
        }
        if (firstLegacy) {
            LegacyAttribute a(first);
            Attribute b = InternalUtilities::getAttribute(second);
            return m_owner->migrateLegacyConnection(a, b);
        }
        if (secondLegacy) {
            Attribute a = InternalUtilities::getAttribute(first);
            LegacyAttribute b(second);
            return m_owner->migrateLegacyConnection(a, b);
        }
        return false;
    }
    bool onLoadBegin(db2::Node* node, const String& first, const String& second) override
    {
        return m_owner->onLoadBegin(InternalUtilities::getNode(node), first, second);
    }
    bool onNodeLoaded(db2::Node* node) override { return m_owner->onNodeLoaded(InternalUtilities::getNode(node)); }
    bool onLegacyNodeLoaded(db2::Node* node) override
    {
        Node* legacy = InternalUtilities::getNode(node);
        // The cast is made only after the type check. A missing node or one of another type
        // reaches the override as null.
        return m_owner->onLegacyNodeLoaded(legacy != nullptr && legacy->is(LegacyNode::kClassTypeId)
                                               ? static_cast<LegacyNode*>(legacy)
                                               : nullptr);
    }
    bool onLoadSuccess(db2::Node* node) override { return m_owner->onLoadSuccess(InternalUtilities::getNode(node)); }

    kvx::Migrator* owner() const { return m_owner; }

private:
    kvx::Migrator* m_owner;
};

} // namespace

Migrator::Migrator() : m_adapter(new MigratorImpl(this)) {}
// The adapter dies with its migrator, so the library has to let go of it first;
// ModuleInstance::unregisterMigrator keeps that order.
Migrator::~Migrator() { delete m_adapter; }
String Migrator::migrateNodeTypeName(const String& typeName) { return typeName; }
String Migrator::migrateNodeModuleId(const String& moduleId, const String&) { return moduleId; }
String Migrator::migrateAttributeName(const String& name, Node*) { return name; }
String Migrator::migrateEnumChoice(const String& choice, const String&, Node*) { return choice; }
bool Migrator::migrateLegacyConnection(LegacyAttribute&, LegacyAttribute&) { return false; }
bool Migrator::migrateLegacyConnection(Attribute&, LegacyAttribute&) { return false; }
bool Migrator::migrateLegacyConnection(LegacyAttribute&, Attribute&) { return false; }
bool Migrator::onLoadBegin(Node*, const String&, const String&) { return true; }
bool Migrator::onNodeLoaded(Node*) { return true; }
bool Migrator::onLegacyNodeLoaded(LegacyNode*) { return true; }
bool Migrator::onLoadSuccess(Node*) { return true; }

db2::Migrator* InternalUtilities::getMigrator(Migrator* migrator)
{
    return migrator != nullptr ? migrator->m_adapter : nullptr;
}

// The downcast is unchecked and needs an adapter that Migrator's constructor made.
Migrator* InternalUtilities::getMigrator(db2::Migrator* adapter)
{
    // Every migrator the framework hands to the library is one of its adapters.
    return adapter != nullptr ? static_cast<MigratorImpl*>(adapter)->owner() : nullptr;
}

} // namespace kvx
