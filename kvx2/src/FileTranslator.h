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

    const String& getErrorString() const { return m_error; }
    void setErrorString(const String& error) { m_error = error; }

private:
    String m_error;
};

} // namespace kvx
