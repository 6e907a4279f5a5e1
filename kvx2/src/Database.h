#pragma once

// One document of nodes: its service chain, change blocks, node creation and deletion,
// paths and watches.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/AttributeArray.h"
#include "kvx2/src/Collections.h"
#include "kvx2/src/SelectionList.h"

#include <string>

namespace kvx {

class DataBaseImpl;
class DatabaseChangeSetImpl;
class DatabaseObserver;
class DatabasePreObserver;
class Node;
class NodeIterator;
class SelectionNode;
class SettingsObserver;
class SettingsPreObserver;

/// One registered startup node: a node that must exist at a fixed path.
struct StartupNodeEntry
{
    String path;
    String name;
    unsigned typeId = 0;
    unsigned nodeFlags = 0;
    unsigned childCount = 0;
    Node* node = nullptr;
    StartupNodeEntry* parent = nullptr;
    StartupNodeEntry* next = nullptr;     // in registration order
    StartupNodeEntry* previous = nullptr;
};

using FileCallback = void (*)(void* userData);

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

    /// Copies node (from any database) under parent (this database's root when null), with its
    /// subtree; deep copies keep the connections. Null on failure.
    virtual Node* copyNode(Node* node, const String& name, Node* parent, bool deep, bool withDependencies);
    Node* createNode(const String& typeName, const wchar_t* name, Node* parent);
    /// Deletes (not recursively) every node the predicate accepts, each once the walk is past it.
    void deleteIf(NodeIterator& iterator, bool (*predicate)(Node* node, void* userData), void* userData);
    /// The iterator set at the root for the type.
    void getNodes(NodeIterator& iterator, unsigned typeId) const;
    const Anchor& getElementAnchor() const;

    const String& getName() const;
    const String& getFilename() const;
    void setFilename(const String& fileName);
    const Anchor& getAnchor() const;
    Node* getRoot() const;
    std::size_t numNodes() const;
    Node* getNodeFromPath(const String& path, Node* start = nullptr) const;
    Attribute getAttributeFromPath(const String& path, Node* start = nullptr) const;
    AttributeArray getAttributeArrayFromPath(const String& path, Node* start = nullptr) const;

    // Change blocks, undo and auto-save
    Status beginChangeBlock(unsigned* blockId, const wchar_t* sourceFile, unsigned line);
    Status endChangeBlock(unsigned blockId, const wchar_t* sourceFile, unsigned line, const wchar_t* description);
    Status rollback(unsigned blockId);
    unsigned getChangeBlockDepth() const;
    Status undo();
    Status redo();
    bool canUndo() const;
    bool canRedo() const;
    void clearUndoHistory();
    void clearUndoOnNextCommit();
    void enableUndo();
    void disableUndo();
    bool isUndoEnabled() const;
    bool setMaxUndoItems(std::size_t count);
    Status update(bool computeOnly);
    Status update() { return update(false); }
    void enableAutoSave(bool on);
    bool isAutoSavingEnabled() const;

    // Observers
    Status addDatabaseObserver(DatabaseObserver* observer);
    Status removeDatabaseObserver(DatabaseObserver* observer);
    Status addDatabasePreObserver(DatabasePreObserver* observer);
    Status removeDatabasePreObserver(DatabasePreObserver* observer);

    // Startup nodes
    Status registerStartupNode(unsigned typeId, const String& path, unsigned nodeFlags, Node*** handleSlot,
                               bool createNow);
    Status overrideStartupNodeType(unsigned typeId, const String& path, unsigned nodeFlags, Node*** handleSlot);
    Status unregisterStartupNode(const String& path);
    Status getStartupNodeHandle(const String& path, Node*** handleSlot) const;
    bool isStartupNode(const String& path) const;
    /// Entries in registration order.
    std::vector<const StartupNodeEntry*> getStartupNodes() const;
    /// The first entry, for a StartupNodeIterator; kFail when there is none.
    Status getStartupNodes(const StartupNodeEntry*& first) const;

    // Selection
    SelectionNode* getSelectionNode() const;
    void getSelectionList(SelectionList& list) const;
    /// Replaces the list by a copy of list 0, 1 or 2; any other type leaves it as it is.
    void getSelectionList(SelectionList& list, unsigned type) const;
    const SelectionList* getSelectionList(unsigned type) const;
    void setSelectionList(const SelectionList& list);
    void clearSelection();
    void lockSelection();
    void unlockSelection();
    bool isSelectionLocked() const;
    void updateInternal();

    // Files
    /// The migrators that ran in the last open or import.
    const Migrators& getMigratorsThatRan() const;
    /// Empties the database (never a commit), names it and rebuilds the startup nodes.
    Status newFile(const String& fileName, bool flag = false);
    /// Replaces the content with the file's (a translator for its extension loads it).
    Status openFile(const String& path);
    /// Asks for a path (no dialog without UI services: an empty path), then opens it.
    Status openFile();
    Status importFile(const String& path, Node* parent);
    Status importFile(const String& path);
    Status importFile();
    Status exportFile(const SelectionList& selection, const String& path);
    Status exportFile();
    Status exportSelected();
    Status saveFileAs(unsigned flags);
    Status saveFileCopy(const Nodes& nodes, unsigned flags);
    /// The file dialog's filter text for the translators sharing a bit with mask.
    static String getFileDialogFilter(unsigned mask);
    /// Saves under the file name with the translator for its extension.
    Status saveFile(unsigned flags);
    /// Saves everything and takes the path as the file name on success.
    Status saveFileAs(const String& path, unsigned flags);
    /// Writes the nodes (the root's children when empty) without changing the file name.
    Status saveFileCopy(const String& path, const Nodes& nodes, unsigned flags);
    /// The whole database as XML text.
    Status serialise(std::string& text, unsigned flags) const;
    /// Replaces the content with XML text.
    Status deserialise(const std::string& text);
    static bool isKVXFile(const String& path);
    void addOnFileNewCallback(FileCallback callback, void* userData);
    void removeOnFileNewCallback(FileCallback callback, void* userData);
    void addOnFileOpenCallback(FileCallback callback, void* userData);
    void removeOnFileOpenCallback(FileCallback callback, void* userData);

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
    /// With change tracking, records of the caller's kind (the database owns them).
    Database(const String& name, unsigned flags, DatabaseChangeSetImpl* changes, DatabaseChangeSetImpl* preChanges);

private:
    Status buildStartupNode(StartupNodeEntry& entry);
    void unwindOpenBlock();
    static Status showFileDialog(unsigned mask, String& path);
    DataBaseImpl* m_impl;
};

/// A settings database: change tracking, watches, the data-interface logger and undo.
class KVX2_API Settings : public Database
{
public:
    static constexpr unsigned kFlags = 0x72;
    bool isSettings() const override { return true; }
    /// The names of the settings nodes (the root's children), in order.
    StringArray listSettings() const;
    /// The same names into names, which is emptied first.
    void listSettings(StringArray& names) const;
    Node* getSetting(const String& path) const { return getNodeFromPath(path); }
    /// A settings database always tracks changes, so these always succeed.
    Status addSettingsObserver(SettingsObserver* observer);
    Status removeSettingsObserver(SettingsObserver* observer);
    Status addSettingsPreObserver(SettingsPreObserver* observer);
    Status removeSettingsPreObserver(SettingsPreObserver* observer);

private:
    friend class InternalUtilities; // made only through createSettingsDatabase
    explicit Settings(const String& name) : Database(name, kFlags) {}
};

/// A scratch database; cleared before it is destroyed.
class KVX2_API TempDatabase : public Database
{
public:
    TempDatabase() : Database(String(), 0) {}
    TempDatabase(const String& name, unsigned flags) : Database(name, flags) {}
    ~TempDatabase() override;
};

/// Turns undo off for its lifetime when it was on.
class KVX2_API UndoDisabler
{
public:
    explicit UndoDisabler(Database* database);
    ~UndoDisabler();
    UndoDisabler(const UndoDisabler&) = delete;
    UndoDisabler& operator=(const UndoDisabler&) = delete;

private:
    Database* m_database;
    bool m_wasOn;
};

/// Turns undo on for its lifetime when it was off; then clears the history it made.
class KVX2_API UndoEnsurer
{
public:
    explicit UndoEnsurer(Database* database);
    ~UndoEnsurer();
    UndoEnsurer(const UndoEnsurer&) = delete;
    UndoEnsurer& operator=(const UndoEnsurer&) = delete;

private:
    Database* m_database;
    bool m_wasOn;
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
