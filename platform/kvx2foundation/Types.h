#pragma once

// Text and array value types of the foundation layer. Text is wide (wchar_t).

#include <string>
#include <vector>

namespace kvx {

using String = std::wstring;
using StringArray = std::vector<String>;
using IntArray = std::vector<int>;
using UIntArray = std::vector<unsigned>;
using BoolArray = std::vector<bool>;
using FloatArray = std::vector<float>;
using DoubleArray = std::vector<double>;

} // namespace kvx
