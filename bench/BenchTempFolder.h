#pragma once

// A benchmark's own temporary folder: made under TMPDIR (or /tmp), named in TMPDIR for the
// run so the automatic backup and every other temporary file land in it, removed with all
// its contents at the end.

#include <cstdlib>
#include <filesystem>
#include <string>

class BenchTempFolder
{
public:
    explicit BenchTempFolder(const char* name)
    {
        const char* base = std::getenv("TMPDIR");
        if (base != nullptr && *base != 0)
            m_previous = base;
        std::string pattern = (m_previous.empty() ? std::string("/tmp") : m_previous) + "/" + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
            setenv("TMPDIR", m_path.c_str(), 1);
        }
    }
    ~BenchTempFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
        if (m_previous.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_previous.c_str(), 1);
    }
    BenchTempFolder(const BenchTempFolder&) = delete;
    BenchTempFolder& operator=(const BenchTempFolder&) = delete;

    /// Empty when the folder could not be made.
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
};
