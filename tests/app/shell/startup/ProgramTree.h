#pragma once

// A throw-away tree to start the real program in: the executable linked into <root>/bin,
// the repository's resources linked where the environment looks, a scripts folder of the
// test's own and a home of its own. As a development tree (the marker file) the resources
// sit under halvern/apps/qScope3/; as an installed tree under share/qScope3 with the
// scripts in <root>/scripts.

#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>

namespace startuptest {

class ProgramTree
{
public:
    enum class Kind { Development, Installed };

    explicit ProgramTree(Kind kind = Kind::Development, bool withResources = true);

    const std::filesystem::path& root() const { return m_dir.path(); }
    const std::filesystem::path& scripts() const { return m_scripts; }
    std::filesystem::path home() const { return root() / "home"; }
    /// The configuration root key of a development tree: named after its root folder.
    std::string devKey() const { return "qScope3Dev_" + root().filename().string(); }
    /// The local user-data folder of the program's configuration root key.
    std::filesystem::path localData(const std::string& key) const;
    std::filesystem::path roamingData(const std::string& key) const;

    /// Writes a script into the scripts folder.
    void writeScript(const std::string& name, const std::string& text) const;
    /// Starts the program with the arguments under a time limit, unattended (message
    /// boxes go to standard error); the exit code, or -1 when it did not end normally.
    int run(const std::string& arguments = "-nosplash");
    const std::string& output() const { return m_output; }

private:
    testsupport::TempDir m_dir{"program"};
    std::filesystem::path m_scripts;
    std::string m_output;
};

/// The whole text of a file, empty when it cannot be read.
std::string readText(const std::filesystem::path& path);
/// The one file in folder whose name starts with prefix, empty when none or several.
std::filesystem::path findFile(const std::filesystem::path& folder, const std::string& prefix);

/// A user.lua ending: exit once the application reports it is fully up.
inline constexpr const char* exitWhenUp = R"(
ExitWhenUp = {}
function ExitWhenUp.up(self) app.exit() end
local handlers = EVENTS.APPLICATION_FULLY_UP
handlers[#handlers + 1] = ExitWhenUp.up
handlers[#handlers + 1] = ExitWhenUp
)";

} // namespace startuptest
