#pragma once

// Writes a JSON tree as the program's files lay it out: TAB indentation, " : " between a
// name and its value, "{}" and "[]" for empty containers, numbers with 20 significant
// digits, CRLF line ends and no line end after the last brace.

#include "app/shell/JsonElements.h"

#include <ostream>
#include <string>

namespace json {

class Writer : private ConstVisitor
{
public:
    /// Writes the object at depth 0. Stream failures are left in the stream's state.
    static void write(const Object& object, std::ostream& stream);

    /// One string with its quotes and the seven two-character escapes.
    static void writeString(const std::string& text, std::ostream& stream);

private:
    explicit Writer(std::ostream& stream) : m_stream(stream) {}

    void visit(const Null& value) override;
    void visit(const Boolean& value) override;
    void visit(const String& value) override;
    void visit(const Number& value) override;
    void visit(const Object& value) override;
    void visit(const Array& value) override;

    void writeLineEnd();
    void writeIndent();

    std::ostream& m_stream;
    int m_depth = 0;
};

} // namespace json
