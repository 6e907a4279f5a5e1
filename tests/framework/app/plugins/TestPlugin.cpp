// One small plug-in, built several times with different descriptions. Each step of its life
// appends "<step>:<id>;" to the Lua global pluginTrace of the shared state.

#include "framework/app/ORVglobals.h"
#include "framework/app/Plugin.h"
#include "framework/app/PluginHandle.h"
#include "framework/scripting/ScriptManager.h"

#include <string>

namespace {

// Runs a line of Lua in the shared state. The "or ''" lets the first step append while pluginTrace
// is still nil. For an ID of 7, trace(L"init") adds "init:7;".
void trace(const wchar_t* step)
{
    // With no script manager set, the step goes unrecorded, so a plug-in can be deleted after
    // scripting has ended.
    if (ORV::ScriptManager* scripts = ORV::gORV.scriptManager) {
        const std::wstring code = std::wstring(L"pluginTrace = (pluginTrace or '') .. '") + step + L":"
                                  + std::to_wstring(TEST_PLUGIN_ID) + L";'";
        scripts->doString(code.c_str());
    }
}

class TestPlugin : public ORV::Plugin
{
public:
    ~TestPlugin() override { trace(L"delete"); }
    void initialise(ORV::PluginHandle&) override { trace(L"init"); }
    void shutdown() override { trace(L"shutdown"); }
    void describe(ORV::PluginInfo& info) override
    {
        info.setID(TEST_PLUGIN_ID);
        info.setVersion(TEST_PLUGIN_VERSION);
        info.setName(TEST_PLUGIN_NAME);
        // The spelled-out list type lets TEST_PLUGIN_REQUIRES expand to nothing, for a build that
        // requires no other plug-in.
        for (unsigned id : std::initializer_list<unsigned>{TEST_PLUGIN_REQUIRES})
            info.addRequiredPlugin(id);
#ifdef TEST_PLUGIN_FULL_DESCRIPTION
        info.setVersionString(L"3.0 beta");
        info.setVendor(L"Test Vendor");
        info.setCopyright(L"(c) nobody");
        info.setDescription(L"Describes every field");
#endif
    }
#ifdef TEST_PLUGIN_UNSUPPORTED
    bool supportsApplication(const ORV::Application::Spec&) override { return false; }
#endif
};

} // namespace

// C linkage keeps the symbol name unmangled for lookup by name, and default visibility exports it.
extern "C" __attribute__((visibility("default"))) ORV::Plugin* createORVplugin()
{
#ifdef TEST_PLUGIN_CREATES_NOTHING
    return nullptr;
#else
    return new TestPlugin;
#endif
}
