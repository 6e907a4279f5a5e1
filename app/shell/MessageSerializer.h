#pragma once

// The two forms of an agent's exported messages: plain text and JSON. A serializer appends
// to a text; the export writes that text to its file as UTF-8 with CRLF line ends.

#include "platform/kvutils/StringBuilder.h"

#include <string>

namespace qStore {
struct Value;
}

class MessageSerializer
{
public:
    virtual ~MessageSerializer() = default;
    virtual void begin(std::wstring&) {}
    virtual void beginMessage(std::wstring& out, const std::wstring& behaviour) = 0;
    virtual void parameter(std::wstring& out, const qStore::Value& value, bool last) = 0;
    virtual void endMessage(std::wstring& out, const std::wstring& behaviour, bool last) = 0;
    virtual void end(std::wstring&) {}

protected:
    KVutils::StringBuilder m_text;
};

class TextMessageSerializer : public MessageSerializer
{
public:
    void beginMessage(std::wstring& out, const std::wstring& behaviour) override;
    void parameter(std::wstring& out, const qStore::Value& value, bool last) override;
    void endMessage(std::wstring& out, const std::wstring& behaviour, bool last) override;
};

/// Names and string values are escaped as the JSON writer escapes them; a number that is
/// not finite is written as null.
class JSONMessageSerializer : public MessageSerializer
{
public:
    void begin(std::wstring& out) override;
    void beginMessage(std::wstring& out, const std::wstring& behaviour) override;
    void parameter(std::wstring& out, const qStore::Value& value, bool last) override;
    void endMessage(std::wstring& out, const std::wstring& behaviour, bool last) override;
    void end(std::wstring& out) override;
};

enum class MessageFormat { JSON, Text };

enum class MessageExportStatus { Written, NoMessages, MalformedName, NotWritten };

/// Serializes the messages under an agent's "DirectInvoke" branch (children "%02i: %s"
/// with their parameters) into text. Stops at a name without ": " (MalformedName; text
/// keeps what came before it).
MessageExportStatus serializeMessages(const qStore::Value* directInvoke, MessageFormat format, std::wstring& text);

/// The format and final path for a chosen path: "json" and "txt" (exactly) choose their
/// form; any other extension takes the chosen filter's form with its extension appended.
MessageFormat formatForPath(std::wstring& path, int filterIndex);

/// Serializes and writes the file through a temporary file and a rename. The file is
/// written also when a malformed name stopped the serializer (with what came before it).
MessageExportStatus writeMessagesFile(const qStore::Value* directInvoke, MessageFormat format, const std::wstring& path);
