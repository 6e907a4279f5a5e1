/*
 * Connects Lua scripts to the application's environment data: stored configuration, the
 * command-line options queried so far, and directory and build information. configReadLua and
 * configWriteLua translate between the typed config store and Lua values, choosing the type from
 * the stored entry when reading and from the Lua value when writing. initLua creates the object
 * that holds the script-callable methods and registers each of them by name with its help text.
 * That object lives in m_luaFunctions, because the registrations refer to it directly.
 */
#include "framework/app/EnvData.h"

#include "framework/app/AppFunctionRegistry.h"
#include "framework/app/EnvDataLuaFunctions.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ORV {

// The stored type decides which configRead overload runs, so a script gets a value of the kind
// that was stored. An unlisted type or a failed read leaves the value as constructed, with nothing
// assigned.
LuaPlus::LuaObject EnvData::configReadLua(const wchar_t* key)
{
    LuaPlus::LuaObject value(sharedLuaState());
    switch (configGetType(key)) {
    case ConfigStore::Type_String: {
        wxString text;
        if (configRead(key, text))
            value.AssignString(sharedLuaState(), text.wc_str());
        break;
    }
    case ConfigStore::Type_Boolean: {
        bool flag = false;
        if (configRead(key, flag))
            value.AssignBoolean(sharedLuaState(), flag);
        break;
    }
    case ConfigStore::Type_Integer: {
        long number = 0;
        if (configRead(key, number))
            value.AssignInteger(sharedLuaState(), number);
        break;
    }
    case ConfigStore::Type_Float: {
        double number = 0;
        if (configRead(key, number))
            value.AssignNumber(sharedLuaState(), number);
        break;
    }
    default: break;
    }
    return value;
}

bool EnvData::configWriteLua(const wchar_t* key, LuaPlus::LuaObject value)
{
    if (value.IsBoolean())
        return configWrite(key, value.GetBoolean());
    if (value.IsString()) {
        const std::wstring text = value.GetString();
        return configWrite(key, text.c_str());
    }
    // Nil, tables and functions end here with nothing written, so assigning nil does not erase a
    // key.
    if (!value.IsNumber())
        return false;
    // Whole numbers within 32 bits go out as long, others as double: 3.0 is written as integer 3,
    // 2.5 as a double, and 4294967297 is out of range and becomes 4294967296 through the float
    // cast. The range test must come before the int32 cast below, since converting NaN, infinity
    // or an oversized double to an integer is undefined.
    const double number = value.GetNumber();
    const bool fitsInt32 = std::isfinite(number) && number >= std::numeric_limits<std::int32_t>::min()
        && number <= std::numeric_limits<std::int32_t>::max();
    if (fitsInt32 && number == static_cast<double>(static_cast<std::int32_t>(number)))
        return configWrite(key, static_cast<long>(number));
    // Kept at single precision, as stored values always were.
    return configWrite(key, static_cast<double>(static_cast<float>(number)));
}

// Builds a fresh table on each call, so a script may change it without affecting m_queriedNames.
// Without a Lua state the result is an unassigned object, not an empty table.
LuaPlus::LuaObject EnvData::getCommandLineOptsChecked()
{
    LuaPlus::LuaObject table;
    if (LuaPlus::LuaState* state = sharedLuaState()) {
        table.AssignNewTable(state);
        lua_Integer index = 1;
        for (const std::wstring& name : m_queriedNames)
            table.SetString(index++, name.c_str());
    }
    return table;
}

void EnvData::initLua()
{
    m_luaFunctions = std::make_unique<EnvDataLuaFunctions>(*this);
    EnvDataLuaFunctions& functions = *m_luaFunctions;
    // The inner lambda refers to add's parameters by reference, so it may run only before
    // registerAppFunction returns. With registered false, the name and help are still passed on,
    // but no callable function is put in the app table.
    const auto add = [&functions](const wchar_t* name, auto member, const wchar_t* help, bool registered = true) {
        registerAppFunction(name, help, [&](LuaPlus::LuaObject& app) {
            if (registered)
                app.RegisterDirect(name, functions, member);
        });
    };
    add(L"getCmdLineChecks", &EnvDataLuaFunctions::getCmdLineChecks,
        L"Returns a table of the commandline options that have been queried.");
    add(L"readConfig", &EnvDataLuaFunctions::readConfig, L"Retrieves a value from persistent state.");
    add(L"writeConfig", &EnvDataLuaFunctions::writeConfig, L"Stores a value in persistent state.");
    add(L"getAppExecutableName", &EnvDataLuaFunctions::getAppExecutableName,
        L"Returns the Application executable name, including extension");
    add(L"getAppExecutableDir", &EnvDataLuaFunctions::getAppExecutableDir, L"Returns the Application executable directory.");
    add(L"getAppRootDir", &EnvDataLuaFunctions::getAppRootDir, L"Returns the Application Root directory.");
    add(L"getAppScriptsDir", &EnvDataLuaFunctions::getAppScriptsDir, L"Returns the Application Scripts directory.");
    add(L"getCommonUserDataDir", &EnvDataLuaFunctions::getCommonUserDataDir, L"Returns the Application Common data directory.");
    add(L"getCommonDocumentsDir", &EnvDataLuaFunctions::getCommonDocumentsDir,
        L"Returns the Application Common documents directory.");
    add(L"getCommonPluginsDir", &EnvDataLuaFunctions::getCommonPluginsDir, L"Returns the CommonPlugins directory.");
    add(L"getAppPluginsDir", &EnvDataLuaFunctions::getAppPluginsDir, L"Returns the Application Plugins directory.");
    add(L"getAppResourcesDir", &EnvDataLuaFunctions::getAppResourcesDir, L"Returns the Application Resources directory.");
    add(L"getVersion", &EnvDataLuaFunctions::getVersion, L"Returns the version number of the application.");
    add(L"isDebugBuild", &EnvDataLuaFunctions::isDebugBuild, L"Returns true if this is a Debug build of ORV.");
    add(L"isDevBuild", &EnvDataLuaFunctions::isDevBuild, L"Returns true if this is a Development build of ORV.");
    add(L"testCrash", &EnvDataLuaFunctions::testCrash, L"Causes the app to crash, in order to test crash handling");
    // m_devBuild is read once here, so it must be set before initLua runs.
    add(L"getCodebaseRootDir", &EnvDataLuaFunctions::getCodebaseRootDir, L"Returns the root of the codebase. Dev builds only.",
        m_devBuild);
}

} // namespace ORV
