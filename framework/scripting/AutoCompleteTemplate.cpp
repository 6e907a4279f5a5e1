/*
 * Turns auto-complete API lines into records, taken either from a file or from a list in memory.
 * Both load methods pass each line through loadLine to parseLine, which cuts it at blanks and
 * parentheses, and append what it accepts. Loading again therefore adds to the earlier records
 * unless clear is called in between.
 */
#include "framework/scripting/AutoCompleteTemplate.h"

#include "platform/kvutils/StringConversion.h"

#include <fstream>

namespace ORV {

namespace {

const wchar_t* const kBlanks = L" \t\r\n";

std::wstring trimmed(const std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring::npos)
        return {};
    // This search cannot fail, since a non-blank character was found above.
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::wstring trimmedLeft(const std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    return first == std::wstring::npos ? std::wstring() : text.substr(first);
}

// Text before and after the first blank (the whole text and nothing when there is none).
void splitAtBlank(const std::wstring& text, std::wstring& before, std::wstring& after)
{
    // Just a space separates fields, although trimming also removes tabs and line ends. Trimming
    // the remainder absorbs repeated spaces, so "a  b" gives "a" and "b".
    const std::size_t blank = text.find(L' ');
    if (blank == std::wstring::npos) {
        before = text;
        after.clear();
        return;
    }
    before = text.substr(0, blank);
    after = trimmed(text.substr(blank + 1));
}

} // namespace

AutoCompleteTemplate::AutoCompleteTemplate() = default;
AutoCompleteTemplate::~AutoCompleteTemplate() = default;

// For "number abs (x) Absolute value" the result is "number", the name "abs", the parameters "(x)"
// and the description "Absolute value". Without a ")" after the name, everything behind the name
// is description.
bool AutoCompleteTemplate::parseLine(const std::wstring& line, Record& record)
{
    if (line.empty())
        return false;
    const std::wstring text = trimmed(line);
    std::wstring rest;
    splitAtBlank(text, record.result, rest);
    std::wstring name;
    std::wstring afterName;
    splitAtBlank(rest, name, afterName);
    rest = afterName;
    const std::size_t close = rest.find(L')');
    if (close != std::wstring::npos) {
        // The parameters keep their parentheses and end at the first ")".
        record.parameters = rest.substr(0, close + 1);
        record.description = trimmedLeft(rest.substr(close + 1));
    } else {
        record.parameters.clear();
        record.description = rest;
    }
    // Missing characters sit at the largest position, so a plain name fills all three parts.
    const std::size_t p = name.find(L'(');
    const std::size_t q = name.find(L')');
    // With the name "f(x)y", p is 1 and q is 3, which gives "f" before, "y" after and "x" between.
    record.nameBefore = name.substr(0, p);
    record.nameAfter = name.substr(q + 1);               // npos + 1 wraps to 0
    record.nameBetween = name.substr(p + 1, q - p - 1); // unsigned, as the positions are
    return true;
}

void AutoCompleteTemplate::loadLine(const std::wstring& line)
{
    Record record;
    if (parseLine(line, record))
        m_records.push_back(std::move(record));
}

bool AutoCompleteTemplate::load(const wxString& path)
{
    // Binary mode leaves the "\r" of a Windows line end in the line; trimming in parseLine removes
    // it.
    std::ifstream file(KVutils::wideToUtf8(path.ToStdWstring()), std::ios::binary);
    if (!file.is_open())
        return false;
    std::string line;
    // Splitting before decoding works because a newline byte cannot occur inside a multi-byte
    // UTF-8 character.
    while (std::getline(file, line))
        loadLine(KVutils::utf8ToWide(line));
    m_loaded = true;
    return true;
}

bool AutoCompleteTemplate::load(const std::vector<std::wstring>& lines)
{
    for (const std::wstring& line : lines)
        loadLine(line);
    m_loaded = true;
    return true;
}

void AutoCompleteTemplate::clear()
{
    m_records.clear();
    m_shortRecords.clear();
}

} // namespace ORV
