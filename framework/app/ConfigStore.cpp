/*
 * Typed values are served from two in-memory maps, one read once from the machine file and one
 * reloaded from the user file when its size or time changes. Lookups turn a name into a full key
 * and ask the user map before the machine map. Changes refresh or replace the user entries, edit a
 * copy and pass it to rewrite, which replaces the map only after the file was written, so a failed
 * write leaves the old values in place. Pointers into the user map are good only until the next
 * refresh or rewrite.
 */
#include "framework/app/ConfigStore.h"

#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"

#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ORV {

namespace {

// Keeps raw tabs and line feeds out of keys and values, since parseText splits on exactly these
// characters. A value of a, tab, b is written as the four characters a\tb.
std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Inverse of escape. Returns false for an unknown escape or a backslash at the very end; out then
// holds the part decoded so far and must not be used.
bool unescape(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

// The whole text must be the number.
template <class Number>
bool parseNumber(const std::string& text, Number& out)
{
    // Parsing goes into a local so that out keeps its value on failure. from_chars ignores the
    // locale and skips no leading spaces; "12x" fails because ptr stops before end, and a number
    // too large for the type fails through error.
    Number value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || text.empty())
        return false;
    out = value;
    return true;
}

// Accepts lower case only, the form DoWriteBinary produces; -1 marks any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// With a null out this only validates, which is how parseText uses it. Two digits make one byte:
// "1f" gives 1 << 4 | 15, which is 31. Empty text is valid and gives no bytes.
bool parseBinary(const std::string& text, std::string* out)
{
    if (text.size() % 2 != 0)
        return false;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high << 4 | low);
    }
    if (out != nullptr)
        *out = std::move(bytes);
    return true;
}

std::string utf8(const wxString& text)
{
    return KVutils::wideToUtf8(text.ToStdWstring());
}

// Applies a path to a base ("a/b", no leading or trailing "/"): absolute when it starts
// with "/", "." stays, ".." goes up, empty parts are skipped.
std::string resolve(const std::string& base, const std::string& path)
{
    // Base "a/b" with path "../c" collects a and b, drops b, adds c and returns "a/c". A ".." at
    // the root has nothing to drop and is ignored, so the result can never climb above the root,
    // which is the empty string.
    std::vector<std::string> parts;
    const auto split = [&parts](const std::string& text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('/', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string part = text.substr(start, end - start);
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            start = end + 1;
        }
    };
    if (path.empty() || path[0] != '/')
        split(base);
    split(path);
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += '/';
        out += part;
    }
    return out;
}

// Messages are dropped while no logger is set.
void logText(int level, const std::string& text)
{
    if (gORV.logger != nullptr)
        gORV.logger->log(level, KVutils::utf8ToWide(text));
}

} // namespace

// Reads entry by entry and keeps going after a bad line, so one damaged line does not cost the
// others. When a key occurs twice the later line wins, and the last line needs no line feed.
ConfigStore::Entries ConfigStore::parseText(const std::string& content, bool* damaged)
{
    Entries entries;
    if (damaged != nullptr)
        *damaged = false;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::string_view line(content.data() + start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        // Every other line is an entry; one that is not counts the file as damaged.
        const auto unreadable = [damaged] {
            if (damaged != nullptr)
                *damaged = true;
        };
        // The shortest entry has four characters: type, tab, a one-character key and tab, with an
        // empty value.
        if (line.size() < 4 || line[1] != '\t') {
            unreadable();
            continue;
        }
        // Escaped keys hold no raw tab, so the first tab from position 2 on ends the key.
        const std::size_t tab = line.find('\t', 2);
        if (tab == std::string_view::npos) {
            unreadable();
            continue;
        }
        Entry entry;
        if (!unescape(line.substr(tab + 1), entry.text)) {
            unreadable();
            continue;
        }
        long integer = 0;
        double floating = 0;
        bool valid = false;
        switch (line[0]) {
        case 's': entry.kind = Kind::String; valid = true; break;
        case 'b': entry.kind = Kind::Boolean; valid = entry.text == "0" || entry.text == "1"; break;
        case 'i': entry.kind = Kind::Integer; valid = parseNumber(entry.text, integer); break;
        case 'f': entry.kind = Kind::Float; valid = parseNumber(entry.text, floating); break;
        case 'x': entry.kind = Kind::Binary; valid = parseBinary(entry.text, nullptr); break;
        default: break;
        }
        // Lookups only ever ask for keys that resolve has produced, so an entry stored under "/a",
        // "a//b" or "a/../b" could never be found. Comparing the key with its resolved form
        // rejects them all.
        std::string key;
        // A damaged value, or a key that is not a clean path, cannot pass as an entry.
        if (!valid || !unescape(line.substr(2, tab - 2), key) || key.empty() || resolve("", key) != key) {
            unreadable();
            continue;
        }
        entries[key] = std::move(entry);
    }
    return entries;
}

// A file that cannot be opened yields no entries and does not count as damaged, so a first start
// begins with an empty store.
ConfigStore::Entries ConfigStore::loadFile(const std::string& path, bool* damaged)
{
    if (damaged != nullptr)
        *damaged = false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream content;
    content << file.rdbuf();
    return parseText(content.str(), damaged);
}

// The machine file is read here once and not looked at again, unlike the user file, whose state is
// checked on later accesses.
ConfigStore::ConfigStore(const std::string& userFile, const std::string& machineFile)
    : wxConfigBase(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0)
    , m_userFile(userFile)
    , m_path(L"/")
    , m_machineEntries(loadFile(machineFile))
{
    // Values come back as they were written.
    SetExpandEnvVars(false);
    refreshUserEntries();
}

ConfigStore::~ConfigStore() = default;

void ConfigStore::SetPath(const wxString& path)
{
    // m_path keeps a leading "/" while keys have none. From "/a/b" the path "../c" leads to
    // "/a/c"; the group need not exist.
    std::string absolute(1, '/');
    absolute += resolve(utf8(m_path), utf8(path));
    m_path = wxString(KVutils::utf8ToWide(absolute));
}

std::string ConfigStore::fullKey(const wxString& name) const
{
    return resolve(utf8(m_path), utf8(name));
}

// Const because reads call it too; the cached entries and file state are mutable for that reason.
// It must run before the user map is consulted, or another process's changes stay unseen.
void ConfigStore::refreshUserEntries() const
{
    struct stat info {};
    if (::stat(m_userFile.c_str(), &info) != 0) {
        // A size of -1 records that no file was there, so the map is cleared once when the file
        // disappears and not on each later call.
        if (m_userFileSize != -1)
            m_userEntries.clear();
        m_userFileSize = -1;
        return;
    }
    if (info.st_size == m_userFileSize && info.st_mtim.tv_sec == m_userFileTime.tv_sec
        && info.st_mtim.tv_nsec == m_userFileTime.tv_nsec)
        return;
    m_userEntries = loadFile(m_userFile, &m_userFileDamaged);
    // These values were taken before the file was read. If another process replaces it between the
    // two steps, the next comparison differs and the file is loaded again.
    m_userFileSize = info.st_size;
    m_userFileTime = info.st_mtim;
}

// Returns null for the root, which is a group and never an entry. A user entry hides a machine
// entry of the same key, even when their types differ.
const ConfigStore::Entry* ConfigStore::find(const wxString& name) const
{
    const std::string key = fullKey(name);
    if (key.empty())
        return nullptr;
    refreshUserEntries();
    if (auto it = m_userEntries.find(key); it != m_userEntries.end())
        return &it->second;
    if (auto it = m_machineEntries.find(key); it != m_machineEntries.end())
        return &it->second;
    return nullptr;
}

// Does not refresh; callers do that first and then walk both maps.
std::array<const ConfigStore::Entries*, 2> ConfigStore::sources() const
{
    return {&m_userEntries, &m_machineEntries};
}

std::vector<std::string> ConfigStore::children(bool groups) const
{
    refreshUserEntries();
    const std::string base = fullKey(wxEmptyString);
    // The trailing "/" keeps a sibling out: with base "a", the key "ab/c" does not match "a/".
    const std::string prefix = base.empty() ? std::string() : base + "/";
    std::set<std::string> names;
    for (const Entries* entries : sources()) {
        for (const auto& [key, entry] : *entries) {
            if (key.compare(0, prefix.size(), prefix) != 0 || key.size() == prefix.size())
                continue;
            // With base "a", the key "a/b/c" leaves "b/c" and contributes the group "b", while
            // "a/d" leaves "d" and contributes the entry "d". The set merges names present in both
            // files or reached through several keys, and sorts them.
            const std::string rest = key.substr(prefix.size());
            const std::size_t slash = rest.find('/');
            if (groups && slash != std::string::npos)
                names.insert(rest.substr(0, slash));
            else if (!groups && slash == std::string::npos)
                names.insert(rest);
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

bool ConfigStore::GetFirstGroup(wxString& name, long& index) const
{
    index = 0;
    return GetNextGroup(name, index);
}

bool ConfigStore::GetNextGroup(wxString& name, long& index) const
{
    // The index is a position in the sorted list, which is built anew on each call. Adding or
    // deleting groups during an enumeration therefore shifts the positions. At the end the call
    // returns false and leaves name and index alone.
    const std::vector<std::string> names = children(true);
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        return false;
    name = wxString(KVutils::utf8ToWide(names[static_cast<std::size_t>(index++)]));
    return true;
}

bool ConfigStore::GetFirstEntry(wxString& name, long& index) const
{
    index = 0;
    return GetNextEntry(name, index);
}

bool ConfigStore::GetNextEntry(wxString& name, long& index) const
{
    // Works like GetNextGroup, with the same dependence on an unchanged list between calls.
    const std::vector<std::string> names = children(false);
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        return false;
    name = wxString(KVutils::utf8ToWide(names[static_cast<std::size_t>(index++)]));
    return true;
}

size_t ConfigStore::GetNumberOfEntries(bool recursive) const
{
    if (!recursive)
        return children(false).size();
    refreshUserEntries();
    const std::string base = fullKey(wxEmptyString);
    // A set, so that a key present in both files counts once.
    std::set<std::string> keys;
    for (const Entries* entries : sources())
        for (const auto& [key, entry] : *entries)
            if (base.empty() || key.compare(0, base.size() + 1, base + "/") == 0)
                keys.insert(key);
    return keys.size();
}

size_t ConfigStore::GetNumberOfGroups(bool recursive) const
{
    if (!recursive)
        return children(true).size();
    refreshUserEntries();
    const std::string base = fullKey(wxEmptyString);
    std::set<std::string> groups;
    for (const Entries* entries : sources()) {
        for (const auto& [key, entry] : *entries) {
            if (!base.empty() && key.compare(0, base.size() + 1, base + "/") != 0)
                continue;
            // Each "/" after the base ends one group name. With base "a", the key "a/b/c/d" is
            // searched from position 2 and adds "a/b" and "a/b/c", so intermediate groups count
            // although no entry sits directly in them.
            for (std::size_t slash = key.find('/', base.empty() ? 0 : base.size() + 1); slash != std::string::npos;
                 slash = key.find('/', slash + 1))
                groups.insert(key.substr(0, slash));
        }
    }
    return groups.size();
}

// Groups are not stored; one exists only as the prefix of some key and vanishes with its last
// entry. The root is the exception and is reported even when the store is empty.
bool ConfigStore::HasGroup(const wxString& name) const
{
    const std::string key = fullKey(name);
    if (key.empty())
        return true;
    refreshUserEntries();
    for (const Entries* entries : sources())
        for (const auto& [entryKey, entry] : *entries)
            if (entryKey.compare(0, key.size() + 1, key + "/") == 0)
                return true;
    return false;
}

bool ConfigStore::HasEntry(const wxString& name) const
{
    return find(name) != nullptr;
}

wxConfigBase::EntryType ConfigStore::GetEntryType(const wxString& name) const
{
    const Entry* entry = find(name);
    if (entry == nullptr)
        return Type_Unknown;
    switch (entry->kind) {
    case Kind::String: return Type_String;
    case Kind::Boolean: return Type_Boolean;
    case Kind::Integer: return Type_Integer;
    case Kind::Float: return Type_Float;
    default: return Type_Unknown;
    }
}

bool ConfigStore::Flush(bool)
{
    return true;
}

// Writes the whole file from the given entries and adopts them only on success. All changes end
// here, so the file and the map are replaced together.
bool ConfigStore::rewrite(Entries updated)
{
    std::string content = "# typed configuration store: <type>\\t<key>\\t<value>\n";
    for (const auto& [key, entry] : updated) {
        // Indexed by Kind, so the order must follow the enumerators; parseText maps the same
        // letters back.
        static const char letters[] = {'s', 'b', 'i', 'f', 'x'};
        content += letters[static_cast<int>(entry.kind)];
        content += '\t';
        content += escape(key);
        content += '\t';
        content += escape(entry.text);
        content += '\n';
    }
    // Lines that could not be read would be lost by the rewrite: the old file is kept aside
    // first, as a damaged settings file is.
    if (m_userFileDamaged && !keepDamagedFileAside())
        return false;
    KVutils::FileOutputStream file(KVutils::utf8ToWide(m_userFile));
    const bool written = file.write(content);
    // close is called first so that it runs even after a failed write, and both results must be
    // good before the new entries are adopted.
    if (!file.close() || !written) {
        logText(Logger::Error, "ConfigStore:: Could not write " + m_userFile + ": " + file.errorText());
        return false;
    }
    m_userEntries = std::move(updated);
    // The value -2 matches neither a real size nor the -1 for a missing file, so the refresh that
    // follows cannot take its early return.
    m_userFileSize = -2; // take the new file's time at the next access
    refreshUserEntries();
    return true;
}

bool ConfigStore::keepDamagedFileAside()
{
    const std::string aside = m_userFile + KVutils::damagedCopySuffix();
    // A second link to the old file: the rewrite's rename then leaves it untouched there.
    if (::link(m_userFile.c_str(), aside.c_str()) != 0 && errno != EEXIST) {
        // Linking can fail, for instance on a file system without hard links; a full copy then
        // serves instead. If that fails too, the caller gives up the rewrite and the damaged file
        // stays where it is.
        std::error_code error;
        std::filesystem::copy_file(m_userFile, aside, error);
        if (error) {
            logText(Logger::Error, "ConfigStore:: Could not keep the damaged file " + m_userFile + " aside: " + error.message());
            return false;
        }
    }
    logText(Logger::Warning, "ConfigStore:: " + m_userFile + " held lines that could not be read; the old file was kept as " + aside);
    // The bad lines are now kept, so a further rewrite need not keep them again; loading a file
    // with unreadable lines sets the flag anew.
    m_userFileDamaged = false;
    return true;
}

// Adds or replaces one user entry. A key that only the machine file holds gets a user entry that
// hides it. The root cannot hold a value and is refused.
bool ConfigStore::store(const wxString& name, Kind kind, std::string text)
{
    const std::string key = fullKey(name);
    if (key.empty())
        return false;
    // Start from what is on disk now, so another running instance's values survive.
    refreshUserEntries();
    Entries updated = m_userEntries;
    updated[key] = {kind, std::move(text)};
    return rewrite(std::move(updated));
}

bool ConfigStore::RenameEntry(const wxString& oldName, const wxString& newName)
{
    refreshUserEntries();
    const std::string from = fullKey(oldName);
    const std::string to = fullKey(newName);
    const auto it = m_userEntries.find(from);
    // Only user entries can move, and an existing user entry is never overwritten, so renaming an
    // entry to its own name returns false too.
    if (it == m_userEntries.end() || to.empty() || m_userEntries.count(to) != 0)
        return false;
    Entries updated = m_userEntries;
    updated[to] = it->second;
    updated.erase(from);
    return rewrite(std::move(updated));
}

bool ConfigStore::RenameGroup(const wxString& oldName, const wxString& newName)
{
    refreshUserEntries();
    // The trailing "/" limits the match to the group's contents and lets the prefix be swapped:
    // from "a/" to "b/" turns "a/x/y" into "b/x/y" and leaves "ab/z" alone. For the root the
    // string is just "/", which the next check refuses.
    const std::string from = fullKey(oldName) + "/";
    const std::string to = fullKey(newName) + "/";
    if (from == "/" || to == "/" || HasGroup(newName))
        return false;
    Entries updated;
    bool moved = false;
    for (const auto& [key, entry] : m_userEntries) {
        if (key.compare(0, from.size(), from) == 0) {
            updated[to + key.substr(from.size())] = entry;
            moved = true;
        } else {
            updated[key] = entry;
        }
    }
    return moved && rewrite(std::move(updated));
}

// Returns false when the user file lacks the key. Deleting a user entry that hid a machine entry
// makes the machine's value visible again.
bool ConfigStore::DeleteEntry(const wxString& key, bool)
{
    refreshUserEntries();
    Entries updated = m_userEntries;
    return updated.erase(fullKey(key)) != 0 && rewrite(std::move(updated));
}

bool ConfigStore::DeleteGroup(const wxString& key)
{
    refreshUserEntries();
    const std::string prefix = fullKey(key) + "/";
    Entries updated;
    bool removed = false;
    for (const auto& [entryKey, entry] : m_userEntries) {
        // A prefix of "/" means the root, which removes every user entry. When nothing matches,
        // the file is not rewritten and the result is false.
        if (prefix == "/" || entryKey.compare(0, prefix.size(), prefix) == 0)
            removed = true;
        else
            updated[entryKey] = entry;
    }
    return removed && rewrite(std::move(updated));
}

// Leaves only the heading line in the user file; machine entries are then what lookups find.
bool ConfigStore::DeleteAll()
{
    return rewrite(Entries());
}

// Every type except binary reads as its stored text, so an integer 42 comes back as "42".
bool ConfigStore::DoReadString(const wxString& key, wxString* out) const
{
    const Entry* entry = find(key);
    if (entry == nullptr || entry->kind == Kind::Binary)
        return false;
    *out = wxString(KVutils::utf8ToWide(entry->text));
    return true;
}

bool ConfigStore::DoReadLong(const wxString& key, long* out) const
{
    const Entry* entry = find(key);
    // No silent truncation of a fraction.
    if (entry == nullptr || entry->kind == Kind::Float || entry->kind == Kind::Binary)
        return false;
    // Fails, leaving the output alone, for a string that is not exactly a number or a value that
    // does not fit a long.
    return parseNumber(entry->text, *out);
}

bool ConfigStore::DoReadDouble(const wxString& key, double* out) const
{
    const Entry* entry = find(key);
    return entry != nullptr && entry->kind != Kind::Binary && parseNumber(entry->text, *out);
}

bool ConfigStore::DoReadBool(const wxString& key, bool* out) const
{
    // Goes through DoReadLong, so any non-zero integer counts as true, while a floating entry or
    // the string "true" fails.
    long value = 0;
    if (!DoReadLong(key, &value))
        return false;
    *out = value != 0;
    return true;
}

bool ConfigStore::DoReadBinary(const wxString& key, wxMemoryBuffer* out) const
{
    const Entry* entry = find(key);
    std::string bytes;
    if (entry == nullptr || entry->kind != Kind::Binary || !parseBinary(entry->text, &bytes))
        return false;
    // Emptied first because AppendData adds to what the buffer already holds. This happens only
    // after decoding succeeded, so a failed read leaves the buffer as it was.
    out->SetDataLen(0);
    out->AppendData(bytes.data(), bytes.size());
    return true;
}

bool ConfigStore::DoWriteString(const wxString& key, const wxString& value)
{
    return store(key, Kind::String, utf8(value));
}

bool ConfigStore::DoWriteLong(const wxString& key, long value)
{
    return store(key, Kind::Integer, std::to_string(value));
}

bool ConfigStore::DoWriteDouble(const wxString& key, double value)
{
    // The shortest form that reads back as the same double needs at most 24 characters, so the
    // buffer cannot run out. to_chars writes no terminator, hence the end pointer.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return store(key, Kind::Float, std::string(buffer, result.ptr));
}

bool ConfigStore::DoWriteBool(const wxString& key, bool value)
{
    return store(key, Kind::Boolean, value ? "1" : "0");
}

bool ConfigStore::DoWriteBinary(const wxString& key, const wxMemoryBuffer& value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, so that the shift gives an index from 0 to 15 for bytes above 127 as well. The
    // byte 47 becomes "2f".
    const auto* bytes = static_cast<const unsigned char*>(value.GetData());
    for (std::size_t i = 0; i < value.GetDataLen(); ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return store(key, Kind::Binary, std::move(text));
}

} // namespace ORV
