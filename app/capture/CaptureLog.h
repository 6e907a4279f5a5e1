#pragma once

// The framework logger as the capture side reaches it (some messages go to the log file,
// not the network log). Before the logger exists the text goes to standard error.

#include <string>

void logToFramework(int level, const std::wstring& text);
