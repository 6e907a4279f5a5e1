/*
 * Writes a document tree as indented JSON text by visiting it depth first. Each container visit
 * hands its children back to the writer through accept(), so nesting in the tree becomes recursion
 * here. The depth counter is shared by all levels and must be back at its old value when a
 * container closes. A value writes neither its leading indent nor a trailing comma or line end:
 * the enclosing container does, and the top-level object therefore ends at its brace.
 */
#include "app/shell/JsonWriter.h"

#include <charconv>
#include <cmath>

namespace json {

void Writer::write(const Object& object, std::ostream& stream)
{
    Writer writer(stream);
    writer.visit(object);
}

// Builds the quoted text in memory and writes it in one call. Bytes without an escape below pass
// unchanged, so UTF-8 stays as it is; a"b becomes the six characters "a\"b".
void Writer::writeString(const std::string& text, std::ostream& stream)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out.push_back(c); break;
        }
    }
    out.push_back('"');
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
}

// The files carry CRLF on every platform; written out explicitly, not by a text-mode stream.
void Writer::writeLineEnd()
{
    // Needs a binary stream: text mode on Windows would expand the line feed again, giving CR CR
    // LF.
    m_stream.write("\r\n", 2);
}

void Writer::writeIndent()
{
    for (int i = 0; i < m_depth; ++i)
        m_stream.put('\t');
}

void Writer::visit(const Null&)
{
    m_stream.write("null", 4);
}

void Writer::visit(const Boolean& value)
{
    if (value.value())
        m_stream.write("true", 4);
    else
        m_stream.write("false", 5);
}

void Writer::visit(const String& value)
{
    writeString(value.value(), m_stream);
}

// "%.20g" form, formatted without the locale so a decimal comma can never appear.
void Writer::visit(const Number& value)
{
    m_stream.precision(20);
    const double number = value.value();
    if (!std::isfinite(number)) {
        // NaN and infinities have no JSON form; null keeps the file readable.
        m_stream.write("null", 4);
        return;
    }
    // Ample at 20 digits: sign, digits, point and an exponent such as e-308 make 27 characters, so
    // the result's error code is not tested.
    char text[64];
    // 0.1 comes out as 0.10000000000000000555 and 3 as plain 3; 17 digits would already restore
    // the same double.
    const auto result = std::to_chars(text, text + sizeof(text), number, std::chars_format::general, 20);
    m_stream.write(text, result.ptr - text);
}

void Writer::visit(const Object& value)
{
    if (value.empty()) {
        m_stream.write("{}", 2);
        return;
    }
    m_stream.put('{');
    writeLineEnd();
    ++m_depth;
    // Counts down to leave the last member without a comma: of two members, the first leaves 1 and
    // gets one, the second leaves 0.
    std::size_t remaining = value.size();
    for (const ObjectMember& member : value) {
        writeIndent();
        writeString(member.name, m_stream);
        m_stream.write(" : ", 3);
        member.element.accept(*this);
        if (--remaining != 0)
            m_stream.put(',');
        writeLineEnd();
    }
    // Lowered before the indent, so the closing brace lines up with the line that opened the
    // object.
    --m_depth;
    writeIndent();
    m_stream.put('}');
}

void Writer::visit(const Array& value)
{
    // An empty array stays on one line; the general path would break it over two.
    if (value.empty()) {
        m_stream.write("[]", 2);
        return;
    }
    m_stream.put('[');
    writeLineEnd();
    ++m_depth;
    std::size_t remaining = value.size();
    for (const UnknownElement& element : value) {
        writeIndent();
        element.accept(*this);
        if (--remaining != 0)
            m_stream.put(',');
        writeLineEnd();
    }
    --m_depth;
    writeIndent();
    m_stream.put(']');
}

} // namespace json
