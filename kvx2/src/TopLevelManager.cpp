/*
 * Puts one test in front of the database's data operations and forwards those that pass to the
 * DataInterface base, whose result is returned unchanged. A refused operation logs an error,
 * returns 4 and does not reach the base. The test reads the public fields depth, reporting and
 * compute, which other code has to set before it issues an operation. db_clear alone skips the
 * test, and it resets the first two fields.
 */
#include "kvx2/src/TopLevelManager.h"

#include "kvx2/src/Application.h"
#include "platform/kvdatabase2/ComputeManager.h"

namespace kvx {

// One of the three conditions is enough. With depth 0 and reporting false, a write still passes
// while compute->isComputing() is true; with compute null the same write is logged and refused.
// The null test has to stay in front of the isComputing() call.
bool TopLevelManager::allowed() const
{
    if (depth > 0 || reporting || (compute != nullptr && compute->isComputing()))
        return true;
    Application::logError(L"DataInterface call failed: Call was not in a change block!");
    return false;
}

int TopLevelManager::db_createNode(unsigned typeId, const wchar_t* name, db2::Node* parent, db2::Node* next,
                                   db2::Node*& out)
{
    // Cleared before the test, so a refused call hands back null instead of whatever pointer the
    // caller held.
    out = nullptr;
    return allowed() ? DataInterface::db_createNode(typeId, name, parent, next, out) : 4;
}

int TopLevelManager::db_createUnknownNode(const db2::String& typeName, const db2::String& moduleId,
                                          const wchar_t* name, db2::Node* parent, db2::Node* next, db2::Node*& out)
{
    out = nullptr;
    return allowed() ? DataInterface::db_createUnknownNode(typeName, moduleId, name, parent, next, out) : 4;
}

int TopLevelManager::db_destroyLeafNode(db2::Node* node)
{
    return allowed() ? DataInterface::db_destroyLeafNode(node) : 4;
}

int TopLevelManager::db_renameNode(db2::Node* node, const wchar_t* name)
{
    return allowed() ? DataInterface::db_renameNode(node, name) : 4;
}

int TopLevelManager::db_reparentNode(db2::Node* node, db2::Node* parent, db2::Node* next, const wchar_t* name)
{
    return allowed() ? DataInterface::db_reparentNode(node, parent, next, name) : 4;
}

int TopLevelManager::db_reorderNode(db2::Node* node, db2::Node* next)
{
    return allowed() ? DataInterface::db_reorderNode(node, next) : 4;
}

int TopLevelManager::db_createDynamicElement(const db2::AttributeDefinition& definition, const wchar_t* name,
                                             db2::Node* node, db2::Element*& out)
{
    out = nullptr;
    return allowed() ? DataInterface::db_createDynamicElement(definition, name, node, out) : 4;
}

int TopLevelManager::db_destroyDynamicElement(db2::Element* element)
{
    return allowed() ? DataInterface::db_destroyDynamicElement(element) : 4;
}

int TopLevelManager::db_renameDynamicElement(db2::Element* element, const wchar_t* name)
{
    return allowed() ? DataInterface::db_renameDynamicElement(element, name) : 4;
}

int TopLevelManager::db_resizeAttributeArray(db2::Element* array, std::size_t size)
{
    return allowed() ? DataInterface::db_resizeAttributeArray(array, size) : 4;
}

int TopLevelManager::db_createReference(db2::Element* source, db2::Element* destination, bool single)
{
    return allowed() ? DataInterface::db_createReference(source, destination, single) : 4;
}

int TopLevelManager::db_destroyReference(db2::Element* destination)
{
    return allowed() ? DataInterface::db_destroyReference(destination) : 4;
}

int TopLevelManager::db_lockAttribute(db2::Element* element, db2::Value*& value)
{
    value = nullptr;
    return allowed() ? DataInterface::db_lockAttribute(element, value) : 4;
}

int TopLevelManager::db_unlockAttribute(db2::Element* element)
{
    // Unlocking is tested just like locking, so a lock taken inside a change block has to be
    // released before the last block closes, or the unlock itself is refused with 4.
    return allowed() ? DataInterface::db_unlockAttribute(element) : 4;
}

int TopLevelManager::db_lockAttributeArray(db2::Element* array)
{
    return allowed() ? DataInterface::db_lockAttributeArray(array) : 4;
}

int TopLevelManager::db_unlockAttributeArray(db2::Element* array)
{
    return allowed() ? DataInterface::db_unlockAttributeArray(array) : 4;
}

int TopLevelManager::db_clear()
{
    // Blocks open at this moment stop counting, so writes after the clear need a new block. The
    // compute pointer is kept.
    depth = 0;
    reporting = false;
    return DataInterface::db_clear();
}

} // namespace kvx
