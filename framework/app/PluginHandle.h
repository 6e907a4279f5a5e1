#pragma once

// One loaded plug-in library: its description (filled by the plug-in), the library, the
// plug-in object and the folder its scripts live in.

#include "framework/app/ORVCoreExport.h"
#include "framework/app/Plugin.h"

#include <wx/dynlib.h>

#include <string>

namespace ORV {

class ORVCORE_API PluginHandle : public PluginInfo
{
public:
    PluginHandle();
    /// Deletes the plug-in object first, then closes the library, so no code of the object
    /// runs from an unmapped library.
    ~PluginHandle() override;
    PluginHandle(const PluginHandle&) = delete;
    PluginHandle& operator=(const PluginHandle&) = delete;

    /// Loads the library, creates the object through "createORVplugin", lets it describe
    /// itself and sets the resource folder. False (logged) when any step fails; the library
    /// is closed again then.
    bool load(const std::wstring& path);

    Plugin* getPlugin() const { return m_plugin; }
    wxDynamicLibrary& getLibrary() { return m_library; }
    wxDllType getModuleHandle() const { return m_moduleHandle; }
    /// The library path exactly as passed to load.
    const std::wstring& getPath() const { return m_path; }
    /// The path without the library extension, then "/".
    const std::wstring& getResourceDir() const { return m_resourceDir; }

    /// Working value of the dependency sort.
    int inDegree = 0;

private:
    void destroy();

    wxDynamicLibrary m_library;
    Plugin* m_plugin = nullptr;
    std::wstring m_path;
    std::wstring m_resourceDir;
    wxDllType m_moduleHandle = nullptr;
};

} // namespace ORV
