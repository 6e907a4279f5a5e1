#pragma once

// Reads JSON text into the document model in two passes over the text: the scanner first
// checks every token, then a recursive parser builds the tree, scanning the tokens again
// as it goes (no token list is kept). Errors are thrown with their place in the text;
// nesting deeper than maxNesting is refused so hostile input cannot exhaust the stack.

#include "app/shell/JsonElements.h"

#include <cstdint>
#include <istream>
#include <string>

namespace json {

class Reader
{
public:
    /// Objects and arrays nested deeper than this are refused.
    static constexpr int maxNesting = 256;

    /// A place in the text, all counted from 0.
    struct TextPosition
    {
        std::int32_t line = 0;
        std::int32_t column = 0;
        std::int32_t offset = 0;
    };

    // Scoped, so the kinds named like the value types are never confused with them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
    enum class TokenKind
    {
        ObjectOpen = 0,
        ObjectClose = 1,
        ArrayOpen = 2,
        ArrayClose = 3,
        Comma = 4,
        Colon = 5,
        String = 6,
        Number = 7,
        Boolean = 8,
        Null = 9,
    };
#pragma GCC diagnostic pop

    /// Thrown while scanning: where scanning stopped.
    class ScanException : public Exception
    {
    public:
        ScanException(const std::string& message, const TextPosition& position) : Exception(message), m_position(position) {}
        const TextPosition& position() const { return m_position; }

    private:
        TextPosition m_position;
    };

    /// Thrown while parsing: the positions of the token concerned.
    class ParseException : public Exception
    {
    public:
        ParseException(const std::string& message, const TextPosition& start, const TextPosition& end)
            : Exception(message), m_start(start), m_end(end)
        {
        }
        const TextPosition& start() const { return m_start; }
        const TextPosition& end() const { return m_end; }

    private:
        TextPosition m_start;
        TextPosition m_end;
    };

    /// Reads one top-level object from the whole stream into `object`. Members parsed
    /// before an error stay in it.
    static void read(Object& object, std::istream& stream);

private:
    struct Token;
    class Scanner;
    class TokenStream;

    Reader() = default;

    // place(value) gives the element that holds value (of the token's kind) and returns it.
    template <typename Place>
    void parseElement(Place place, TokenStream& tokens);
    void parseObject(Object& object, TokenStream& tokens);
    void parseArray(Array& array, TokenStream& tokens);
    static double parseNumber(TokenStream& tokens);

    int m_depth = 0;
};

} // namespace json
