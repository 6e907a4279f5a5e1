/*
 * Puts new content in place of a file in stages: make the folders, fill a uniquely named file
 * beside the target, then rename it over the target. A stage runs only when the one before it
 * succeeded, and a failure after the temporary file exists removes it again.
 */
#include "framework/app/SafeFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ORV {

namespace {

bool createFolders(const std::filesystem::path& folder)
{
    if (folder.empty())
        return true;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (!createFolders(folder.parent_path()))
        return false;
    // EEXIST counts as success, since another process may create the folder between the stat and
    // the mkdir.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool writeFileReplacing(const std::string& path, const std::string& content, mode_t mode)
{
    const std::filesystem::path target(path);
    if (!createFolders(target.parent_path()))
        return false;
    // mkstemp writes the real name over the X's; staying in the target's folder keeps the rename
    // within one file system.
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // Synced before the rename, so the final name does not come to point at data still unwritten.
    const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace ORV
