/*
 * Keeps log lines and picks those to list by level, with one bit of m_shown per level. Lines come
 * in through add as messages arrive, or through parseLogFile and append when a log file is read
 * back. Both routes store tabs as blanks, while add also returns the untouched lines for immediate
 * display. After a change of the shown levels, filter has to be called again for a current list.
 */
#include "framework/app/LogViewModel.h"

#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/Helpers.h"

#include <cwchar>

namespace ORV {

namespace {

std::wstring blanksForTabs(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'\t')
            out += L"  ";
        else
            out += c;
    }
    return out;
}

// The rfind from position 0 tests only the start of the line, so "Warn" also matches "Warning". An
// unknown header counts as Info.
int levelOfHeader(const std::wstring& line)
{
    struct Prefix
    {
        const wchar_t* text;
        int level;
    };
    for (const Prefix& prefix : {Prefix{L"Info", 0}, Prefix{L"Warn", 1}, Prefix{L"ERROR", 2}, Prefix{L"Debug", 3},
                                 Prefix{L"StdOut", 4}})
        if (line.rfind(prefix.text, 0) == 0)
            return prefix.level;
    return 0;
}

} // namespace

const wchar_t* LogViewModel::typeText(int level)
{
    static const wchar_t* const texts[] = {L"Info", L"Warning", L"ERROR", L"Debug", L"StdOut"};
    return level >= 0 && level < levelCount ? texts[level] : L"";
}

// 12345 ms gives "00012": the division drops the fraction.
std::wstring LogViewModel::timestampText(long milliseconds)
{
    wchar_t text[24];
    std::swprintf(text, 24, L"%05i", static_cast<int>(milliseconds / 1000));
    return text;
}

std::vector<LogViewMessage> LogViewModel::parseLogFile(std::istream& in)
{
    std::vector<LogViewMessage> messages;
    int carried = 0;
    std::string bytes;
    while (std::getline(in, bytes)) {
        std::wstring line = KVutils::utf8ToWide(bytes);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        LogViewMessage message;
        // "Info   | 00012 | Ready" has its first bar at 7, so the rest from 9 is "00012 | Ready".
        // Its separator at 5 is within the limit of 7, giving timestamp "00012" and text "Ready".
        // A later separator is taken as part of the message.
        if (line.find(L'|') == 7) {
            carried = levelOfHeader(line);
            std::wstring rest = line.size() > 9 ? line.substr(9) : std::wstring();
            const auto separator = rest.find(L" | ");
            if (separator != std::wstring::npos && separator <= 7) {
                message.timestamp = rest.substr(0, separator);
                rest = rest.substr(separator + 3);
            }
            message.text = rest;
        } else {
            // A line without a header belongs to the message above and takes over its level;
            // before the first header that is 0.
            message.text = line;
            message.continuation = true;
        }
        message.level = carried;
        // A header with no text is dropped, yet its level still holds for the lines after it.
        if (message.text.empty())
            continue;
        message.text = blanksForTabs(message.text);
        messages.push_back(std::move(message));
    }
    return messages;
}

std::vector<LogViewMessage> LogViewModel::add(int level, const std::wstring& text, const std::wstring& timestamp)
{
    std::vector<LogViewMessage> arrived;
    const wxArrayString lines = kvui::BreakMultiLineStringIntoList(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LogViewMessage message{level, lines[i].ToStdWstring(), timestamp, i > 0};
        arrived.push_back(message);
        message.text = blanksForTabs(message.text);
        m_all.push_back(std::move(message));
    }
    return arrived;
}

void LogViewModel::append(const std::vector<LogViewMessage>& messages)
{
    m_all.insert(m_all.end(), messages.begin(), messages.end());
}

void LogViewModel::clear()
{
    m_all.clear();
    m_filtered.clear();
}

bool LogViewModel::isShown(int level) const
{
    // With level 2 hidden m_shown is 27, and 27 >> 2 is 6, whose lowest bit is 0.
    return level >= 0 && level < levelCount && (m_shown >> level & 1u) != 0;
}

void LogViewModel::setShown(int level, bool shown)
{
    if (level < 0 || level >= levelCount)
        return;
    if (shown)
        m_shown |= 1u << level;
    else
        m_shown &= ~(1u << level);
}

const std::vector<LogViewMessage>& LogViewModel::filter()
{
    // 31 is all five bits, so the full list is returned without copying. The reference then
    // follows later additions, whereas the filtered list changes only here or in clear.
    if (m_shown == 31)
        return m_all;
    m_filtered.clear();
    if (m_shown == 0)
        return m_filtered;
    for (const LogViewMessage& message : m_all)
        if (isShown(message.level))
            m_filtered.push_back(message);
    return m_filtered;
}

} // namespace ORV
