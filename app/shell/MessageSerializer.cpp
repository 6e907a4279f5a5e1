/*
 * Turns the messages stored under one branch into text or JSON and writes the result to a file.
 * serializeMessages checks the branch, picks one of two serializers and drives it in a fixed
 * order: begin, then beginMessage, the parameters and endMessage for one message after another,
 * then end. The serializers append to the caller's string and learn from the last flag whether a
 * comma must follow. writeMessagesFile runs this, then converts line ends and encoding before the
 * file is written.
 */
#include "app/shell/MessageSerializer.h"

#include "app/capture/qStore.h"
#include "app/shell/JsonWriter.h"
#include "platform/kvdatabase2/Xml.h"
#include "platform/kvutils/StringConversion.h"

#include <cmath>
#include <sstream>

void TextMessageSerializer::beginMessage(std::wstring& out, const std::wstring& behaviour)
{
    out += L"behaviour " + behaviour + L"\n";
}

void TextMessageSerializer::parameter(std::wstring& out, const qStore::Value& value, bool)
{
    // The builder is a member shared by successive parameters, so it is emptied before the next
    // value goes in.
    m_text.reset();
    value.toString(m_text, false);
    out += L"   ";
    out += value.name != nullptr ? value.name : L"";
    out += L" ";
    out += m_text.string();
    // Integers carry a percent sign, so a value printed as 40 under the name speed gives the line
    // "   speed 40% ".
    if (value.type == qStore::TypeInt)
        out += L"%";
    out += L" \n";
}

void TextMessageSerializer::endMessage(std::wstring& out, const std::wstring&, bool)
{
    out += L"behaviourEnd\n";
}

namespace {

std::wstring jsonString(const wchar_t* text)
{
    // The writer works on UTF-8 bytes, so the text goes there and back; a null pointer becomes an
    // empty string, written as two quotes.
    std::ostringstream stream;
    json::Writer::writeString(KVutils::wideToUtf8(text != nullptr ? text : L""), stream);
    return KVutils::utf8ToWide(stream.str());
}

void appendNumber(std::wstring& out, double number, const wchar_t* format)
{
    // JSON has no spelling for infinity or NaN, which swprintf would write as words. The format
    // must take exactly one double.
    if (!std::isfinite(number)) {
        out += L"null";
        return;
    }
    wchar_t buffer[64];
    std::swprintf(buffer, 64, format, number);
    out += buffer;
}

} // namespace

void JSONMessageSerializer::begin(std::wstring& out)
{
    out += L"[\n";
}

void JSONMessageSerializer::beginMessage(std::wstring& out, const std::wstring& behaviour)
{
    out += L"  {\n";
    out += L"    \"behaviour\" : " + jsonString(behaviour.c_str()) + L", \n";
    out += L"    \"params\" : \n";
    out += L"      {\n";
}

void JSONMessageSerializer::parameter(std::wstring& out, const qStore::Value& value, bool last)
{
    out += L"        " + jsonString(value.name) + L" : ";
    switch (value.type) {
    case qStore::TypeBool:
    case qStore::TypeInt:
        m_text.reset();
        value.toString(m_text, true);
        out += m_text.string();
        break;
    case qStore::TypeFloat: appendNumber(out, double(value.floatValue), L"%g"); break;
    case qStore::TypeString: out += jsonString(value.text); break;
    case qStore::TypeVector:
        out += L"Vector3(";
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                out += L", ";
            appendNumber(out, double(value.vector[i]), L"%g");
        }
        out += L")";
        break;
    // Kinds without a form of their own still give the member a value, so the file parses.
    default: out += L"null"; break;
    }
    // JSON allows no comma after the last member, hence the flag.
    out += last ? L"\n" : L",\n";
}

void JSONMessageSerializer::endMessage(std::wstring& out, const std::wstring&, bool last)
{
    out += L"      }\n";
    out += last ? L"  }\n" : L"  },\n";
}

void JSONMessageSerializer::end(std::wstring& out)
{
    out += L"]\n";
}

MessageExportStatus serializeMessages(const qStore::Value* directInvoke, MessageFormat format, std::wstring& text)
{
    if (directInvoke == nullptr || directInvoke->children.empty())
        return MessageExportStatus::NoMessages;
    JSONMessageSerializer jsonForm;
    TextMessageSerializer textForm;
    MessageSerializer& out = format == MessageFormat::JSON ? static_cast<MessageSerializer&>(jsonForm) : textForm;
    out.begin(text);
    const std::size_t count = directInvoke->children.size();
    for (std::size_t i = 0; i < count; ++i) {
        const qStore::Value* message = directInvoke->children[i];
        // Only the first ": " splits the name, so "03: Jump: high" gives the behaviour "Jump:
        // high". A null name counts as malformed.
        const wchar_t* separator = message->name != nullptr ? std::wcsstr(message->name, L": ") : nullptr;
        if (separator == nullptr)
            return MessageExportStatus::MalformedName;
        const std::wstring behaviour(separator + 2);
        out.beginMessage(text, behaviour);
        const std::size_t parameters = message->children.size();
        for (std::size_t j = 0; j < parameters; ++j)
            out.parameter(text, *message->children[j], j + 1 == parameters);
        out.endMessage(text, behaviour, i + 1 == count);
    }
    out.end(text);
    return MessageExportStatus::Written;
}

MessageFormat formatForPath(std::wstring& path, int filterIndex)
{
    const std::size_t dot = path.find_last_of(L'.');
    // A dot counts only after the last slash, so "dir.v2/report" has no extension. With filter 1
    // it becomes "dir.v2/report.txt".
    const std::size_t slash = path.find_last_of(L'/');
    const std::wstring extension =
        dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? path.substr(dot + 1) : L"";
    if (extension == L"json")
        return MessageFormat::JSON;
    if (extension == L"txt")
        return MessageFormat::Text;
    const MessageFormat format = filterIndex == 1 ? MessageFormat::Text : MessageFormat::JSON;
    path += format == MessageFormat::JSON ? L".json" : L".txt";
    return format;
}

MessageExportStatus writeMessagesFile(const qStore::Value* directInvoke, MessageFormat format, const std::wstring& path)
{
    std::wstring text;
    const MessageExportStatus status = serializeMessages(directInvoke, format, text);
    // With no messages the file is left alone; a malformed name goes on, and its status is
    // returned once the write succeeds.
    if (status == MessageExportStatus::NoMessages)
        return status;
    std::wstring crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const wchar_t c : text) {
        if (c == L'\n')
            crlf.push_back(L'\r');
        crlf.push_back(c);
    }
    if (!db2::writeFileAtomically(path, KVutils::wideToUtf8(crlf)))
        return MessageExportStatus::NotWritten;
    return status;
}
