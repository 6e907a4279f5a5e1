#pragma once

// A growable wide text that callers append to and reuse (reset keeps the storage).

#include "platform/kvutils/Format.h"

#include <cstdarg>
#include <cstddef>
#include <string>

namespace KVutils {

class StringBuilder
{
public:
    void append(const wchar_t* text)
    {
        if (text != nullptr)
            m_text.append(text);
    }
    void append(const std::wstring& text) { m_text.append(text); }
    void append(wchar_t c) { m_text.push_back(c); }

    /// Appends a printf-style wide format with the project formatter's meaning.
    void appendf(const wchar_t* format, ...)
    {
        va_list args;
        va_start(args, format);
        m_text.append(formatStringV(format, args));
        va_end(args);
    }

    void reset() { m_text.clear(); }
    const wchar_t* text() const { return m_text.c_str(); }
    std::size_t length() const { return m_text.size(); }
    const std::wstring& string() const { return m_text; }

private:
    std::wstring m_text;
};

} // namespace KVutils
