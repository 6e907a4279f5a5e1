#include "kvx2/src/Database.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/DataBaseImpl.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/nodes/LegacyNode.h"
#include "kvx2/src/nodes/UnknownNode.h"
#include "platform/kvdatabase2/Library.h"
#include "platform/kvdatabase2/Utilities.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"

#include <cstdarg>

namespace kvx {

DataBaseImpl::DataBaseImpl(Database* database, const String& databaseName, unsigned chainFlags)
    : owner(database), name(databaseName), flags(chainFlags)
{
    core = std::make_unique<db2::CoreManager>(InternalUtilities::getNodeRegistry(), Node::kClassTypeId,
                                              &UnknownNodeFactory::instance(), &LegacyNodeFactory::instance(), database);
    db2::DataInterface* current = core.get();
    if ((flags & Database::kWatch) != 0) {
        watch = std::make_unique<db2::WatchManager>(current);
        current = watch.get();
    }
    if ((flags & Database::kDataInterfaceLogger) != 0) {
        logger = std::make_unique<db2::DataInterfaceLogger>(current);
        current = logger.get();
    }
    belowTop = current;
    topLevel = std::make_unique<TopLevelManager>(current);
    top = topLevel.get();
    dispatcher = std::make_unique<DataInterfaceDispatcher>(&top, core.get());
}

DataBaseImpl::~DataBaseImpl()
{
    // Top down, as the chain was built bottom up; the core goes last with the nodes.
    topLevel.reset();
    logger.reset();
    watch.reset();
    core.reset();
}

// ---- Database

Database::Database(const String& name, unsigned flags) : m_impl(nullptr)
{
    m_impl = new DataBaseImpl(this, name, flags);
}

Database::~Database()
{
    m_impl->autoSave = false;
    delete m_impl;
}

TempDatabase::~TempDatabase()
{
    impl()->dispatcher->db_clear();
}

Node* Database::getDefaultImportRoot()
{
    return getRoot();
}

Status Database::refreshStartupNodes()
{
    return Status::kSuccess;
}

Node* Database::createNode(unsigned typeId, const wchar_t* name, Node* parent)
{
    if (typeId == LegacyNode::kClassTypeId) {
        Application::logError(L"It is not possible to create a LegacyNode through the kvx API.");
        return nullptr;
    }
    if (typeId == UnknownNode::kClassTypeId) {
        Application::logError(L"It is not possible to create an UnknownNode through the kvx API.");
        return nullptr;
    }
    Node* node = nullptr;
    if (!m_impl->dispatcher->createNode(typeId, name, nullptr, nullptr, node))
        return nullptr;
    if (parent != nullptr && parent != getRoot()) {
        if (!m_impl->dispatcher->reparentNode(node, parent, nullptr, nullptr)) {
            deleteNode(node, true);
            return nullptr;
        }
    }
    return node;
}

Node* Database::createNode(const String& typeName, const wchar_t* name, Node* parent)
{
    const db2::NodeTemplate* t = InternalUtilities::getNodeRegistry()->lookup(typeName);
    return t != nullptr ? createNode(t->typeId(), name, parent) : nullptr;
}

Status Database::deleteNode(Node* node, bool recursive, bool force)
{
    if (node == nullptr)
        return Status::kFail;
    if (!force && !node->isDeletable())
        return Status::kFail;
    // The dispatcher reports a refused deletion as the failure it is.
    return recursive ? m_impl->dispatcher->destroyNodeRecursively(node)
                     : m_impl->dispatcher->destroyNodeButNotChildren(node);
}

Status Database::deleteNode(Node* node, bool recursive)
{
    return deleteNode(node, recursive, false);
}

Status Database::deleteNodeChildren(Node* node, bool recursive)
{
    for (Node* child = node != nullptr ? node->getFirstChild() : nullptr; child != nullptr;) {
        Node* next = child->getNextSibling();
        deleteNode(child, recursive);
        child = next;
    }
    return Status::kSuccess;
}

const String& Database::getName() const { return m_impl->name; }
const String& Database::getFilename() const { return m_impl->fileName; }
void Database::setFilename(const String& fileName) { m_impl->fileName = fileName; }
const Anchor& Database::getAnchor() const { return m_impl->anchor; }

Node* Database::getRoot() const
{
    db2::Node* root = m_impl->core->root();
    return root != nullptr ? InternalUtilities::getNode(root) : nullptr;
}

std::size_t Database::numNodes() const
{
    return m_impl->core->nodeCount();
}

Node* Database::getNodeFromPath(const String& path, Node* start) const
{
    db2::Node* from = start != nullptr ? InternalUtilities::getNode(static_cast<const Node*>(start)) : m_impl->core->root();
    db2::Node* found = nullptr;
    if (db2::dbu_pathToNode(path, from, found) != 0)
        return nullptr;
    return InternalUtilities::getNode(found);
}

Attribute Database::getAttributeFromPath(const String& path, Node* start) const
{
    db2::Node* from = start != nullptr ? InternalUtilities::getNode(static_cast<const Node*>(start)) : m_impl->core->root();
    db2::Element* found = nullptr;
    return db2::dbu_pathToAttribute(path, from, found) == 0 ? Attribute(found) : Attribute();
}

AttributeArray Database::getAttributeArrayFromPath(const String& path, Node* start) const
{
    db2::Node* from = start != nullptr ? InternalUtilities::getNode(static_cast<const Node*>(start)) : m_impl->core->root();
    db2::Element* found = nullptr;
    return db2::dbu_pathToAttributeArray(path, from, found) == 0 ? AttributeArray(found) : AttributeArray();
}

// ---- change blocks

unsigned Database::getChangeBlockDepth() const
{
    return m_impl->topLevel->depth;
}

Status Database::beginChangeBlock(unsigned* blockId, const wchar_t* sourceFile, unsigned line)
{
    TopLevelManager& guard = *m_impl->topLevel;
    if (guard.reporting)
        return Status::kSuccess;
    ++guard.depth;
    const unsigned id = m_impl->recordCount;
    if (m_impl->records.size() <= id)
        m_impl->records.resize(id + 1);
    m_impl->records[id] = {sourceFile != nullptr ? sourceFile : L"", line};
    ++m_impl->recordCount;
    if (blockId != nullptr)
        *blockId = id;
    return Status::kSuccess;
}

Status Database::endChangeBlock(unsigned blockId, const wchar_t* sourceFile, unsigned line, const wchar_t* description)
{
    TopLevelManager& guard = *m_impl->topLevel;
    if (guard.reporting)
        return Status::kSuccess;
    if (guard.depth == 0)
        Application::logError(L"Change block mismatch detected!");
    else
        --guard.depth;

    Status result = Status::kSuccess;
    if (guard.depth == 0) {
        const std::string file = KVutils::wideToUtf8(sourceFile != nullptr ? sourceFile : L"");
        if (!m_impl->dispatcher->commit(description, file.c_str(), int(line))) {
            Application::logError(L"Commit '%s' failed", description != nullptr ? description : L"");
            result = Status::kFail;
        }
    }
    if (m_impl->recordCount > 0)
        --m_impl->recordCount;
    if (blockId != 0xFFFFFFFFu && blockId != m_impl->recordCount)
        Application::logError(L"Change block mismatch detected. Restarting the application may be required.");
    return result;
}

Status Database::rollback(unsigned)
{
    Application::logError(L"Could not rollback because undo was not enabled");
    return Status::kFail;
}

// ---- watches

Status Database::watchNodeForChanges(Node* node)
{
    if (!m_impl->watch) {
        Application::logError(L"watchNodeForChanges() failed. Database does not have watch manager service");
        return Status::kFail;
    }
    if (node == nullptr)
        return Status::kFail;
    m_impl->watch->watch(InternalUtilities::getNode(static_cast<const Node*>(node)));
    return Status::kSuccess;
}

Status Database::removeWatch(Node* node)
{
    if (!m_impl->watch) {
        Application::logError(L"removeWatch() failed. Database does not have watch manager service");
        return Status::kFail;
    }
    m_impl->watch->removeWatch(InternalUtilities::getNode(static_cast<const Node*>(node)));
    return Status::kSuccess;
}

Status Database::enableWatch(Node*, bool on)
{
    if (!m_impl->watch) {
        Application::logError(L"enableWatch() failed. Database does not have watch manager service");
        return Status::kFail;
    }
    m_impl->watch->setEnabled(on);
    return Status::kSuccess;
}

Status Database::resetWatch(Node* node)
{
    if (!m_impl->watch) {
        Application::logError(L"resetWatch() failed. Database does not have watch manager service");
        return Status::kFail;
    }
    db2::Node* raw = InternalUtilities::getNode(static_cast<const Node*>(node));
    if (!m_impl->watch->isWatched(raw))
        return Status::kFail;
    m_impl->watch->reset(raw);
    return Status::kSuccess;
}

bool Database::isNodeWatched(const Node* node) const
{
    if (!m_impl->watch) {
        Application::logError(L"isNodeWatched() failed. Database does not have watch manager service");
        return false;
    }
    return m_impl->watch->isWatched(InternalUtilities::getNode(node));
}

bool Database::hasWatchedNodeChanged(const Node* node) const
{
    if (!m_impl->watch) {
        Application::logError(L"hasWatchedNodeChanged() failed. Database does not have watch manager service");
        return false;
    }
    return m_impl->watch->hasChanged(InternalUtilities::getNode(node));
}

bool Database::isDebugModeEnabled() const
{
    return m_impl->logger && m_impl->logger->isEnabled(0x7ffff);
}

void Database::toggleDebugMode()
{
    if (!m_impl->logger)
        return;
    if (m_impl->logger->isEnabled(0x7ffff))
        m_impl->logger->disable(0x7ffff);
    else
        m_impl->logger->enable(0x7ffff);
}

unsigned Database::getNonEditableAttributeFlag() { return HostApplication::getDynamicFlags().nonEditableAttribute; }
unsigned Database::getNonEditableNodeFlag() { return HostApplication::getDynamicFlags().nonEditableNode; }
unsigned Database::getNonUndoableAttributeFlag() { return db2::nonUndoableFlag(); }
unsigned Database::getExcludeFromWatchAttributeFlag() { return db2::excludeFromWatchFlag(); }
unsigned Database::getDontSaveAttributeFlag() { return db2::dontSaveFlag(); }
unsigned Database::getAlwaysSaveAttributeFlag() { return db2::alwaysSaveFlag(); }
unsigned Database::getDontAffectSelectionFlag() { return HostApplication::getDynamicFlags().dontAffectSelection; }

// ---- ChangeBlock

ChangeBlock::ChangeBlock(Database* database, const char* sourceFile, unsigned line, const wchar_t* format, ...)
    : m_database(database), m_line(line)
{
    m_description[0] = L'\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        KVutils::formatV(m_description, 512, format, args);
        va_end(args);
    }
    const std::wstring file = KVutils::utf8ToWide(sourceFile != nullptr ? sourceFile : "");
    const std::size_t length = file.size() < 1023 ? file.size() : 1023;
    file.copy(m_sourceFile, length);
    m_sourceFile[length] = L'\0';
    if (m_database != nullptr)
        m_database->beginChangeBlock(&m_blockId, m_sourceFile, m_line);
}

ChangeBlock::~ChangeBlock()
{
    if (m_database == nullptr)
        return;
    if (m_rollbackRequested)
        m_database->rollback(m_blockId);
    else
        m_database->endChangeBlock(m_blockId, m_sourceFile, m_line, m_description);
}

} // namespace kvx
