#include "app/shell/JsonReader.h"

#include "platform/kvutils/StringConversion.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string_view>
#include <unordered_set>

namespace json {

namespace {

bool isWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
}

std::string readAll(std::istream& stream)
{
    std::string text;
    char chunk[65536];
    while (stream.read(chunk, sizeof(chunk)) || stream.gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(stream.gcount()));
    return text;
}

// The code unit the four hexadecimal digits at the start of the text give, or -1.
int codeUnit(std::string_view digits)
{
    if (digits.size() < 4)
        return -1;
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int digit = KVutils::hexDigitValue(digits[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool isHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf8(std::string& text, std::uint32_t code)
{
    if (code < 0x80) {
        text.push_back(char(code));
    } else if (code < 0x800) {
        text.push_back(char(0xC0 | (code >> 6)));
        text.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text.push_back(char(0xE0 | (code >> 12)));
        text.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(char(0x80 | (code & 0x3F)));
    } else {
        text.push_back(char(0xF0 | (code >> 18)));
        text.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(char(0x80 | (code & 0x3F)));
    }
}

// Appends the character of a scanned "\u" escape as UTF-8, given the text after the "u";
// a high surrogate takes the "\u" of a low one behind it. Returns the characters used. A
// surrogate without its partner is no character and becomes U+FFFD.
std::size_t appendUnicodeEscape(std::string& text, std::string_view rest)
{
    const int unit = codeUnit(rest);
    if (isHighSurrogate(unit) && rest.size() >= 10 && rest[4] == '\\' && rest[5] == 'u') {
        const int low = codeUnit(rest.substr(6));
        if (isLowSurrogate(low)) {
            appendUtf8(text, 0x10000 + ((std::uint32_t(unit) - 0xD800) << 10) + (std::uint32_t(low) - 0xDC00));
            return 10;
        }
    }
    appendUtf8(text, isHighSurrogate(unit) || isLowSurrogate(unit) ? 0xFFFD : std::uint32_t(unit));
    return 4;
}

// Up to this many members a linear search for a duplicate name beats keeping a name set.
constexpr std::size_t linearMemberLimit = 16;

} // namespace

// A token is its kind and its place in the text; its text is cut out when needed.
struct Reader::Token
{
    TokenKind kind = TokenKind::Null;
    bool escaped = false; // a string holding backslash escapes
    std::size_t start = 0;
    std::size_t end = 0;
};

// Cuts the text into tokens one at a time. Positions are kept as offsets: line and column
// are counted only for an error.
class Reader::Scanner
{
public:
    explicit Scanner(const std::string& text) : m_text(text) {}

    /// The next token; false at the end of the text. Throws ScanException.
    bool next(Token& token)
    {
        const std::size_t size = m_text.size();
        while (m_next < size && isWhitespace(m_text[m_next]))
            ++m_next;
        if (m_next >= size)
            return false;
        token.start = m_next;
        token.escaped = false;
        const char c = m_text[m_next];
        switch (c) {
        case '{': token.kind = TokenKind::ObjectOpen; ++m_next; break;
        case '}': token.kind = TokenKind::ObjectClose; ++m_next; break;
        case '[': token.kind = TokenKind::ArrayOpen; ++m_next; break;
        case ']': token.kind = TokenKind::ArrayClose; ++m_next; break;
        case ',': token.kind = TokenKind::Comma; ++m_next; break;
        case ':': token.kind = TokenKind::Colon; ++m_next; break;
        case '"': token.kind = TokenKind::String; scanString(token); break;
        case '-': case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            token.kind = TokenKind::Number;
            while (m_next < size && isNumberCharacter(m_text[m_next]))
                ++m_next;
            break;
        case 't': token.kind = TokenKind::Boolean; matchWord("true"); break;
        case 'f': token.kind = TokenKind::Boolean; matchWord("false"); break;
        case 'n': token.kind = TokenKind::Null; matchWord("null"); break;
        default:
            throw ScanException(std::string("Unexpected character in stream: ") + c, position(m_next));
        }
        token.end = m_next;
        return true;
    }

    TextPosition position(std::size_t offset) const
    {
        TextPosition result;
        result.offset = std::int32_t(offset);
        for (std::size_t i = 0; i < offset; ++i) {
            if (m_text[i] == '\n') {
                ++result.line;
                result.column = 0;
            } else {
                ++result.column;
            }
        }
        return result;
    }

    std::string_view raw(const Token& token) const
    {
        return std::string_view(m_text).substr(token.start, token.end - token.start);
    }

    /// A string token's characters with the escapes replaced.
    std::string stringValue(const Token& token) const
    {
        const std::string_view content = raw(token).substr(1, token.end - token.start - 2);
        if (!token.escaped)
            return std::string(content);
        std::string text;
        text.reserve(content.size());
        for (std::size_t i = 0; i < content.size(); ++i) {
            if (content[i] != '\\' || i + 1 == content.size()) {
                text.push_back(content[i]);
                continue;
            }
            switch (const char escaped = content[++i]) {
            case 'b': text.push_back('\b'); break;
            case 'f': text.push_back('\f'); break;
            case 'n': text.push_back('\n'); break;
            case 'r': text.push_back('\r'); break;
            case 't': text.push_back('\t'); break;
            case 'u': i += appendUnicodeEscape(text, content.substr(i + 1)); break;
            default: text.push_back(escaped); break; // '"', '/' and '\\'
            }
        }
        return text;
    }

    /// The token's text as messages show it.
    std::string text(const Token& token) const
    {
        return token.kind == TokenKind::String ? stringValue(token) : std::string(raw(token));
    }

private:
    void matchWord(const char* word)
    {
        for (const char* expected = word; *expected != 0; ++expected) {
            if (m_next >= m_text.size() || m_text[m_next++] != *expected)
                throw ScanException(std::string("Expected string: ") + word, position(m_next));
        }
    }

    void scanString(Token& token)
    {
        const std::size_t size = m_text.size();
        ++m_next;
        while (m_next < size) {
            const char c = m_text[m_next];
            if (c == '"')
                break;
            ++m_next;
            if (c != '\\' || m_next == size)
                continue; // a backslash at the very end stands for itself
            const char escaped = m_text[m_next++];
            switch (escaped) {
            case '"': case '/': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
                token.escaped = true;
                break;
            case 'u':
                if (codeUnit(std::string_view(m_text).substr(m_next)) < 0) {
                    const std::size_t end = std::min(size, m_next + 4);
                    throw ScanException("Unrecognized escape sequence found in string: \\u" +
                                            m_text.substr(m_next, end - m_next),
                                        position(end));
                }
                m_next += 4;
                token.escaped = true;
                break;
            default:
                throw ScanException(std::string("Unrecognized escape sequence found in string: \\") + escaped,
                                    position(m_next));
            }
        }
        if (m_next >= size)
            throw ScanException("Expected string: \"", position(m_next));
        ++m_next;
    }

    const std::string& m_text;
    std::size_t m_next = 0;
};

// The tokens of an already checked text, scanned as the parser asks for them.
class Reader::TokenStream
{
public:
    TokenStream(Scanner& scanner, const Token* last, std::size_t textEnd)
        : m_scanner(scanner), m_hasLast(last != nullptr), m_textEnd(textEnd)
    {
        if (last != nullptr)
            m_last = *last;
    }

    bool atEnd()
    {
        fill();
        return !m_available;
    }

    const Token& peek()
    {
        fill();
        if (!m_available) {
            // With no token at all the end of the text is the only place to point at.
            if (!m_hasLast) {
                const TextPosition end = m_scanner.position(m_textEnd);
                throw ParseException("Unexpected end of token stream", end, end);
            }
            throw ParseException("Unexpected end of token stream", start(m_last), end(m_last));
        }
        return m_token;
    }

    Token get()
    {
        const Token token = peek();
        m_filled = false;
        return token;
    }

    Token expect(TokenKind kind)
    {
        const Token token = get();
        if (token.kind != kind)
            fail("Unexpected token: " + text(token), token);
        return token;
    }

    [[noreturn]] void fail(const std::string& message, const Token& token) const
    {
        throw ParseException(message, start(token), end(token));
    }

    TextPosition start(const Token& token) const { return m_scanner.position(token.start); }
    TextPosition end(const Token& token) const { return m_scanner.position(token.end); }
    std::string text(const Token& token) const { return m_scanner.text(token); }
    std::string stringValue(const Token& token) const { return m_scanner.stringValue(token); }
    std::string_view raw(const Token& token) const { return m_scanner.raw(token); }

private:
    void fill()
    {
        if (!m_filled) {
            m_available = m_scanner.next(m_token);
            m_filled = true;
        }
    }

    Scanner& m_scanner;
    Token m_token;
    bool m_filled = false;
    bool m_available = false;
    Token m_last;
    bool m_hasLast;
    std::size_t m_textEnd;
};

void Reader::read(Object& object, std::istream& stream)
{
    const std::string text = readAll(stream);

    // Every token is checked before any is parsed: a bad character anywhere is reported as
    // such, ahead of parse errors, and leaves the object untouched.
    Scanner checker(text);
    Token token;
    Token last;
    bool any = false;
    while (checker.next(token)) {
        last = token;
        any = true;
    }

    Reader reader;
    Scanner scanner(text);
    TokenStream tokens(scanner, any ? &last : nullptr, text.size());
    reader.parseObject(object, tokens);
    if (!tokens.atEnd()) {
        const Token extra = tokens.peek();
        tokens.fail("Expected End of token stream; found " + tokens.text(extra), extra);
    }
}

// Each element is made of its kind at once: converting a default null would allocate and
// copy twice more.
template <typename Place>
void Reader::parseElement(Place place, TokenStream& tokens)
{
    const Token& token = tokens.peek();
    switch (token.kind) {
    case TokenKind::ObjectOpen: parseObject(place(Object()).template convertTo<Object>(), tokens); break;
    case TokenKind::ArrayOpen: parseArray(place(Array()).template convertTo<Array>(), tokens); break;
    case TokenKind::String: place(String(tokens.stringValue(tokens.get()))); break;
    case TokenKind::Number: place(Number(parseNumber(tokens))); break;
    case TokenKind::Boolean: place(Boolean(tokens.raw(tokens.get()) == "true")); break;
    case TokenKind::Null: tokens.get(); place(Null()); break;
    default: tokens.fail("Unexpected token: " + tokens.text(token), token);
    }
}

void Reader::parseObject(Object& object, TokenStream& tokens)
{
    const Token open = tokens.expect(TokenKind::ObjectOpen);
    if (++m_depth > maxNesting)
        tokens.fail("Nesting too deep: more than " + std::to_string(maxNesting) + " levels", open);

    if (!tokens.atEnd() && tokens.peek().kind != TokenKind::ObjectClose) {
        Object::Members& members = object.m_members;
        // Names of a large object, pointing into its members (list nodes do not move).
        std::unordered_set<std::string_view> names;
        for (;;) {
            const Token nameToken = tokens.expect(TokenKind::String);
            tokens.expect(TokenKind::Colon);
            // Parsed in place; the member goes again if its element fails or its name is taken.
            Object::Member& member = members.emplace_back();
            member.name = tokens.stringValue(nameToken);
            try {
                parseElement(
                    [&member](const auto& value) -> UnknownElement& {
                        UnknownElement made(value);
                        member.element.swap(made);
                        return member.element;
                    },
                    tokens);
            } catch (...) {
                members.pop_back();
                throw;
            }
            bool duplicate = false;
            if (names.empty() && members.size() <= linearMemberLimit) {
                for (auto it = members.begin(); &*it != &member; ++it)
                    duplicate = duplicate || it->name == member.name;
            } else {
                if (names.empty())
                    for (auto it = members.begin(); &*it != &member; ++it)
                        names.insert(it->name);
                duplicate = !names.insert(member.name).second;
            }
            if (duplicate) {
                const std::string message = "Duplicate object member token: " + member.name;
                members.pop_back();
                tokens.fail(message, nameToken);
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
    const Token open = tokens.expect(TokenKind::ArrayOpen);
    if (++m_depth > maxNesting)
        tokens.fail("Nesting too deep: more than " + std::to_string(maxNesting) + " levels", open);

    if (!tokens.atEnd() && tokens.peek().kind != TokenKind::ArrayClose) {
        for (;;) {
            parseElement([&array](const auto& value) -> UnknownElement& { return array.m_elements.emplace_back(value); },
                         tokens);
            if (tokens.atEnd() || tokens.peek().kind != TokenKind::Comma)
                break;
            tokens.get();
        }
    }
    tokens.expect(TokenKind::ArrayClose);
    --m_depth;
}

double Reader::parseNumber(TokenStream& tokens)
{
    const Token token = tokens.expect(TokenKind::Number);
    const std::string_view text = tokens.raw(token);
    double value = 0.0;
    // A number read whole, in range, is what stream extraction gives too; anything else
    // takes the stream's way so its result and its error stay as they were.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size())
        return value;
    // Stream extraction in the classic locale, so the user's decimal separator never applies.
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    value = 0.0;
    stream >> value;
    if (!stream.eof()) {
        stream.clear();
        const auto stopped = static_cast<std::size_t>(stream.tellg());
        const char c = stopped < text.size() ? text[stopped] : text.back();
        tokens.fail(std::string("Unexpected character in NUMBER token: ") + c, token);
    }
    return value;
}

} // namespace json
