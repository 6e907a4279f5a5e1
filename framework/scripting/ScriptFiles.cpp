/*
 * Converts script paths and names between wide strings and file system paths, writes files so that
 * a half-written one never appears under its final name, and splits text files into lines. A new
 * file goes first to a temporary file in the target folder and is then renamed, with the numeric
 * suffix of the name raised until a free one is found. The functions share no state, and file
 * system failures come back as false or an empty path.
 */
#include "framework/scripting/ScriptFiles.h"

#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace ORV::scriptfiles {

namespace fs = std::filesystem;

fs::path toPath(const std::wstring& path) { return fs::path(KVutils::wideToUtf8(path)); }

std::wstring fromPath(const fs::path& path) { return KVutils::utf8ToWide(path.native()); }

std::wstring makeFilenameConsistent(const std::wstring& path)
{
    std::error_code error;
    // If the absolute form cannot be had, the given path is normalised as it is. Normalising works
    // on the text alone, so "/a/b/../c.lua" gives "/a/c.lua" whether or not the file exists, and
    // symbolic links are not followed.
    fs::path absolute = fs::absolute(toPath(path), error);
    if (error)
        absolute = toPath(path);
    return fromPath(absolute.lexically_normal());
}

std::wstring chunkFileName(std::wstring_view name)
{
    // Both limits apply, whichever is met first: plain ASCII stops at 100 characters, while
    // characters of 3 bytes stop at 66, since 67 would need 201 bytes. What is left of the usual
    // 255-byte limit gives room for a numeric suffix.
    constexpr std::size_t maxCharacters = 100;
    constexpr std::size_t maxBytes = 200;
    std::wstring result;
    std::size_t bytes = 0;
    for (wchar_t c : name) {
        // Unfit characters are dropped, not replaced: "a/b" becomes "ab".
        if (c == L'/' || c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
            continue;
        // Measuring one whole character at a time keeps the cut from falling inside a UTF-8
        // sequence.
        const std::size_t size = KVutils::wideToUtf8(std::wstring(1, c)).size();
        if (result.size() >= maxCharacters || bytes + size > maxBytes)
            break;
        result += c;
        bytes += size;
    }
    if (result.empty() || result == L"." || result == L"..")
        return L"chunk";
    return result;
}

// Splits off the trailing digits and carries from the right. For "run199" both nines turn to 0 and
// the 1 becomes 2, giving "run200". Leading zeros stay, so "run09" gives "run10".
std::wstring incrementNumericSuffix(const std::wstring& name)
{
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= L'0' && name[digits - 1] <= L'9')
        --digits;
    if (digits == name.size())
        return name + L"1";
    std::wstring number = name.substr(digits);
    // Decimal increment on the text, so a suffix of any length works.
    std::size_t i = number.size();
    while (i > 0) {
        --i;
        if (number[i] != L'9') {
            ++number[i];
            return name.substr(0, digits) + number;
        }
        number[i] = L'0';
    }
    // Reached only when every digit was 9: "run99" has become "00" by now, and the 1 in front
    // makes "run100".
    return name.substr(0, digits) + L"1" + number;
}

namespace {

// One write call may take only part of the bytes, so the loop goes on with the rest. A call
// interrupted by a signal is repeated and does not count as a failure.
bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A temporary file in the folder holding the bytes; empty on failure.
fs::path writeTemporary(const fs::path& folder, std::string_view bytes)
{
    // The temporary file must sit in the target folder, because a rename cannot cross file
    // systems. mkostemp fills in the X characters in place, so pattern holds the real name
    // afterwards.
    std::string pattern = (folder / ".qscope-tmp-XXXXXX").native();
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        return {};
    const bool ok = writeAll(descriptor, bytes);
    // Closing happens even after a failed write, so the descriptor is not leaked. Its result
    // counts too, since some file systems report a write error only here.
    const bool closed = ::close(descriptor) == 0;
    if (!ok || !closed) {
        ::unlink(pattern.c_str());
        return {};
    }
    return fs::path(pattern);
}

} // namespace

fs::path writeNewFile(const fs::path& folder, std::wstring name, std::string_view bytes)
{
    const fs::path temporary = writeTemporary(folder, bytes);
    if (temporary.empty())
        return {};
    // Bounded, so a folder full of taken names cannot keep us here.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const fs::path target = folder / toPath(name);
        // The test for a taken name and the rename are one step in the kernel, so another process
        // cannot slip a file in between and have it replaced.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        // Another name helps only when this one is taken; other errors would repeat on each
        // attempt.
        if (errno != EEXIST)
            break;
        name = incrementNumericSuffix(name);
    }
    ::unlink(temporary.c_str());
    return {};
}

bool copyOver(const fs::path& source, const fs::path& destination)
{
    return KVutils::copyFileReplacing(fromPath(source), fromPath(destination));
}

bool writeFileAtomically(const std::wstring& path, std::string_view bytes, std::string* error)
{
    KVutils::FileOutputStream stream(path);
    const bool written = stream.isOk() && stream.write(bytes.data(), bytes.size());
    const bool closed = stream.close();
    if (written && closed)
        return true;
    if (error != nullptr)
        *error = stream.errorText().empty() ? std::string("write failed") : stream.errorText();
    return false;
}

bool readTextLines(const std::wstring& path, std::vector<std::wstring>& lines, bool* endsWithLineEnd)
{
    std::ifstream file(toPath(path), std::ios::binary);
    if (!file)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return false;
    const std::wstring text = KVutils::utf8ToWide(bytes);
    // Cleared only once the whole file has been read, so a failed read leaves the caller's lines
    // as they were.
    lines.clear();
    std::size_t start = 0;
    bool ended = false;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(start));
            ended = false;
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // A carriage return with a line feed counts as one end, so "a\r\nb" gives two lines, while
        // "\n\n" gives two empty ones. Text ending in a line end adds no empty line after it.
        start = end + ((text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ? 2 : 1);
        ended = true;
    }
    if (endsWithLineEnd != nullptr)
        *endsWithLineEnd = ended;
    return true;
}

} // namespace ORV::scriptfiles
