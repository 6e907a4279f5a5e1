/*
 * Carries out edits, commits and loads by passing them to the interface that top() returns, either
 * directly or through the dbu_ helpers. On the way in, node wrappers are unwrapped to db2 nodes;
 * on the way out, new db2 nodes are wrapped again and integer results become a Status, with zero
 * meaning success. Most failures are logged here with the names involved, so callers need only
 * look at the status. Both kinds of load end in the private load(), which runs the XML loader,
 * records its bad-value count and translates its result.
 */
#include "kvx2/src/DataInterfaceDispatcher.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/HostApplication.h"
#include "platform/kvdatabase2/Utilities.h"
#include "platform/kvdatabase2/Xml.h"
#include "platform/kvx2foundation/Files.h"

namespace kvx {

namespace {

// How a name is shown in a failure message: null as 0, empty as two double quotes.
String shown(const wchar_t* name)
{
    // Lets a message tell a missing name from an empty one, which would otherwise look alike or
    // pass a null pointer to the formatter.
    if (name == nullptr)
        return L"0";
    if (*name == L'\0')
        return L"\"\"";
    return name;
}

String shown(const Node* node)
{
    return node != nullptr ? shown(node->getName().c_str()) : String(L"0");
}

String shown(const db2::Element* element)
{
    return element != nullptr ? shown(element->name().c_str()) : String(L"0");
}

// A null node stays null, so optional arguments such as parent or next reach the interface as null
// instead of being unwrapped.
db2::Node* raw(const Node* node)
{
    return node != nullptr ? InternalUtilities::getNode(node) : nullptr;
}

} // namespace

Status DataInterfaceDispatcher::createNode(unsigned typeId, const wchar_t* name, Node* parent, Node* next, Node*& out)
{
    // Cleared first, so the caller sees null on every failure path.
    out = nullptr;
    db2::Node* created = nullptr;
    // A zero result without a node also counts as failure, because there would be nothing to wrap.
    if (top()->db_createNode(typeId, name, raw(parent), raw(next), created) != 0 || created == nullptr) {
        // The temporary strings made by shown() live until the end of this full expression, so
        // their c_str() pointers are valid during the call. The cast matches the %d in the format.
        Application::logError(L"createNode() failed: typeId='%d', name='%s', parent='%s', next='%s'", int(typeId),
                              shown(name).c_str(), shown(parent).c_str(), shown(next).c_str());
        return Status::kFail;
    }
    out = InternalUtilities::getNode(created);
    return Status::kSuccess;
}

// Reports failure through the status alone; unlike createNode or renameNode, nothing is logged
// here.
Status DataInterfaceDispatcher::destroyNodeRecursively(Node* node)
{
    return db2::dbu_destroyNodeRecursively(top(), raw(node)) == 0 ? Status::kSuccess : Status::kFail;
}

Status DataInterfaceDispatcher::destroyNodeButNotChildren(Node* node)
{
    return db2::dbu_destroyNodeButNotChildren(top(), raw(node)) == 0 ? Status::kSuccess : Status::kFail;
}

Status DataInterfaceDispatcher::renameNode(Node* node, const wchar_t* name)
{
    if (top()->db_renameNode(raw(node), name) != 0) {
        Application::logError(L"renameNode() failed: node='%s', name='%s'", shown(node).c_str(), shown(name).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

// Takes a new parent, a following sibling and a name in a single call; reorderNode passes only the
// node and its next sibling.
Status DataInterfaceDispatcher::reparentNode(Node* node, Node* newParent, Node* next, const wchar_t* name)
{
    if (top()->db_reparentNode(raw(node), raw(newParent), raw(next), name) != 0) {
        Application::logError(L"reparentNode() failed: node='%s', newParent='%s', next='%s', name='%s'",
                              shown(node).c_str(), shown(newParent).c_str(), shown(next).c_str(), shown(name).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::reorderNode(Node* node, Node* next)
{
    if (top()->db_reorderNode(raw(node), raw(next)) != 0) {
        Application::logError(L"reorderNode() failed: node='%s', next='%s'", shown(node).c_str(), shown(next).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::copyNode(Node* node, Node* parent, Node* next, const wchar_t* name, Node*& out)
{
    out = nullptr;
    db2::Node* copy = nullptr;
    // The helper is given an empty string in place of a null name. The message below still uses
    // the original argument, so the log shows whether the caller passed null or an empty name.
    if (db2::dbu_copyNodeRecursively(top(), raw(node), raw(parent), raw(next), name != nullptr ? name : L"", true, copy) != 0
        || copy == nullptr) {
        Application::logError(L"copyNode() failed: node='%s', parent='%s', next='%s', name='%s'", shown(node).c_str(),
                              shown(parent).c_str(), shown(next).c_str(), shown(name).c_str());
        return Status::kFail;
    }
    out = InternalUtilities::getNode(copy);
    return Status::kSuccess;
}

// Follows the same steps as copyNode with a different helper: out is cleared, a null name becomes
// empty, and a missing copy counts as failure.
Status DataInterfaceDispatcher::copyNodeWithNoReferences(Node* node, Node* parent, Node* next, const wchar_t* name,
                                                         Node*& out)
{
    out = nullptr;
    db2::Node* copy = nullptr;
    if (db2::dbu_copyNodeWithNoReferences(top(), raw(node), raw(parent), raw(next), name != nullptr ? name : L"", copy) != 0
        || copy == nullptr) {
        Application::logError(L"copyNodeWithNoReferences() failed: node='%s', parent='%s', next='%s', name='%s'",
                              shown(node).c_str(), shown(parent).c_str(), shown(next).c_str(), shown(name).c_str());
        return Status::kFail;
    }
    out = InternalUtilities::getNode(copy);
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::createDynamicElement(const db2::AttributeDefinition& definition, const wchar_t* name,
                                                     Node* node, db2::Element*& out)
{
    out = nullptr;
    // The element is a db2 type on both sides, so out goes straight to the call without wrapping.
    // Only the result code decides success here; out is not tested as createNode tests its node.
    if (top()->db_createDynamicElement(definition, name, raw(node), out) != 0) {
        Application::logError(L"createDynamicElement() failed: name='%s', node='%s'", shown(name).c_str(),
                              shown(node).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

// The message carries no name, so a log entry alone does not say which attribute was meant.
Status DataInterfaceDispatcher::destroyDynamicAttribute(db2::Element* attribute)
{
    if (top()->db_destroyDynamicElement(attribute) != 0) {
        Application::logError(L"destroyDynamicAttribute() failed");
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::renameDynamicAttribute(db2::Element* attribute, const wchar_t* name)
{
    if (top()->db_renameDynamicElement(attribute, name) != 0) {
        Application::logError(L"renameDynamicAttribute() failed: newName='%s'", shown(name).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

// Arrays and single attributes go through the same db_destroyDynamicElement call; the separate
// methods differ in the name they log. The two rename methods are paired in the same way.
Status DataInterfaceDispatcher::destroyDynamicAttributeArray(db2::Element* array)
{
    if (top()->db_destroyDynamicElement(array) != 0) {
        Application::logError(L"destroyDynamicAttributeArray() failed");
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::renameDynamicAttributeArray(db2::Element* array, const wchar_t* name)
{
    if (top()->db_renameDynamicElement(array, name) != 0) {
        Application::logError(L"renameDynamicAttributeArray() failed: newName='%s'", shown(name).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::resizeAttributeArray(db2::Element* array, std::size_t size)
{
    if (db2::dbu_resizeAttributeArray(top(), array, size) != 0) {
        Application::logError(L"resizeAttributeArray() failed: array='%s'", shown(array).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

// On failure both ends are logged, and a null end appears as 0 because shown() accepts null
// elements.
Status DataInterfaceDispatcher::createReference(db2::Element* source, db2::Element* destination, bool single)
{
    if (top()->db_createReference(source, destination, single) != 0) {
        Application::logError(L"createReference() failed: source='%s', dest='%s'", shown(source).c_str(),
                              shown(destination).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::destroyReference(db2::Element* attribute)
{
    if (top()->db_destroyReference(attribute) != 0) {
        Application::logError(L"destroyReference() failed: attr='%s'", shown(attribute).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::copyAndDestroyReference(db2::Element* attribute)
{
    if (db2::dbu_copyAndDestroyReference(top(), attribute) != 0) {
        Application::logError(L"copyAndDestroyReference() failed: attr='%s'", shown(attribute).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::transferReferences(db2::Element* first, db2::Element* second)
{
    if (db2::dbu_transferReferences(top(), first, second) != 0) {
        Application::logError(L"transferReferences() failed: first='%s', second='%s'", shown(first).c_str(),
                              shown(second).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::lockAttribute(db2::Element* attribute, db2::Value*& value)
{
    // Cleared before the call, so the null test below cannot be satisfied by a pointer left in the
    // caller's variable. A lock that yields no value is reported as a failure.
    value = nullptr;
    if (top()->db_lockAttribute(attribute, value) != 0 || value == nullptr) {
        Application::logError(L"lockAttribute() failed: attr='%s'", shown(attribute).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::unlockAttribute(db2::Element* attribute)
{
    if (top()->db_unlockAttribute(attribute) != 0) {
        Application::logError(L"unlockAttribute() failed: attr='%s'", shown(attribute).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

// Yields only a status; unlike lockAttribute, it hands no value back to the caller.
Status DataInterfaceDispatcher::lockAttributeArray(db2::Element* array)
{
    if (top()->db_lockAttributeArray(array) != 0) {
        Application::logError(L"lockAttribute() failed: attr='%s'", shown(array).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::unlockAttributeArray(db2::Element* array)
{
    if (top()->db_unlockAttributeArray(array) != 0) {
        Application::logError(L"unlockAttribute() failed: attr='%s'", shown(array).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

// The source file and line are handed on with the description, but a failure logs only the
// description.
Status DataInterfaceDispatcher::commit(const wchar_t* description, const char* sourceFile, int line)
{
    if (top()->db_commit(description, sourceFile, line) != 0) {
        Application::logError(L"commit() failed: description='%s'", shown(description).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::commitTransient()
{
    if (top()->db_commitTransient() != 0) {
        Application::logError(L"commitTransient() failed");
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::db_clear()
{
    if (top()->db_clear() != 0) {
        Application::logError(L"db_clear() failed");
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::loadFile(const String& path, Node* root, unsigned flags, Migrators* ran)
{
    // Reset before the early returns below, so a missing or unreadable file does not leave the
    // count of an earlier load behind.
    m_badValues = 0;
    // A missing file has its own status and is not logged, so the caller can treat it as an
    // ordinary case. A file that exists but cannot be read is logged and gives the general
    // failure.
    if (!fileExists(path))
        return Status::kFail_fileNotFound;
    std::string text;
    if (!db2::readFile(path, text)) {
        Application::logError(L"Cannot load '%s'. Stream cannot be opened.", path.c_str());
        return Status::kFail;
    }
    std::vector<db2::Migrator*> libraryRan;
    const Status result = load(text, root, flags, path, &libraryRan);
    // The list is replaced whatever the load returned, but the early returns above leave it as the
    // caller passed it. Adapters for which getMigrator gives null are skipped, so it can be
    // shorter than the loader's own list.
    if (ran != nullptr) {
        ran->clear();
        for (db2::Migrator* adapter : libraryRan)
            if (Migrator* migrator = InternalUtilities::getMigrator(adapter))
                ran->push_back(migrator);
    }
    return result;
}

// Needs m_core as well as the top interface. A null module is passed on as it is and is logged as
// 0.
Status DataInterfaceDispatcher::convertKnownNodesInModuleToUnknownNodes(const db2::Module* module, Node* root)
{
    if (db2::dbu_convertKnownNodesInModuleToUnknownNodes(top(), m_core, module, raw(root)) != 0) {
        Application::logError(L"convertKnownNodesInModuleToUnknownNodes() failed: module='%s'",
                              module != nullptr ? module->id().c_str() : L"0");
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status DataInterfaceDispatcher::convertUnknownNodesInModuleToKnownNodes(const db2::Module* module, Node* root)
{
    if (db2::dbu_convertUnknownNodesInModuleToKnownNodes(top(), m_core, module, raw(root)) != 0) {
        Application::logError(L"convertUnknownNodesInModuleToKnownNodes() failed: module='%s'",
                              module != nullptr ? module->id().c_str() : L"0");
        return Status::kFail;
    }
    return Status::kSuccess;
}

// Uses the same path as a file load, but with an empty path and no list of migrators. No reset of
// the bad-value count is needed, since load() always overwrites it.
Status DataInterfaceDispatcher::loadMemory(const std::string& text, Node* root, unsigned flags)
{
    return load(text, root, flags, String(), nullptr);
}

Status DataInterfaceDispatcher::load(const std::string& text, Node* root, unsigned flags, const String& path,
                                     std::vector<db2::Migrator*>* ran)
{
    // A development build asks for every unknown or legacy item to be logged.
    const bool development = g_application != nullptr && g_application->isDevBuild();
    // Development builds force bit 2 on and other builds force bit 1 off, leaving the remaining
    // bits as passed. Flags of 1 become 3 in a development build and 0 otherwise, while 2 stays 2
    // in both. Without an application object the second rule applies.
    flags = development ? (flags | 2u) : (flags & ~1u);
    db2::LoadStrategyXML loader(text, top(), m_core, flags, ran);
    const int result = loader.load(raw(root), path);
    // Stored before the result is examined, so the count is available after failed loads too.
    m_badValues = loader.badValueCount();
    // Three different statuses stand for a load that went through, so a caller comparing only with
    // kSuccess would take a migrated file for a failure. Any result not listed becomes the general
    // failure.
    switch (result) {
    case db2::LoadStrategyXML::kLoaded: return Status::kSuccess;
    case db2::LoadStrategyXML::kUnhandledLegacyData: return Status::kLoadSucceededButHadUnhandledLegacyData;
    case db2::LoadStrategyXML::kMigrated: return Status::kSuccessfulMigration;
    case db2::LoadStrategyXML::kNotRecognised: return Status::kFail_fileNotReadable;
    default: return Status::kFail;
    }
}

} // namespace kvx
