/*
 * Gives tests scratch folders under one sandbox that is made on first use.
 */
#include "tests/support/TempDir.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

std::filesystem::path makeSandbox()
{
    // mkdtemp overwrites the X's in place, so pattern then holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "qscope-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create the test sandbox");
    return pattern;
}

} // namespace

const std::filesystem::path& sandboxRoot()
{
    static const std::filesystem::path root = makeSandbox();
    return root;
}

TempDir::TempDir(const std::string& prefix)
{
    static std::atomic<int> counter{0};
    m_path = sandboxRoot() / (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace testsupport
