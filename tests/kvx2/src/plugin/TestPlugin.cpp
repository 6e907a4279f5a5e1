// A plug-in library for the plug-in tests: one node type and one command, taken back in
// unloadPlugin. It reports what it saw through the framework's log.

#include "kvx2/src/Application.h"
#include "kvx2/src/Command.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/Plugin.h"
#include "kvtl/allocator.h"

#include <new>

namespace {

constexpr unsigned kPluginNodeTypeId = 5100;

class PluginNode : public kvx::Node
{
public:
    static kvx::Node* create()
    {
        void* block = kvtl::KVTLAlloc(sizeof(PluginNode));
        return block != nullptr ? new (block) PluginNode : nullptr;
    }
    static kvx::Status registerAttributes(kvx::NodeTemplate&) { return kvx::Status::kSuccess; }
};

class MarkCommand : public kvx::Command
{
public:
    const wchar_t* getName() const override { return L"mark"; }
    const wchar_t* getNamespace() const override { return L"testplugin"; }
    kvx::Status run(kvx::Database* database, const kvx::SelectionList*) override
    {
        return database->createNode(kPluginNodeTypeId, L"Marked", nullptr) != nullptr ? kvx::Status::kSuccess
                                                                                      : kvx::Status::kFail;
    }
};

kvx::Command* createMark(void*)
{
    return new MarkCommand;
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool loadPlugin(kvx::Plugin& plugin)
{
    plugin.setModuleInfo(L"testplugin", 2);
    plugin.setAuthorString(L"tests");
    plugin.setVersion(1, 2, 3, 4);
    if (!plugin.registerNode(L"TestPluginNode", kPluginNodeTypeId, 2000, PluginNode::registerAttributes, nullptr,
                             PluginNode::create, L"A node of the test plug-in", false))
        return false;
    return bool(plugin.registerCommand(L"testplugin", L"mark", createMark, nullptr));
}

extern "C" __attribute__((visibility("default"))) bool unloadPlugin(kvx::Plugin& plugin)
{
    // Shows that the settings and the command manager outlive the plug-ins at shut-down.
    kvx::HostApplication* host = kvx::g_application;
    kvx::Application::logInformation(L"test plug-in unloading: settings %s, commands %s",
                                     kvx::Application::getRoamingUserSettings() != nullptr ? L"alive" : L"gone",
                                     host != nullptr && host->getCommandManager() != nullptr ? L"alive" : L"gone");
    plugin.unregisterCommand(L"testplugin", L"mark");
    return bool(plugin.unregisterNode(kPluginNodeTypeId));
}
