#pragma once

#include <string>
#include <vector>

namespace ORV {

/// The 75 lines of "SimpleLua5API".
const std::vector<std::wstring>& simpleLua5ApiLines();
/// The 42 entries of "CompleteLua5API" (40 lines and two empty entries).
const std::vector<std::wstring>& completeLua5ApiLines();

} // namespace ORV
