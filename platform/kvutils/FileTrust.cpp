#include "platform/kvutils/FileTrust.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace KVutils {

namespace {

// Empty when the entry is safe, else what is wrong with it.
std::string problemWith(const std::string& path, const struct stat& info, bool folder)
{
    const uid_t user = geteuid();
    const char* what = folder ? "folder" : "file";
    if (info.st_uid != user && info.st_uid != 0)
        return std::string("the ") + what + " '" + path + "' belongs to another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return {};
    // Others may add entries to a sticky folder of root's, but not move or remove ours.
    if (folder && (info.st_mode & S_ISVTX) != 0 && info.st_uid == 0)
        return {};
    return std::string("the ") + what + " '" + path + "' can be written by other users";
}

} // namespace

bool isFileTrusted(const std::string& path, std::string& reason)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        reason.clear();
        if (errno == ENOENT)
            return true; // nothing there can run; the loader says it is missing
        reason = "cannot resolve '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string current = resolved;
    struct stat info {};
    if (stat(current.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "'" + current + "' is not a regular file";
        return false;
    }
    reason = problemWith(current, info, false);
    // Every folder up to the root: one that others can write lets them swap what lies below.
    while (reason.empty() && current != "/") {
        const std::size_t slash = current.rfind('/');
        current = slash == 0 ? "/" : current.substr(0, slash);
        if (stat(current.c_str(), &info) != 0) {
            reason = "cannot inspect the folder '" + current + "': " + std::strerror(errno);
            break;
        }
        reason = problemWith(current, info, true);
    }
    return reason.empty();
}

} // namespace KVutils
