/*
 * Maps a regular file after checking its descriptor, with close() as the shared clean-up for
 * reopening, failure and destruction.
 */
#include "app/capture/MappedFile.h"

#include "platform/kvutils/StringConversion.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool MappedFile::open(const std::wstring& path)
{
    close();
    const std::string utf8 = KVutils::wideToUtf8(path);
    m_fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    struct stat info {};
    if (fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close();
        return false;
    }
    m_size = std::uint64_t(info.st_size);
    // mmap rejects a zero length, so an empty file succeeds here with a null view and its
    // descriptor still open.
    if (m_size == 0)
        return true;
    void* view = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
    if (view == MAP_FAILED) {
        close();
        return false;
    }
    m_view = static_cast<const std::uint8_t*>(view);
    return true;
}

void MappedFile::close()
{
    if (m_view != nullptr)
        munmap(const_cast<std::uint8_t*>(m_view), m_size);
    if (m_fd >= 0)
        ::close(m_fd);
    // These resets make a repeated close() do nothing.
    m_view = nullptr;
    m_size = 0;
    m_fd = -1;
}
