/*
 * Gives Lua scripts access to the running program through functions registered in the global
 * tables "ui" and "qscope". A "qscope" call enters a qScopeLuaAPI member, which checks the
 * arguments before it acts, usually through the current Host, and then pushes any result. The two
 * "ui" functions go straight to the main frame instead. The built-in Host looks up the connection
 * and the main frame again at every call, so either may appear or vanish between calls. Eye
 * offsets travel the other way: from construction to destruction, a callback installed here reads
 * them out of a Lua global.
 */
#include "app/shell/qScopeLuaAPI.h"

#include "app/capture/qScopeBufferSettings.h"
#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeNetBuffer.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeNetLog.h"
#include "app/src/qScopePreferences.h"
#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/KVSimpleMultiOptionDialog.h"
#include "platform/kvwidgets/LuaArgumentProcessor.h"
#include "platform/luaplus/LuaCall.h"
#include "platform/luaplus/LuaState.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <lua.hpp>

#include <cstdarg>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

// Null while there is no application context or the context has no connection, so callers test the
// result before using it.
qScopeConnection* programConnection()
{
    return gAppContext != nullptr ? gAppContext->connection : nullptr;
}

// Serves as parent for the dialogs and may be null when no main frame exists.
wxWindow* mainWindow()
{
    return gMainFrame;
}

// The running program: its connection, frame store, main frame and preferences.
class ProgramHost : public qScopeLuaAPI::Host
{
public:
    std::wstring getConnectionTarget() override { return qScopePreferences::targetIP(); }
    void setConnectionTarget(const std::wstring& target) override { setPreference(target.c_str()); }
    bool showConnectionTargetDialog() override
    {
        // Without a main frame no dialog is shown, and the script gets the same false as for a
        // dialog that did not end with Accept.
        return gMainFrame != nullptr && gMainFrame->showConnectionTargetDialog();
    }
    bool showBufferSettingsDialog() override
    {
        qScopeConnection* connection = programConnection();
        // The dialog takes the connection by reference, so it cannot be made without one; the
        // script then sees false, as it does when the dialog ends with anything but OK.
        if (connection == nullptr)
            return false;
        qScopeBufferSettings dialog(mainWindow(), *connection);
        return dialog.ShowModal() == qScopeBufferSettings::idOK;
    }
    bool isConnected() override
    {
        const qScopeConnection* connection = programConnection();
        return connection != nullptr && connection->isOpen();
    }
    bool connect() override
    {
        qScopeConnection* connection = programConnection();
        return connection != nullptr && connection->connect(nullptr);
    }
    bool requestDisconnect() override
    {
        if (!isConnected())
            return false;
        // The pointer needs no test of its own here: isConnected() has just returned true, which
        // requires a connection that exists and is open.
        programConnection()->disconnect(false);
        return true;
    }
    std::wstring userGuideAddress() override
    {
        // Both folders stay empty when there is no environment data, and the guide's file address
        // is then built from relative paths.
        std::wstring resources, docs;
        if (const ORV::EnvData* env = ORV::gORV.envData) {
            resources = env->getAppResourcesDir().ToStdWstring();
            docs = env->getAppDocsDir().ToStdWstring();
        }
        // The file address is only handed to the preferences; what they return is the address that
        // gets opened.
        return qScopePreferences::userGuideAddress(userGuideFileAddress(resources, docs).c_str());
    }
    bool openAddress(const std::wstring& address) override { return wxLaunchDefaultBrowser(address); }
    void showLoadDialog() override
    {
        // With no connection there is no frame store to load into, so the request does nothing and
        // the script is not told. Loading a file, saving and importing below behave the same way.
        if (qScopeConnection* connection = programConnection())
            connection->netBuffer().showLoadDialog(mainWindow());
    }
    std::wstring autoBackupPath() override { return qScopeNetBuffer::getAutoBackupPath(); }
    bool fileExists(const std::wstring& path) override { return wxFileName::FileExists(path); }
    void loadFile(const std::wstring& path) override
    {
        if (qScopeConnection* connection = programConnection())
            connection->netBuffer().loadFile(path);
    }
    void showSaveDialog(bool slice) override
    {
        if (qScopeConnection* connection = programConnection())
            connection->netBuffer().showSaveDialog(mainWindow(), slice);
    }
    void importNetStream() override
    {
        if (qScopeConnection* connection = programConnection())
            connection->importNetworkStream();
    }
    bool askMergeFiles(std::wstring& captureA, std::wstring& captureB) override
    {
        // The names given to the two items are the ones used to read the chosen files back, so
        // they have to stay the same in both places.
        kvui::KVSimpleMultiOptionDialog dialog(mainWindow(), L"QPK3 Merge");
        dialog.addFilenameItem(L"Capture A", L"Capture A", L"qpk3", L"qScope3 Captures", wxEmptyString);
        dialog.addFilenameItem(L"Capture B", L"Capture B", L"qpk3", L"qScope3 Captures", wxEmptyString);
        // Any other ending leaves both output strings as the caller passed them.
        if (dialog.ShowModal() != qScopeFrame::dialogOkId)
            return false;
        captureA = dialog.getFilenameValue(L"Capture A").ToStdWstring();
        captureB = dialog.getFilenameValue(L"Capture B").ToStdWstring();
        return true;
    }
    void runMerge(const std::wstring& captureA, const std::wstring& captureB) override
    {
        runMergeOperation(captureA, captureB);
    }
};

// Declares the named arguments and reads the call; a refused call raises
// "Invalid parameters to <name>()".
void processArguments(lua_State* L, kvui::LuaArgumentProcessor& arguments, const char* function,
                      std::initializer_list<const wchar_t*> names = {})
{
    // The names must be declared before process() runs, because that call checks the script's
    // arguments against them.
    for (const wchar_t* name : names)
        arguments.addRequiredArgument(name);
    // luaL_error does not return, so callers can read the arguments afterwards without testing for
    // failure.
    if (!arguments.process(L))
        luaL_error(L, "Invalid parameters to %s()", function);
}

void checkNoArguments(lua_State* L, const char* function)
{
    // No argument is declared and none is read back; the processor exists only to accept or refuse
    // the call.
    kvui::LuaArgumentProcessor arguments(false, true);
    processArguments(L, arguments, function);
}

// Title for message boxes; the fixed name stands in when there is no environment data.
wxString displayName()
{
    return ORV::gORV.envData != nullptr ? ORV::gORV.envData->getAppDisplayName() : wxString(L"qScope");
}

// Formats into a fixed buffer of 4096 wide characters, then converts to UTF-8, the form in which
// this code passes text to Lua. The caller starts and ends the argument list.
std::string formatForLua(const wchar_t* format, va_list args)
{
    wchar_t buffer[4096];
    const std::size_t length = KVutils::formatV(buffer, 4096, format, args);
    return KVutils::wideToUtf8(std::wstring(buffer, length));
}

// Registered as a plain function because it needs nothing from the API object. A script gets false
// both when there is no main frame and when the frame refuses the layout, whereas a bad argument
// raises a Lua error.
int luaSwitchLayout(lua_State* L)
{
    kvui::LuaArgumentProcessor arguments(false, true);
    arguments.addRequiredArgument(L"name");
    if (!arguments.process(L))
        return luaL_error(L, "Invalid parameters to switchLayout");
    wxString name;
    if (!arguments.getArgAsString(L"name", name))
        return luaL_argerror(L, 1, "Wrong type for layout name");
    const bool switched = gMainFrame != nullptr && gMainFrame->switchToLayout(name);
    lua_pushboolean(L, switched ? 1 : 0);
    return 1;
}

int luaGetWindowFirst(lua_State* L)
{
    kvui::LuaArgumentProcessor arguments(false, true);
    arguments.addRequiredArgument(L"path");
    if (!arguments.process(L))
        return luaL_error(L, "Invalid parameters to getWindow");
    wxString path;
    if (!arguments.getArgAsString(L"path", path))
        return luaL_argerror(L, 1, "Wrong type for path");
    // The pushed value is already on the Lua stack, and the returned count tells Lua how many
    // results to take.
    return qScopeFrame::pushWindowAtPath(L, path);
}

} // namespace

void luaError(lua_State* L, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // The text has to be complete before va_end, since lua_error leaves this function without
    // coming back.
    const std::string text = formatForLua(format, args);
    va_end(args);
    lua_pushstring(L, text.c_str());
    lua_error(L);
    // Never reached, because lua_error does not return; the loop keeps the function from having a
    // path that ends normally.
    for (;;) {
    }
}

// Like luaError, but Lua adds the position of the offending argument, counted from 1, and the name
// of the called function where it can tell.
void luaArgError(lua_State* L, int argument, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatForLua(format, args);
    va_end(args);
    luaL_argerror(L, argument, text.c_str());
    for (;;) {
    }
}

qScopeBuildFacts currentBuildFacts()
{
    qScopeBuildFacts facts;
    const ORV::EnvData* env = ORV::gORV.envData;
    // Without environment data the facts keep their default values, so callers still get an object
    // they can use.
    if (env == nullptr)
        return facts;
    facts.displayName = env->getAppDisplayName().ToStdWstring();
    facts.longDisplayName = env->getAppLongDisplayName().ToStdWstring();
    facts.rootDir = env->getAppRootDir().ToStdWstring();
    facts.resourcesDir = env->getAppResourcesDir().ToStdWstring();
    facts.version = env->getVersionNumber().ToStdWstring();
    facts.stampValid = env->getBuildStampInfo().isValid();
    facts.buildDate = env->getBuildStampInfo().getBuildDate();
    facts.buildNumber = env->getBuildStampInfo().getBuildNumber();
    return facts;
}

// Replaces the four $(...) macros in a text. With long name "Scope", version "1.2", date "May 1"
// and number 7, $(Build) becomes "Scope v.1.2 (May 1 [7]) (64-bit)"; without a valid stamp it
// becomes "Version 1.2 (64-bit)".
std::wstring demacroize(const std::wstring& text, const qScopeBuildFacts& facts)
{
    std::wstring build = facts.stampValid
        ? KVutils::formatString(L"%s v.%s (%s [%i])", facts.longDisplayName.c_str(), facts.version.c_str(),
                                facts.buildDate.c_str(), facts.buildNumber)
        : KVutils::formatString(L"Version %s", facts.version.c_str());
    build += L" (64-bit)";
    kvui::KVMacroReplacementTool tool(false, false);
    tool.addMacroReplacement(L"$(AppName)", facts.displayName, true, true);
    tool.addMacroReplacement(L"$(AppRoot)", facts.rootDir, true, true);
    tool.addMacroReplacement(L"$(AppResources)", facts.resourcesDir, true, true);
    tool.addMacroReplacement(L"$(Build)", build, true, true);
    return tool.changeMacrosToReplacements(text, 0).ToStdWstring();
}

std::wstring userGuideFileAddress(const std::wstring& resourcesDir, const std::wstring& docsDir)
{
    // The folder and file name are joined as they are, so a non-empty folder must already end with
    // a separator.
    const wxFileName installed(resourcesDir + L"docs/user-guide.md");
    const wxFileName development(docsDir + L"user-guide.md");
    // The development copy is chosen only when it exists and the installed one does not. When
    // neither exists, the result is the installed address, so the caller always gets one and a
    // failure shows up on opening.
    const wxFileName& guide = !installed.FileExists() && development.FileExists() ? development : installed;
    return wxFileName::FileNameToURL(guide).ToStdWstring();
}

// m_host is initialised from m_programHost, so the class must declare m_programHost first: members
// are initialised in declaration order, not in the order written here.
qScopeLuaAPI::qScopeLuaAPI(LuaPlus::LuaState* state)
    : m_state(state), m_programHost(std::make_unique<ProgramHost>()), m_host(m_programHost.get())
{
    LuaPlus::LuaObject globals = state->GetGlobals();
    LuaPlus::LuaObject ui = globals.GetByName(L"ui");
    if (ui.IsNil())
        ui = globals.CreateTable(L"ui");
    // An existing "ui" table is kept and only gains two entries, so whatever else is in it
    // survives. A global "ui" that is neither nil nor a table is left alone, and the two functions
    // are then not registered.
    if (ui.IsTable()) {
        ui.Register(L"switchLayout", &luaSwitchLayout);
        ui.Register(L"getWindow", &luaGetWindowFirst);
    }
    // A fresh table, whatever the global held; the script interface registers into it.
    m_qscope = globals.CreateTable(L"qscope");
    // Pairs each script name with the member that serves it; a new script function needs a row
    // here. All members share one signature and return the number of results they pushed.
    const struct
    {
        const wchar_t* name;
        int (qScopeLuaAPI::*member)(LuaPlus::LuaState*);
    } functions[] = {
        {L"getConnectionTarget", &qScopeLuaAPI::getConnectionTarget},
        {L"setConnectionTarget", &qScopeLuaAPI::setConnectionTarget},
        {L"showConnectionTargetDialog", &qScopeLuaAPI::showConnectionTargetDialog},
        {L"showBufferSettingsDialog", &qScopeLuaAPI::showBufferSettingsDialog},
        {L"connect", &qScopeLuaAPI::connect},
        {L"disconnect", &qScopeLuaAPI::disconnect},
        {L"isConnected", &qScopeLuaAPI::isConnected},
        {L"showUserGuide", &qScopeLuaAPI::showUserGuide},
        {L"demacroizeString", &qScopeLuaAPI::demacroizeString},
        {L"loadQPK", &qScopeLuaAPI::loadQPK},
        {L"loadAutobak", &qScopeLuaAPI::loadAutobak},
        {L"saveQPK", &qScopeLuaAPI::saveQPK},
        {L"saveTimeSliceQPK", &qScopeLuaAPI::saveTimeSliceQPK},
        {L"importNetStream", &qScopeLuaAPI::importNetStream},
        {L"startMergeOp", &qScopeLuaAPI::startMergeOp},
    };
    // Each entry is registered with this object as its target, so the object has to stay alive for
    // as long as scripts may call the functions.
    for (const auto& function : functions)
        m_qscope.Register(function.name, *this, function.member);
    // The demo (scripts/run --demo) asks the start-up script to connect and names its own
    // start-up script folder; scripts have no os library to read the environment themselves.
    if (const char* demo = std::getenv("QSCOPE_DEMO_CONNECT"); demo != nullptr && *demo != 0)
        globals.SetBoolean(L"QSCOPE_DEMO_CONNECT", true);
    // An unset or empty variable leaves the global untouched. Here the variable's text itself is
    // passed on, while the connect flag above becomes true for any non-empty text, even "0".
    if (const char* folder = std::getenv("QSCOPE_DEMO_SCRIPTS"); folder != nullptr && *folder != 0)
        globals.SetString(L"QSCOPE_DEMO_SCRIPTS", KVutils::utf8ToWide(folder).c_str());

    // The callback captures this object by pointer, which is why the destructor has to take it out
    // again.
    qScopeSeams::installEyeOffsetSource(
        [this](std::uint32_t bodyId, float offset[3]) { return lookupEyeOffset(bodyId, offset); });
}

qScopeLuaAPI::~qScopeLuaAPI()
{
    qScopeSeams::installEyeOffsetSource(nullptr);
}

// Fetched anew at each lookup, so a script may fill or replace the table at any time after
// construction.
LuaPlus::LuaObject qScopeLuaAPI::getEyeOffsetsTable() const
{
    return m_state->GetGlobals().GetByName(L"KvHvEyeOffsetsTable");
}

// Tells a missing table apart from a bad entry, so the caller can treat the two differently. The
// offsets are valid only with Found: for an entry {1, 2, true} the first two floats are already
// overwritten when the third value is refused.
qScopeSeams::EyeOffsetLookup qScopeLuaAPI::lookupEyeOffset(std::uint32_t bodyId, float offset[3]) const
{
    const LuaPlus::LuaObject table = getEyeOffsetsTable();
    if (!table.IsTable())
        return qScopeSeams::EyeOffsetLookup::NoTable;
    const LuaPlus::LuaObject entry = table.GetByIndex(lua_Integer(bodyId));
    if (!entry.IsTable())
        return qScopeSeams::EyeOffsetLookup::InvalidEntry;
    for (int i = 0; i < 3; ++i) {
        // Lua arrays count from 1, so entries 1 to 3 fill offset[0] to offset[2].
        const LuaPlus::LuaObject value = entry.GetByIndex(i + 1);
        if (!value.IsNumber())
            return qScopeSeams::EyeOffsetLookup::InvalidEntry;
        offset[i] = float(value.GetNumber());
    }
    return qScopeSeams::EyeOffsetLookup::Found;
}

// Null brings back the built-in host, which is kept throughout. A host passed in is not owned and
// must outlive its use here.
void qScopeLuaAPI::setHost(Host* host)
{
    m_host = host != nullptr ? host : m_programHost.get();
}

int qScopeLuaAPI::getConnectionTarget(LuaPlus::LuaState* state)
{
    lua_State* L = state->GetCState();
    checkNoArguments(L, "getConnectionTarget");
    lua_pushstring(L, KVutils::wideToUtf8(m_host->getConnectionTarget()).c_str());
    return 1;
}

int qScopeLuaAPI::setConnectionTarget(LuaPlus::LuaState* state)
{
    lua_State* L = state->GetCState();
    kvui::LuaArgumentProcessor arguments(false, true);
    processArguments(L, arguments, "setConnectionTarget", {L"IP"});
    wxString target;
    // The argument was present, or processArguments would have raised an error; this test catches
    // one that cannot be read as a string.
    if (!arguments.getArgAsString(L"IP", target))
        luaL_argerror(L, 1, "setConnectionTarget() expecting string type for IP address");
    m_host->setConnectionTarget(target.ToStdWstring());
    return 0;
}

int qScopeLuaAPI::showConnectionTargetDialog(LuaPlus::LuaState* state)
{
    lua_State* L = state->GetCState();
    checkNoArguments(L, "showConnectionTargetDialog");
    lua_pushboolean(L, m_host->showConnectionTargetDialog() ? 1 : 0);
    return 1;
}

int qScopeLuaAPI::showBufferSettingsDialog(LuaPlus::LuaState* state)
{
    lua_State* L = state->GetCState();
    checkNoArguments(L, "showBufferSettingsDialog");
    lua_pushboolean(L, m_host->showBufferSettingsDialog() ? 1 : 0);
    return 1;
}

// Returns true only when this very call opened the connection. A script that gets false cannot
// tell a failed attempt from a connection that was already open, and can ask isConnected() to find
// out.
int qScopeLuaAPI::connect(LuaPlus::LuaState* state)
{
    lua_State* L = state->GetCState();
    checkNoArguments(L, "connect");
    // An open socket is left alone.
    const bool connected = !m_host->isConnected() && m_host->connect();
    lua_pushboolean(L, connected ? 1 : 0);
    return 1;
}

int qScopeLuaAPI::disconnect(LuaPlus::LuaState* state)
{
    lua_State* L = state->GetCState();
    checkNoArguments(L, "disconnect");
    // Having nothing to disconnect is not a script error: it is logged, and the call returns no
    // value either way.
    if (!m_host->requestDisconnect())
        qScopeNetLog::print(2, L"[qScopeConnection] Cannot disconnect, no socket connected");
    return 0;
}

int qScopeLuaAPI::isConnected(LuaPlus::LuaState* state)
{
    lua_State* L = state->GetCState();
    checkNoArguments(L, "isConnected");
    lua_pushboolean(L, m_host->isConnected() ? 1 : 0);
    return 1;
}

int qScopeLuaAPI::showUserGuide(LuaPlus::LuaState* state)
{
    lua_State* L = state->GetCState();
    checkNoArguments(L, "showUserGuide");
    const std::wstring address = m_host->userGuideAddress();
    // A failed launch goes to the log with the address that was tried; the script gets no result.
    if (!m_host->openAddress(address))
        qScopeNetLog::print(1, L"Could not open the user guide at %s", address.c_str());
    return 0;
}

int qScopeLuaAPI::demacroizeString(LuaPlus::LuaState* state)
{
    lua_State* L = state->GetCState();
    if (lua_gettop(L) != 1)
        return luaL_error(L, "demacroizeString expecting string");
    // lua_type is used because it accepts real strings only; a number such as 42 is refused here
    // although lua_tostring would convert it.
    if (lua_type(L, 1) != LUA_TSTRING)
        return luaL_error(L, "demacroizeString expecting string as first argument");
    const std::wstring text = KVutils::utf8ToWide(lua_tostring(L, 1));
    // The build facts are collected afresh for each call, so environment data set up after this
    // object was made is still picked up.
    lua_pushstring(L, KVutils::wideToUtf8(demacroize(text, currentBuildFacts())).c_str());
    return 1;
}

int qScopeLuaAPI::loadQPK(LuaPlus::LuaState* state)
{
    checkNoArguments(state->GetCState(), "loadQPK");
    m_host->showLoadDialog();
    return 0;
}

int qScopeLuaAPI::loadAutobak(LuaPlus::LuaState* state)
{
    checkNoArguments(state->GetCState(), "loadAutobak");
    const std::wstring path = m_host->autoBackupPath();
    // The empty path is tested first, so the host is never asked about a file without a name. Both
    // an empty path and a missing file end in the same message, and the script is told nothing.
    if (!path.empty() && m_host->fileExists(path))
        m_host->loadFile(path);
    else
        kvui::KVMessageBox(L"No backup file found", displayName(), wxOK | wxCENTRE);
    return 0;
}

int qScopeLuaAPI::saveQPK(LuaPlus::LuaState* state)
{
    checkNoArguments(state->GetCState(), "saveQPK");
    m_host->showSaveDialog(false);
    return 0;
}

// Differs from saveQPK only in the flag, which asks the save dialog for a slice.
int qScopeLuaAPI::saveTimeSliceQPK(LuaPlus::LuaState* state)
{
    checkNoArguments(state->GetCState(), "saveTimeSliceQPK");
    m_host->showSaveDialog(true);
    return 0;
}

int qScopeLuaAPI::importNetStream(LuaPlus::LuaState* state)
{
    checkNoArguments(state->GetCState(), "importNetStream");
    m_host->importNetStream();
    return 0;
}

int qScopeLuaAPI::startMergeOp(LuaPlus::LuaState* state)
{
    checkNoArguments(state->GetCState(), "startMergeOp");
    std::wstring captureA, captureB;
    // The merge starts only after the dialog was accepted; otherwise the two names are still empty
    // and nothing runs.
    if (m_host->askMergeFiles(captureA, captureB))
        m_host->runMerge(captureA, captureB);
    return 0;
}
