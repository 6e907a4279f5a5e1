/*
 * Turns library files into registered plug-ins and takes them down again. The start-up route
 * gathers candidates from all folders, thins them out, sorts them by requirement and only then
 * registers them; the single-library route checks one newcomer against m_loaded instead. m_loaded
 * owns the handles and decides what counts as loaded, while the sort and the queries borrow raw
 * pointers from it. Plug-in code, Lua scripts and events run in the middle of these routes and may
 * change m_loaded, so the unload paths look a handle up again after its script has run.
 */
#include "framework/app/PluginManager.h"

#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/FrameworkLogging.h"
#include "framework/scripting/ScriptManager.h"

#include "platform/kvutils/StringConversion.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <string_view>

namespace ORV {

namespace fs = std::filesystem;
using KVutils::BasicLogger;

namespace {

constexpr const wchar_t* kLibraryPattern = L"*.so";

// Every normalisation but case, which matters on Linux.
wxString normalisedFolder(const wxString& path, bool isFolder)
{
    // A folder path is kept whole, while a file path loses its last part in GetPath below.
    // "/opt/p" as a folder and "/opt/p/x.so" as a file both give "/opt/p", which lets the time
    // check compare them as plain strings.
    wxFileName name = isFolder ? wxFileName::DirName(path) : wxFileName(path);
    name.Normalize(wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG
                   | wxPATH_NORM_SHORTCUT);
    return name.GetPath(wxPATH_GET_VOLUME);
}

// The framework library finds its own file through an address inside it.
std::string ownLibraryPath()
{
    Dl_info info{};
    // dladdr returns 0 when the address belongs to no loaded object; the empty result then makes
    // the time check refuse the plug-in.
    if (::dladdr(reinterpret_cast<void*>(&ownLibraryPath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

// The file of the loaded module "lib<name>.so" (or "<name>.so"), empty when none is loaded.
std::string loadedModulePath(const std::string& name)
{
    // Asked by address and not by name, so this answer does not depend on what the framework's
    // library file is called.
    if (name == "ORVCore")
        return ownLibraryPath();
    // The callback is a plain C function pointer and cannot capture, so the wanted name and the
    // result travel through the data pointer.
    struct Search {
        std::string name;
        std::string found;
    } search{name, {}};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* wanted = static_cast<Search*>(data);
            if (info->dlpi_name == nullptr)
                return 0;
            const std::string file = fs::path(info->dlpi_name).filename().string();
            for (const std::string& prefix : {"lib" + wanted->name + ".so", wanted->name + ".so"}) {
                // The added dot accepts versioned files without accepting longer names: for "foo",
                // "libfoo.so" and "libfoo.so.3" match but "libfoo.sox" does not. Returning 1 ends
                // the walk at the first match, returning 0 continues it.
                if (file == prefix || file.rfind(prefix + ".", 0) == 0) {
                    wanted->found = info->dlpi_name;
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.found;
}

// Requirements name an ID only, so any version of the required plug-in satisfies them.
bool needs(const PluginHandle& handle, std::uint32_t id)
{
    const std::vector<std::uint32_t>& required = handle.getPluginDependencies();
    return std::find(required.begin(), required.end(), id) != required.end();
}

} // namespace

SubPluginManager::~SubPluginManager() = default;

// Queued unloads stay in the window manager's queue: the host destroys it first.
PluginManager::PluginManager(const Application::Spec& spec) : IdleEventHandler(false), m_spec(spec)
{
    registerLuaFunctions();
    if (ScriptManager* scripts = gORV.scriptManager) {
        scripts->createEvent(L"PLUGIN_LOADED");
        scripts->createEvent(L"PLUGIN_UNLOADED");
    }
    // Both plug-in folders are tied to the framework library here; without an environment no
    // folder is, and the time check then passes every path until addRequiredLinkLibrary is called.
    if (EnvData* env = gORV.envData) {
        addRequiredLinkLibrary(env->getCommonPluginsDir(), L"ORVCore");
        addRequiredLinkLibrary(env->getAppPluginsDir(), L"ORVCore");
    }
}

PluginManager::~PluginManager()
{
    forgetManager(gORV.pluginManager, this);
    // Each handle deletes its object before closing its library.
    for (std::unique_ptr<PluginHandle>& handle : m_loaded)
        handle.reset();
    m_loaded.clear();
}

// ---- Time check ----

void PluginManager::addRequiredLinkLibrary(const wxString& folder, const wxString& libraryName)
{
    // The folder is normalised once on entry, in the same way as the plug-in's folder later. One
    // folder may be listed with several libraries.
    m_requiredLinkLibraries.emplace_back(normalisedFolder(folder, true), libraryName);
}

// Every entry for the plug-in's own folder must pass. A plug-in in a folder without an entry
// passes unchecked, and a subfolder does not inherit the entries of its parent.
bool PluginManager::isPluginTimeStampValid(const wxString& pluginPath) const
{
    const wxString folder = normalisedFolder(pluginPath, false);
    for (const auto& [libraryFolder, libraryName] : m_requiredLinkLibraries) {
        if (libraryFolder == folder && !doesLinkLibraryPredatePlugin(pluginPath, libraryName))
            return false;
    }
    return true;
}

// Fails closed: when the module is not loaded or either file time cannot be read, the answer is
// false and the plug-in stays out.
bool PluginManager::doesLinkLibraryPredatePlugin(const wxString& pluginPath, const wxString& libraryName) const
{
    const std::string modulePath = loadedModulePath(libraryName.utf8_string());
    if (modulePath.empty()) {
        frameworklog::logf(BasicLogger::Warning,
                        L"Cannot determine pathname of library '%s'. Cannot check modification time. Not loading plugin.",
                        libraryName.wc_str());
        return false;
    }
    // The error_code overloads report a missing file here instead of throwing out of the load.
    std::error_code error;
    const fs::file_time_type moduleTime = fs::last_write_time(modulePath, error);
    if (error) {
        frameworklog::logf(BasicLogger::Warning,
                        L"Cannot find file for library '%s'. Cannot check modification time. Not loading plugin.",
                        libraryName.wc_str());
        return false;
    }
    const fs::file_time_type pluginTime = fs::last_write_time(fs::path(pluginPath.utf8_string()), error);
    if (error) {
        frameworklog::logf(BasicLogger::Warning,
                        L"Cannot find file for plugin '%s'. Cannot check modification time. Not loading plugin.",
                        pluginPath.wc_str());
        return false;
    }
    // Only a strictly older plug-in is refused. With the library at 10:00, a plug-in from 09:59 is
    // rejected and one from 10:00 passes.
    if (moduleTime > pluginTime) {
        frameworklog::logf(BasicLogger::Warning, L"Not loading plugin '%s' because it predates '%s'.", pluginPath.wc_str(),
                        libraryName.wc_str());
        return false;
    }
    return true;
}

// ---- Loading ----

std::unique_ptr<PluginHandle> PluginManager::loadPlugin(const std::wstring& path)
{
    // The time check must come before load, because opening the library already runs its code.
    if (!isPluginTimeStampValid(wxString(path)))
        return nullptr;
    auto handle = std::make_unique<PluginHandle>();
    if (!handle->load(path))
        return nullptr;
    // The plug-in has described itself by now but is not initialised. Returning null destroys the
    // handle, which deletes the object and closes the library without calling shutdown.
    if (!handle->getPlugin()->supportsApplication(m_spec)) {
        frameworklog::logf(BasicLogger::Warning, L"PluginManager:: Application not supported by plugin %s", path.c_str());
        return nullptr;
    }
    return handle;
}

void PluginManager::loadAndRegisterPlugins(const wchar_t* folder)
{
    if (folder == nullptr)
        return;
    loadAndRegisterPlugins(std::vector<std::wstring>{folder});
}

// Gives a default object when there is no script manager or no "app" table, which is why
// blockedReason tests for a null state before it asks for a table.
LuaPlus::LuaObject PluginManager::blockedPluginsTable() const
{
    ScriptManager* scripts = gORV.scriptManager;
    if (scripts == nullptr)
        return {};
    LuaPlus::LuaObject app = scripts->getLuaState()->GetGlobal(L"app");
    if (!app.IsTable())
        return {};
    return app.GetByName(L"blockedplugins");
}

std::wstring PluginManager::blockedReason(const PluginHandle& handle, const LuaPlus::LuaObject& blocked) const
{
    if (blocked.GetState() == nullptr || !blocked.IsTable())
        return {};
    // The key is the ID as signed decimal text: ID 42 is looked up as "42", and ID 4294967295 as
    // "-1".
    const std::wstring key = std::to_wstring(static_cast<int>(handle.getID()));
    const LuaPlus::LuaObject entry = blocked.GetByName(key.c_str());
    // Nil alone means not blocked. Any other value blocks, even false; a string also supplies the
    // reason for the log. Both messages have a fixed beginning, so a blocked plug-in never yields
    // the empty text that means "not blocked".
    if (entry.IsNil())
        return {};
    const std::wstring path = handle.getPath();
    if (entry.IsString())
        return L"PluginManager:: Unloading plugin " + path + L" because " + entry.GetString();
    return L"PluginManager:: Unloading plugin " + path + L" because it is blocked in app.blockedplugins[" + key + L"]";
}

void PluginManager::refuseUnsatisfiedCandidates(std::vector<std::unique_ptr<PluginHandle>>& candidates)
{
    // Repeated until nothing changes: a plug-in whose requirement was just refused is
    // refused in turn, instead of surfacing later as a dependency cycle.
    bool removed = true;
    while (removed) {
        removed = false;
        // The IDs are a snapshot for one pass. Say A requires B, and B requires an ID nobody has:
        // the first pass drops B but keeps A, whose requirement is still in the snapshot, the
        // second drops A, and the third finds nothing to drop and ends. Members of a cycle satisfy
        // one another here and are left for the sort to reject.
        std::vector<std::uint32_t> ids;
        for (const std::unique_ptr<PluginHandle>& candidate : candidates)
            ids.push_back(candidate->getID());
        for (auto it = candidates.begin(); it != candidates.end();) {
            const std::vector<std::uint32_t>& required = (*it)->getPluginDependencies();
            const bool satisfied = std::all_of(required.begin(), required.end(), [&](std::uint32_t id) {
                return std::find(ids.begin(), ids.end(), id) != ids.end();
            });
            if (satisfied) {
                ++it;
                continue;
            }
            frameworklog::logf(BasicLogger::Warning, L"PluginManager:: Unloading plugin due to unsatisfied dependencies: %s",
                            (*it)->getName());
            // Erasing destroys the handle and closes its library at once, so the name has to be
            // logged before this.
            it = candidates.erase(it);
            removed = true;
        }
    }
}

void PluginManager::loadAndRegisterPlugins(const std::vector<std::wstring>& folders)
{
    // The requirement check and the sort below look only among the new candidates. A requirement
    // met by a plug-in loaded earlier would count as missing, so later additions go through
    // loadAndRegisterPlugin.
    if (!m_loaded.empty()) {
        frameworklog::log(BasicLogger::Error, L"PluginManager:: Cannot load multiple plugins after first load.");
        return;
    }
    std::vector<std::wstring> files;
    for (const std::wstring& folder : folders) {
        if (!wxDir::Exists(folder))
            continue;
        frameworklog::logf(BasicLogger::Info, L"PluginManager:: Looking for plugins in %s", folder.c_str());
        wxArrayString found;
        {
            wxLogNull quiet;
            // Without wxDIR_DIRS the search stays in the folder itself and does not enter the
            // resource folders beside the libraries.
            wxDir::GetAllFiles(folder, &found, kLibraryPattern, wxDIR_FILES);
        }
        // Directory order is arbitrary on Linux; name order makes "found first" repeatable.
        found.Sort();
        for (const wxString& file : found)
            files.push_back(file.ToStdWstring());
    }

    const LuaPlus::LuaObject blocked = blockedPluginsTable();
    std::vector<std::unique_ptr<PluginHandle>> candidates;
    for (const std::wstring& file : files) {
        std::unique_ptr<PluginHandle> handle = loadPlugin(file);
        if (!handle)
            continue;
        frameworklog::logf(BasicLogger::Info, L"PluginManager:: Loaded plugin %s", file.c_str());

        // Among candidates with one ID the highest version survives, and on a tie the one found
        // first. Version 2 followed by version 3 keeps 3; version 3 followed by another 3 keeps
        // the first. Plug-ins that never set an ID all share ID 0, so just one of them can remain.
        auto same = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const std::unique_ptr<PluginHandle>& c) { return c->getID() == handle->getID(); });
        if (same != candidates.end()) {
            if ((*same)->getVersion() >= handle->getVersion()) {
                frameworklog::logf(BasicLogger::Info,
                                L"PluginManager:: Unloading %s because a newer or equal version of the plugin has already "
                                L"been loaded.",
                                file.c_str());
                continue;
            }
            frameworklog::logf(BasicLogger::Info,
                            L"PluginManager:: Unloading %s because a newer version of the plugin is being loaded.",
                            (*same)->getPath().c_str());
            candidates.erase(same);
        }

        // The block list is keyed by ID, and the ID is known only after describe has run. A
        // blocked plug-in is therefore loaded and created, then dropped before initialise.
        const std::wstring reason = blockedReason(*handle, blocked);
        if (!reason.empty()) {
            frameworklog::log(BasicLogger::Info, reason);
            continue;
        }
        candidates.push_back(std::move(handle));
    }

    refuseUnsatisfiedCandidates(candidates);

    std::vector<PluginHandle*> input;
    for (const std::unique_ptr<PluginHandle>& candidate : candidates)
        input.push_back(candidate.get());
    std::vector<PluginHandle*> order;
    // False asks for required plug-ins first, so each one is initialised after those it relies on.
    if (!topologicalSort(input, order, false)) {
        frameworklog::log(BasicLogger::Error, L"PluginManager:: Unloading all plugins due to dependency cycle.");
        return; // the candidates are deleted on the way out
    }
    // All handles enter m_loaded before the first is registered, so a query made from an early
    // initialise or script already finds plug-ins that are not initialised yet. Moving the
    // unique_ptr leaves the handle at its address, which keeps the pointers in the order valid.
    for (PluginHandle* next : order) {
        auto owned = std::find_if(candidates.begin(), candidates.end(),
                                  [&](const std::unique_ptr<PluginHandle>& c) { return c.get() == next; });
        m_loaded.push_back(std::move(*owned));
    }
    // A plug-in's script may load or unload others while this runs: walk the sorted order
    // and register only what is still loaded.
    for (PluginHandle* next : order) {
        if (findLoaded(next) != m_loaded.end())
            registerPlugin(*next);
    }
}

bool PluginManager::loadAndRegisterPluginL(const wchar_t* path)
{
    if (path == nullptr)
        return false;
    return loadAndRegisterPlugin(path);
}

bool PluginManager::loadAndRegisterPlugin(const std::wstring& path)
{
    // The newcomer has to be loaded beside any older version, since its ID and version come from
    // its own description. Each refusal below destroys this handle and so closes the library
    // again.
    std::unique_ptr<PluginHandle> handle = loadPlugin(path);
    if (!handle)
        return false;
    PluginHandle* older = findLoadedPluginByID(handle->getID());
    if (older != nullptr && older->getVersion() >= handle->getVersion()) {
        frameworklog::log(BasicLogger::Warning, L"PluginManager:: Cannot load plugin because a plugin with the same ID and "
                                             L"greater or equal version is already loaded.");
        return false;
    }
    // Requirements are checked before an older version is unloaded, so a refusal never
    // costs the plug-in that was working.
    for (std::uint32_t id : handle->getPluginDependencies()) {
        if (findLoadedPluginByID(id) == nullptr) {
            frameworklog::log(BasicLogger::Warning,
                           L"PluginManager:: Cannot load plugin because it depends on another unloaded plugin.");
            return false;
        }
    }
    // An older version that another loaded plug-in requires cannot be unloaded, so the replacement
    // is refused and the older one stays.
    if (older != nullptr && !unloadAndUnregisterPlugin(older)) {
        frameworklog::log(BasicLogger::Error, L"PluginManager:: Could not load plugin. An attempt was made to unload the "
                                           L"older version of this plugin, but failed.");
        return false;
    }
    // The handle must be in m_loaded before it is registered, so that its own initialise and
    // script can find it by ID.
    m_loaded.push_back(std::move(handle));
    registerPlugin(*m_loaded.back());
    return true;
}

void PluginManager::runPluginScript(const PluginHandle& handle, const wchar_t* script) const
{
    ScriptManager* scripts = gORV.scriptManager;
    if (scripts == nullptr)
        return;
    // The resource folder already ends in "/": for "/p/foo.so" the script is
    // "/p/foo/onregister.lua". Scripts are optional, and a missing one is passed over without a
    // log entry.
    const std::wstring path = handle.getResourceDir() + script;
    std::error_code error;
    if (fs::is_regular_file(fs::path(KVutils::wideToUtf8(path)), error))
        scripts->doFile(path);
}

void PluginManager::raisePluginEvent(const wchar_t* event, std::uint32_t id) const
{
    // Listeners receive the ID as a signed int, the same form that the block list uses for its
    // keys.
    if (ScriptManager* scripts = gORV.scriptManager)
        scripts->callEventTable(event, static_cast<int>(id));
}

// Expects a handle that is already in m_loaded. The script runs after initialise and can use what
// the plug-in set up there; listeners hear of the plug-in last.
void PluginManager::registerPlugin(PluginHandle& handle)
{
    handle.getPlugin()->initialise(handle);
    runPluginScript(handle, L"onregister.lua");
    raisePluginEvent(L"PLUGIN_LOADED", handle.getID());
}

// ---- Unloading ----

bool PluginManager::isRequiredByLoadedPlugin(std::uint32_t id, const PluginHandle** dependant) const
{
    // The dependant is written only when one is found, and it is the first in loading order; a
    // caller must not read it after false.
    for (const std::unique_ptr<PluginHandle>& loaded : m_loaded) {
        if (needs(*loaded, id)) {
            *dependant = loaded.get();
            return true;
        }
    }
    return false;
}

// The handle must point to a live object, because its ID is read for the dependants check before
// membership is tested. Dependants are checked ahead of the script, so a refused unload has no
// side effects beyond the log.
bool PluginManager::unloadAndUnregisterPlugin(PluginHandle* handle)
{
    if (handle == nullptr)
        return false;
    const PluginHandle* dependant = nullptr;
    if (isRequiredByLoadedPlugin(handle->getID(), &dependant)) {
        frameworklog::logf(BasicLogger::Warning, L"PluginManager:: Cannot unload plugin %s because plugin %s depends on it.",
                        handle->getName(), dependant->getName());
        return false;
    }
    if (findLoaded(handle) == m_loaded.end())
        return false; // not one of ours
    runPluginScript(*handle, L"preunregister.lua");
    // The script may have loaded or unloaded plug-ins, which invalidates iterators into m_loaded,
    // so the position is searched for only now.
    auto owned = findLoaded(handle);
    if (owned == m_loaded.end())
        return false; // its own script unloaded it already
    // Ownership leaves m_loaded before shutdown, so queries made from there no longer report this
    // plug-in.
    std::unique_ptr<PluginHandle> removed = std::move(*owned);
    m_loaded.erase(owned);
    // The ID is kept because the event is raised after the handle is gone; listeners run when the
    // library has been closed.
    const std::uint32_t id = removed->getID();
    removed->getPlugin()->shutdown();
    removed.reset();
    raisePluginEvent(L"PLUGIN_UNLOADED", id);
    return true;
}

bool PluginManager::unloadAndUnregisterPlugin(std::uint64_t id)
{
    PluginHandle* handle = nullptr;
    for (const std::unique_ptr<PluginHandle>& loaded : m_loaded) {
        // The stored ID is widened instead of the argument being narrowed, so 4294967303 matches
        // nothing where a cut to 32 bits would have matched ID 7.
        if (static_cast<std::uint64_t>(loaded->getID()) == id) {
            handle = loaded.get();
            break;
        }
    }
    if (handle == nullptr)
        return false;
    return unloadAndUnregisterPlugin(handle);
}

// Lets a plug-in, or a script it runs, ask for its own removal: an immediate unload would close
// the library while its code is still on the call stack.
void PluginManager::unloadAndUnregisterPluginWhenIdle(std::uint64_t id)
{
    WindowManager* windows = gORV.windowManager;
    if (windows == nullptr) {
        unloadAndUnregisterPlugin(id);
        return;
    }
    // The ID is both recorded and carried as data, since one queue entry can carry only a single
    // ID.
    m_pendingUnloads.push_back(id);
    windows->addIdleEvent(this, reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));
}

void PluginManager::unloadAndUnregisterPluginL(unsigned id)
{
    unloadAndUnregisterPluginWhenIdle(id);
}

void PluginManager::onIdle(void* data)
{
    std::vector<std::uint64_t> ids;
    // The swap empties the list first, so IDs queued by scripts during this pass wait for a later
    // one and do not disturb the loop.
    ids.swap(m_pendingUnloads);
    const auto carried = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
    // The carried ID is normally in the list already and is added only when it is not. With 5 and
    // 8 queued and 8 carried, 5 and then 8 are unloaded.
    if (std::find(ids.begin(), ids.end(), carried) == ids.end())
        ids.push_back(carried);
    // Runs in the order of the requests, not of the requirements: a plug-in queued ahead of its
    // dependant is refused and stays loaded, so dependants should be queued first.
    for (std::uint64_t id : ids)
        unloadAndUnregisterPlugin(id);
}

void PluginManager::unregisterAndUnloadAllPlugins()
{
    std::vector<PluginHandle*> input;
    for (const std::unique_ptr<PluginHandle>& loaded : m_loaded)
        input.push_back(loaded.get());
    std::vector<PluginHandle*> order;
    // True asks for dependants first, so each plug-in shuts down while those it requires are still
    // there. This order takes the place of the dependants check in the single unload.
    if (!topologicalSort(input, order, true)) {
        frameworklog::log(BasicLogger::Error, L"PluginManager:: Dependency cycle detected. Cannot unload plugins.");
        return;
    }
    for (PluginHandle* handle : order) {
        if (findLoaded(handle) == m_loaded.end())
            continue; // a script before it unloaded it
        runPluginScript(*handle, L"preunregister.lua");
        // Searched again because the script just run may have unloaded this plug-in or shifted the
        // entries.
        auto owned = findLoaded(handle);
        if (owned == m_loaded.end())
            continue;
        const std::uint32_t id = handle->getID();
        handle->getPlugin()->shutdown();
        owned->reset();
        m_loaded.erase(owned);
        raisePluginEvent(L"PLUGIN_UNLOADED", id);
    }
}

// ---- Queries ----

std::vector<std::unique_ptr<PluginHandle>>::iterator PluginManager::findLoaded(const PluginHandle* handle)
{
    // Compares addresses and never reads through the argument, so a pointer taken before other
    // unloads can still be tested.
    return std::find_if(m_loaded.begin(), m_loaded.end(),
                        [&](const std::unique_ptr<PluginHandle>& loaded) { return loaded.get() == handle; });
}

PluginHandle* PluginManager::findLoadedPluginByID(std::uint32_t id) const
{
    for (const std::unique_ptr<PluginHandle>& loaded : m_loaded) {
        if (loaded->getID() == id)
            return loaded.get();
    }
    return nullptr;
}

bool PluginManager::isPluginLoaded(std::uint32_t id) const
{
    return findLoadedPluginByID(id) != nullptr;
}

bool PluginManager::getPluginModuleHandle(std::uint32_t id, wxDllType& handle) const
{
    const PluginHandle* loaded = findLoadedPluginByID(id);
    if (loaded == nullptr)
        return false;
    // Written on success only; after false the caller's value is untouched.
    handle = loaded->getModuleHandle();
    return true;
}

bool PluginManager::getPluginDynamicLibrary(std::uint32_t id, wxDynamicLibrary** library) const
{
    if (library == nullptr)
        return false;
    // The caller gets a pointer to the library object inside the handle, not a copy, so it is
    // valid only until the plug-in is unloaded.
    PluginHandle* loaded = findLoadedPluginByID(id);
    if (loaded == nullptr)
        return false;
    *library = &loaded->getLibrary();
    return true;
}

bool PluginManager::getPluginResourceDir(std::uint32_t id, wxString& folder) const
{
    const PluginHandle* loaded = findLoadedPluginByID(id);
    if (loaded == nullptr)
        return false;
    folder = loaded->getResourceDir();
    return true;
}

void PluginManager::fillPluginInfoList(std::vector<const PluginInfo*>& list) const
{
    // The entries are borrowed from m_loaded and end with their plug-in; whatever the list held
    // before is kept.
    for (const std::unique_ptr<PluginHandle>& loaded : m_loaded)
        list.push_back(loaded.get());
}

// ---- Dependency order ----

PluginHandle* PluginManager::findZeroInDegreeHandle(const std::vector<PluginHandle*>& list)
{
    // Handles already placed carry -1, so they are not picked again.
    for (PluginHandle* handle : list) {
        if (handle->inDegree == 0)
            return handle;
    }
    return nullptr;
}

PluginHandle* PluginManager::findPluginByID(const std::vector<PluginHandle*>& list, std::uint32_t id)
{
    for (PluginHandle* handle : list) {
        if (handle->getID() == id)
            return handle;
    }
    return nullptr;
}

bool PluginManager::topologicalSort(const std::vector<PluginHandle*>& input, std::vector<PluginHandle*>& output,
                                    bool dependentsFirst) const
{
    // The counts live in the handles themselves, so two sorts over the same handles must not
    // overlap.
    for (PluginHandle* handle : input) {
        if (!dependentsFirst) {
            // Say A requires B and C, C requires B, and the input is A, B, C: the counts start at
            // 2, 0, 1. B goes first and leaves 1 and 0, then C leaves 0 for A, giving B, C, A. A
            // required ID that no input handle has is never released, so its dependant never
            // reaches 0 and the sort fails.
            handle->inDegree = static_cast<int>(handle->getPluginDependencies().size());
            continue;
        }
        handle->inDegree = static_cast<int>(std::count_if(
            input.begin(), input.end(), [&](const PluginHandle* other) { return needs(*other, handle->getID()); }));
    }
    // After a false return the output holds only the part placed so far, so callers must discard
    // it.
    output.clear();
    // Each round places exactly one handle. If none is at 0 while some remain, the rest wait on
    // one another or, with requirements first, on an absent ID.
    for (std::size_t round = 0; round < input.size(); ++round) {
        PluginHandle* next = findZeroInDegreeHandle(input);
        if (next == nullptr) {
            frameworklog::log(BasicLogger::Error, L"PluginManager:: Dependency cycle detected in plugin sorting.");
            return false;
        }
        next->inDegree = -1;
        output.push_back(next);
        if (!dependentsFirst) {
            // Each requirement entry counted one in-degree, so a duplicate entry is released twice.
            for (PluginHandle* other : input) {
                for (std::uint32_t id : other->getPluginDependencies()) {
                    if (id == next->getID() && other->inDegree > 0)
                        --other->inDegree;
                }
            }
            continue;
        }
        for (std::uint32_t id : next->getPluginDependencies()) {
            if (PluginHandle* required = findPluginByID(input, id); required != nullptr && required->inDegree > 0)
                --required->inDegree;
        }
    }
    return true;
}

// ---- Sub-plug-in managers ----

bool PluginManager::registerSubPluginManager(SubPluginManager* manager)
{
    if (manager == nullptr)
        return false;
    // An ID already in use keeps its first manager and the call returns false. Only the pointer is
    // stored and it is never deleted here, so the owner must unregister a manager before
    // destroying it.
    return m_subPluginManagers.emplace(manager->getID(), manager).second;
}

SubPluginManager* PluginManager::lookupSubPluginManager(unsigned id) const
{
    auto found = m_subPluginManagers.find(id);
    return found != m_subPluginManagers.end() ? found->second : nullptr;
}

bool PluginManager::unregisterSubPluginManager(unsigned id)
{
    return m_subPluginManagers.erase(id) > 0;
}

bool PluginManager::unregisterSubPluginManager(SubPluginManager* manager)
{
    if (manager == nullptr)
        return false;
    // Removal goes by the ID the manager reports, so the object must still exist at this point.
    return unregisterSubPluginManager(manager->getID());
}

} // namespace ORV
