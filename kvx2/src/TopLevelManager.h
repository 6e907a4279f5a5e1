#pragma once

// The guard at the top of every database's chain: data operations pass only inside a
// change block (or while pre-observers are told about pending changes).

#include "kvx2/src/KVX2Export.h"
#include "platform/kvdatabase2/DataInterface.h"

namespace db2 {
class ComputeManager;
}

namespace kvx {

class KVX2_API TopLevelManager : public db2::DataInterface
{
public:
    using db2::DataInterface::DataInterface;

    unsigned depth = 0;     // open change blocks
    bool reporting = false; // pre-observers are being told
    const db2::ComputeManager* compute = nullptr; // its compute sets write without a block

    int db_createNode(unsigned typeId, const wchar_t* name, db2::Node* parent, db2::Node* next, db2::Node*& out) override;
    int db_createUnknownNode(const db2::String& typeName, const db2::String& moduleId, const wchar_t* name,
                             db2::Node* parent, db2::Node* next, db2::Node*& out) override;
    int db_destroyLeafNode(db2::Node* node) override;
    int db_renameNode(db2::Node* node, const wchar_t* name) override;
    int db_reparentNode(db2::Node* node, db2::Node* parent, db2::Node* next, const wchar_t* name) override;
    int db_reorderNode(db2::Node* node, db2::Node* next) override;
    int db_createDynamicElement(const db2::AttributeDefinition& definition, const wchar_t* name, db2::Node* node,
                                db2::Element*& out) override;
    int db_destroyDynamicElement(db2::Element* element) override;
    int db_renameDynamicElement(db2::Element* element, const wchar_t* name) override;
    int db_resizeAttributeArray(db2::Element* array, std::size_t size) override;
    int db_createReference(db2::Element* source, db2::Element* destination, bool single) override;
    int db_destroyReference(db2::Element* destination) override;
    int db_lockAttribute(db2::Element* element, db2::Value*& value) override;
    int db_unlockAttribute(db2::Element* element) override;
    int db_lockAttributeArray(db2::Element* array) override;
    int db_unlockAttributeArray(db2::Element* array) override;
    int db_clear() override;

private:
    bool allowed() const;
};

} // namespace kvx
