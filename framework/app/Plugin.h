#pragma once

// The plug-in interface: the object a plug-in library creates through its exported entry
//
//     extern "C" ORV::Plugin* createORVplugin();
//
// and the description it fills in. The manager owns the object from then on.

#include "framework/app/ApplicationSpec.h"
#include "framework/app/ORVCoreExport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ORV {

class PluginHandle;

/// What a plug-in says about itself: identity, version, texts and the IDs it requires.
class ORVCORE_API PluginInfo
{
public:
    PluginInfo();
    PluginInfo(const PluginInfo&) = default;
    PluginInfo& operator=(const PluginInfo&) = default;
    virtual ~PluginInfo();

    std::uint32_t getID() const { return m_id; }
    std::uint32_t getVersion() const { return m_version; }
    const wchar_t* getName() const { return m_name.c_str(); }
    const wchar_t* getVersionString() const { return m_versionString.c_str(); }
    const wchar_t* getVendor() const { return m_vendor.c_str(); }
    const wchar_t* getCopyright() const { return m_copyright.c_str(); }
    const wchar_t* getDescription() const { return m_description.c_str(); }
    /// Required plug-in IDs in the order added (duplicates kept).
    const std::vector<std::uint32_t>& getPluginDependencies() const { return m_required; }

    void setID(std::uint32_t id) { m_id = id; }
    void setVersion(std::uint32_t version) { m_version = version; }
    /// Each setter copies the text; null counts as empty.
    void setName(const wchar_t* name);
    void setVersionString(const wchar_t* text);
    void setVendor(const wchar_t* vendor);
    void setCopyright(const wchar_t* copyright);
    void setDescription(const wchar_t* description);
    void addRequiredPlugin(std::uint32_t id) { m_required.push_back(id); }

private:
    // A plug-in that never sets them is ID 0, version 0.
    std::uint32_t m_id = 0;
    std::uint32_t m_version = 0;
    std::wstring m_name;
    std::wstring m_versionString;
    std::wstring m_vendor;
    std::wstring m_copyright;
    std::wstring m_description;
    std::vector<std::uint32_t> m_required;
};

/// Base of every plug-in object, implemented by the plug-in library.
class ORVCORE_API Plugin
{
public:
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    virtual ~Plugin();

    /// Called when the plug-in is registered, before its "onregister.lua" runs.
    virtual void initialise(PluginHandle& handle) = 0;
    /// Called when the plug-in is unloaded, after "preunregister.lua" and before deletion.
    virtual void shutdown() = 0;
    /// Called right after creation: the plug-in fills in its description.
    virtual void describe(PluginInfo& info) = 0;
    /// Whether the plug-in runs in this host.
    virtual bool supportsApplication(const Application::Spec& spec);
};

} // namespace ORV

/// The entry every plug-in library exports, unmangled.
using CreateORVpluginFunction = ORV::Plugin* (*)();
