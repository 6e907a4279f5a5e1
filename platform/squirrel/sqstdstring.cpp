// string library: format, strip, split, escape, and the regexp class.

#include <cstdio>
#include <cwctype>
#include <string>

#include "platform/kvutils/Format.h"
#include "platform/squirrel/sqstdcommon.h"
#include "platform/squirrel/sqstdlib.h"
#include "platform/squirrel/sqstdrex.h"
#include "platform/squirrel/sqvm.h"

namespace {

// Width and precision (which cuts) of %s and %c, done here on wide text.
void padText(const std::string& spec, std::wstring text, std::wstring& out)
{
    // The spec holds the percent sign, flags, width and precision without the conversion letter,
    // and formatValues lets a minus in only as a flag, so finding one anywhere means left
    // alignment.
    bool left = spec.find('-') != std::string::npos;
    std::size_t dot = spec.find('.');
    // The width is whatever stands between the percent sign and the dot, once the flags in front
    // are dropped. For "%-10.3" the middle is "-10", the loop removes the minus and atoi reads 10.
    std::string widthText = spec.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
    while (!widthText.empty() && !std::isdigit(static_cast<unsigned char>(widthText[0])))
        widthText.erase(0, 1);
    std::size_t width = widthText.empty() ? 0 : static_cast<std::size_t>(std::atoi(widthText.c_str()));
    if (dot != std::string::npos) {
        // A dot without digits reads as precision 0 and cuts the text to nothing. The cut comes
        // before the padding, so "%5.2" with "abc" gives three spaces and then "ab".
        std::size_t precision = static_cast<std::size_t>(std::atoi(spec.c_str() + dot + 1));
        if (text.size() > precision)
            text.resize(precision);
    }
    // Text as long as the width or longer passes unchanged, which also keeps the unsigned
    // subtraction below from wrapping.
    if (text.size() < width) {
        std::wstring pad(width - text.size(), L' ');
        text = left ? text + pad : pad + text;
    }
    out += text;
}

// Formats the arguments from stack index `first` by `fmt` into `out`.
bool formatValues(HSQUIRRELVM v, const SQChar* fmt, SQInteger len, SQInteger first, std::wstring& out)
{
    // Advances only after a finished conversion, so plain characters and %% use up no argument.
    // Arguments left over at the end are ignored.
    SQInteger argIndex = first;
    SQInteger top = sq_gettop(v);
    for (SQInteger i = 0; i < len; ++i) {
        SQChar c = fmt[i];
        if (c != L'%') {
            out += c;
            continue;
        }
        if (i + 1 < len && fmt[i + 1] == L'%') {
            out += L'%';
            ++i;
            continue;
        }
        std::string spec = "%";
        ++i;
        // wcschr also finds the terminating zero of its list, so without the test against 0 a zero
        // character inside the format would be taken for a flag.
        while (i < len && std::wcschr(L"-+ #0", fmt[i]) && fmt[i] != 0)
            spec += static_cast<char>(fmt[i++]);
        int digits = 0;
        // At most three digits are taken, here and for the precision, which limits both to 999. A
        // fourth digit stays unread and is refused by the check after the precision: "%1234d"
        // stops at the 4.
        while (i < len && std::iswdigit(static_cast<wint_t>(fmt[i])) && digits < 3) {
            spec += static_cast<char>(fmt[i++]);
            ++digits;
        }
        if (i < len && fmt[i] == L'.') {
            spec += '.';
            ++i;
            digits = 0;
            while (i < len && std::iswdigit(static_cast<wint_t>(fmt[i])) && digits < 3) {
                spec += static_cast<char>(fmt[i++]);
                ++digits;
            }
        }
        if (i < len && std::iswdigit(static_cast<wint_t>(fmt[i]))) {
            v->raiseText(L"width or precision too long");
            return false;
        }
        // The format ended inside a specification, as in "50%" or "%-5". This must come before
        // fmt[i] is read as the conversion letter.
        if (i >= len) {
            v->raiseText(L"invalid format");
            return false;
        }
        SQChar conv = fmt[i];
        // Tested before the letter is looked at, so an unknown conversion with no argument left
        // reports the missing parameter.
        if (argIndex > top) {
            v->raiseText(L"not enough parameters for the given format string");
            return false;
        }
        switch (conv) {
        case L'd': case L'i': case L'x': case L'X': case L'o': case L'u': case L'c': {
            SQInteger n = 0;  // a float is cut, a bool is 0 or 1
            if (SQ_FAILED(sq_getinteger(v, argIndex, &n))) {
                v->raiseText(L"integer expected for the specified format");
                return false;
            }
            if (conv == L'c') {
                // The precision is removed because padText would cut the text by it, and "%.0c"
                // would lose its character. Only width and alignment remain for %c.
                padText(spec.substr(0, spec.find('.')), std::wstring(1, static_cast<wchar_t>(n)), out);
                break;
            }
            // The I64 length prefix belongs to the long long passed below, and the two must change
            // together. "%05d" becomes "%05I64d", and i is written as d.
            spec += "I64";
            spec += static_cast<char>(conv == L'i' ? L'd' : conv);
            std::wstring wspec(spec.begin(), spec.end());
            out += KVutils::formatString(wspec.c_str(), static_cast<long long>(n));
            break;
        }
        case L'f': case L'g': case L'G': case L'e': case L'E': {
            SQFloat f = 0;
            // The type is tested by hand, so a bool is refused here although the integer
            // conversions accept it. After this test the result of sq_getfloat needs no check.
            SQObjectType t = sq_gettype(v, argIndex);
            if (t != OT_INTEGER && t != OT_FLOAT) {
                v->raiseText(L"float expected for the specified format");
                return false;
            }
            sq_getfloat(v, argIndex, &f);
            spec += static_cast<char>(conv);
            std::wstring wspec(spec.begin(), spec.end());
            out += KVutils::formatString(wspec.c_str(), static_cast<double>(f));
            break;
        }
        case L's': {
            const SQChar* s = nullptr;
            // Only real strings are accepted. Other values are not turned into text, so the script
            // has to convert them itself.
            if (SQ_FAILED(sq_getstring(v, argIndex, &s))) {
                v->raiseText(L"string expected for the specified format");
                return false;
            }
            padText(spec, s, out);
            break;
        }
        default:
            v->raiseText(L"invalid format");
            return false;
        }
        ++argIndex;
    }
    return true;
}

// Stack index 1 is the function's this, 2 the format and 3 the first value. formatValues has
// already raised the error text when it returns false, so only SQ_ERROR is handed back.
SQInteger str_format(HSQUIRRELVM v)
{
    const SQChar* fmt = L"";
    sq_getstring(v, 2, &fmt);
    std::wstring out;
    if (!formatValues(v, fmt, sq_getsize(v, 2), 3, out))
        return SQ_ERROR;
    sq_pushstring(v, out.c_str(), static_cast<SQInteger>(out.size()));
    return 1;
}

SQInteger str_printf(HSQUIRRELVM v)
{
    const SQChar* fmt = L"";
    sq_getstring(v, 2, &fmt);
    std::wstring out;
    if (!formatValues(v, fmt, sq_getsize(v, 2), 3, out))
        return SQ_ERROR;
    SQPRINTFUNCTION pf = sq_getprintfunc(v);
    // The finished text goes in as an argument of "%s", because a percent sign in it would
    // otherwise be read as another specification. With no print function set the output is
    // dropped, but errors in the format are still raised.
    if (pf)
        pf(v, L"%s", out.c_str());
    return 0;
}

// Copies a string argument with its stored length, so zero characters inside it survive. The index
// must hold a string, which the masks given at registration see to.
std::wstring argText(HSQUIRRELVM v, SQInteger i)
{
    const SQChar* s = L"";
    sq_getstring(v, i, &s);
    return std::wstring(s, static_cast<std::size_t>(sq_getsize(v, i)));
}

// Returns 1, the number of values pushed, so a library function can end with a call to this.
SQInteger pushText(HSQUIRRELVM v, const std::wstring& s)
{
    sq_pushstring(v, s.c_str(), static_cast<SQInteger>(s.size()));
    return 1;
}

bool isSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

SQInteger str_strip(HSQUIRRELVM v)
{
    std::wstring s = argText(v, 2);
    std::size_t a = 0, b = s.size();
    // The first loop stops at b and the second at a, so text made only of spaces ends with a == b
    // and gives an empty string. For "  ab " a is 2 and b is 4, which keeps two characters.
    while (a < b && isSpace(s[a]))
        ++a;
    while (b > a && isSpace(s[b - 1]))
        --b;
    return pushText(v, s.substr(a, b - a));
}
SQInteger str_lstrip(HSQUIRRELVM v)
{
    std::wstring s = argText(v, 2);
    std::size_t a = 0;
    // The bound is tested before the character is read. Text of nothing but spaces ends with a
    // equal to the size, where substr still gives an empty string.
    while (a < s.size() && isSpace(s[a]))
        ++a;
    return pushText(v, s.substr(a));
}
SQInteger str_rstrip(HSQUIRRELVM v)
{
    std::wstring s = argText(v, 2);
    std::size_t b = s.size();
    // b is one past the last character kept, so it can fall to 0 without the unsigned index
    // wrapping.
    while (b > 0 && isSpace(s[b - 1]))
        --b;
    return pushText(v, s.substr(0, b));
}
SQInteger str_split(HSQUIRRELVM v)
{
    std::wstring s = argText(v, 2), seps = argText(v, 3);
    SQBool skipEmpty = SQFalse;
    if (sq_gettop(v) > 3)
        sq_getbool(v, 4, &skipEmpty);
    // Checked before the array is pushed, so the error leaves nothing half built on the stack.
    if (seps.empty())
        return sq_throwerror(v, L"empty separators string");
    sq_newarray(v, 0);
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Every character of seps is a separator by itself; seps is not matched as a whole.
        // "a,,b," split by "," gives "a", "", "b", and with skipEmpty "a", "b".
        if (seps.find(s[i]) != std::wstring::npos) {
            if (!(skipEmpty && i == start)) {
                sq_pushstring(v, s.c_str() + start, static_cast<SQInteger>(i - start));
                // The array lies just under the new string, at -2, and the append pops the string,
                // so the array is on top again for the next piece.
                sq_arrayappend(v, -2);
            }
            start = i + 1;
        }
    }
    // the text after the last separator counts only when there is some
    if (start < s.size()) {
        sq_pushstring(v, s.c_str() + start, static_cast<SQInteger>(s.size() - start));
        sq_arrayappend(v, -2);
    }
    return 1;
}
SQInteger str_escape(HSQUIRRELVM v)
{
    // A character that does not print is written as its code, as many hexadecimal digits as a
    // character has (control characters too: a line feed is \x0000000a, not \n).
    constexpr int kDigits = static_cast<int>(sizeof(SQChar) * 2);
    std::wstring s = argText(v, 2), out;
    for (wchar_t c : s) {
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'"': out += L"\\\""; break;
        case L'\'': out += L"\\'"; break;
        case 0: out += L"\\0"; break;
        default:
            if (std::iswprint(static_cast<wint_t>(c))) {
                out += c;
            } else {
                wchar_t buf[16];
                // The width comes from kDigits through the star. With a four byte character a tab
                // becomes \x00000009, ten characters and the terminator, which fits the buffer of
                // 16.
                std::swprintf(buf, 16, L"\\x%0*x", kDigits, static_cast<unsigned>(c));
                out += buf;
            }
        }
    }
    return pushText(v, out);
}
SQInteger str_startswith(HSQUIRRELVM v)
{
    std::wstring s = argText(v, 2), p = argText(v, 3);
    // compare shortens its range to the text it has, so a text shorter than the prefix is unequal
    // rather than an error. An empty prefix matches any text.
    sq_pushbool(v, s.compare(0, p.size(), p) == 0 && s.size() >= p.size());
    return 1;
}
SQInteger str_endswith(HSQUIRRELVM v)
{
    std::wstring s = argText(v, 2), p = argText(v, 3);
    // The size test has to come first: with a suffix longer than the text the subtraction would
    // wrap and compare would throw out_of_range.
    sq_pushbool(v, s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0);
    return 1;
}

// ---- regexp ----
int regexpTag = 0;

// The native half of a script regexp object. The constructor allocates it, the instance carries
// the pointer, and regexpRelease deletes it.
struct Regexp {
    sq::Regex re;
};

// Release hook of the instance; it must free with delete because the constructor uses new.
SQInteger regexpRelease(SQUserPointer p, SQInteger)
{
    delete static_cast<Regexp*>(p);
    return 1;
}

SQInteger regexp_constructor(HSQUIRRELVM v)
{
    std::wstring pattern = argText(v, 2), error;
    auto* r = new Regexp();
    // A bad pattern is reported with the compiler's own message. The object is deleted here
    // because no instance holds it yet and no hook would free it.
    if (!r->re.compile(pattern, error)) {
        delete r;
        return sq_throwerror(v, error.c_str());
    }
    // From here on the instance carries r and the hook frees it, so r must not be deleted in this
    // function any more.
    sq_setinstanceup(v, 1, r);
    sq_setreleasehook(v, 1, regexpRelease);
    return 0;
}

// Fetches the Regexp behind this, or null when the type tag does not fit or no pointer was
// attached. Callers must test for null before using it, and they turn it into a script error.
Regexp* self(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, &regexpTag)) || !p)
        return nullptr;
    return static_cast<Regexp*>(p);
}

// Leaves one new table on the stack with the slots begin and end. Key and value lie above the
// table, so it is at -3 for sq_newslot, which pops both.
void pushRange(HSQUIRRELVM v, SQInteger b, SQInteger e)
{
    sq_newtable(v);
    sq_pushstring(v, L"begin", -1);
    sq_pushinteger(v, b);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, L"end", -1);
    sq_pushinteger(v, e);
    sq_newslot(v, -3, SQFalse);
}

SQInteger regexp_match(HSQUIRRELVM v)
{
    Regexp* r = self(v);
    if (!r)
        return sq_throwerror(v, L"invalid type tag");
    sq::Regex::Result result = r->re.match(argText(v, 2));
    // Giving up is not the same as not matching, so it becomes an error instead of false.
    if (result == sq::Regex::Result::TooComplex)
        return sq_throwerror(v, L"regexp too complex");
    sq_pushbool(v, result == sq::Regex::Result::Match);
    return 1;
}

// The first match from the optional start argument; false with the error raised when the
// start is out of the text or the search gives up.
bool searchFrom(HSQUIRRELVM v, Regexp* r, const std::wstring& s, std::vector<sq::Regex::Capture>& captures, bool& found)
{
    SQInteger start = 0;
    if (sq_gettop(v) > 2)
        sq_getinteger(v, 3, &start);
    // A start equal to the length is allowed: a text of 3 characters takes 0 to 3 and refuses -1
    // and 4. The test must precede the cast to size_t, which would turn a negative start into a
    // huge one.
    if (start < 0 || start > static_cast<SQInteger>(s.size())) {
        v->raiseText(L"invalid starting position");
        return false;
    }
    sq::Regex::Result result = r->re.search(s, static_cast<std::size_t>(start), captures);
    if (result == sq::Regex::Result::TooComplex) {
        v->raiseText(L"regexp too complex");
        return false;
    }
    found = result == sq::Regex::Result::Match;
    return true;
}

// Has three outcomes: an error raised by searchFrom, no return value when nothing matches, which
// the script sees as null, or the range table of the match.
SQInteger regexp_search(HSQUIRRELVM v)
{
    Regexp* r = self(v);
    if (!r)
        return sq_throwerror(v, L"invalid type tag");
    std::vector<sq::Regex::Capture> captures;
    bool found = false;
    if (!searchFrom(v, r, argText(v, 2), captures, found))
        return SQ_ERROR;
    if (!found)
        return 0;
    // Entry 0 is the whole match and the groups follow it. The captures are offsets, so they stay
    // usable after the temporary text passed to searchFrom is gone.
    pushRange(v, captures[0].begin, captures[0].end);
    return 1;
}

// Works like regexp_search, but returns an array with one range table per capture, the whole match
// first.
SQInteger regexp_capture(HSQUIRRELVM v)
{
    Regexp* r = self(v);
    if (!r)
        return sq_throwerror(v, L"invalid type tag");
    std::vector<sq::Regex::Capture> captures;
    bool found = false;
    if (!searchFrom(v, r, argText(v, 2), captures, found))
        return SQ_ERROR;
    if (!found)
        return 0;
    sq_newarray(v, 0);
    for (const sq::Regex::Capture& c : captures) {
        // a group that took no part in the match gives 0, 0
        pushRange(v, c.begin >= 0 ? c.begin : 0, c.begin >= 0 ? c.end : 0);
        sq_arrayappend(v, -2);
    }
    return 1;
}

SQInteger regexp_subexpcount(HSQUIRRELVM v)
{
    Regexp* r = self(v);
    if (!r)
        return sq_throwerror(v, L"invalid type tag");
    // The added 1 stands for the whole match, so a pattern with two groups answers 3.
    sq_pushinteger(v, static_cast<SQInteger>(r->re.groups()) + 1);
    return 1;
}

// Serves as the _typeof metamethod, so typeof on an instance gives "regexp" instead of the general
// instance type.
SQInteger regexp_typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, L"regexp", -1);
    return 1;
}

// The count includes this: a positive n is exact, a negative one a minimum, so -2 means this and
// at least one argument. The mask gives the allowed type of each position. The function is added
// to the table or class on top of the stack.
void reg(HSQUIRRELVM v, const SQChar* name, SQFUNCTION f, SQInteger n, const SQChar* mask)
{
    sq::registerFunction(v, name, f, n, mask);
}

} // namespace

extern "C" SQUIRREL_API SQRESULT sqstd_register_stringlib(HSQUIRRELVM v)
{
    // The mask covers only this and the format; the values after them are checked by formatValues
    // against each conversion.
    reg(v, L"format", str_format, -2, L".s");
    reg(v, L"printf", str_printf, -2, L".s");
    reg(v, L"strip", str_strip, 2, L".s");
    reg(v, L"lstrip", str_lstrip, 2, L".s");
    reg(v, L"rstrip", str_rstrip, 2, L".s");
    reg(v, L"split", str_split, -3, L".ssb");
    reg(v, L"escape", str_escape, 2, L".s");
    reg(v, L"startswith", str_startswith, 3, L".ss");
    reg(v, L"endswith", str_endswith, 3, L".ss");
    // The name is pushed before the class, so that after the methods are added the stack holds
    // table, name, class, as the closing sq_newslot at -3 needs. The caller must have the target
    // table on top.
    sq_pushstring(v, L"regexp", -1);
    sq_newclass(v, SQFalse);
    // The address of regexpTag marks the class, not its value, and self() passes the same address
    // to recognise its instances.
    sq_settypetag(v, -1, &regexpTag);
    reg(v, L"constructor", regexp_constructor, 2, L".s");
    reg(v, L"match", regexp_match, 2, L"xs");
    // x demands an instance as this, and the minimum of 2 leaves the numeric start position
    // optional.
    reg(v, L"search", regexp_search, -2, L"xsn");
    reg(v, L"capture", regexp_capture, -2, L"xsn");
    reg(v, L"subexpcount", regexp_subexpcount, 1, L"x");
    reg(v, L"_typeof", regexp_typeof, 1, L"x");
    sq_newslot(v, -3, SQFalse);
    return SQ_OK;
}
