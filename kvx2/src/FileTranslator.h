#pragma once

// A file translator reads or writes a database's content in one file format, chosen by the
// file's extension and by what it can do.

#include "kvx2/src/Collections.h"
#include "kvx2/src/KVX2Export.h"
#include "kvx2/src/SettingsProvider.h"
#include "kvx2/src/Status.h"

namespace kvx {

class Database;
class Node;
class SelectionList;

class KVX2_API FileTranslator : public SettingsProvider
{
public:
    enum Capabilities : unsigned { kLoad = 1, kSave = 2, kImport = 4, kExport = 8 };

    virtual ~FileTranslator();
    virtual unsigned getId() const = 0;
    virtual String name() const = 0;
    /// The extension without its dot.
    virtual String extension() const = 0;
    virtual String filter() const = 0;
    virtual unsigned getCapabilities() const = 0;
    virtual Status loadFile(Database& database, Node* root, const String& path);
    virtual Status saveFile(Database& database, const Nodes& nodes, const String& path, unsigned flags);
    virtual Status importFile(Database& database, Node* parent, const String& path);
    virtual Status exportFile(Database& database, const SelectionList& selection, const String& path);
    /// The word the format's files carry; empty for a foreign format.
    virtual String typeString() const { return String(); }
    virtual const wchar_t* brief() const { return nullptr; }
    virtual const wchar_t* notes() const { return nullptr; }

    const String& getErrorString() const { return m_error; }
    void setErrorString(const String& error) { m_error = error; }
    /// The migrators that ran during the last load.
    const Migrators& getMigratorsThatRan() const { return m_migratorsThatRan; }

protected:
    Migrators m_migratorsThatRan;

private:
    String m_error;
};

/// What every translator of the framework's own format shares: it reads, writes, imports
/// and exports, and imports by loading under the given node.
class KVX2_API NativeFileTranslator : public FileTranslator
{
public:
    String typeString() const override { return L"kvx"; }
    unsigned getCapabilities() const override { return kLoad | kSave | kImport | kExport; }
    Status importFile(Database& database, Node* parent, const String& path) override;
    /// Writes copies of the selected nodes, made in a scratch database.
    Status exportFile(Database& database, const SelectionList& selection, const String& path) override;
};

} // namespace kvx
