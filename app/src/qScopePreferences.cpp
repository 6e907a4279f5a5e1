/*
 * Reads and writes typed attributes of the roaming global settings node. The typed getters pass
 * their options and an add function to getOrCreate, which finds the attribute or makes it. The
 * setters go through the same getters first and then store the value with write, in a second
 * change block. When the settings are not available, getOrCreate returns an invalid attribute and
 * write ignores it, so a setter then does nothing.
 */
#include "app/src/qScopePreferences.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/Node.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/vsautomation/EditorAutomation.h"

namespace {

constexpr const char* kSource = "src/qScopePreferences";

kvx::Node* globalSettings()
{
    return kvx::Application::getGlobalRoamingSettingsNode();
}

// Finds the attribute, or adds it with the options when it is missing.
template <typename Options, typename Add>
kvx::Attribute getOrCreate(const wchar_t* key, const wchar_t* description, const Options& options, Add add)
{
    kvx::Settings* settings = kvx::Application::getRoamingUserSettings();
    kvx::Node* node = globalSettings();
    if (settings == nullptr || node == nullptr)
        return kvx::Attribute();
    // Opened before the lookup so that a possible add falls inside it; this means that reading a
    // preference opens a change block too.
    kvx::ChangeBlock block(settings, kSource, __LINE__, L"%s", description);
    kvx::Attribute attribute = node->findAttribute(key);
    // The default matters just for a missing attribute; one that exists keeps its stored value,
    // whatever default the caller passes.
    if (!attribute.isValid()) {
        const std::size_t id = add(*node, key, options);
        attribute = node->getAttribute(id);
    }
    return attribute;
}

template <typename Write>
void write(kvx::Attribute attribute, Write writeValue)
{
    kvx::Settings* settings = kvx::Application::getRoamingUserSettings();
    if (settings == nullptr || !attribute.isValid())
        return;
    kvx::ChangeBlock block(settings, kSource, __LINE__, L"setPreference");
    writeValue(attribute);
}

} // namespace

kvx::Attribute getOrCreateBoolAttribute(const wchar_t* key, bool defaultValue)
{
    return getOrCreate(key, L"getOrCreateBoolAttribute", kvx::BoolOptions().defaultValue(defaultValue),
                       [](kvx::Node& n, const wchar_t* k, const kvx::BoolOptions& o) { return n.addBoolAttribute(k, o); });
}

kvx::Attribute getOrCreateIntAttribute(const wchar_t* key, int defaultValue)
{
    return getOrCreate(key, L"getOrCreateIntAttribute", kvx::IntOptions().defaultValue(defaultValue),
                       [](kvx::Node& n, const wchar_t* k, const kvx::IntOptions& o) { return n.addIntAttribute(k, o); });
}

kvx::Attribute getOrCreateStringAttribute(const wchar_t* defaultValue)
{
    return getOrCreateStringAttribute(qScopePreferences::kTargetIP, defaultValue);
}

kvx::Attribute getOrCreateStringAttribute(const wchar_t* key, const wchar_t* defaultValue)
{
    return getOrCreate(key, L"getOrCreateStringAttribute", kvx::StringOptions().defaultValue(defaultValue),
                       [](kvx::Node& n, const wchar_t* k, const kvx::StringOptions& o) { return n.addStringAttribute(k, o); });
}

void setPreference(const wchar_t* key, bool value)
{
    // A missing key is first made with the new value as its default and then set explicitly, so
    // the same line serves both cases.
    write(getOrCreateBoolAttribute(key, value), [value](kvx::Attribute& a) { a.setBool(value); });
}

void setPreference(int value)
{
    write(getOrCreateIntAttribute(qScopePreferences::kRingBufferSize, value), [value](kvx::Attribute& a) { a.setInt(value); });
}

void setPreference(const wchar_t* value)
{
    write(getOrCreateStringAttribute(value), [value](kvx::Attribute& a) { a.setString(value); });
}

void qScopePreferences::applySourceEditor()
{
    // Reading the preference creates it as an empty string when it is missing, so the bridge is
    // called either way.
    vsautomation::setConfiguredEditor(KVutils::wideToUtf8(sourceEditor()));
}
