/*
 * Gives a test a temporary folder tree, a host running on it, and helpers that read and write
 * whole files as bytes. HostFolders makes the tree and must outlive RunningHost, which hands the
 * paths to init, runs init2 and then turns auto-save on for both settings databases. A file that
 * start-up should find therefore has to be written after the folders are made and before the host
 * is.
 */
#pragma once

// A host started as the program starts it, on folders inside a temporary directory.

#include "kvx2/src/Database.h"
#include "kvx2/src/HostApplication.h"
#include "tests/kvx2/src/HostLogger.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kvxtest {

class HostFolders
{
public:
    HostFolders()
    {
        for (const char* folder : {"root", "resources/defaults/settings", "local", "roaming", "common"})
            std::filesystem::create_directories(m_dir.path() / folder);
    }
    std::filesystem::path path(const std::string& relative) const { return m_dir.path() / relative; }
    // Ends in a slash because the host appends to it directly: its widget shader path is the
    // resources folder followed by "shaders/widgets/".
    std::wstring folder(const std::string& relative) const { return KVutils::utf8ToWide((m_dir.path() / relative).string()) + L"/"; }
    std::filesystem::path roamingFile() const { return path("roaming/RoamingUserSettings.xml"); }
    std::filesystem::path roamingDefaults() const { return path("resources/defaults/settings/DefaultRoamingUserSettings.xml"); }

private:
    testsupport::TempDir m_dir;
};

inline std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& file, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the caller goes on. Earlier content is replaced.
    std::ofstream(file, std::ios::binary) << text;
}

/// Starts in the constructor (init, init2, auto-save on) and stops in stop() or the destructor.
class RunningHost
{
public:
    /// With createDevice the host also makes its GL device (deviceError says why it failed).
    RunningHost(const HostFolders& folders, HostLogger& logger, bool development = false, bool createDevice = false,
                kvx::UIServices* ui = nullptr)
    {
        host = std::make_unique<kvx::HostApplication>();
        host->init(L"qScope3", L"3.0.61.0", folders.folder("root").c_str(), folders.folder("resources").c_str(),
                   folders.folder("root/scripts").c_str(), folders.folder("local").c_str(),
                   folders.folder("roaming").c_str(), folders.folder("common").c_str(), development, &logger, ui,
                   createDevice, false, deviceError);
        host->init2();
        host->getLocalUserSettings()->enableAutoSave(true);
        host->getRoamingUserSettings()->enableAutoSave(true);
    }
    ~RunningHost() { stop(); }
    kvx::String deviceError;
    void stop()
    {
        // Makes a second call do nothing, so a test may stop the host early and the destructor can
        // still call this.
        if (host) {
            host->term();
            host.reset();
        }
    }
    std::unique_ptr<kvx::HostApplication> host;
};

} // namespace kvxtest
