/*
 * Path helpers that work on wide strings and convert to UTF-8 only at the edge of the file system.
 * toPath and fromPath do that conversion around the std::filesystem calls, while joining and
 * splitting names is plain string work on '/'. Errors from std::filesystem are taken as error
 * codes, so they show up as false or an empty list and not as exceptions.
 */
#include "platform/kvx2foundation/Files.h"

#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <algorithm>
#include <cstring>
#include <link.h>
#include <cwctype>
#include <filesystem>

namespace kvx {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const String& path)
{
    return fs::path(KVutils::wideToUtf8(path));
}

String fromPath(const fs::path& path)
{
    return KVutils::utf8ToWide(path.string());
}

} // namespace

String makePath(const String& a, const String& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const bool aEnds = a.back() == L'/';
    const bool bStarts = b.front() == L'/';
    // Both sides bring a slash, so b's is dropped: "a/" and "/b" give "a/b".
    if (aEnds && bStarts)
        return a + b.substr(1);
    if (aEnds || bStarts)
        return a + b;
    return a + L'/' + b;
}

String makePath(const String& a, const String& b, const String& c)
{
    return makePath(makePath(a, b), c);
}

bool fileExists(const String& path)
{
    std::error_code ec;
    return fs::is_regular_file(toPath(path), ec);
}

bool copyFile(const String& src, const String& dst, bool failIfExists)
{
    std::error_code ec;
    if (failIfExists && fs::exists(toPath(dst), ec))
        return false;
    return KVutils::copyFileReplacing(src, dst);
}

String pathGetFilename(const String& path)
{
    const std::size_t slash = path.find_last_of(L'/');
    return slash == String::npos ? path : path.substr(slash + 1);
}

String pathGetExtension(const String& path)
{
    // Searching the filename alone keeps dots in folder names out of it: "/a.b/c" gives "".
    const String name = pathGetFilename(path);
    const std::size_t dot = name.find_last_of(L'.');
    return dot == String::npos ? String() : name.substr(dot + 1);
}

bool getFileModificationTime(const String& path, std::int64_t& time)
{
    std::error_code ec;
    const auto stamp = fs::last_write_time(toPath(path), ec);
    if (ec)
        return false;
    // The count starts at the file clock's own epoch, so compare it only with other values from
    // here.
    time = std::chrono::duration_cast<std::chrono::nanoseconds>(stamp.time_since_epoch()).count();
    return true;
}

int compareFileTimes(std::int64_t a, std::int64_t b)
{
    // Compared, not subtracted, as a difference could overflow.
    return a > b ? 1 : a < b ? -1 : 0;
}

int stringCompareIgnoreCase(const String& a, const String& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const wint_t ca = std::towlower(wint_t(a[i])), cb = std::towlower(wint_t(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

FileIterator::FileIterator(const String& folder, const String& pattern)
{
    std::error_code ec;
    for (fs::directory_iterator it(toPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const String name = fromPath(it->path().filename());
        // The size test comes first, since the subtraction would wrap round for a name shorter
        // than the pattern.
        if (pattern != L".*" && (name.size() < pattern.size() || name.compare(name.size() - pattern.size(), pattern.size(), pattern) != 0))
            continue;
        m_files.push_back(fromPath(it->path()));
    }
    // Directory order is unspecified; sorting makes the walk repeatable.
    std::sort(m_files.begin(), m_files.end());
}

String getKVX2LibraryPath()
{
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            const char* name = info->dlpi_name;
            // The main program is listed with an empty name.
            if (name == nullptr || *name == '\0')
                return 0;
            const char* slash = std::strrchr(name, '/');
            const char* file = slash != nullptr ? slash + 1 : name;
            // Only the first 10 characters are compared, so a versioned name such as libKVX2.so.1
            // matches too.
            if (std::strncmp(file, "libKVX2.so", 10) != 0)
                return 0;
            *static_cast<std::string*>(data) = name;
            // A nonzero result ends the walk at the first match.
            return 1;
        },
        &found);
    return KVutils::utf8ToWide(found);
}

} // namespace kvx
