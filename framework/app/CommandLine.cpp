/*
 * Arguments are turned into a map of found names by parsing the whole list again each time a new
 * name is declared. The repeat is needed because the declared kind decides whether an argument
 * consumes the one after it. Queries read only that map and the declared kinds, so a name must be
 * declared before they can answer for it.
 */
#include "framework/app/CommandLine.h"

#include <cerrno>
#include <cwchar>

namespace ORV {

CommandLine::CommandLine(std::vector<std::wstring> arguments)
    : m_arguments(std::move(arguments))
{
}

void CommandLine::declare(const std::wstring& name, Kind kind)
{
    if (name.empty() || !m_kinds.emplace(name, kind).second)
        return;
    parse();
}

void CommandLine::parse()
{
    m_found.clear();
    for (std::size_t i = 1; i < m_arguments.size(); ++i) {
        const std::wstring& argument = m_arguments[i];
        if (argument.size() < 2 || argument[0] != L'-')
            continue;
        const std::size_t nameStart = argument[1] == L'-' ? 2 : 1;
        const std::size_t equals = argument.find(L'=', nameStart);
        // For "--size=10" nameStart is 2 and equals is 6, so the name is "size" and the value
        // "10".
        const std::wstring name = argument.substr(nameStart, equals == std::wstring::npos ? std::wstring::npos : equals - nameStart);
        const auto kind = m_kinds.find(name);
        if (kind == m_kinds.end())
            continue;
        if (kind->second == Kind::Switch) {
            if (equals == std::wstring::npos)
                m_found[name].clear();
            continue;
        }
        // The next argument is taken even when it starts with "-", so "-x -5" gives "-5". The last
        // occurrence wins.
        if (equals != std::wstring::npos)
            m_found[name] = argument.substr(equals + 1);
        else if (i + 1 < m_arguments.size())
            m_found[name] = m_arguments[++i];
    }
}

bool CommandLine::found(const std::wstring& name) const
{
    const auto kind = m_kinds.find(name);
    return kind != m_kinds.end() && kind->second == Kind::Switch && m_found.count(name) != 0;
}

bool CommandLine::value(const std::wstring& name, std::wstring& out) const
{
    const auto kind = m_kinds.find(name);
    const auto it = m_found.find(name);
    if (kind == m_kinds.end() || kind->second == Kind::Switch || it == m_found.end())
        return false;
    out = it->second;
    return true;
}

bool CommandLine::number(const std::wstring& name, long& out) const
{
    std::wstring text;
    if (!value(name, text) || text.empty())
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long parsed = std::wcstol(text.c_str(), &end, 10);
    // Rejects overflow, text without digits and trailing characters such as "12x".
    if (errno != 0 || end == text.c_str() || *end != L'\0')
        return false;
    out = parsed;
    return true;
}

} // namespace ORV
