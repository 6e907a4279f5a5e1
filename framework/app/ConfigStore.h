#pragma once

// The typed configuration store: small persistent values (window placement, editor
// settings, counters) under "/"-separated keys, each kept with its type.
//
// Values live in a user file, rewritten on every write (through a temporary file in the
// same folder, renamed over it), and are looked up in a read-only machine-wide file when
// the user file lacks them. File layout, UTF-8, one entry a line:
//
//     <type>\t<key>\t<value>\n
//
// type is s (string), b (boolean, 0 or 1), i (integer, decimal) or f (floating, shortest
// round-trip form, "C" locale); in key and value a backslash, tab, line feed and carriage
// return are written as \\, \t, \n and \r. Lines starting with '#' and lines that do not
// parse are ignored.

#include "framework/app/ORVCoreExport.h"

#include <wx/string.h>

#include <ctime>
#include <map>
#include <string>

namespace ORV {

class ORVCORE_API ConfigStore
{
public:
    /// Entry types as the store reports them.
    enum EntryType { Type_Unknown = 0, Type_String = 1, Type_Boolean = 2, Type_Integer = 3, Type_Float = 4 };

    /// Both are UTF-8 paths; either may name a file that does not exist yet.
    ConfigStore(const std::string& userFile, const std::string& machineFile);

    /// Keys not starting with "/" are relative to this path ("/" at first).
    void setPath(const wxString& path);
    const wxString& getPath() const { return m_path; }

    EntryType getEntryType(const wxString& key) const;

    /// Each read changes out only on success. Numbers convert between the numeric and
    /// boolean types, and a string entry reads as a number when it holds one exactly.
    bool read(const wxString& key, wxString& out) const;
    bool read(const wxString& key, long& out) const;
    bool read(const wxString& key, double& out) const;
    bool read(const wxString& key, bool& out) const;

    /// Each write reaches the user file before it returns; false when the file could not
    /// be written (the value is then not kept either).
    bool write(const wxString& key, const wxString& value);
    bool write(const wxString& key, long value);
    bool write(const wxString& key, double value);
    bool write(const wxString& key, bool value);

    const std::string& getUserFile() const { return m_userFile; }

private:
    struct Entry
    {
        EntryType type = Type_Unknown;
        std::string text; // the value as written in the file
    };
    using Entries = std::map<std::string, Entry>;

    static Entries parseText(const std::string& content);
    static Entries loadFile(const std::string& path);
    std::string fullKey(const wxString& key) const;
    const Entry* find(const wxString& key) const;
    bool store(const wxString& key, EntryType type, std::string text);
    void refreshUserEntries() const;

    std::string m_userFile;
    wxString m_path;
    Entries m_machineEntries;
    mutable Entries m_userEntries;
    // What the user file looked like when last read, to notice another process's writes.
    mutable std::timespec m_userFileTime{};
    mutable long long m_userFileSize = -1;
};

} // namespace ORV
