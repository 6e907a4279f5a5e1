#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

/// The per-process scratch folder that HOME and the XDG folders point into.
const std::filesystem::path& sandboxRoot();

/// A fresh empty folder under the sandbox, removed when the object goes.
class TempDir
{
public:
    explicit TempDir(const std::string& prefix = "t");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace testsupport
