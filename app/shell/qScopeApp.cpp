/*
 * Brings the application up and takes it down. startUp builds the environment, framework managers,
 * libraries, host application and main frame in turn, then runs plug-ins and scripts; later steps
 * use what earlier ones left in ORV::gORV. What has been started is noted in flags and pointers,
 * so shutDown can undo a start-up that stopped half way as well as a normal run. In between,
 * events pass through filterEvent and idle time through processIdle, both of which rely on the
 * window manager.
 */
#include "app/shell/qScopeApp.h"

#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeFrame.h"
#include "app/shell/qScopeEnvironmentPanel.h"
#include "app/shell/qScopeSessionPanel.h"
#include "app/shell/qScopeLuaAPI.h"
#include "app/shell/qScopeNetLog.h"
#include "app/src/qScopePreferences.h"
#include "framework/app/AppFunctionRegistry.h"
#include "framework/app/BuildStampBlock.h"
#include "framework/app/CrashReport.h"
#include "framework/app/EnvData.h"
#include "framework/app/Logger.h"
#include "framework/app/ORVglobals.h"
#include "framework/app/PluginManager.h"
#include "framework/app/WindowManager.h"
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/ScriptManager.h"
#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "platform/kvdatabase/Definitions.h"
#include "platform/kvlua/LuaClass.h"
#include "platform/kvlua/LuaUIManager.h"
#include "platform/kvutils/StringBuilderManager.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/AppMainLoop.h"
#include "platform/kvwidgets/Extras.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/KVMessageBox.h"
#include "platform/kvwidgets/LuaArgumentProcessor.h"
#include "platform/scenix/Library.h"

#include <wx/dir.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/fs_zip.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/timer.h>
#include <wx/tooltip.h>

#include <lua.hpp>
#include <malloc.h>
#include <x86intrin.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <thread>

qScopeApp* gQScopeApp = nullptr;

namespace {

using KVutils::BasicLogger;

// Set once the exit has been carried out; from then on processIdle does nothing, so the frame is
// not closed twice.
bool g_exitStarted = false;
int g_traceCounter = 0;
kvui::KVSplash* g_splash = nullptr;

// Messages are dropped while there is no logger, that is before createFrameworkManagers and after
// deleteFrameworkManagers.
void logLine(int level, const wxString& text)
{
    if (ORV::gORV.logger != nullptr)
        ORV::gORV.logger->log(level, text.wc_str());
}

void raiseSplash()
{
    if (g_splash != nullptr)
        g_splash->Raise();
}

wxString className(wxObject* object)
{
    // The handler passed in by filterEvent can be null, since some events name no object.
    if (object == nullptr || object->GetClassInfo() == nullptr)
        return L"unknown";
    return object->GetClassInfo()->GetClassName();
}

/// Every file under folder (hidden ones and subfolders included) matching the pattern.
wxArrayString scriptsMatching(const wxString& folder, const wxString& pattern)
{
    // A missing folder gives an empty list, so the callers just run nothing.
    wxArrayString files;
    if (wxDirExists(folder))
        wxDir::GetAllFiles(folder, &files, pattern, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    // Directory order differs between file systems; sorted, every machine runs them alike.
    files.Sort();
    return files;
}

int doFile(const wxString& path)
{
    return ORV::gORV.scriptManager->doFile(path);
}

void showSplash(const wchar_t* pictureName)
{
    ORV::EnvData& env = *ORV::gORV.envData;
    if (env.isCmdLineOptSet(L"nosplash"))
        return;
    const wxString path = env.getAppResourcesDir() + pictureName;
    wxImage picture;
    // A missing or unreadable picture means no splash, and the start-up goes on. The splash is
    // given the address of g_splash, through which raiseSplash reaches it.
    if (wxFileExists(path) && picture.LoadFile(path, wxBITMAP_TYPE_PNG))
        new kvui::KVSplash(wxBitmap(picture), 3000, wxSIMPLE_BORDER | wxFRAME_NO_TASKBAR, &g_splash);
    // Start-up keeps the main thread busy without an event loop; this lets pending events, such as
    // the splash's painting, be handled first.
    wxYield();
}

void logInstructionSets()
{
    // x86-64 always has SSE and SSE2; the check stays so the log reads as on every machine.
    __builtin_cpu_init();
    logLine(BasicLogger::Info, L"CPU: SSE1 Detected.");
    logLine(BasicLogger::Info, L"CPU: SSE2 Detected.");
    if (__builtin_cpu_supports("sse3"))
        logLine(BasicLogger::Info, L"CPU: SSE3 Detected.");
    if (__builtin_cpu_supports("ssse3"))
        logLine(BasicLogger::Info, L"CPU: SSSE3 Detected.");
    if (__builtin_cpu_supports("sse4.1"))
        logLine(BasicLogger::Info, L"CPU: SSE4.1 Detected.");
    if (__builtin_cpu_supports("sse4.2"))
        logLine(BasicLogger::Info, L"CPU: SSE4.2 Detected.");
    if (__builtin_cpu_supports("avx"))
        logLine(BasicLogger::Info, L"CPU: AVX Detected.");
}

void logBuildStamp(const ORV::BuildStampInfo& stamp)
{
    logLine(BasicLogger::Info, wxString::Format(L"Build ID: %ls", stamp.getBuildID()));
    logLine(BasicLogger::Info, wxString::Format(L"Build stamp version: %d", stamp.getBuildStampVersion()));
    logLine(BasicLogger::Info, wxString::Format(L"Build spec: %ls", stamp.getBuildSpec()));
    if (stamp.getBuildSpec() == L"DEV")
        logLine(BasicLogger::Info, wxString::Format(L"Build codeline: %ls", stamp.getCodeline()));
    logLine(BasicLogger::Info, stamp.getRevisionNumber() == -1
                                   ? wxString(L"Build revision: No revision number")
                                   : wxString::Format(L"Build revision: %d", stamp.getRevisionNumber()));
    logLine(BasicLogger::Info, stamp.getBuildNumber() == -1
                                   ? wxString(L"Build number: No build number")
                                   : wxString::Format(L"Build number: %d", stamp.getBuildNumber()));
    logLine(BasicLogger::Info, wxString::Format(L"Build date %ls", stamp.getBuildDate()));
    logLine(BasicLogger::Info, wxString::Format(L"Build time %ls", stamp.getBuildTime()));
    logLine(BasicLogger::Info, wxString::Format(L"Build host: %ls", stamp.getBuildHost()));
}

bool loadPlugins()
{
    ORV::EnvData& env = *ORV::gORV.envData;
    ORV::gORV.colourManager->init();
    // The table is made before the prepluginload scripts run, so they find it there, and those
    // scripts run before the plug-ins are loaded.
    LuaPlus::LuaObject app = ORV::gORV.scriptManager->getLuaState()->GetGlobal(L"app");
    if (app.IsTable())
        app.CreateTable(L"blockedplugins");
    for (const wxString& file : scriptsMatching(env.getAppScriptsDir(), L"prepluginload*.lua"))
        doFile(file);
    // Common plug-ins are listed before the application's own.
    ORV::gORV.pluginManager->loadAndRegisterPlugins(
        std::vector<std::wstring>{env.getCommonPluginsDir().ToStdWstring(), env.getAppPluginsDir().ToStdWstring()});
    raiseSplash();
    return true;
}

bool runStartupScripts()
{
    const wxString folder = ORV::gORV.envData->getAppScriptsDir();
    // Names are sorted as text, so startup10.lua runs before startup2.lua. A result of -1 stops
    // the sequence, and startUp then fails.
    for (const wxString& file : scriptsMatching(folder, L"startup*.lua"))
        if (doFile(file) == -1)
            return false;
    // The user's script comes last and may be absent, but when present its failure counts like any
    // other.
    if (wxFileExists(folder + L"user.lua") && doFile(folder + L"user.lua") == -1)
        return false;
    raiseSplash();
    return true;
}

int luaGetWindow(lua_State* L)
{
    kvui::LuaArgumentProcessor arguments(false, true);
    arguments.addRequiredArgument(L"path");
    if (!arguments.process(L))
        luaError(L, L"Invalid parameters to getWindow()");
    wxString path;
    // Besides the conversion, the Lua type of the first argument is checked, so only a string or a
    // table of arguments is accepted.
    if (!arguments.getArgAsString(L"path", path) || (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TTABLE))
        luaArgError(L, 1, L"String expected for path");
    return qScopeFrame::pushWindowAtPath(L, path);
}

// Can run after a start-up that stopped early: entries never filled are null, and deleting null
// does nothing.
void deleteFrameworkManagers()
{
    // The script manager and the logger reach each other while they go, so each record
    // entry is cleared as its manager is deleted.
    delete ORV::gORV.windowManager;
    ORV::gORV.windowManager = nullptr;
    delete ORV::gORV.pluginManager;
    ORV::gORV.pluginManager = nullptr;
    delete ORV::gORV.colourManager;
    ORV::gORV.colourManager = nullptr;
    delete ORV::gORV.scriptManager;
    ORV::gORV.scriptManager = nullptr;
    delete ORV::gORV.logger;
    ORV::gORV.logger = nullptr;
    delete ORV::gORV.envData;
    ORV::gORV.envData = nullptr;
    delete ORV::gORV.guiServices;
    ORV::gORV.guiServices = nullptr;
    delete ORV::gORV.autoCompleteManager;
    ORV::gORV.autoCompleteManager = nullptr;
}

} // namespace

// Turns a 5 ms count into ticks per second, as a second holds 200 such spans: 15,000,000 ticks
// become 3,000,000,000. A count whose product would not fit in 64 bits gives the largest value
// instead of wrapping round.
std::uint64_t scaleClockTicks(std::uint64_t ticksIn5ms)
{
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 200;
    return ticksIn5ms > limit ? std::numeric_limits<std::uint64_t>::max() : ticksIn5ms * 200;
}

// Counts processor ticks while spinning for at least 5 ms of monotonic time, which changes to the
// system's date do not disturb. The calling thread is busy throughout.
std::uint64_t calibrateProcessorClock()
{
    timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const std::uint64_t before = __rdtsc();
    const std::int64_t startNs = std::int64_t(start.tv_sec) * 1000000000 + start.tv_nsec;
    for (;;) {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Both times are in nanoseconds, so 5000000 is the 5 ms that scaleClockTicks expects.
        if (std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - startNs >= 5000000)
            break;
    }
    return scaleClockTicks(__rdtsc() - before);
}

wxEvtHandler* handlerAboutToReceive(const wxEvent& event)
{
    // The toolkit hands an event first to its object's handler: a window's top pushed
    // handler, a timer's owner, else the object itself when it handles events (menus, the
    // application). Other events, queued to a handler directly, name none.
    wxObject* object = event.GetEventObject();
    // Windows and timers are event handlers themselves, so they must be tested before the general
    // cast below; otherwise a window's pushed handlers and a timer's owner would be missed.
    if (auto* window = dynamic_cast<wxWindow*>(object))
        return window->GetEventHandler();
    if (auto* timer = dynamic_cast<wxTimer*>(object))
        return timer->GetOwner();
    return dynamic_cast<wxEvtHandler*>(object);
}

// Returns what wxWidgets expects of an event filter: -1 lets the event go on to its handlers, 0
// stops it as not handled. Without a window manager, early in start-up or late in shutdown,
// everything passes.
int filterEvent(wxEvent& event, wxEvtHandler* handler, bool firstPass)
{
    ORV::WindowManager* windows = ORV::gORV.windowManager;
    if (windows == nullptr)
        return -1;
    if (ORV::EventInfoWx* info = windows->lookupWxEventInfo(event.GetEventType())) {
        // Logging comes before the block test, so a blocked event still leaves its trace line.
        if (info->shouldLog()) {
            const wxString line = wxString::Format(L"(%d) %ls id='%d' originator='%ls' trying handler '%ls'\n",
                g_traceCounter++, info->getName(), event.GetId(), className(event.GetEventObject()), className(handler));
            logLine(BasicLogger::Info, line);
        }
        if (info->isBlocked()) {
            logLine(BasicLogger::Info, wxString::Format(L"Blocking event '%ls'", info->getName()));
            return 0;
        }
    }
    // Global handlers and the commit below are meant to run once per event, not once for each
    // handler tried.
    if (!firstPass)
        return -1;
    if (windows->onGlobalEvent(event))
        return 0;
    const wxEventType type = event.GetEventType();
    // Edits that are only taken over on loss of focus are committed before a menu or button
    // command acts, so the command works on current values.
    if (type == wxEVT_MENU_OPEN || type == wxEVT_MENU || type == wxEVT_BUTTON)
        windows->ensureFocusReliantChangesAreCommitted();
    return -1;
}

void processIdle(bool exitRequested)
{
    ORV::WindowManager* windows = ORV::gORV.windowManager;
    if (windows == nullptr || g_exitStarted)
        return;
    // Idle handlers run only until an exit is asked for; after that, the first idle call closes
    // the program.
    if (!exitRequested) {
        windows->callIdleHandlers();
        return;
    }
    // Close(true) tells the frame that the close cannot be vetoed. Without a main frame there is
    // nothing to close, so the loop is ended directly.
    if (wxFrame* main = windows->getMainFrame())
        main->Close(true);
    else if (wxTheApp != nullptr)
        wxTheApp->ExitMainLoop();
    g_exitStarted = true;
}

void resetIdleAndTraceState()
{
    g_exitStarted = false;
    g_traceCounter = 0;
}

qScopeApp::qScopeApp()
{
    gQScopeApp = this;
}

qScopeApp::~qScopeApp()
{
    // Leaves the pointer alone if another application object has since taken it over.
    if (gQScopeApp == this)
        gQScopeApp = nullptr;
}

void setToolkitLogTarget(wxLog* target, bool developmentBuild)
{
    // SetActiveTarget hands back the previous target, which now belongs to the caller and is
    // deleted here. The new one stays in use until shutDown removes it in the same way.
    delete wxLog::SetActiveTarget(target);
    wxLog::SetLogLevel(developmentBuild ? wxLOG_Max : wxLOG_Info);
}

bool qScopeApp::initEnvironment()
{
    const std::uint64_t clockRate = calibrateProcessorClock();
    for (int i = 0; i < argc; ++i)
        m_arguments.push_back(argv[i].ToStdWstring());
    // A separate loop, because the pointers are valid only once m_arguments has stopped growing: a
    // push_back can move the strings, and short ones keep their characters inside the object.
    for (std::wstring& argument : m_arguments)
        m_argumentPointers.push_back(argument.data());
    // Ends the list like argv does. The count given to EnvData leaves this null out: three
    // arguments make four pointers but a count of 3.
    m_argumentPointers.push_back(nullptr);
    ORV::gORV.envData = new ORV::EnvData(buildStampBlock(), L"qScope3", L"qScope", int(m_arguments.size()),
        m_argumentPointers.data(), 3, 0, 61, 0, wxString(), L"halvern/apps/qScope3", L"Corvane",
        static_cast<unsigned long>(clockRate));
    ORV::EnvData& env = *ORV::gORV.envData;
    // Development builds install no crash handler, and others can turn it off with
    // UseJITDebugging, which leaves a fatal signal to the debugger or the system. The setting
    // stays false if it cannot be read.
    if (!env.isDevBuild()) {
        bool jitDebugging = false;
        env.configRead(L"UseJITDebugging", jitDebugging);
        if (!jitDebugging)
            ORV::installFatalSignalHandler(
                env.getLocalUserDataDir(), env.getAppDisplayNameAsLegalFilename(), env.getAppDisplayName());
    }
    m_startup.spec = ORV::Application::Spec{L"qScope3", L"Corvane"};
    m_startup.logTarget = new wxLogStream(&std::cerr);
#ifdef NDEBUG
    setToolkitLogTarget(m_startup.logTarget, false);
#else
    setToolkitLogTarget(m_startup.logTarget, true);
#endif
    m_startup.messageOutput = new wxMessageOutputLog();
    wxMessageOutput::Set(m_startup.messageOutput);
    wxInitAllImageHandlers();
    // The file system takes ownership of the handler, so it is not deleted in shutDown.
    wxFileSystem::AddHandler(new wxZipFSHandler);
    // With this mode and the idle mode below, only windows that carry the matching extra style get
    // these events, which saves sending them to every window. A window that relies on them has to
    // set wxWS_EX_PROCESS_UI_UPDATES or wxWS_EX_PROCESS_IDLE.
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxToolTip::Enable(true);
    wxToolTip::SetDelay(1000);
    // There is no Windows fonts folder: the GUI services keep their own fonts.
    return true;
}

// Needs the environment from initEnvironment. Managers are made in order of use: the script
// manager is initialised before envData->initLua, and the logger exists before any line is
// written.
bool qScopeApp::createFrameworkManagers()
{
    ORV::gORV.guiServices = new kvui::GUIServices();
    ORV::gORV.logger = new ORV::Logger();
    ORV::gORV.autoCompleteManager = new ORV::AutoCompleteManager();
    ORV::gORV.scriptManager = new ORV::ScriptManager();
    ORV::gORV.scriptManager->Init();
    ORV::gORV.envData->initLua();
    ORV::gORV.pluginManager = new ORV::PluginManager(m_startup.spec);
    ORV::gORV.windowManager = new ORV::WindowManager();

    ORV::EnvData& env = *ORV::gORV.envData;
    ORV::Logger& logger = *ORV::gORV.logger;
    // The file name has to be set before logging to file is enabled on the next line.
    logger.setFilename(env.getLocalUserDataDir() + env.getAppDisplayNameAsLegalFilename() + L"_log.txt");
    logger.enableLogging(ORV::Logger::LogToFile | ORV::Logger::LogToEvents);
    logger.registerWithScripting();

    logLine(BasicLogger::Info, wxString::Format(L"%ls version %ls from %ls started.", env.getAppDisplayName(),
                                   env.getFullVersionString(), env.getVendor()));
    if (env.isDevBuild()) {
        logLine(BasicLogger::Info, L"This is a development build.");
        logLine(BasicLogger::Info, wxString::Format(L"Codebase root: %ls", env.getRootDir()));
    }
    logLine(BasicLogger::Info, wxString::Format(L"Application executable located at %ls", env.getAppExecutableDir()));
    logLine(BasicLogger::Info, wxString::Format(L"Command line: %ls", env.getFullCommandLine()));
    logLine(BasicLogger::Info, wxString::Format(L"Application config root key: %ls", env.getConfigRootKey()));
    // Whole megahertz, rounded down: 2,999,500,000 ticks per second are shown as 2999.
    logLine(BasicLogger::Info, wxString::Format(L"CPU: Timer calibrated at %lluMHz.",
                                   static_cast<unsigned long long>(env.getClockTicksPerSecond() / 1000000)));
    // hardware_concurrency may return 0 when the number is unknown; at least 1 is reported.
    logLine(BasicLogger::Info, wxString::Format(L"CPU: Detected %i logical cores.",
                                   int(std::max(1u, std::thread::hardware_concurrency()))));
    logInstructionSets();
    const unsigned monitors = wxDisplay::GetCount();
    logLine(BasicLogger::Info,
        monitors == 1 ? wxString(L"Running with 1 monitor.") : wxString::Format(L"Running with %u monitors.", monitors));
    if (!env.isDevBuild())
        logBuildStamp(env.getBuildStampInfo());

    ORV::gORV.colourManager = new ORV::ColourManager();
    return true;
}

bool qScopeApp::OnInit()
{
    if (startUp())
        return true;
    // wxWidgets runs no OnExit after a failed start-up: take down what was built here.
    shutDown();
    return false;
}

namespace {

// Every frame the renderer and the panels free megabytes that the next frame takes again. By
// default the C library hands the top of the heap back to the system once that much is free,
// and the next frame faults it in again page by page: keep it instead. Fixing the trim
// threshold also fixes the mmap threshold, so blocks of up to 32 MiB stay in the heap too
// rather than being mapped and unmapped on every use.
void keepFreedHeapMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    // Each growth of the heap asks the system for 16 MiB more than needed, so a run of allocations
    // causes fewer system calls.
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

} // namespace

// Returns false as soon as a step that the program cannot do without fails, and leaves the
// clean-up to OnInit. Each library notes its start in a member right away, so shutDown ends just
// those that were started.
bool qScopeApp::startUp()
{
    // Comes first so that the limits hold before the large allocations begin.
    keepFreedHeapMemory();
    Bind(wxEVT_IDLE, &qScopeApp::onIdle, this);
    ORV::gORV.mainLoop = new kvui::AppMainLoop();
    if (!initEnvironment())
        return false;
    if (!ORV::gORV.envData->isDevBuild())
        showSplash(L"qScope.png");
    if (!createFrameworkManagers())
        return false;
    // Sockets need no start-up here.
    if (std::getenv("SSH_CONNECTION") != nullptr)
        logLine(BasicLogger::Info, L"----- Remote Desktop / Terminal Services Session Detected -----");
    m_sceneLibrary = nvsg::nvsgInitialize(nvsg::NVSG_SINGLE_THREADED, nvsg::NVSG_3DAPI_GL, 1);
    ORV::gORV.logger->logf(BasicLogger::Info, L"SceniX: %S", nvsg::nvsgGetVersionString());
    ORV::gORV.logger->logf(BasicLogger::Info, L"SceniX: %S", nvsg::nvsgGetCopyrightString());
    const int rayTracing = nvrt::RTInit();
    // Set whatever RTInit returned: the result only chooses the log line, and shutDown calls
    // RTShutdown in both cases.
    m_rayTracingKit = true;
    logLine(BasicLogger::Info, rayTracing >= 1 && rayTracing <= 5 ? L"OptiX: No RT capable device found"
                                                                  : L"OptiX: library initialised successfully");

    ORV::ScriptManager& scripts = *ORV::gORV.scriptManager;
    // The event is created before plug-ins and scripts run, so they can attach handlers to it; it
    // is called near the end of this method.
    scripts.createEvent(L"APPLICATION_FULLY_UP");
    ORV::registerAppFunction(L"exit", L"Exit the application.", [this](LuaPlus::LuaObject& app) {
        app.RegisterDirect(L"exit", *this, &qScopeApp::luaExit);
    });
    ORV::EnvData& env = *ORV::gORV.envData;
    m_databaseLibrary = db::initLibrary(ORV::gORV.logger, env.getVersionNumber().ToStdWstring(), 1000);
    ORV::gORV.colourManager->init();
    logLine(BasicLogger::Info, L"GDI+ Initialized.");
    KVutils::StringBuilderManager::init(80);
    m_stringBuilders = true;

    kvx::String deviceError;
    m_hostInitialised = kvx::HostApplication::init(L"qScope3", env.getFullVersionString().wc_str(),
        env.getRootDir().wc_str(), env.getAppResourcesDir().wc_str(), env.getAppScriptsDir().wc_str(),
        env.getLocalUserDataDir().wc_str(), env.getRoamingUserDataDir().wc_str(), env.getCommonUserDataDir().wc_str(),
        env.isDevBuild(), ORV::gORV.logger, nullptr, false, false, deviceError);
    if (!m_hostInitialised)
        return false;
    // The second manager is initialised only if the first succeeded. A failure here does not stop
    // the start-up, it only leaves m_luaUI false, and shutDown then skips both.
    m_luaUI = kvlua::LuaClassManager::init(scripts.getLuaState()) && kvlua::LuaUIManager::init(scripts.getLuaState());
    kvx::HostApplication::init2();
    qScopePreferences::applySourceEditor();

    m_context = new qScopeAppContext(scripts.getLuaState());
    qScopeFrame* frame = createMainFrame(this);
    if (frame == nullptr)
        return false;
    SetTopWindow(frame);

    // Plug-ins are loaded before the scripts, so a script can use what they register, and the
    // scripts are skipped if loading fails. The leading :: selects the free function of this name.
    if (!loadPlugins() || !::runStartupScripts()) {
        kvui::KVMessageBox(L"A internal error has occurred.\nThe application cannot start.", L"qScope3", wxOK | wxCENTRE);
        return false;
    }
    LuaPlus::LuaObject ui = scripts.getLuaState()->GetGlobal(L"ui");
    // Without a ui table getWindow is simply not registered.
    if (ui.IsTable())
        ui.Register(L"getWindow", &luaGetWindow);
    if (!buildMainFrameUI())
        return false;

    // Turned on only now, after the scripts have run and the frame's UI has been built.
    kvx::Application::getLocalUserSettings()->enableAutoSave(true);
    kvx::Application::getRoamingUserSettings()->enableAutoSave(true);
    // wxPATH_MKDIR_FULL also creates missing parent folders.
    if (!wxDirExists(env.getCommonDocumentsDir()))
        wxFileName::Mkdir(env.getCommonDocumentsDir(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // Either panel can be absent, in which case its pages are skipped.
    if (gSessionPanel != nullptr)
        gSessionPanel->addPages();
    if (gEnvironmentPanel != nullptr)
        gEnvironmentPanel->addPages();

    // The frame is displayed before the event is called, so handlers of APPLICATION_FULLY_UP meet
    // a frame that is already up.
    frame->display();
    scripts.callEventTable(std::wstring(L"APPLICATION_FULLY_UP"), std::wstring());
    // An exit already asked for (a start-up script) or an unattended run has no one to
    // answer the dialog, and the demo has already connected to its own runtime.
    if (qScopePreferences::showTargetSelectorAtStartup() && !isExitRequested() &&
        std::getenv("QSCOPE_UNATTENDED") == nullptr && std::getenv("QSCOPE_DEMO_CONNECT") == nullptr)
        frame->showConnectionTargetDialog();
    return true;
}

int qScopeApp::OnExit()
{
    shutDown();
    return wxApp::OnExit();
}

// Reached from OnExit, or from OnInit after a failed start-up; the flag makes a second call do
// nothing. The Lua UI, the host and the context go while the script manager and the logger they
// were given still exist, so deleteFrameworkManagers must stay below them.
void qScopeApp::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // A frame left by a failed start-up goes first, so no window outlives the managers.
    if (gMainFrame != nullptr)
        delete gMainFrame;
    if (m_luaUI) {
        // The reverse of the order in which startUp initialised the two.
        kvlua::LuaUIManager::term();
        kvlua::LuaClassManager::term();
        m_luaUI = false;
    }
    if (m_hostInitialised) {
        kvx::HostApplication::term();
        m_hostInitialised = false;
    }
    delete m_context;
    m_context = nullptr;
    if (m_stringBuilders) {
        KVutils::StringBuilderManager::term();
        m_stringBuilders = false;
    }
    delete ORV::gORV.mainLoop;
    ORV::gORV.mainLoop = nullptr;
    if (m_rayTracingKit) {
        nvrt::RTShutdown();
        m_rayTracingKit = false;
    }
    if (m_sceneLibrary) {
        nvsg::nvsgTerminate();
        m_sceneLibrary = false;
    }
    deleteFrameworkManagers();
    // Returns the stream target installed by initEnvironment, or whichever target is active, and
    // deletes it. The member is therefore only set to null afterwards; deleting it as well would
    // free it twice.
    delete wxLog::SetActiveTarget(nullptr);
    m_startup.logTarget = nullptr;
    // Detached before it is deleted, so wxWidgets keeps no pointer to a dead object.
    wxMessageOutput::Set(nullptr);
    delete m_startup.messageOutput;
    m_startup.messageOutput = nullptr;
    if (m_databaseLibrary) {
        db::termLibrary();
        m_databaseLibrary = false;
    }
}

int qScopeApp::FilterEvent(wxEvent& event)
{
    // wxWidgets 3.2 filters an event object only on its first pass through the handlers.
    return filterEvent(event, handlerAboutToReceive(event), true);
}

int qScopeApp::MainLoop()
{
    // Falls back to the toolkit's own loop when ours was never made.
    return ORV::gORV.mainLoop != nullptr ? ORV::gORV.mainLoop->Run() : wxApp::MainLoop();
}

void qScopeApp::ExitMainLoop()
{
    // Our loop can only be ended while it runs; a request before or after that goes to the base
    // class.
    if (ORV::gORV.mainLoop != nullptr && ORV::gORV.mainLoop->isRunning())
        ORV::gORV.mainLoop->Exit(0);
    else
        ORV::ORVCommonApp::ExitMainLoop();
}

void qScopeApp::onIdle(wxIdleEvent& event)
{
    // Lets the toolkit's own idle work and other idle handlers see the event too.
    event.Skip();
    processIdle(isExitRequested());
}

void qScopeApp::onMainFrameClose(wxCloseEvent&)
{
    // Only an open connection is disconnected, and this is done before the layout's UI is cleared.
    if (m_context != nullptr && m_context->connection != nullptr && m_context->connection->isOpen())
        m_context->connection->disconnect(false);
    if (gMainFrame != nullptr)
        gMainFrame->clearLayoutUI();
    logLine(BasicLogger::Info, L"qScope terminating.");
}
