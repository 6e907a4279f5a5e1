#pragma once

// The status bar's two text fields as the capture side writes them, from any thread.
// The status bar takes the texts when it exists; until then they are dropped.

#include <string>

class qScopeStatusBar
{
public:
    /// The main, stretching field (at most 1023 characters, Windows format meanings).
    static void setStatusText(const wchar_t* format, ...);
    /// The second, small field (the decode time).
    static void setDecodeTimeText(const wchar_t* format, ...);

    /// Receives the texts (field 0 main, 1 decode time) on the thread that set them.
    using Output = void (*)(void* context, int field, const std::wstring& text);
    static void setOutput(Output output, void* context);
    /// True while a status bar takes the texts.
    static bool exists();
};
