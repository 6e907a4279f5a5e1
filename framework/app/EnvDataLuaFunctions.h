/*
 * Gives Lua scripts a set of member functions over one EnvData. Calls are forwarded to m_env, and
 * names, folders and the version are converted from wxString to std::wstring on the way out.
 * Nothing is cached here, so a script sees the environment as it is at the time of the call.
 */
#pragma once

#include "framework/app/EnvData.h"

namespace ORV {

// The functions scripts call, each a member so Lua can bind it to this environment.
class EnvDataLuaFunctions
{
public:
    explicit EnvDataLuaFunctions(EnvData& env)
        : m_env(env)
    {
    }

    LuaPlus::LuaObject getCmdLineChecks() { return m_env.getCommandLineOptsChecked(); }
    LuaPlus::LuaObject readConfig(const wchar_t* key) { return m_env.configReadLua(key); }
    bool writeConfig(const wchar_t* key, LuaPlus::LuaObject value) { return m_env.configWriteLua(key, std::move(value)); }
    std::wstring getAppExecutableName() { return m_env.getAppExeName().ToStdWstring(); }
    std::wstring getAppExecutableDir() { return m_env.getAppExecutableDir().ToStdWstring(); }
    std::wstring getAppRootDir() { return m_env.getAppRootDir().ToStdWstring(); }
    std::wstring getAppScriptsDir() { return m_env.getAppScriptsDir().ToStdWstring(); }
    std::wstring getCommonUserDataDir() { return m_env.getCommonUserDataDir().ToStdWstring(); }
    std::wstring getCommonDocumentsDir() { return m_env.getCommonDocumentsDir().ToStdWstring(); }
    std::wstring getCommonPluginsDir() { return m_env.getCommonPluginsDir().ToStdWstring(); }
    std::wstring getAppPluginsDir() { return m_env.getAppPluginsDir().ToStdWstring(); }
    std::wstring getAppResourcesDir() { return m_env.getAppResourcesDir().ToStdWstring(); }
    std::wstring getVersion() { return m_env.getVersionNumber().ToStdWstring(); }
    // EnvData answers this with a constant false.
    bool isDebugBuild() { return m_env.isDebugBuild(); }
    bool isDevBuild() { return m_env.isDevBuild(); }
    void testCrash() { m_env.testCrash(); }
    // This is the folder above "bin", which getAppRootDir does not return for an installed tree.
    std::wstring getCodebaseRootDir() { return m_env.getRootDir().ToStdWstring(); }

private:
    // Not owned: the environment must outlive this object.
    EnvData& m_env;
};

} // namespace ORV
