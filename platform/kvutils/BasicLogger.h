#pragma once

// The logging interface that every library of the tool writes its messages through.
// Levels: 0 information, 1 warning, 2 error, 3 debug, 4 standard output.

#include <string>

namespace KVutils {

class BasicLogger
{
public:
    enum Level { kInfo = 0, kWarning = 1, kError = 2, kDebug = 3, kStdOut = 4 };

    virtual ~BasicLogger() = default;
    virtual void log(int level, const wchar_t* text) = 0;
    virtual void log(int level, const std::wstring& text) { log(level, text.c_str()); }
};

} // namespace KVutils
