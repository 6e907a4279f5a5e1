#include "app/capture/CapturePreferences.h"

#include "app/src/qScopePreferences.h"
#include "kvx2/src/Application.h"

// The preferences live in the roaming settings of the settings host; while no host runs
// (tools and tests without one) the defaults answer and writes go nowhere.

int readIntPreference(const wchar_t* key, int defaultValue)
{
    if (kvx::Application::getGlobalRoamingSettingsNode() == nullptr)
        return defaultValue;
    const kvx::Attribute attribute = getOrCreateIntAttribute(key, defaultValue);
    return attribute.isValid() ? attribute.asInt() : defaultValue;
}

std::wstring readStringPreference(const wchar_t* key, const wchar_t* defaultValue)
{
    // The one text preference is the target address.
    if (kvx::Application::getGlobalRoamingSettingsNode() == nullptr || std::wstring(key) != qScopePreferences::kTargetIP)
        return defaultValue;
    const kvx::Attribute attribute = getOrCreateStringAttribute(defaultValue);
    return attribute.isValid() ? attribute.asString() : std::wstring(defaultValue);
}
