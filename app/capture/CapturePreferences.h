#pragma once

// The preferences the capture side reads, by name with their defaults. They live in the
// roaming settings of the settings host; until it answers, the defaults do.

#include <string>

int readIntPreference(const wchar_t* key, int defaultValue);
std::wstring readStringPreference(const wchar_t* key, const wchar_t* defaultValue);
/// Writes the ring size preference ("qScope-RingBufferSize"); defined with the program's
/// preferences (app/src/qScopePreferences).
void setPreference(int value);
