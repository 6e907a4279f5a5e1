#pragma once

// The network log: the program's printf-style log. Every message of the capture side goes
// through print, from any thread. The network-log panel takes the lines when it exists;
// before that (and in headless runs) they go to standard error.

#include <string>

class qScopeNetLog
{
public:
    /// Formats (Windows format meanings, at most 1023 characters) and appends one line:
    /// level 0 normal, 1 warning colour, 2 error colour.
    static void print(int level, const wchar_t* format, ...);

    /// Receives every line, on the thread that printed it, in order.
    using Output = void (*)(void* context, int level, const std::wstring& line);
    /// Installs where lines go (null restores standard error).
    static void setOutput(Output output, void* context);
    /// True while an output other than standard error takes the lines.
    static bool hasOutput();
};
