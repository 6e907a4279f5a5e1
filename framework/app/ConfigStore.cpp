#include "framework/app/ConfigStore.h"

#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace ORV {

namespace {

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

char typeLetter(ConfigStore::EntryType type)
{
    switch (type) {
    case ConfigStore::Type_String: return 's';
    case ConfigStore::Type_Boolean: return 'b';
    case ConfigStore::Type_Integer: return 'i';
    case ConfigStore::Type_Float: return 'f';
    default: return '?';
    }
}

// The whole text must be the number.
template <class Number>
bool parseNumber(const std::string& text, Number& out)
{
    Number value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || text.empty())
        return false;
    out = value;
    return true;
}

bool parseLong(const std::string& text, long& out)
{
    return parseNumber(text, out);
}

bool parseDouble(const std::string& text, double& out)
{
    return parseNumber(text, out);
}

// A value's text must be what its type writes, so a damaged line cannot pass as a value.
bool validValue(ConfigStore::EntryType type, const std::string& text)
{
    long integer = 0;
    double floating = 0;
    switch (type) {
    case ConfigStore::Type_String: return true;
    case ConfigStore::Type_Boolean: return text == "0" || text == "1";
    case ConfigStore::Type_Integer: return parseLong(text, integer);
    case ConfigStore::Type_Float: return parseDouble(text, floating);
    default: return false;
    }
}

} // namespace

ConfigStore::Entries ConfigStore::parseText(const std::string& content)
{
    ConfigStore::Entries entries;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::string_view line(content.data() + start, end - start);
        start = end + 1;
        if (line.size() < 4 || line[0] == '#' || line[1] != '\t')
            continue;
        const std::size_t tab = line.find('\t', 2);
        if (tab == std::string_view::npos)
            continue;
        ConfigStore::EntryType type = ConfigStore::Type_Unknown;
        switch (line[0]) {
        case 's': type = ConfigStore::Type_String; break;
        case 'b': type = ConfigStore::Type_Boolean; break;
        case 'i': type = ConfigStore::Type_Integer; break;
        case 'f': type = ConfigStore::Type_Float; break;
        default: continue;
        }
        std::string key;
        std::string value;
        if (!unescape(line.substr(2, tab - 2), key) || !unescape(line.substr(tab + 1), value) || key.empty())
            continue;
        if (!validValue(type, value))
            continue;
        entries[key] = {type, value};
    }
    return entries;
}

ConfigStore::Entries ConfigStore::loadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream content;
    content << file.rdbuf();
    return parseText(content.str());
}

ConfigStore::ConfigStore(const std::string& userFile, const std::string& machineFile)
    : m_userFile(userFile)
    , m_path(L"/")
    , m_machineEntries(loadFile(machineFile))
{
    refreshUserEntries();
}

void ConfigStore::setPath(const wxString& path)
{
    m_path = path.empty() ? wxString(L"/") : path;
}

std::string ConfigStore::fullKey(const wxString& key) const
{
    const wxString joined = key.StartsWith(L"/") ? key : m_path + L"/" + key;
    std::string out;
    for (char c : KVutils::wideToUtf8(joined.ToStdWstring())) {
        if (c == '/' && (out.empty() || out.back() == '/'))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

void ConfigStore::refreshUserEntries() const
{
    struct stat info {};
    if (::stat(m_userFile.c_str(), &info) != 0) {
        if (m_userFileSize != -1)
            m_userEntries.clear();
        m_userFileSize = -1;
        return;
    }
    if (info.st_size == m_userFileSize && info.st_mtim.tv_sec == m_userFileTime.tv_sec
        && info.st_mtim.tv_nsec == m_userFileTime.tv_nsec)
        return;
    m_userEntries = loadFile(m_userFile);
    m_userFileSize = info.st_size;
    m_userFileTime = info.st_mtim;
}

const ConfigStore::Entry* ConfigStore::find(const wxString& key) const
{
    const std::string name = fullKey(key);
    if (name.empty())
        return nullptr;
    refreshUserEntries();
    if (auto it = m_userEntries.find(name); it != m_userEntries.end())
        return &it->second;
    if (auto it = m_machineEntries.find(name); it != m_machineEntries.end())
        return &it->second;
    return nullptr;
}

ConfigStore::EntryType ConfigStore::getEntryType(const wxString& key) const
{
    const Entry* entry = find(key);
    return entry != nullptr ? entry->type : Type_Unknown;
}

bool ConfigStore::read(const wxString& key, wxString& out) const
{
    const Entry* entry = find(key);
    if (entry == nullptr)
        return false;
    out = wxString(KVutils::utf8ToWide(entry->text));
    return true;
}

bool ConfigStore::read(const wxString& key, long& out) const
{
    const Entry* entry = find(key);
    if (entry == nullptr)
        return false;
    if (entry->type == Type_Float)
        return false; // no silent truncation of a fraction
    return parseLong(entry->text, out);
}

bool ConfigStore::read(const wxString& key, double& out) const
{
    const Entry* entry = find(key);
    return entry != nullptr && parseDouble(entry->text, out);
}

bool ConfigStore::read(const wxString& key, bool& out) const
{
    long value = 0;
    if (!read(key, value))
        return false;
    out = value != 0;
    return true;
}

bool ConfigStore::store(const wxString& key, EntryType type, std::string text)
{
    const std::string name = fullKey(key);
    if (name.empty())
        return false;
    // Start from what is on disk now, so another running instance's values survive.
    refreshUserEntries();
    Entries updated = m_userEntries;
    updated[name] = {type, std::move(text)};
    std::string content = "# typed configuration store: <type>\\t<key>\\t<value>\n";
    for (const auto& [entryKey, entry] : updated) {
        content += typeLetter(entry.type);
        content += '\t';
        content += escape(entryKey);
        content += '\t';
        content += escape(entry.text);
        content += '\n';
    }
    KVutils::FileOutputStream file(KVutils::utf8ToWide(m_userFile));
    if (!file.write(content) || !file.close())
        return false;
    m_userEntries = std::move(updated);
    m_userFileSize = -2; // read the new file's time on the next access
    refreshUserEntries();
    return true;
}

bool ConfigStore::write(const wxString& key, const wxString& value)
{
    return store(key, Type_String, KVutils::wideToUtf8(value.ToStdWstring()));
}

bool ConfigStore::write(const wxString& key, long value)
{
    return store(key, Type_Integer, std::to_string(value));
}

bool ConfigStore::write(const wxString& key, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return store(key, Type_Float, std::string(buffer, result.ptr));
}

bool ConfigStore::write(const wxString& key, bool value)
{
    return store(key, Type_Boolean, value ? "1" : "0");
}

} // namespace ORV
