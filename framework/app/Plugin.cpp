/*
 * Fills plug-in descriptions with placeholder texts, replaces them with copies of what the setters
 * receive, and accepts any application by default.
 */
#include "framework/app/Plugin.h"

namespace ORV {

namespace {

// Null gives an empty text, as a std::wstring must not be built from null; setName(nullptr)
// therefore clears the placeholder rather than keeping it.
std::wstring copyText(const wchar_t* text)
{
    return text != nullptr ? std::wstring(text) : std::wstring();
}

} // namespace

PluginInfo::PluginInfo()
    : m_name(L"Not Specified"), m_versionString(L"Not Specified"), m_vendor(L"Not Specified"),
      m_copyright(L"Not specified"), m_description(L"Not Specified")
{
}

PluginInfo::~PluginInfo() = default;

void PluginInfo::setName(const wchar_t* name) { m_name = copyText(name); }
void PluginInfo::setVersionString(const wchar_t* text) { m_versionString = copyText(text); }
void PluginInfo::setVendor(const wchar_t* vendor) { m_vendor = copyText(vendor); }
void PluginInfo::setCopyright(const wchar_t* copyright) { m_copyright = copyText(copyright); }
void PluginInfo::setDescription(const wchar_t* description) { m_description = copyText(description); }

Plugin::~Plugin() = default;

bool Plugin::supportsApplication(const Application::Spec&)
{
    return true;
}

} // namespace ORV
