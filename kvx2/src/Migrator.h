#pragma once

// Migrators: what a module tells the database library when a file of an older data version
// of the module is loaded. The adapter turns the library's objects into framework handles.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/Collections.h"

namespace db2 {
class Migrator;
}

namespace kvx {

class KVX2_API Migrator
{
public:
    Migrator();
    virtual ~Migrator();
    Migrator(const Migrator&) = delete;
    Migrator& operator=(const Migrator&) = delete;

    virtual String migrateNodeTypeName(const String& typeName);
    virtual String migrateNodeModuleId(const String& moduleId, const String& typeName);
    virtual String migrateAttributeName(const String& name, Node* node);
    virtual String migrateEnumChoice(const String& choice, const String& text, Node* node);
    virtual bool migrateLegacyConnection(LegacyAttribute& first, LegacyAttribute& second);
    virtual bool migrateLegacyConnection(Attribute& first, LegacyAttribute& second);
    virtual bool migrateLegacyConnection(LegacyAttribute& first, Attribute& second);
    virtual bool onLoadBegin(Node* node, const String& first, const String& second);
    virtual bool onNodeLoaded(Node* node);
    virtual bool onLegacyNodeLoaded(LegacyNode* node);
    virtual bool onLoadSuccess(Node* node);

private:
    friend class InternalUtilities;
    db2::Migrator* m_adapter;
};

} // namespace kvx
