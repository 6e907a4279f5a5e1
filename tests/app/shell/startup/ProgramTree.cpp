/*
 * Builds a private folder tree around the real executable, runs it there through a shell and reads
 * back what it left. The constructor must finish the tree before anything starts, because the
 * program finds its resources, scripts and home from it. Tests then add scripts with writeScript,
 * call run, and look at the captured output or at files under the two data folders. The free
 * functions turn failures into empty results, so a missing file shows up in the test's own checks.
 */
#include "tests/app/shell/startup/ProgramTree.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace startuptest {

namespace fs = std::filesystem;

ProgramTree::ProgramTree(Kind kind, bool withResources)
{
    const fs::path program = QSCOPE_PROGRAM_PATH;
    const fs::path resources = QSCOPE_RESOURCES_DIR;
    fs::create_directories(root() / "bin");
    // A hard link keeps the program's own path inside this tree.
    fs::create_hard_link(program, root() / "bin/qScope3");
    fs::path resourcesAt;
    if (kind == Kind::Development) {
        // The temporary stream creates the marker file and closes it at once.
        std::ofstream(root() / ".pulse.properties").put('\n');
        resourcesAt = root() / "halvern/apps/qScope3/resources";
        m_scripts = root() / "halvern/apps/qScope3/scripts";
    } else {
        resourcesAt = root() / "share/qScope3";
        m_scripts = root() / "scripts";
    }
    fs::create_directories(resourcesAt.parent_path());
    if (withResources)
        fs::create_directory_symlink(resources, resourcesAt);
    fs::create_directories(m_scripts);
    // Copied from the source resources, not through the link, so it is there even without
    // resources.
    fs::copy_file(resources / "scripts/startup.lua", m_scripts / "startup.lua");
    fs::create_directories(home());
}

fs::path ProgramTree::localData(const std::string& key) const
{
    return home() / "data/Corvane" / key;
}

fs::path ProgramTree::roamingData(const std::string& key) const
{
    return home() / "config/Corvane" / key;
}

void ProgramTree::writeScript(const std::string& name, const std::string& text) const
{
    std::ofstream(m_scripts / name) << text;
}

int ProgramTree::run(const std::string& arguments)
{
    const std::string h = home().string();
    const fs::path out = root() / "output.txt";
    std::ostringstream command;
    // Every folder variable points into this tree, which keeps the user's own settings out of
    // reach. After 60 seconds timeout ends the program, and 5 seconds later it kills it; a run
    // that timed out normally returns 124.
    command << "cd '" << root().string() << "' && HOME='" << h << "' XDG_DATA_HOME='" << h << "/data'"
            << " XDG_CONFIG_HOME='" << h << "/config' XDG_DATA_DIRS='" << h << "/common'"
            << " XDG_DOCUMENTS_DIR='" << h << "/docs' XDG_CONFIG_DIRS='" << h << "/xdg'"
            << " LD_LIBRARY_PATH='" << fs::path(QSCOPE_PROGRAM_PATH).parent_path().string() << "'"
            << " QSCOPE_UNATTENDED=1 timeout -k 5 60 bin/qScope3 " << arguments << " > '" << out.string()
            << "' 2>&1";
    const int status = std::system(command.str().c_str());
    m_output = readText(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path findFile(const fs::path& folder, const std::string& prefix)
{
    fs::path found;
    std::error_code error;
    // With the error code, a folder that is not there gives an empty loop instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        // A second match makes the answer ambiguous, so neither is returned.
        if (!found.empty())
            return {};
        found = entry.path();
    }
    return found;
}

} // namespace startuptest
