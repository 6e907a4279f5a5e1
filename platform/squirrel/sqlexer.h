#pragma once
// Splits script text into tokens; tracks line, column and whether a newline came before a token.

#include <string>

#include "platform/squirrel/squirrel.h"

namespace sq {

enum Token : int {
    TK_EOF = 0,
    // single characters use their own code below 256
    TK_IDENTIFIER = 256, TK_STRING_LITERAL, TK_INTEGER, TK_FLOAT,
    TK_BASE, TK_DELETE, TK_EQ, TK_NE, TK_LE, TK_GE, TK_SWITCH, TK_ARROW, TK_AND, TK_OR, TK_IF, TK_ELSE,
    TK_WHILE, TK_BREAK, TK_FOR, TK_DO, TK_NULL, TK_FOREACH, TK_IN, TK_NEWSLOT, TK_MODULO, TK_LOCAL, TK_CLONE,
    TK_FUNCTION, TK_RETURN, TK_TYPEOF, TK_UMINUS, TK_PLUSEQ, TK_MINUSEQ, TK_CONTINUE, TK_YIELD, TK_TRY,
    TK_CATCH, TK_THROW, TK_SHIFTL, TK_SHIFTR, TK_RESUME, TK_DOUBLE_COLON, TK_CASE, TK_DEFAULT, TK_THIS,
    TK_PLUSPLUS, TK_MINUSMINUS, TK_3WAYSCMP, TK_USHIFTR, TK_CLASS, TK_EXTENDS, TK_CONSTRUCTOR,
    TK_INSTANCEOF, TK_VARPARAMS, TK___LINE__, TK___FILE__, TK_TRUE, TK_FALSE, TK_MULEQ, TK_DIVEQ, TK_MODEQ,
    TK_ATTR_OPEN, TK_ATTR_CLOSE, TK_STATIC, TK_ENUM, TK_CONST, TK_RAWCALL
};

class Lexer {
public:
    Lexer(const SQChar* text, SQInteger len) : _p(text), _end(text + len) {}
    // Reads the next token into the public fields; false with `error` set on a lexical error.
    bool next();
    std::wstring tokenText() const;
    // Whether the next token (after the current one) is `else`.
    bool peekIsElse() const;

    int token = TK_EOF;
    SQInteger intValue = 0;
    SQFloat floatValue = 0;
    std::wstring stringValue;
    SQInteger line = 1;
    SQInteger column = 1;
    SQInteger tokenLine = 1;
    SQInteger tokenColumn = 1;
    bool newlineBefore = false;
    std::wstring error;

private:
    SQChar peek(int off = 0) const { return _p + off < _end ? _p[off] : 0; }
    SQChar advance();
    bool readString(SQChar delimiter, bool verbatim);
    bool readNumber();
    bool readEscape(SQChar& out);
    bool fail(const wchar_t* msg) { error = msg; return false; }
    const SQChar* _p;
    const SQChar* _end;
};

const wchar_t* tokenName(int token);

} // namespace sq
