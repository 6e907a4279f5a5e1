#pragma once

// The debugger-output channel: raw UTF-8 written to the standard-error descriptor as it was
// when the library loaded, never through std::cerr (which the logger redirects here).

#include <string_view>

namespace ORV {

void writeDebugOutput(std::wstring_view text);

} // namespace ORV
