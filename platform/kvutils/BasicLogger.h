#pragma once

// The logging interface of the utilities library: every logger of the program is reached
// through it. Levels are passed as plain ints.

#include <string>

namespace KVutils {

class BasicLogger
{
public:
    enum Level { Info = 0, Warning = 1, Error = 2, Debug = 3, StdOut = 4 };

    virtual ~BasicLogger() = default;
    virtual void log(int level, const char* text) = 0;
    virtual void log(int level, const wchar_t* text) = 0;
    virtual void log(int level, const std::wstring& text) = 0;
    /// Formats with the project formatter's (Windows) meaning, then logs.
    virtual void logf(int level, const wchar_t* format, ...) = 0;
};

} // namespace KVutils
