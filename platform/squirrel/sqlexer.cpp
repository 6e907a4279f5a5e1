/*
 * Turns script text into tokens, one for each call of next. A call skips blanks and comments,
 * records where the token starts, and then chooses by the first character between a number, a
 * word, a string, a character constant and an operator. The kind goes into token, and its value
 * into intValue, floatValue or stringValue; a later token may overwrite these, so a caller copies
 * what it wants to keep. Text is consumed through advance, which keeps line and column in step
 * with the read position. Errors go through fail, whose false is handed straight back to the
 * caller of next.
 */
#include "platform/squirrel/sqlexer.h"

#include <cmath>
#include <cwchar>
#include <cwctype>
#include <unordered_map>

namespace sq {

namespace {
const std::unordered_map<std::wstring, int>& keywords()
{
    // Built on the first call and never changed after, so pointers into its strings stay good.
    // Matching is case-sensitive: While is an ordinary identifier.
    static const std::unordered_map<std::wstring, int> table = {
        {L"while", TK_WHILE}, {L"do", TK_DO}, {L"if", TK_IF}, {L"else", TK_ELSE}, {L"break", TK_BREAK},
        {L"continue", TK_CONTINUE}, {L"return", TK_RETURN}, {L"null", TK_NULL}, {L"function", TK_FUNCTION},
        {L"local", TK_LOCAL}, {L"for", TK_FOR}, {L"foreach", TK_FOREACH}, {L"in", TK_IN}, {L"typeof", TK_TYPEOF},
        {L"base", TK_BASE}, {L"delete", TK_DELETE}, {L"try", TK_TRY}, {L"catch", TK_CATCH}, {L"throw", TK_THROW},
        {L"clone", TK_CLONE}, {L"yield", TK_YIELD}, {L"resume", TK_RESUME}, {L"switch", TK_SWITCH},
        {L"case", TK_CASE}, {L"default", TK_DEFAULT}, {L"this", TK_THIS}, {L"class", TK_CLASS},
        {L"extends", TK_EXTENDS}, {L"constructor", TK_CONSTRUCTOR}, {L"instanceof", TK_INSTANCEOF},
        {L"true", TK_TRUE}, {L"false", TK_FALSE}, {L"static", TK_STATIC}, {L"enum", TK_ENUM},
        {L"const", TK_CONST}, {L"__LINE__", TK___LINE__}, {L"__FILE__", TK___FILE__}, {L"rawcall", TK_RAWCALL}};
    return table;
}
} // namespace

const wchar_t* tokenName(int token)
{
    switch (token) {
    case TK_IDENTIFIER: return L"IDENTIFIER";
    case TK_STRING_LITERAL: return L"STRING_LITERAL";
    case TK_INTEGER: return L"INTEGER";
    case TK_FLOAT: return L"FLOAT";
    case TK_EQ: return L"==";
    case TK_NE: return L"!=";
    case TK_LE: return L"<=";
    case TK_GE: return L">=";
    case TK_AND: return L"&&";
    case TK_OR: return L"||";
    case TK_NEWSLOT: return L"<-";
    case TK_DOUBLE_COLON: return L"::";
    case TK_VARPARAMS: return L"...";
    case TK_EOF: return L"<eof>";
    default: break;
    }
    // The table maps words to tokens, so the way back is a walk over it. Each token appears there
    // once, so the unspecified order of the map doesn't affect the result.
    for (const auto& k : keywords())
        if (k.second == token)
            return k.first.c_str();
    // A token with no name here, such as TK_PLUSPLUS, gives empty text rather than null, so
    // tokenText can build a string from it.
    return L"";
}

std::wstring Lexer::tokenText() const
{
    // Codes 1 to 255 are the character itself; 0 is TK_EOF and gets its name below.
    if (token > 0 && token < 256)
        return std::wstring(1, static_cast<wchar_t>(token));
    return tokenName(token);
}

// Doesn't check for the end, so callers first make sure that a character is left. A newline
// belongs to the line it ends: the count moves on once it is consumed. A tab counts as one column.
SQChar Lexer::advance()
{
    SQChar c = *_p++;
    if (c == L'\n') {
        ++line;
        column = 1;
    } else {
        ++column;
    }
    return c;
}

bool Lexer::next()
{
    // Describes the gap before this token alone, so it starts afresh on each call.
    newlineBefore = false;
    for (;;) {
        // The end of the text is a token, not an error; calling again gives TK_EOF again.
        if (_p >= _end) {
            tokenLine = line;
            tokenColumn = column;
            token = TK_EOF;
            return true;
        }
        SQChar c = peek();
        if (c == L'\n') {
            advance();
            newlineBefore = true;
            continue;
        }
        if (c == L' ' || c == L'\t' || c == L'\r') {
            advance();
            continue;
        }
        // Stops in front of the newline, so that the next round of the loop sees it and sets
        // newlineBefore.
        if (c == L'#' || (c == L'/' && peek(1) == L'/')) {
            while (_p < _end && peek() != L'\n')
                advance();
            continue;
        }
        if (c == L'/' && peek(1) == L'*') {
            advance();
            advance();
            for (;;) {
                if (_p >= _end)
                    return fail(L"missing \"*/\" in comment");
                if (peek() == L'*' && peek(1) == L'/') {
                    advance();
                    advance();
                    break;
                }
                // A block comment that spans lines separates tokens just as a bare newline does.
                if (peek() == L'\n')
                    newlineBefore = true;
                advance();
            }
            continue;
        }
        break;
    }
    // Taken before anything is consumed, so a string that spans lines is still placed at its first
    // character.
    tokenLine = line;
    tokenColumn = column;
    SQChar c = peek();
    if (std::iswdigit(static_cast<wint_t>(c)))
        return readNumber();
    if (c == L'_' || std::iswalpha(static_cast<wint_t>(c))) {
        std::wstring id;
        // The whole word is read before the lookup, so "format" is one identifier and not the
        // keyword "for" with a rest.
        while (_p < _end && (peek() == L'_' || std::iswalnum(static_cast<wint_t>(peek()))))
            id += advance();
        auto it = keywords().find(id);
        if (it != keywords().end()) {
            token = it->second;
        } else {
            token = TK_IDENTIFIER;
        }
        // Set for keywords too, which keeps their spelling at hand.
        stringValue = id;
        return true;
    }
    if (c == L'"')
        return readString(L'"', false);
    if (c == L'@' && peek(1) == L'"') {
        // readString skips one opening quote itself, so only the @ is consumed here.
        advance();
        return readString(L'"', true);
    }
    // A character constant is an integer token: 'A' gives 65 and '\n' gives 10. Exactly one
    // character or escape may stand between the quotes.
    if (c == L'\'') {
        advance();
        if (_p >= _end)
            return fail(L"unfinished string");
        SQChar ch = advance();
        if (ch == L'\\' && !readEscape(ch))
            return false;
        if (peek() != L'\'')
            return fail(L"invalid character");
        advance();
        token = TK_INTEGER;
        intValue = static_cast<SQInteger>(ch);
        return true;
    }
    // From here c is consumed and n is the character after it, still unread. The longest operator
    // wins; a case that finds no longer one breaks out, and c becomes a token by itself.
    advance();
    SQChar n = peek();
    auto two = [&](int tk) { advance(); token = tk; return true; };
    switch (c) {
    case L'=': if (n == L'=') return two(TK_EQ); break;
    case L'<':
        if (n == L'=') {
            // With "<=" consumed, one more look tells it from "<=>", whose last character is then
            // consumed by two.
            advance();
            if (peek() == L'>') return two(TK_3WAYSCMP);
            token = TK_LE;
            return true;
        }
        if (n == L'-') return two(TK_NEWSLOT);
        if (n == L'<') return two(TK_SHIFTL);
        if (n == L'/') return two(TK_ATTR_OPEN);
        break;
    case L'>':
        if (n == L'=') return two(TK_GE);
        if (n == L'>') {
            advance();
            if (peek() == L'>') return two(TK_USHIFTR);
            token = TK_SHIFTR;
            return true;
        }
        break;
    case L'!': if (n == L'=') return two(TK_NE); break;
    case L'&': if (n == L'&') return two(TK_AND); break;
    case L'|': if (n == L'|') return two(TK_OR); break;
    case L':': if (n == L':') return two(TK_DOUBLE_COLON); break;
    case L'+':
        if (n == L'=') return two(TK_PLUSEQ);
        if (n == L'+') return two(TK_PLUSPLUS);
        break;
    case L'-':
        if (n == L'=') return two(TK_MINUSEQ);
        if (n == L'-') return two(TK_MINUSMINUS);
        break;
    case L'*': if (n == L'=') return two(TK_MULEQ); break;
    case L'/':
        if (n == L'=') return two(TK_DIVEQ);
        if (n == L'>') return two(TK_ATTR_CLOSE);
        break;
    case L'%': if (n == L'=') return two(TK_MODEQ); break;
    case L'.':
        // The first dot is already consumed, so these are the second and third. Two dots alone
        // become two separate tokens.
        if (n == L'.' && peek(1) == L'.') {
            advance();
            return two(TK_VARPARAMS);
        }
        break;
    case L'{': case L'}': case L'(': case L')': case L'[': case L']': case L';': case L',': case L'?':
    case L'^': case L'~': case L'@':
        break;
    default:
        // Keeps single-character tokens within printable ASCII, clear of the named tokens from 256
        // up. A zero character in the text fails here too, and so can't pass for TK_EOF.
        if (c < 32 || c > 126 || c == L'$' || c == L'`' || c == L'\\')
            return fail(L"unexpected character");
        break;
    }
    token = static_cast<int>(c);
    return true;
}

// After a backslash: the character an escape sequence stands for.
bool Lexer::readEscape(SQChar& out)
{
    // The caller has consumed the backslash. On failure out is left unset, so callers must not use
    // it then.
    if (_p >= _end)
        return fail(L"unfinished string");
    SQChar e = advance();
    switch (e) {
    case L't': out = L'\t'; return true;
    case L'a': out = L'\a'; return true;
    case L'b': out = L'\b'; return true;
    case L'n': out = L'\n'; return true;
    case L'r': out = L'\r'; return true;
    case L'v': out = L'\v'; return true;
    case L'f': out = L'\f'; return true;
    // Takes no further digits: \012 is a zero character followed by the text 12.
    case L'0': out = L'\0'; return true;
    case L'\\': out = L'\\'; return true;
    case L'"': out = L'"'; return true;
    case L'\'': out = L'\''; return true;
    case L'x': case L'u': case L'U': {
        // These are upper limits, and one digit is enough. "\x414" takes two digits, giving A, and
        // leaves the 4 as text.
        int maxDigits = e == L'x' ? 2 : (e == L'u' ? 4 : 8);
        if (!std::iswxdigit(static_cast<wint_t>(peek())))
            return fail(L"hexadecimal number expected");
        // For \x4A the value goes 4, then 4 * 16 + 10 = 74, the letter J.
        unsigned long value = 0;
        for (int i = 0; i < maxDigits && std::iswxdigit(static_cast<wint_t>(peek())); ++i) {
            SQChar h = advance();
            value = value * 16 + static_cast<unsigned long>(std::iswdigit(static_cast<wint_t>(h)) ? h - L'0' : (std::towlower(static_cast<wint_t>(h)) - L'a' + 10));
        }
        out = static_cast<wchar_t>(value);
        return true;
    }
    default: return fail(L"unrecognised escaper char");
    }
}

bool Lexer::peekIsElse() const
{
    // Scans with its own pointer, so the current token, the position and the line count stay as
    // they are.
    const SQChar* p = _p;
    // Blanks and comments can alternate, so this repeats until neither is found at p.
    for (;;) {
        while (p < _end && std::iswspace(static_cast<wint_t>(*p)))
            ++p;
        if (p + 1 < _end && p[0] == L'/' && p[1] == L'/') {
            while (p < _end && *p != L'\n')
                ++p;
        } else if (p < _end && p[0] == L'#') {
            while (p < _end && *p != L'\n')
                ++p;
        } else if (p + 1 < _end && p[0] == L'/' && p[1] == L'*') {
            p += 2;
            while (p + 1 < _end && !(p[0] == L'*' && p[1] == L'/'))
                ++p;
            // Steps past the closing mark. An unclosed comment ends at _end, which makes the
            // answer false; the error itself is reported when next gets there.
            p = p + 2 < _end ? p + 2 : _end;
        } else {
            break;
        }
    }
    // The length test comes first, so the comparison can't read past the end.
    if (_end - p < 4 || std::wcsncmp(p, L"else", 4) != 0)
        return false;
    // The word must end here, so "elsewhere" and "else_1" don't count.
    return p + 4 == _end || !(std::iswalnum(static_cast<wint_t>(p[4])) || p[4] == L'_');
}

bool Lexer::readString(SQChar delimiter, bool verbatim)
{
    advance();
    stringValue.clear();
    for (;;) {
        if (_p >= _end)
            return fail(L"unfinished string");
        SQChar c = peek();
        if (c == delimiter) {
            advance();
            // In a verbatim string a doubled quote stands for one: @"a""b" holds a"b.
            if (verbatim && peek() == delimiter) {
                advance();
                stringValue += delimiter;
                continue;
            }
            break;
        }
        // Verbatim strings may span lines and keep their backslashes as plain text.
        if (c == L'\n' && !verbatim)
            return fail(L"newline in a constant");
        if (c == L'\\' && !verbatim) {
            advance();
            if (_p >= _end)
                return fail(L"unfinished string");
            SQChar e;
            if (!readEscape(e))
                return false;
            stringValue += e;
            continue;
        }
        stringValue += advance();
    }
    token = TK_STRING_LITERAL;
    return true;
}

// Called with a digit next, so a sign is never part of the literal: -5 is a minus token and then
// 5.
bool Lexer::readNumber()
{
    std::wstring digits;
    if (peek() == L'0' && (peek(1) == L'x' || peek(1) == L'X')) {
        advance();
        advance();
        std::uint64_t v = 0;
        // Digits are counted apart from the value, since 0x0 is valid though its value is zero.
        // Leading zeros count towards the limit of 16, which is what 64 bits hold.
        int n = 0;
        while (std::iswxdigit(static_cast<wint_t>(peek()))) {
            SQChar h = advance();
            v = v * 16 + static_cast<std::uint64_t>(std::iswdigit(static_cast<wint_t>(h)) ? h - L'0' : (std::towlower(static_cast<wint_t>(h)) - L'a' + 10));
            if (++n > 16)
                return fail(L"too many digits for an Hex number");
        }
        if (n == 0)
            return fail(L"expected hex digits");
        token = TK_INTEGER;
        intValue = static_cast<SQInteger>(v);
        return true;
    }
    bool isFloat = false;
    // A leading zero makes octal only when another digit follows, so 0 and 0.5 stay decimal. An
    // octal literal takes neither a fraction nor an exponent.
    bool octal = peek() == L'0' && std::iswdigit(static_cast<wint_t>(peek(1)));
    while (std::iswdigit(static_cast<wint_t>(peek())))
        digits += advance();
    // Digits after the dot are optional: "1." is a float.
    if (peek() == L'.' && !octal) {
        isFloat = true;
        digits += advance();
        while (std::iswdigit(static_cast<wint_t>(peek())))
            digits += advance();
    }
    if ((peek() == L'e' || peek() == L'E') && !octal) {
        SQChar sign = peek(1);
        // Looks ahead for a digit, directly or after a sign, before consuming the e. So 1e-5 is
        // read whole, while "1e" and "1e+" fail.
        if (std::iswdigit(static_cast<wint_t>(sign)) ||
            ((sign == L'+' || sign == L'-') && std::iswdigit(static_cast<wint_t>(peek(2))))) {
            isFloat = true;
            digits += advance();
            if (sign == L'+' || sign == L'-')
                digits += advance();
            while (std::iswdigit(static_cast<wint_t>(peek())))
                digits += advance();
        } else {
            return fail(L"exponent expected");
        }
    }
    // Rejects "12ab" instead of splitting it into a number and a name. An octal literal followed
    // by e, such as 01e5, ends here as well.
    if (std::iswalpha(static_cast<wint_t>(peek())) || peek() == L'_')
        return fail(L"invalid number");
    if (isFloat) {
        std::string narrow(digits.begin(), digits.end());
        token = TK_FLOAT;
        floatValue = static_cast<SQFloat>(std::strtod(narrow.c_str(), nullptr));
        return true;
    }
    // Unsigned, so a literal too large for 64 bits wraps around instead of overflowing a signed
    // type.
    std::uint64_t v = 0;
    if (octal) {
        // 017 gives 1 * 8 + 7 = 15. The digits were gathered as decimal ones, so an 8 or 9 is
        // first noticed here.
        for (wchar_t d : digits) {
            if (d > L'7')
                return fail(L"invalid octal number");
            v = v * 8 + static_cast<std::uint64_t>(d - L'0');
        }
    } else {
        for (wchar_t d : digits)
            v = v * 10 + static_cast<std::uint64_t>(d - L'0');
    }
    token = TK_INTEGER;
    intValue = static_cast<SQInteger>(v);
    return true;
}

} // namespace sq
