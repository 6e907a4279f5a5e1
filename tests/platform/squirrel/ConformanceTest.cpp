// Every script of the conformance folder runs in a fresh VM; its output must equal the
// .out file beside it.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ConformanceList.h"

#include "tests/platform/squirrel/ScriptRunner.h"

namespace {

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> scripts()
{
    std::vector<std::string> names = {SQUIRREL_CONFORMANCE_SCRIPTS};
    std::sort(names.begin(), names.end());
    return names;
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, OutputMatches)
{
    std::filesystem::path dir(SQUIRREL_CONFORMANCE_DIR);
    std::string source = readFile(dir / (GetParam() + ".nut"));
    std::string expected = readFile(dir / (GetParam() + ".out"));
    std::wstring out;
    HSQUIRRELVM v = sqtest::openVM(&out);
    // The benchmark-style scripts take seconds in a sanitizer build on a loaded machine; the
    // short budget of the test VM is for runaway scripts, not them. The budget script keeps it: it
    // is the one that shows the budget stopping a script.
    if (GetParam() != "budget")
        sq_setexecutionlimits(v, 0, 120000, 0);
    // A script opening with this line runs under the standard error handlers.
    if (source.rfind("// with the standard error handlers", 0) == 0)
        sqstd_seterrorhandlers(v);
    sqtest::runScript(v, sqtest::fromUtf8(source), sqtest::fromUtf8(GetParam() + ".nut").c_str());
    sq_close(v);
    EXPECT_EQ(expected, sqtest::toUtf8(out));
}

INSTANTIATE_TEST_SUITE_P(Scripts, Conformance, ::testing::ValuesIn(scripts()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

} // namespace
