#include "app/shell/JsonReader.h"

#include <locale>
#include <sstream>

namespace json {

// The whole text with the position of the next character.
class Reader::InputStream
{
public:
    explicit InputStream(std::istream& stream)
    {
        char chunk[4096];
        while (stream.read(chunk, sizeof(chunk)) || stream.gcount() > 0)
            m_text.append(chunk, static_cast<std::size_t>(stream.gcount()));
    }

    bool atEnd() const { return m_next >= m_text.size(); }
    char peek() const { return m_text[m_next]; }
    char get()
    {
        const char c = m_text[m_next++];
        ++m_position.offset;
        if (c == '\n') {
            ++m_position.line;
            m_position.column = 0;
        } else {
            ++m_position.column;
        }
        return c;
    }
    const TextPosition& position() const { return m_position; }

private:
    std::string m_text;
    std::size_t m_next = 0;
    TextPosition m_position;
};

// The token list with a read position into it.
class Reader::TokenStream
{
public:
    TokenStream(const std::vector<ScanToken>& tokens, const TextPosition& textEnd) : m_tokens(tokens), m_textEnd(textEnd) {}

    bool atEnd() const { return m_next >= m_tokens.size(); }

    const ScanToken& peek() const
    {
        if (atEnd()) {
            // With no token at all the end of the text is the only place to point at.
            if (m_tokens.empty())
                throw ParseException("Unexpected end of token stream", m_textEnd, m_textEnd);
            const ScanToken& last = m_tokens.back();
            throw ParseException("Unexpected end of token stream", last.start, last.end);
        }
        return m_tokens[m_next];
    }

    const ScanToken& get()
    {
        const ScanToken& token = peek();
        ++m_next;
        return token;
    }

    const std::string& expect(TokenKind kind)
    {
        const ScanToken& token = get();
        if (token.kind != kind)
            throw ParseException("Unexpected token: " + token.text, token.start, token.end);
        return token.text;
    }

private:
    const std::vector<ScanToken>& m_tokens;
    TextPosition m_textEnd;
    std::size_t m_next = 0;
};

void Reader::read(Object& object, std::istream& stream)
{
    Reader reader;
    InputStream input(stream);
    std::vector<ScanToken> tokens;
    reader.scan(tokens, input);

    TokenStream tokenStream(tokens, input.position());
    reader.parseObject(object, tokenStream);
    if (!tokenStream.atEnd()) {
        const ScanToken& token = tokenStream.peek();
        throw ParseException("Expected End of token stream; found " + token.text, token.start, token.end);
    }
}

void Reader::scan(std::vector<ScanToken>& tokens, InputStream& input)
{
    for (;;) {
        skipWhitespace(input);
        if (input.atEnd())
            return;

        ScanToken token;
        token.start = input.position();
        const char c = input.peek();
        switch (c) {
        case '{': token.kind = TokenKind::ObjectOpen; token.text = "{"; matchText(token.text, input); break;
        case '}': token.kind = TokenKind::ObjectClose; token.text = "}"; matchText(token.text, input); break;
        case '[': token.kind = TokenKind::ArrayOpen; token.text = "["; matchText(token.text, input); break;
        case ']': token.kind = TokenKind::ArrayClose; token.text = "]"; matchText(token.text, input); break;
        case ',': token.kind = TokenKind::Comma; token.text = ","; matchText(token.text, input); break;
        case ':': token.kind = TokenKind::Colon; token.text = ":"; matchText(token.text, input); break;
        case '"': token.kind = TokenKind::String; token.text = scanString(input); break;
        case '-': case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            token.kind = TokenKind::Number;
            token.text = scanNumber(input);
            break;
        case 't': token.kind = TokenKind::Boolean; token.text = "true"; matchText(token.text, input); break;
        case 'f': token.kind = TokenKind::Boolean; token.text = "false"; matchText(token.text, input); break;
        case 'n': token.kind = TokenKind::Null; token.text = "null"; matchText(token.text, input); break;
        default:
            throw ScanException(std::string("Unexpected character in stream: ") + c, input.position());
        }
        token.end = input.position();
        tokens.push_back(std::move(token));
    }
}

void Reader::skipWhitespace(InputStream& input)
{
    while (!input.atEnd()) {
        const char c = input.peek();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            return;
        input.get();
    }
}

void Reader::matchText(const std::string& text, InputStream& input)
{
    for (const char expected : text) {
        if (input.atEnd() || input.get() != expected)
            throw ScanException("Expected string: " + text, input.position());
    }
}

std::string Reader::scanString(InputStream& input)
{
    matchText("\"", input);
    std::string text;
    while (!input.atEnd() && input.peek() != '"') {
        const char c = input.get();
        if (c != '\\' || input.atEnd()) {
            text.push_back(c); // a backslash at the very end stands for itself
            continue;
        }
        const char escaped = input.get();
        switch (escaped) {
        case '"': case '/': case '\\': text.push_back(escaped); break;
        case 'b': text.push_back('\b'); break;
        case 'f': text.push_back('\f'); break;
        case 'n': text.push_back('\n'); break;
        case 'r': text.push_back('\r'); break;
        case 't': text.push_back('\t'); break;
        case 'u': text.push_back('u'); break; // no hexadecimal digits are read
        default:
            throw ScanException(std::string("Unrecognized escape sequence found in string: \\") + escaped, input.position());
        }
    }
    matchText("\"", input);
    return text;
}

std::string Reader::scanNumber(InputStream& input)
{
    std::string text;
    while (!input.atEnd()) {
        const char c = input.peek();
        const bool numberCharacter = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
        if (!numberCharacter)
            break;
        text.push_back(input.get());
    }
    return text;
}

void Reader::parseElement(UnknownElement& element, TokenStream& tokens)
{
    const ScanToken& token = tokens.peek();
    switch (token.kind) {
    case TokenKind::ObjectOpen: parseObject(element.convertTo<Object>(), tokens); break;
    case TokenKind::ArrayOpen: parseArray(element.convertTo<Array>(), tokens); break;
    case TokenKind::String: parseString(element.convertTo<String>(), tokens); break;
    case TokenKind::Number: parseNumber(element.convertTo<Number>(), tokens); break;
    case TokenKind::Boolean: parseBoolean(element.convertTo<Boolean>(), tokens); break;
    case TokenKind::Null: element.convertTo<Null>(); parseNull(tokens); break;
    default: throw ParseException("Unexpected token: " + token.text, token.start, token.end);
    }
}

void Reader::parseObject(Object& object, TokenStream& tokens)
{
    const ScanToken& open = tokens.peek();
    tokens.expect(TokenKind::ObjectOpen);
    if (++m_depth > maxNesting)
        throw ParseException("Nesting too deep: more than " + std::to_string(maxNesting) + " levels", open.start, open.end);

    if (!tokens.atEnd() && tokens.peek().kind != TokenKind::ObjectClose) {
        for (;;) {
            const ScanToken& nameToken = tokens.peek();
            const std::string& name = tokens.expect(TokenKind::String);
            tokens.expect(TokenKind::Colon);
            UnknownElement element;
            parseElement(element, tokens);
            try {
                object.insert(Object::Member(name, UnknownElement()))->element.swap(element);
            } catch (const Exception&) {
                throw ParseException("Duplicate object member token: " + name, nameToken.start, nameToken.end);
            }
            if (tokens.atEnd() || tokens.peek().kind != TokenKind::Comma)
                break;
            tokens.get();
        }
    }
    tokens.expect(TokenKind::ObjectClose);
    --m_depth;
}

void Reader::parseArray(Array& array, TokenStream& tokens)
{
    const ScanToken& open = tokens.peek();
    tokens.expect(TokenKind::ArrayOpen);
    if (++m_depth > maxNesting)
        throw ParseException("Nesting too deep: more than " + std::to_string(maxNesting) + " levels", open.start, open.end);

    if (!tokens.atEnd() && tokens.peek().kind != TokenKind::ArrayClose) {
        for (;;) {
            parseElement(array.append(UnknownElement()), tokens);
            if (tokens.atEnd() || tokens.peek().kind != TokenKind::Comma)
                break;
            tokens.get();
        }
    }
    tokens.expect(TokenKind::ArrayClose);
    --m_depth;
}

void Reader::parseString(String& string, TokenStream& tokens)
{
    string = tokens.expect(TokenKind::String);
}

// Stream extraction in the classic locale, so the user's decimal separator never applies.
void Reader::parseNumber(Number& number, TokenStream& tokens)
{
    const ScanToken& token = tokens.peek();
    const std::string& text = tokens.expect(TokenKind::Number);
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (!stream.eof()) {
        stream.clear();
        const auto stopped = static_cast<std::size_t>(stream.tellg());
        const char c = stopped < text.size() ? text[stopped] : text.back();
        throw ParseException(std::string("Unexpected character in NUMBER token: ") + c, token.start, token.end);
    }
    number = value;
}

void Reader::parseBoolean(Boolean& boolean, TokenStream& tokens)
{
    boolean = tokens.expect(TokenKind::Boolean) == "true";
}

void Reader::parseNull(TokenStream& tokens)
{
    tokens.expect(TokenKind::Null);
}

} // namespace json
