#pragma once

// The application's own Lua functions in the shared state: the `ui` table (layouts and
// windows) and the `qscope` table, which the application's script interface fills. The
// object also answers the decoder's eye-offset questions from the scripts' table.

#include "app/capture/qScopeSessionSeams.h"
#include "platform/luaplus/LuaObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace LuaPlus {
class LuaState;
}

/// What the build text of `qscope.demacroizeString` is made of.
struct qScopeBuildFacts
{
    std::wstring displayName;
    std::wstring longDisplayName;
    std::wstring rootDir;
    std::wstring resourcesDir;
    std::wstring version;
    bool stampValid = false;
    std::wstring buildDate;
    int buildNumber = 0;
};

/// The facts of the running program (empty texts without its environment).
qScopeBuildFacts currentBuildFacts();
/// Replaces $(AppName), $(AppRoot), $(AppResources) and $(Build) in text.
std::wstring demacroize(const std::wstring& text, const qScopeBuildFacts& facts);

/// The file address of the user guide: the installed one under the resources folder
/// ("docs/user-guide.md"), else the one in the docs folder of a development tree; the
/// installed place when neither exists.
std::wstring userGuideFileAddress(const std::wstring& resourcesDir, const std::wstring& docsDir);

class qScopeLuaAPI
{
public:
    /// What the `qscope` functions act on. The default is the running program (its
    /// connection, frame store, main frame and preferences); tests put fakes in its place.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual std::wstring getConnectionTarget() = 0;
        virtual void setConnectionTarget(const std::wstring& target) = 0;
        /// True when the dialog ended with OK.
        virtual bool showConnectionTargetDialog() = 0;
        virtual bool showBufferSettingsDialog() = 0;
        /// True while the connection has an open socket.
        virtual bool isConnected() = 0;
        /// Connects to the target preference; false after a failure the connection reported.
        virtual bool connect() = 0;
        /// Asks the read thread to stop; false when there was nothing to stop.
        virtual bool requestDisconnect() = 0;
        /// The "qScope-UserGuideAddress" preference.
        virtual std::wstring userGuideAddress() = 0;
        /// Opens the address in the default browser; false when nothing could open it.
        virtual bool openAddress(const std::wstring& address) = 0;
        virtual void showLoadDialog() = 0;
        virtual std::wstring autoBackupPath() = 0;
        virtual bool fileExists(const std::wstring& path) = 0;
        virtual void loadFile(const std::wstring& path) = 0;
        virtual void showSaveDialog(bool slice) = 0;
        virtual void importNetStream() = 0;
        /// The merge dialog: true with both names when it ended with OK.
        virtual bool askMergeFiles(std::wstring& captureA, std::wstring& captureB) = 0;
        virtual void runMerge(const std::wstring& captureA, const std::wstring& captureB) = 0;
    };

    /// Registers every function; nothing is unregistered (the state outlives this object).
    explicit qScopeLuaAPI(LuaPlus::LuaState* state);
    ~qScopeLuaAPI();
    qScopeLuaAPI(const qScopeLuaAPI&) = delete;
    qScopeLuaAPI& operator=(const qScopeLuaAPI&) = delete;

    LuaPlus::LuaState* state() const { return m_state; }
    /// The global "KvHvEyeOffsetsTable" (nil when no script defined one).
    LuaPlus::LuaObject getEyeOffsetsTable() const;
    /// The entry for one body id: a table of three numbers at 1 to 3.
    qScopeSeams::EyeOffsetLookup lookupEyeOffset(std::uint32_t bodyId, float offset[3]) const;

    /// The `qscope` table, for the functions registered beside these.
    LuaPlus::LuaObject& qscopeTable() { return m_qscope; }

    /// Puts another host in place (null: the running program again); not owned.
    void setHost(Host* host);
    Host& host() { return *m_host; }

    // The `qscope` functions; each returns the number of results it pushed.
    int getConnectionTarget(LuaPlus::LuaState* state);
    int setConnectionTarget(LuaPlus::LuaState* state);
    int showConnectionTargetDialog(LuaPlus::LuaState* state);
    int showBufferSettingsDialog(LuaPlus::LuaState* state);
    int connect(LuaPlus::LuaState* state);
    int disconnect(LuaPlus::LuaState* state);
    int isConnected(LuaPlus::LuaState* state);
    int showUserGuide(LuaPlus::LuaState* state);
    int demacroizeString(LuaPlus::LuaState* state);
    int loadQPK(LuaPlus::LuaState* state);
    int loadAutobak(LuaPlus::LuaState* state);
    int saveQPK(LuaPlus::LuaState* state);
    int saveTimeSliceQPK(LuaPlus::LuaState* state);
    int importNetStream(LuaPlus::LuaState* state);
    int startMergeOp(LuaPlus::LuaState* state);

private:
    LuaPlus::LuaState* m_state;
    LuaPlus::LuaObject m_qscope;
    std::unique_ptr<Host> m_programHost;
    Host* m_host;
};

/// Raises a Lua error with a wide printf-style text (Windows format meanings, at most
/// 4095 characters). Does not return.
[[noreturn]] void luaError(lua_State* L, const wchar_t* format, ...);
/// Raises an argument error for one argument index. Does not return.
[[noreturn]] void luaArgError(lua_State* L, int argument, const wchar_t* format, ...);
