#include "platform/kvutils/FileStream.h"

#include "platform/kvutils/StringConversion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVutils {

namespace {

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Named temporaries of this target ("<name>.tmp-XXXXXX") that no live writer holds locked
// are left over from a writer that died: they go, so crashes never pile files up.
void removeStaleTemporaries(const std::string& path)
{
    const std::string folder = folderOf(path);
    const std::size_t slash = path.rfind('/');
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return;
    const int folderFd = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
    }
    closedir(listing);
}

FileOutputStream::BeforeRenameHook beforeRenameHook = nullptr;

} // namespace

void FileOutputStream::setBeforeRenameHook(BeforeRenameHook hook)
{
    beforeRenameHook = hook;
}

FileOutputStream::FileOutputStream(const std::wstring& path, int, int, BasicLogger*) : m_path(wideToUtf8(path))
{
    removeStaleTemporaries(m_path);
    // An unnamed file in the target's folder, linked into place at close: a writer that dies
    // leaves nothing. Where the file system has no unnamed files, a named one, held locked
    // while it is written so a later save can tell a stray from a live writer's file.
    m_fd = ::open(folderOf(m_path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_temporaryPath = m_path + ".tmp-XXXXXX";
        m_fd = mkostemp(m_temporaryPath.data(), O_CLOEXEC);
        if (m_fd < 0) {
            m_temporaryPath.clear();
            fail("cannot create a temporary file");
            return;
        }
    }
    m_created = true;
    flock(m_fd, LOCK_EX | LOCK_NB);
    // Keep the permissions an existing target has; a new file gets the usual 0666 less umask.
    struct stat existing {};
    mode_t mode = 0666;
    if (stat(m_path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    fchmod(m_fd, mode);
}

FileOutputStream::~FileOutputStream()
{
    // Never closed: the target keeps its old content.
    discard();
}

void FileOutputStream::discard()
{
    if (m_closed)
        return;
    m_closed = true;
    m_failed = true; // nothing was placed
    if (m_fd >= 0) {
        ::close(m_fd);
        if (!m_temporaryPath.empty())
            unlink(m_temporaryPath.c_str());
    }
    m_fd = -1;
}

// An unnamed file gets a temporary name first (the link cannot replace the target), then
// takes the target's place by rename; it stays locked through both, so it is never a stray.
bool FileOutputStream::nameUnnamedFile()
{
    const std::string procPath = "/proc/self/fd/" + std::to_string(m_fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = m_path + ".tmp-XXXXXX";
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (std::size_t i = candidate.size() - 6; i < candidate.size(); ++i)
            candidate[i] = letters[std::size_t(std::rand()) % (sizeof letters - 1)];
        if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporaryPath = candidate;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    fail("cannot link the written file");
    return false;
}

void FileOutputStream::fail(const char* what)
{
    if (!m_failed) {
        m_errorCode = errno;
        m_error = std::string(what) + " for '" + m_path + "': " + std::strerror(errno);
    }
    m_failed = true;
}

bool FileOutputStream::write(const void* data, std::size_t size)
{
    if (!isOk())
        return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("write failed");
            return false;
        }
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

bool FileOutputStream::close()
{
    if (m_closed)
        return !m_failed;
    m_closed = true;
    if (m_fd < 0)
        return false;
    if (!m_failed && fsync(m_fd) != 0)
        fail("sync failed");
    if (!m_failed && m_temporaryPath.empty())
        nameUnnamedFile();
    if (!m_failed && beforeRenameHook != nullptr)
        beforeRenameHook(m_temporaryPath.c_str());
    if (!m_failed && std::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0)
        fail("rename failed");
    if (m_failed && !m_temporaryPath.empty())
        unlink(m_temporaryPath.c_str());
    // Closed last: the lock holds until the file has its place.
    if (::close(m_fd) != 0 && !m_failed)
        fail("close failed");
    m_fd = -1;
    return !m_failed;
}

bool copyFileReplacing(const std::wstring& source, const std::wstring& target)
{
    const int in = ::open(wideToUtf8(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info {};
    bool ok = fstat(in, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) {
        ::close(in);
        return false;
    }
    FileOutputStream out(target);
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = out.write(buffer, std::size_t(n));
    }
    ::close(in);
    if (!ok)
        out.discard();
    return ok && out.close();
}

std::string damagedCopySuffix()
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    return std::string(".corrupt-") + stamp;
}

FileInputStream::FileInputStream(const std::wstring& path, int, BasicLogger*)
{
    const std::string utf8 = wideToUtf8(path);
    const int fd = open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            m_contents.clear();
            return;
        }
        if (n == 0)
            break;
        m_contents.append(buffer, std::size_t(n));
    }
    ::close(fd);
    m_ok = true;
}

} // namespace KVutils
