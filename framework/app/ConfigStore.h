#pragma once

// The typed configuration store: small persistent values (window placement, editor
// settings, counters) under "/"-separated keys, each kept with its type, behind the
// wxWidgets configuration interface.
//
// Values live in a user file, rewritten on every change (through a temporary file in the
// same folder, renamed over it), and are looked up in a read-only machine-wide file when
// the user file lacks them. Another process's changes to the user file are picked up on
// the next access. File layout, UTF-8, one entry a line:
//
//     <type>\t<key>\t<value>\n
//
// type is s (string), b (boolean, 0 or 1), i (integer, decimal), f (floating, shortest
// round-trip form, "C" locale) or x (binary, hexadecimal); keys are full paths without
// the leading "/"; in key and value a backslash, tab, line feed and carriage return are
// written as \\, \t, \n and \r. Lines starting with '#' and empty lines are ignored;
// lines that do not parse are too, but the first rewrite keeps the file they came from
// aside as "<file>.corrupt-<stamp>". Stored text is returned as stored: no environment variables are expanded.

#include "framework/app/ORVCoreExport.h"

#include <wx/confbase.h>
#include <wx/string.h>

#include <array>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace ORV {

class ORVCORE_API ConfigStore : public wxConfigBase
{
public:
    /// Both are UTF-8 paths; either may name a file that does not exist yet.
    ConfigStore(const std::string& userFile, const std::string& machineFile);
    ~ConfigStore() override;

    const std::string& getUserFile() const { return m_userFile; }

    /// Keys not starting with "/" are relative to the path ("/" at first); ".." goes up.
    void SetPath(const wxString& path) override;
    const wxString& GetPath() const override { return m_path; }

    bool GetFirstGroup(wxString& name, long& index) const override;
    bool GetNextGroup(wxString& name, long& index) const override;
    bool GetFirstEntry(wxString& name, long& index) const override;
    bool GetNextEntry(wxString& name, long& index) const override;
    size_t GetNumberOfEntries(bool recursive = false) const override;
    size_t GetNumberOfGroups(bool recursive = false) const override;
    bool HasGroup(const wxString& name) const override;
    bool HasEntry(const wxString& name) const override;
    /// Type_Unknown for a missing entry and for a binary one.
    EntryType GetEntryType(const wxString& name) const override;

    /// Every change has reached the file already.
    bool Flush(bool currentOnly = false) override;
    /// Changes touch the user file only; machine-wide values cannot be renamed or deleted.
    bool RenameEntry(const wxString& oldName, const wxString& newName) override;
    bool RenameGroup(const wxString& oldName, const wxString& newName) override;
    bool DeleteEntry(const wxString& key, bool deleteGroupIfEmpty = true) override;
    bool DeleteGroup(const wxString& key) override;
    bool DeleteAll() override;

protected:
    // Each read changes its output only on success. Numbers convert between the numeric
    // and boolean types, and a string entry reads as a number when it holds one exactly.
    bool DoReadString(const wxString& key, wxString* out) const override;
    bool DoReadLong(const wxString& key, long* out) const override;
    bool DoReadDouble(const wxString& key, double* out) const override;
    bool DoReadBool(const wxString& key, bool* out) const override;
    bool DoReadBinary(const wxString& key, wxMemoryBuffer* out) const override;
    // Each write reaches the user file before it returns; false when the file could not be
    // written (the value is then not kept either).
    bool DoWriteString(const wxString& key, const wxString& value) override;
    bool DoWriteLong(const wxString& key, long value) override;
    bool DoWriteDouble(const wxString& key, double value) override;
    bool DoWriteBool(const wxString& key, bool value) override;
    bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& value) override;

private:
    enum class Kind { String, Boolean, Integer, Float, Binary };
    struct Entry
    {
        Kind kind = Kind::String;
        std::string text; // the value as written in the file
    };
    using Entries = std::map<std::string, Entry>;

    /// damaged, when given, tells whether a line that is no comment could not be read.
    static Entries parseText(const std::string& content, bool* damaged = nullptr);
    static Entries loadFile(const std::string& path, bool* damaged = nullptr);
    /// The full key (no leading "/") of a name relative to the current path.
    std::string fullKey(const wxString& name) const;
    const Entry* find(const wxString& name) const;
    bool store(const wxString& name, Kind kind, std::string text);
    bool rewrite(Entries updated);
    /// Keeps the user file as "<file>.corrupt-<stamp>" before a rewrite drops its bad lines.
    bool keepDamagedFileAside();
    void refreshUserEntries() const;
    /// Immediate children of the current path: groups or entries, in name order.
    std::vector<std::string> children(bool groups) const;
    /// The user's values first, then the machine's.
    std::array<const Entries*, 2> sources() const;

    std::string m_userFile;
    wxString m_path;
    Entries m_machineEntries;
    mutable Entries m_userEntries;
    // What the user file looked like when last read, to notice another process's writes.
    mutable std::timespec m_userFileTime{};
    mutable long long m_userFileSize = -1;
    mutable bool m_userFileDamaged = false;
};

} // namespace ORV
