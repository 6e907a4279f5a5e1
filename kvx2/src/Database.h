#pragma once

// One document of nodes: its service chain, change blocks, node creation and deletion,
// paths and watches.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/AttributeArray.h"
#include "kvx2/src/Collections.h"

namespace kvx {

class DataBaseImpl;
class Node;

class KVX2_API Database
{
public:
    /// Service-chain flags.
    enum Flags : unsigned {
        kChangeTracking = 0x2,
        kComputeLogger = 0x4,
        kCompute = 0x8,
        kWatch = 0x10,
        kDataInterfaceLogger = 0x20,
        kUndo = 0x40,
    };
    static constexpr const wchar_t* SelectionPath = L"|Selection";

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    virtual ~Database();

    virtual bool isScene() const { return false; }
    virtual bool isSettings() const { return false; }
    virtual Node* getDefaultImportRoot();
    virtual Status refreshStartupNodes();
    /// Null for the unknown and legacy types, which only the database library makes.
    virtual Node* createNode(unsigned typeId, const wchar_t* name, Node* parent);
    virtual Status deleteNode(Node* node, bool recursive, bool force);
    virtual Status deleteNode(Node* node, bool recursive);
    virtual Status deleteNodeChildren(Node* node, bool recursive);

    Node* createNode(const String& typeName, const wchar_t* name, Node* parent);

    const String& getName() const;
    const String& getFilename() const;
    void setFilename(const String& fileName);
    const Anchor& getAnchor() const;
    Node* getRoot() const;
    std::size_t numNodes() const;
    Node* getNodeFromPath(const String& path, Node* start = nullptr) const;
    Attribute getAttributeFromPath(const String& path, Node* start = nullptr) const;
    AttributeArray getAttributeArrayFromPath(const String& path, Node* start = nullptr) const;

    // Change blocks
    Status beginChangeBlock(unsigned* blockId, const wchar_t* sourceFile, unsigned line);
    Status endChangeBlock(unsigned blockId, const wchar_t* sourceFile, unsigned line, const wchar_t* description);
    Status rollback(unsigned blockId);
    unsigned getChangeBlockDepth() const;

    // Watches
    Status watchNodeForChanges(Node* node);
    Status removeWatch(Node* node);
    Status enableWatch(Node* node, bool on);
    Status resetWatch(Node* node);
    bool isNodeWatched(const Node* node) const;
    bool hasWatchedNodeChanged(const Node* node) const;

    bool isDebugModeEnabled() const;
    void toggleDebugMode();

    static unsigned getNonEditableAttributeFlag();
    static unsigned getNonEditableNodeFlag();
    static unsigned getNonUndoableAttributeFlag();
    static unsigned getExcludeFromWatchAttributeFlag();
    static unsigned getDontSaveAttributeFlag();
    static unsigned getAlwaysSaveAttributeFlag();
    static unsigned getDontAffectSelectionFlag();

    DataBaseImpl* impl() const { return m_impl; }

protected:
    Database(const String& name, unsigned flags);

private:
    DataBaseImpl* m_impl;
};

/// A scratch database; cleared before it is destroyed.
class KVX2_API TempDatabase : public Database
{
public:
    TempDatabase() : Database(String(), 0) {}
    TempDatabase(const String& name, unsigned flags) : Database(name, flags) {}
    ~TempDatabase() override;
};

/// Opens a change block for its lifetime; the end commits (outermost only) or rolls back.
class KVX2_API ChangeBlock
{
public:
    /// The description is printf-style (Windows meanings), cut to 511 characters.
    ChangeBlock(Database* database, const char* sourceFile, unsigned line, const wchar_t* format, ...);
    ~ChangeBlock();
    ChangeBlock(const ChangeBlock&) = delete;
    ChangeBlock& operator=(const ChangeBlock&) = delete;

    void rollback() { m_rollbackRequested = true; }
    const wchar_t* description() const { return m_description; }

private:
    Database* m_database;
    bool m_rollbackRequested = false;
    unsigned m_line;
    wchar_t m_description[512];
    wchar_t m_sourceFile[1024];
    unsigned m_blockId = 0xFFFFFFFFu;
};

} // namespace kvx
