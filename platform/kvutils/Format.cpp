/*
 * Turns a printf-style format and its arguments into 8-bit or wide text through one template core.
 * The public functions end in formatIntoBuffer or formatIntoString, which wrap the destination in
 * a Sink and run formatInto over a copy of the arguments. formatInto copies literal text, reads
 * each conversion into a Spec, fetches the argument and hands it to putNumber, putWideText,
 * putNarrowText or putCharacter. Numbers go through snprintf, while text is padded and converted
 * here. Once the Sink is full the parsing loop stops, and later arguments are not read.
 */
#include "platform/kvutils/Format.h"

#include "platform/kvutils/StringConversion.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <optional>
#include <string_view>

namespace KVutils {

namespace {

// Width and precision beyond this only pad or add digits that no caller can want; the cap
// keeps a hostile format from asking for gigabytes.
constexpr int maxFieldSize = 1 << 20;

locale_t classicLocale()
{
    // Created on first use and kept for the life of the process, since a scope on another thread
    // may be using it at any time.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Floating-point conversions read the thread's locale; this switches it to "C" for one call.
class ClassicLocaleScope
{
public:
    // uselocale changes the calling thread alone and returns what was set before, so other threads
    // keep their locale and the destructor can put this one back.
    ClassicLocaleScope() : m_previous(uselocale(classicLocale())) {}
    ~ClassicLocaleScope() { uselocale(m_previous); }
    ClassicLocaleScope(const ClassicLocaleScope&) = delete;
    ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
    locale_t m_previous;
};

// Collects output either into a fixed buffer (cut at its size) or into a string.
template <typename Ch>
class Sink
{
public:
    // Capacity leaves one unit for the terminator that finish writes. The test for 0 keeps size -
    // 1 from wrapping round to a huge capacity.
    Sink(Ch* buffer, std::size_t size) : m_buffer(buffer), m_capacity(size == 0 ? 0 : size - 1) {}
    explicit Sink(std::basic_string<Ch>* out) : m_string(out) {}

    bool full() const { return m_full; }

    // One character (a code point); in 8-bit output it becomes its UTF-8 bytes, all or none.
    void putChar(char32_t c)
    {
        if constexpr (sizeof(Ch) == 1) {
            char bytes[4];
            const int n = encodeUtf8(c, bytes);
            putUnits(bytes, std::size_t(n));
        } else {
            const Ch unit = Ch(c);
            putUnits(&unit, 1);
        }
    }

    // Raw units that are already in the output's encoding, kept together.
    void putUnits(const Ch* units, std::size_t n)
    {
        if (m_full)
            return;
        if (m_string != nullptr) {
            m_string->append(units, n);
            return;
        }
        // A piece that does not fit is dropped whole, and m_full then turns away everything after
        // it, so a shorter later piece cannot slip in behind the gap. This is what keeps the bytes
        // of one UTF-8 character together.
        if (m_length + n > m_capacity) {
            m_full = true;
            return;
        }
        std::memcpy(m_buffer + m_length, units, n * sizeof(Ch));
        m_length += n;
    }

    // Output that came out of the C library's 8-bit formatter (ASCII only).
    void putAscii(const char* text, std::size_t n)
    {
        if constexpr (sizeof(Ch) == 1) {
            putUnits(text, n);
        } else {
            for (std::size_t i = 0; i < n && !m_full; ++i)
                putChar(char32_t(static_cast<unsigned char>(text[i])));
        }
    }

    void putRepeated(char32_t c, int count)
    {
        for (int i = 0; i < count && !m_full; ++i)
            putChar(c);
    }

    std::size_t finish()
    {
        // A string keeps its own terminator; a buffer gets one here, at m_length, which never
        // exceeds m_capacity. Without this call a buffer would be left unterminated.
        if (m_string != nullptr)
            return m_string->size();
        if (m_buffer != nullptr)
            m_buffer[m_length] = 0;
        return m_length;
    }

private:
    Ch* m_buffer = nullptr;
    std::size_t m_capacity = 0;
    std::size_t m_length = 0;
    std::basic_string<Ch>* m_string = nullptr;
    bool m_full = false;
};

// One parsed conversion. A width or precision of -1 means not given, which differs from 0:
// precision 0 prints no text at all, while -1 prints the whole of it.
struct Spec
{
    bool leftAlign = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zeroPad = false;
    int width = -1;
    int precision = -1;
    enum class Size { none, hh, h, l, ll, L, i32, i64, ptr, j, z, t, w } size = Size::none;
};

// Reads decimal digits and leaves p on the first unit that is not one; no digits give 0. Once
// value reaches the cap, further digits are skipped but not added, so even a very long number
// cannot overflow and comes back as maxFieldSize.
template <typename Ch>
int readNumber(const Ch*& p)
{
    long long value = 0;
    while (*p >= Ch('0') && *p <= Ch('9')) {
        if (value < maxFieldSize)
            value = value * 10 + (*p - Ch('0'));
        ++p;
    }
    return int(value < maxFieldSize ? value : maxFieldSize);
}

// Builds the C library's spec for one numeric conversion ("%-+ #0*.*<len><conv>").
void buildNumericSpec(char* out, const Spec& spec, const char* length, char conversion)
{
    char* p = out;
    *p++ = '%';
    if (spec.leftAlign) *p++ = '-';
    if (spec.plus) *p++ = '+';
    if (spec.space) *p++ = ' ';
    if (spec.alternate) *p++ = '#';
    if (spec.zeroPad) *p++ = '0';
    *p++ = '*';
    *p++ = '.';
    *p++ = '*';
    for (const char* l = length; *l != 0; ++l)
        *p++ = *l;
    *p++ = conversion;
    *p = 0;
}

// The conversion text handed to snprintf is built above from a fixed set of characters, never taken
// from the caller's format.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename Ch, typename Value>
void putNumber(Sink<Ch>& sink, const Spec& spec, const char* length, char conversion, Value value, bool isFloat)
{
    // Width and precision travel as * arguments, not as digits, so the text stays short: at most a
    // percent sign, five flags, three units for *.*, two for the length, the conversion and the
    // terminator, 13 in all.
    char specText[24];
    buildNumericSpec(specText, spec, length, conversion);
    // A width that was not given must become 0, because snprintf takes a negative * width as a
    // request to align left. A negative precision can go through unchanged, as snprintf treats it
    // as absent.
    const int width = spec.width < 0 ? 0 : spec.width;
    // Lives until the function returns, so both snprintf calls below run under the same locale and
    // the length measured by the first holds for the second.
    std::optional<ClassicLocaleScope> classic;
    if (isFloat)
        classic.emplace();
    char local[512];
    const int n = std::snprintf(local, sizeof local, specText, width, spec.precision, value);
    // Covers an error as well as an empty result, such as the value 0 printed with precision 0.
    if (n <= 0)
        return;
    // n leaves out the terminator, so 511 characters still fit in local. A width of 600 gives n =
    // 600, and the number is formatted again into a string of 601.
    if (n < int(sizeof local)) {
        sink.putAscii(local, std::size_t(n));
        return;
    }
    std::string big(std::size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), specText, width, spec.precision, value);
    sink.putAscii(big.data(), std::size_t(n));
}
#pragma GCC diagnostic pop

// Puts the fill on one side of whatever body writes. The caller measures length in the units its
// width should count: length 3 with width 5 gives a pad of 2, and a text longer than the width is
// not cut. Zeros are used only on the left, for text as well.
template <typename Ch>
void padded(Sink<Ch>& sink, const Spec& spec, int length, auto&& body)
{
    const int pad = spec.width > length ? spec.width - length : 0;
    if (!spec.leftAlign)
        sink.putRepeated(spec.zeroPad ? U'0' : U' ', pad);
    body();
    if (spec.leftAlign)
        sink.putRepeated(U' ', pad);
}

// Wide text argument.
template <typename Ch>
void putWideText(Sink<Ch>& sink, const Spec& spec, const wchar_t* text)
{
    // A null pointer prints as a word instead of being read, and precision cuts that word like any
    // other text.
    if (text == nullptr)
        text = L"(null)";
    std::size_t n = std::wcslen(text);
    if (spec.precision >= 0 && std::size_t(spec.precision) < n)
        n = std::size_t(spec.precision);
    // Width and precision count wchar_t units here, even in 8-bit output where one of them may
    // become several bytes.
    padded(sink, spec, int(n), [&] {
        for (std::size_t i = 0; i < n && !sink.full(); ++i)
            sink.putChar(char32_t(text[i]));
    });
}

// 8-bit text argument: copied as it is into 8-bit output, decoded into wide output.
template <typename Ch>
void putNarrowText(Sink<Ch>& sink, const Spec& spec, const char* text)
{
    if (text == nullptr)
        text = "(null)";
    // Precision counts bytes of the argument, whichever output it goes to. Width counts bytes in
    // 8-bit output but decoded characters in wide output: a two-byte UTF-8 letter with width 4
    // gets 2 spaces in the first and 3 in the second.
    std::size_t n = std::strlen(text);
    if (spec.precision >= 0 && std::size_t(spec.precision) < n)
        n = std::size_t(spec.precision);
    if constexpr (sizeof(Ch) == 1) {
        padded(sink, spec, int(n), [&] {
            // Cut by characters, never inside one, when the buffer runs out.
            const std::string_view view(text, n);
            for (std::size_t pos = 0; pos < n && !sink.full();) {
                const std::size_t start = pos;
                // Called only to move pos past one character; the original bytes are what gets
                // copied.
                decodeUtf8(view, pos);
                sink.putUnits(text + start, pos - start);
            }
        });
    } else {
        const std::string_view view(text, n);
        // A first pass over the text counts the characters, since padding on the left has to be
        // known before any of them is written.
        std::size_t characters = 0;
        for (std::size_t pos = 0; pos < n; ++characters)
            decodeUtf8(view, pos);
        padded(sink, spec, int(characters), [&] {
            for (std::size_t pos = 0; pos < n && !sink.full();)
                sink.putChar(decodeUtf8(view, pos));
        });
    }
}

template <typename Ch>
void putCharacter(Sink<Ch>& sink, const Spec& spec, char32_t c)
{
    padded(sink, spec, 1, [&] { sink.putChar(c); });
}

template <typename Ch>
void formatInto(Sink<Ch>& sink, const Ch* format, va_list args)
{
    constexpr bool wideFormat = sizeof(Ch) != 1;
    if (format == nullptr)
        return;
    const Ch* p = format;
    while (*p != 0 && !sink.full()) {
        if (*p != Ch('%')) {
            const Ch* run = p;
            while (*p != 0 && *p != Ch('%'))
                ++p;
            if constexpr (wideFormat) {
                for (const Ch* q = run; q != p && !sink.full(); ++q)
                    sink.putChar(char32_t(*q));
            } else {
                sink.putUnits(run, std::size_t(p - run));
            }
            continue;
        }
        const Ch* conversionStart = p;
        ++p;
        Spec spec;
        // Flags may come in any order and repeat. A leading 0 is taken here and not as part of the
        // width, so %08x sets zeroPad and then reads width 8.
        for (;; ++p) {
            if (*p == Ch('-')) spec.leftAlign = true;
            else if (*p == Ch('+')) spec.plus = true;
            else if (*p == Ch(' ')) spec.space = true;
            else if (*p == Ch('#')) spec.alternate = true;
            else if (*p == Ch('0')) spec.zeroPad = true;
            else break;
        }
        if (*p == Ch('*')) {
            spec.width = va_arg(args, int);
            // A negative * width means left alignment with its absolute value, so -8 acts like the
            // flag - with width 8. INT32_MIN has no positive counterpart in int and goes straight
            // to the cap.
            if (spec.width < 0) {
                spec.leftAlign = true;
                spec.width = spec.width == INT32_MIN ? maxFieldSize : -spec.width;
            }
            if (spec.width > maxFieldSize)
                spec.width = maxFieldSize;
            ++p;
        } else if (*p >= Ch('0') && *p <= Ch('9')) {
            spec.width = readNumber(p);
        }
        // A point without digits gives precision 0, since readNumber finds nothing to read. A
        // negative * precision stays negative and counts as not given.
        if (*p == Ch('.')) {
            ++p;
            if (*p == Ch('*')) {
                spec.precision = va_arg(args, int);
                if (spec.precision > maxFieldSize)
                    spec.precision = maxFieldSize;
                ++p;
            } else {
                spec.precision = readNumber(p);
            }
        }
        // Has to wait until the width is read, because a negative * width may have set leftAlign
        // after the flags were parsed.
        if (spec.leftAlign)
            spec.zeroPad = false;
        using Size = Spec::Size;
        if (*p == Ch('h')) {
            ++p;
            spec.size = Size::h;
            if (*p == Ch('h')) { spec.size = Size::hh; ++p; }
        } else if (*p == Ch('l')) {
            ++p;
            spec.size = Size::l;
            if (*p == Ch('l')) { spec.size = Size::ll; ++p; }
        } else if (*p == Ch('L')) {
            spec.size = Size::L; ++p;
        } else if (*p == Ch('w')) {
            spec.size = Size::w; ++p;
        } else if (*p == Ch('j')) {
            spec.size = Size::j; ++p;
        } else if (*p == Ch('z')) {
            spec.size = Size::z; ++p;
        } else if (*p == Ch('t')) {
            spec.size = Size::t; ++p;
        } else if (*p == Ch('I')) {
            ++p;
            if (p[0] == Ch('6') && p[1] == Ch('4')) { spec.size = Size::i64; p += 2; }
            else if (p[0] == Ch('3') && p[1] == Ch('2')) { spec.size = Size::i32; p += 2; }
            else spec.size = Size::ptr;
        }

        const Ch conversion = *p;
        // A format that ends inside a conversion ends the output there; its unfinished text is not
        // written.
        if (conversion == 0)
            break;
        ++p;
        switch (conversion) {
        case Ch('%'):
            sink.putChar(U'%');
            break;
        case Ch('d'):
        case Ch('i'): {
            long long value;
            // The type given to va_arg must match what the caller passed, or this and later
            // arguments are misread. char and short arrive promoted to int and are cut back
            // afterwards: %hhd with 300 prints 44.
            switch (spec.size) {
            case Size::hh: value = static_cast<signed char>(va_arg(args, int)); break;
            case Size::h: value = static_cast<short>(va_arg(args, int)); break;
            case Size::l: value = va_arg(args, long); break;
            case Size::ll:
            case Size::i64: value = va_arg(args, long long); break;
            case Size::j: value = va_arg(args, intmax_t); break;
            case Size::z:
            case Size::t:
            case Size::ptr: value = va_arg(args, std::ptrdiff_t); break;
            default: value = va_arg(args, int); break;
            }
            // The value has been widened to long long by now, so one length prefix serves all
            // sizes.
            putNumber(sink, spec, "ll", 'd', value, false);
            break;
        }
        case Ch('u'):
        case Ch('o'):
        case Ch('x'):
        case Ch('X'): {
            // Kept unsigned from the fetch on, so that widening adds no sign bits: %hhx with -1
            // prints ff, not sixteen digits.
            unsigned long long value;
            switch (spec.size) {
            case Size::hh: value = static_cast<unsigned char>(va_arg(args, unsigned)); break;
            case Size::h: value = static_cast<unsigned short>(va_arg(args, unsigned)); break;
            case Size::l: value = va_arg(args, unsigned long); break;
            case Size::ll:
            case Size::i64: value = va_arg(args, unsigned long long); break;
            case Size::j: value = va_arg(args, uintmax_t); break;
            case Size::z:
            case Size::t:
            case Size::ptr: value = va_arg(args, std::size_t); break;
            default: value = va_arg(args, unsigned); break;
            }
            putNumber(sink, spec, "ll", char(conversion), value, false);
            break;
        }
        case Ch('f'):
        case Ch('F'):
        case Ch('e'):
        case Ch('E'):
        case Ch('g'):
        case Ch('G'):
        case Ch('a'):
        case Ch('A'):
            // A float argument arrives promoted to double, so only L needs a type of its own.
            if (spec.size == Size::L)
                putNumber(sink, spec, "L", char(conversion), va_arg(args, long double), true);
            else
                putNumber(sink, spec, "", char(conversion), va_arg(args, double), true);
            break;
        case Ch('p'): {
            // Windows prints a pointer as 16 upper-case hex digits.
            Spec pointerSpec = spec;
            // Precision, unlike width, fills with leading zeros whatever the alignment: address
            // 0x1F prints as 000000000000001F.
            pointerSpec.precision = 16;
            putNumber(sink, pointerSpec, "ll", 'X',
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(args, void*))), false);
            break;
        }
        // The pointer is still fetched, so that the arguments after it line up with their
        // conversions.
        case Ch('n'):
            (void)va_arg(args, void*); // never written: a format must not write to memory
            break;
        case Ch('c'):
        case Ch('C'): {
            // %c is the format's own width, %C the other one; h and l/w force 8-bit and wide.
            bool wideArg = (conversion == Ch('c')) == wideFormat;
            if (spec.size == Size::h || spec.size == Size::hh)
                wideArg = false;
            else if (spec.size == Size::l || spec.size == Size::w)
                wideArg = true;
            const int value = va_arg(args, int);
            // The cast to unsigned char keeps a negative char from turning into a huge code point;
            // 0xE9 stays U+00E9.
            putCharacter(sink, spec, wideArg ? char32_t(value) : char32_t(static_cast<unsigned char>(value)));
            break;
        }
        case Ch('s'):
        case Ch('S'): {
            bool wideArg = (conversion == Ch('s')) == wideFormat;
            if (spec.size == Size::h || spec.size == Size::hh)
                wideArg = false;
            else if (spec.size == Size::l || spec.size == Size::w)
                wideArg = true;
            if (wideArg)
                putWideText(sink, spec, va_arg(args, const wchar_t*));
            else
                putNarrowText(sink, spec, va_arg(args, const char*));
            break;
        }
        // p already stands behind the unknown character, so %y comes out as %y. No argument is
        // fetched for it.
        default:
            // Not a conversion: the text stands as written.
            for (const Ch* q = conversionStart; q != p && !sink.full(); ++q)
                sink.putChar(char32_t(static_cast<std::make_unsigned_t<Ch>>(*q)));
            break;
        }
    }
}

// Returns the units actually written, unlike snprintf, which returns the length it would have
// needed. A null buffer or size 0 gives 0 and touches nothing.
template <typename Ch>
std::size_t formatIntoBuffer(Ch* buffer, std::size_t bufferSize, const Ch* format, va_list args)
{
    if (buffer == nullptr || bufferSize == 0)
        return 0;
    Sink<Ch> sink(buffer, bufferSize);
    va_list copy;
    // formatInto uses up the list it is given; the copy leaves the caller's args where it stood.
    va_copy(copy, args);
    formatInto(sink, format, copy);
    va_end(copy);
    return sink.finish();
}

template <typename Ch>
std::basic_string<Ch> formatIntoString(const Ch* format, va_list args)
{
    std::basic_string<Ch> out;
    // A Sink on a string never becomes full, so the whole format is processed.
    Sink<Ch> sink(&out);
    va_list copy;
    va_copy(copy, args);
    formatInto(sink, format, copy);
    va_end(copy);
    return out;
}

} // namespace

std::size_t formatV(wchar_t* buffer, std::size_t bufferSize, const wchar_t* format, va_list args)
{
    return formatIntoBuffer(buffer, bufferSize, format, args);
}

std::size_t formatV(char* buffer, std::size_t bufferSize, const char* format, va_list args)
{
    return formatIntoBuffer(buffer, bufferSize, format, args);
}

// The variable arguments cannot be passed on as they are, so they go to formatV as a va_list,
// which has to be ended before returning.
std::size_t format(wchar_t* buffer, std::size_t bufferSize, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::size_t n = formatV(buffer, bufferSize, format, args);
    va_end(args);
    return n;
}

std::size_t format(char* buffer, std::size_t bufferSize, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::size_t n = formatV(buffer, bufferSize, format, args);
    va_end(args);
    return n;
}

std::wstring formatStringV(const wchar_t* format, va_list args)
{
    return formatIntoString(format, args);
}

std::string formatStringV(const char* format, va_list args)
{
    return formatIntoString(format, args);
}

std::wstring formatString(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring out = formatStringV(format, args);
    va_end(args);
    return out;
}

std::string formatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = formatStringV(format, args);
    va_end(args);
    return out;
}

} // namespace KVutils
