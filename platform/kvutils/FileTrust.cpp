/*
 * Decides whether a library file may be loaded, judging the folders and links on its path as well
 * as the file. The path is first walked name by name, then the file reached is opened and compared
 * with what the walk saw, and last its ELF layout is checked through that same descriptor. The
 * helpers report a problem as text, and empty text means none was found. The load path is filled
 * in only after every step has passed.
 */
#include "platform/kvutils/FileTrust.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <elf.h>
#include <fcntl.h>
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
    // Only the write bits of group and others matter here: mode 0755 passes, 0775 goes on to the
    // sticky-folder test, which a file can never pass.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return {};
    // Others may add entries to a sticky folder of root's, but not move or remove ours.
    if (folder && (info.st_mode & S_ISVTX) != 0 && info.st_uid == 0)
        return {};
    return std::string("the ") + what + " '" + path + "' can be written by other users";
}

// Splits at "/" and drops empty pieces, so "/usr//lib/" gives "usr" and "lib". With front set, the
// pieces go before the waiting ones in their own order.
void appendParts(std::deque<std::string>& parts, const std::string& path, bool front)
{
    std::deque<std::string> split;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further slash the piece ends at the end of the path; start then moves past the
        // size and ends the loop.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            split.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (front)
        parts.insert(parts.begin(), split.begin(), split.end());
    else
        parts.insert(parts.end(), split.begin(), split.end());
}

bool onlyStaysHere(const std::deque<std::string>& parts)
{
    for (const std::string& part : parts)
        if (part != ".")
            return false;
    return true;
}

// Follows the path one name at a time, as the system does, and checks every folder passed
// and the file reached. A link is judged by the folder it lies in, which was passed just
// before it: whoever can write that folder can point the link anywhere.
LibraryCheck walk(const std::string& given, std::string& file, struct stat& fileInfo, std::string& reason)
{
    std::deque<std::string> pending;
    // A relative path is walked from the root too, so the folders above the current one are judged
    // as well.
    if (given.empty() || given[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) {
            reason = std::string("cannot find the current folder: ") + std::strerror(errno);
            return LibraryCheck::kRefused;
        }
        appendParts(pending, cwd, false);
    }
    appendParts(pending, given, false);
    std::string current = "/";
    struct stat info {};
    // The root never appears among the parts, so it is checked here. The reason must come in
    // empty, as checkLibrary ensures: that is how a failed stat is told from a problem found.
    if (stat("/", &info) != 0 || !(reason = problemWith("/", info, true)).empty()) {
        if (reason.empty())
            reason = std::string("cannot inspect the folder '/': ") + std::strerror(errno);
        return LibraryCheck::kRefused;
    }
    // Counts links over the whole walk, so links that point at each other end in a refusal at the
    // 41st.
    int links = 0;
    while (!pending.empty()) {
        const std::string part = pending.front();
        pending.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            // Links are already resolved in the current folder, so cutting off its last name gives
            // the real parent: "/usr/lib" becomes "/usr", and "/usr" or "/" becomes "/".
            const std::size_t slash = current.rfind('/');
            current = slash == 0 ? "/" : current.substr(0, slash); // a folder already checked
            continue;
        }
        const std::string next = current == "/" ? "/" + part : current + "/" + part;
        // Looks at the entry itself, not at what a link points to, so that links are followed by
        // the code below.
        if (lstat(next.c_str(), &info) != 0) {
            // A missing name is kept apart from a refusal and leaves the reason empty. A link
            // whose target does not exist ends here too.
            if (errno == ENOENT)
                return LibraryCheck::kMissing;
            reason = "cannot inspect '" + next + "': " + std::strerror(errno);
            return LibraryCheck::kRefused;
        }
        if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            // One byte is held back because readlink writes no terminating zero.
            const ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
            if (length <= 0 || ++links > 40) {
                reason = "cannot follow the link '" + next + "'";
                return LibraryCheck::kRefused;
            }
            target[length] = '\0';
            if (target[0] == '/')
                current.assign(1, '/'); // not = "/": GCC 12 sees a false overlap there
            // The target's names come before those still waiting: with "b" left and a target of
            // "../x", the walk goes on with "..", "x", "b". A relative target starts from the
            // link's folder, since the current folder has not moved.
            appendParts(pending, target, true);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (!(reason = problemWith(next, info, true)).empty())
                return LibraryCheck::kRefused;
            current = next;
            continue;
        }
        // A regular file must be the end of the path; only "." names may still follow it.
        if (!S_ISREG(info.st_mode) || !onlyStaysHere(pending)) {
            reason = "'" + next + "' is not a regular file";
            return LibraryCheck::kRefused;
        }
        if (!(reason = problemWith(next, info, false)).empty())
            return LibraryCheck::kRefused;
        file = next;
        fileInfo = info;
        return LibraryCheck::kTrusted;
    }
    // The names ran out at a folder, as they do for an empty path or one that ends in "..".
    reason = "'" + current + "' is not a regular file";
    return LibraryCheck::kRefused;
}

// Empty when the file's header, program headers and loadable segments all lie within it: the
// system maps the segments, and a page of one past the end kills the loader with SIGBUS.
std::string elfProblem(int fd, const std::string& path, std::uint64_t size)
{
    const std::string name = "the file '" + path + "'";
    Elf64_Ehdr header {};
    const ssize_t got = pread(fd, &header, sizeof header, 0);
    // The magic bytes are tested before the length, so a short text file is called no library and
    // a cut-off ELF file too short.
    if (got < ssize_t(SELFMAG) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return name + " is not a library";
    if (size < sizeof header || got != ssize_t(sizeof header))
        return name + " is too short for a library";
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return name + " is not a library of this machine";
    // The loop below reads entries of exactly this size, and PN_XNUM means the real count is
    // stored elsewhere.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
        return name + " has a damaged program header table";
    const std::uint64_t tableSize = std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr);
    // Subtracting from the size avoids a sum that could wrap around. With 1000 bytes, a table at
    // 900 and two entries of 56 bytes, 112 exceeds the 100 left.
    if (header.e_phoff > size || tableSize > size - header.e_phoff)
        return name + " is cut short: its program headers lie beyond its end";
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment {};
        if (pread(fd, &segment, sizeof segment, off_t(header.e_phoff + i * sizeof segment)) != ssize_t(sizeof segment))
            return name + " cannot be read: " + std::strerror(errno);
        // The same subtraction for each segment: in a file of 10000 bytes, 8192 bytes at offset
        // 4096 exceed the 5904 left. The size in the file counts, as memory beyond it is filled
        // with zeros.
        if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
            return name + " is cut short: a loadable segment lies beyond its end";
    }
    return {};
}

} // namespace

LibraryCheck checkLibrary(const std::string& path, std::string& loadPath, std::string& reason)
{
    loadPath.clear();
    reason.clear();
    std::string file;
    struct stat walked {};
    const LibraryCheck result = walk(path, file, walked, reason);
    if (result != LibraryCheck::kTrusted)
        return result;
    // The flags make the open fail if a link has taken the file's place, and keep it from waiting
    // if a pipe has.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        reason = "cannot open '" + file + "': " + std::strerror(errno);
        return LibraryCheck::kRefused;
    }
    struct stat opened {};
    // Device and inode together identify a file, so a different one put under the same name since
    // the walk is refused.
    if (fstat(fd, &opened) != 0 || opened.st_dev != walked.st_dev || opened.st_ino != walked.st_ino) {
        ::close(fd);
        reason = "the file '" + file + "' changed while it was checked";
        return LibraryCheck::kRefused;
    }
    reason = elfProblem(fd, file, std::uint64_t(opened.st_size));
    ::close(fd);
    if (!reason.empty())
        return LibraryCheck::kRefused;
    // The path handed back has its links resolved, so it can differ from the one asked for.
    loadPath = file;
    return LibraryCheck::kTrusted;
}

} // namespace KVutils
