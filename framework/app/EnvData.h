#pragma once

// The environment of a running application: names, version, folders, the build stamp,
// the typed configuration store, the lazily declared command line and session counters.
//
// Folders use "/" and always end in one. A tree whose root folder (the parent of the
// nearest "bin" above the executable) holds ".pulse.properties" is a development tree.

#include "framework/app/BuildStampInfo.h"
#include "framework/app/ConfigStore.h"
#include "framework/app/ORVCoreExport.h"
#include "platform/luaplus/LuaObject.h"

#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

namespace ORV {

class CommandLine;
class EnvDataLuaFunctions;

class ORVCORE_API EnvData
{
public:
    /// executablePath: empty for the running executable; a test names another.
    EnvData(void* buildStampBlock, const wxString& productId, const wxString& displayName, int argc, wchar_t** argv,
        int versionMajor, int versionMinor, int versionRelease, int versionRevision, wxString specialString,
        const wxString& appRelativePath, const wxString& vendor, unsigned long clockTicksPerSecond,
        const wxString& executablePath = wxString());
    virtual ~EnvData();

    EnvData(const EnvData&) = delete;
    EnvData& operator=(const EnvData&) = delete;

    // Names and version.
    const wxString& getProductId() const { return m_productId; }
    const wxString& getAppDisplayName() const { return m_displayName; }
    const wxString& getAppLongDisplayName() const { return m_longDisplayName; }
    const wxString& getVendor() const { return m_vendor; }
    const wxString& getAppExeName() const { return m_exeName; }
    int getVersionMajor() const { return m_versionMajor; }
    int getVersionMinor() const { return m_versionMinor; }
    int getVersionRelease() const { return m_versionRelease; }
    int getVersionRevision() const { return m_versionRevision; }
    const wxString& getVersionSpecialString() const { return m_specialString; }
    unsigned long getClockTicksPerSecond() const { return m_clockTicksPerSecond; }
    const BuildStampInfo& getBuildStampInfo() const { return m_buildStamp; }
    ConfigStore* getAppConfig() const { return m_config.get(); }
    const wxString& getConfigRootKey() const { return m_configRootKey; }
    bool isDevBuild() const { return m_devBuild; }
    bool isDevBuildCmd() const { return m_devBuild; }
    bool isDebugBuild() const { return false; }

    /// The display name without the characters a file name may not hold.
    wxString getAppDisplayNameAsLegalFilename() const;
    /// "3.0.61" for 3.0.61.0, "3.0.0.5" for 3.0.0.5, "3.0" for 3.0.0.0.
    wxString getVersionNumber() const;
    /// The version number, then " " and the special text, then "-RC<n>" for an RC stamp.
    wxString getFullVersionString() const;
    std::wstring getFullCommandLine() const { return m_fullCommandLine; }
    wxString getPluginConfigKey(int n) const;

    // Folders.
    wxString getRootDir() const { return m_rootDir; }
    wxString getAppExecutableDir() const { return m_exeDir; }
    wxString getAppRootDir() const;
    wxString getAppScriptsDir() const;
    wxString getAppDocsDir() const;
    wxString getAppResourcesDir() const;
    wxString getPluginsDir() const;
    wxString getCommonPluginsDir() const;
    wxString getAppPluginsDir() const;
    wxString getLocalUserDataDir() const { return m_localUserDataDir; }
    wxString getRoamingUserDataDir() const { return m_roamingUserDataDir; }
    wxString getCommonUserDataDir() const { return m_commonUserDataDir; }
    wxString getUserDocumentsDir() const { return m_userDocumentsDir; }
    wxString getCommonDocumentsDir() const { return m_commonDocumentsDir; }
    wxString getBuildToolsDir() const { return m_buildToolsDir; }
    void setAppPluginsDirBaseName(const wchar_t* name);

    // Configuration store: false (or type 0) for a null key or a missing store.
    int configGetType(const wchar_t* key) const;
    bool configWrite(const wchar_t* key, const wchar_t* value);
    bool configWrite(const wchar_t* key, long value);
    bool configWrite(const wchar_t* key, double value);
    bool configWrite(const wchar_t* key, bool value);
    /// True only for a string entry; out is changed only on success.
    bool configRead(const wchar_t* key, wxString& out) const;
    bool configRead(const wchar_t* key, long& out) const;
    bool configRead(const wchar_t* key, double& out) const;
    bool configRead(const wchar_t* key, bool& out) const;

    // Command line: each name is declared when first asked for.
    /// A switch; also set when "<name>.on" exists in the executable folder.
    bool isCmdLineOptSet(const wchar_t* name);
    bool isCmdLineOptSet(const wchar_t* name, wxString& value);
    bool isCmdLineOptSet(const wchar_t* name, long& value);
    /// Every switch and option name asked for so far, in first-query order.
    const std::vector<std::wstring>& getQueriedCmdLineNames() const { return m_queriedNames; }

    // Session counters in "sessionID": uptime seconds, start-ups, shut-downs.
    void readSessionID(long& uptime, long& startups, long& shutdowns) const;
    void writeSessionID(long uptime, long startups, long shutdowns);
    void incStartupCount();
    void incShutdownCount();
    void startUptimeTimer() {}
    void stopUptimeTimer();

    /// Raises a fatal signal so the crash handling runs; does not return.
    [[noreturn]] void testCrash();

    // Lua, in the script manager's shared state.
    /// nil unless the entry exists: a string, boolean, integer or floating number.
    LuaPlus::LuaObject configReadLua(const wchar_t* key);
    /// Booleans, strings and numbers (whole 32-bit ones as integers, others as floats);
    /// anything else writes nothing and gives false.
    bool configWriteLua(const wchar_t* key, LuaPlus::LuaObject value);
    /// A new table of the queried names, in first-query order.
    LuaPlus::LuaObject getCommandLineOptsChecked();
    /// Registers the environment's app functions; call once the script manager exists.
    void initLua();

private:
    void findRootFolder();
    void findUserFolders();
    bool declareAndFind(const wchar_t* name, int kind);

    wxString m_productId;
    wxString m_displayName;
    wxString m_vendor;
    wxString m_rootDir;
    wxString m_buildToolsDir;
    wxString m_exeName;
    wxString m_exeDir;
    wxString m_devAppRootDir;
    wxString m_longDisplayName;
    wxString m_localUserDataDir;
    wxString m_roamingUserDataDir;
    wxString m_commonUserDataDir;
    wxString m_userDocumentsDir;
    wxString m_commonDocumentsDir;
    wxString m_pluginsBaseName;
    int m_versionMajor;
    int m_versionMinor;
    int m_versionRelease;
    int m_versionRevision;
    wxString m_specialString;
    BuildStampInfo m_buildStamp;
    std::unique_ptr<CommandLine> m_commandLine;
    std::vector<std::wstring> m_queriedNames;
    std::unique_ptr<ConfigStore> m_config;
    wxString m_configRootKey;
    std::wstring m_fullCommandLine;
    bool m_devBuild = false;
    unsigned long m_clockTicksPerSecond;
    wxString m_rootFolderName;
    std::unique_ptr<EnvDataLuaFunctions> m_luaFunctions;
};

} // namespace ORV
