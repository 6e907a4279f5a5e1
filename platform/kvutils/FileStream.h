#pragma once

// Whole-file streams. An output stream writes into an unnamed temporary file beside its target
// (a named one where the file system has none) and puts it in the target's place only when
// closed successfully, so a crash or a full disk never leaves a half-written file, nor a stray
// temporary that outlives the next save; a failure is reported by close(), never silent.

#include "platform/kvutils/KVUtilsExport.h"

#include <cstddef>
#include <string>

namespace KVutils {

class BasicLogger;

class KVUTILS_API FileOutputStream
{
public:
    /// openMode and encoding are accepted as callers pass them; the bytes are written as given.
    FileOutputStream(const std::wstring& path, int openMode = 0, int encoding = 1, BasicLogger* logger = nullptr);
    ~FileOutputStream();
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    bool isOk() const { return m_fd >= 0 && !m_failed; }
    bool write(const void* data, std::size_t size);
    bool write(const std::string& text) { return write(text.data(), text.size()); }
    /// Flushes, syncs and renames the temporary file over the target; false when anything failed
    /// (the target is then untouched).
    bool close();
    /// Drops what was written, temporary file and all; the target keeps its old content.
    void discard();
    const std::string& errorText() const { return m_error; }
    /// The system's error number of the first failure (0 while none).
    int errorCode() const { return m_errorCode; }
    /// True when the temporary file was made, so a failure came later (writing or placing it).
    bool wasCreated() const { return m_created; }

    /// Test support: called with the temporary file's path after it is written and synced,
    /// just before the rename (null for none). Process-wide.
    using BeforeRenameHook = void (*)(const char* temporaryPath);
    static void setBeforeRenameHook(BeforeRenameHook hook);

private:
    void fail(const char* what);
    bool nameUnnamedFile();

    std::string m_path;
    std::string m_temporaryPath;
    int m_fd = -1;
    bool m_failed = false;
    bool m_closed = false;
    bool m_created = false;
    int m_errorCode = 0;
    std::string m_error;
};

/// Copies a regular file over target through a FileOutputStream: the target ends up the
/// whole copy or as it was. False when the source cannot be read or any write failed.
KVUTILS_API bool copyFileReplacing(const std::wstring& source, const std::wstring& target);

/// What a damaged file kept aside has appended to its name: ".corrupt-" and the time in UTC
/// (YYYYmmdd-HHMMSS), so copies of several starts stand side by side.
KVUTILS_API std::string damagedCopySuffix();

class KVUTILS_API FileInputStream
{
public:
    FileInputStream(const std::wstring& path, int openMode = 0, BasicLogger* logger = nullptr);

    bool isOk() const { return m_ok; }
    /// The whole file as read at construction.
    const std::string& contents() const { return m_contents; }
    void close() {}

private:
    std::string m_contents;
    bool m_ok = false;
};

} // namespace KVutils
