#include "platform/kvutils/FileStream.h"

#include "platform/kvutils/StringConversion.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVutils {

namespace {
FileOutputStream::BeforeRenameHook beforeRenameHook = nullptr;
}

void FileOutputStream::setBeforeRenameHook(BeforeRenameHook hook)
{
    beforeRenameHook = hook;
}

FileOutputStream::FileOutputStream(const std::wstring& path, int, int, BasicLogger*) : m_path(wideToUtf8(path))
{
    m_temporaryPath = m_path + ".tmp-XXXXXX";
    m_fd = mkostemp(m_temporaryPath.data(), O_CLOEXEC);
    if (m_fd < 0) {
        fail("cannot create a temporary file");
        return;
    }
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
    if (!m_closed && m_fd >= 0) {
        // Never closed: the target keeps its old content.
        ::close(m_fd);
        unlink(m_temporaryPath.c_str());
    }
}

void FileOutputStream::fail(const char* what)
{
    if (!m_failed)
        m_error = std::string(what) + " for '" + m_path + "': " + std::strerror(errno);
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
    if (::close(m_fd) != 0 && !m_failed)
        fail("close failed");
    m_fd = -1;
    if (!m_failed && beforeRenameHook != nullptr)
        beforeRenameHook(m_temporaryPath.c_str());
    if (!m_failed && std::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0)
        fail("rename failed");
    if (m_failed)
        unlink(m_temporaryPath.c_str());
    return !m_failed;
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
