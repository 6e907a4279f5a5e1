#include "framework/app/PluginHandle.h"

#include "framework/scripting/FrameworkLogging.h"
#include "platform/kvutils/FileTrust.h"
#include "platform/kvutils/StringConversion.h"

#include <wx/log.h>

#include <string_view>

namespace ORV {

namespace {

// The platform's library extension: the resource folder is the path without it.
constexpr std::wstring_view kLibraryExtension = L".so";

} // namespace

PluginHandle::PluginHandle() = default;

PluginHandle::~PluginHandle()
{
    destroy();
}

void PluginHandle::destroy()
{
    delete m_plugin;
    m_plugin = nullptr;
    if (m_library.IsLoaded())
        m_library.Unload();
    m_moduleHandle = nullptr;
}

bool PluginHandle::load(const std::wstring& path)
{
    m_path = path;
    // Loading runs the library's code: one that another user could have changed is refused,
    // and so is a cut file, whose mapping would kill the program inside the loader.
    std::string loadPath;
    std::string refused;
    const KVutils::LibraryCheck checked = KVutils::checkLibrary(KVutils::wideToUtf8(path), loadPath, refused);
    if (checked == KVutils::LibraryCheck::kRefused) {
        frameworklog::logf(KVutils::BasicLogger::Warning, L"PluginManager:: Refusing plugin %s: %s", path.c_str(),
                           KVutils::utf8ToWide(refused).c_str());
        return false;
    }
    {
        wxLogNull quiet; // the failure is logged below, in our words
        // The file that was checked, not whatever a link on the way may point to by now.
        if (checked != KVutils::LibraryCheck::kTrusted ||
            !m_library.Load(wxString::FromUTF8(loadPath), wxDL_NOW | wxDL_VERBATIM)) {
            frameworklog::log(KVutils::BasicLogger::Error, L"PluginHandle:: Failed to load dynamic library: " + path);
            return false;
        }
    }
    void* entry = nullptr;
    {
        wxLogNull quiet;
        entry = m_library.GetSymbol(L"createORVplugin");
    }
    if (entry == nullptr) {
        frameworklog::log(KVutils::BasicLogger::Error, L"PluginHandle:: Library is not an ORV plugin: " + path);
        destroy();
        return false;
    }
    m_plugin = reinterpret_cast<CreateORVpluginFunction>(entry)();
    if (m_plugin == nullptr) {
        frameworklog::log(KVutils::BasicLogger::Error, L"PluginHandle:: Plugin failed to create instance: " + path);
        destroy();
        return false;
    }
    m_moduleHandle = m_library.GetLibHandle();
    m_plugin->describe(*this);

    const std::size_t cut = path.size() >= kLibraryExtension.size() ? path.size() - kLibraryExtension.size() : 0;
    m_resourceDir = path.substr(0, cut) + L"/";
    return true;
}

} // namespace ORV
