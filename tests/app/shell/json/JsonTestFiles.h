#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace jsontest {

/// The bytes of a fixture file beside these tests.
inline std::string readFixture(const std::string& name)
{
    std::ifstream file(std::string(QSCOPE_SHELL_TEST_DATA) + "/json/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace jsontest
