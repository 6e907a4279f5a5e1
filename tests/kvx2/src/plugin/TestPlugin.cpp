// A plug-in library for the plug-in tests: one node type and one command, taken back in
// unloadPlugin. It reports what it saw through the framework's log. Built a second time as
// a plug-in that needs the first one, found beside itself.

#include "kvx2/src/Application.h"
#include "kvx2/src/Command.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/Plugin.h"
#include "kvtl/allocator.h"

#include <dlfcn.h>
#include <new>
#include <string>

#ifndef TEST_PLUGIN_DEPENDENT
// The two builds differ in module name, node type and node name, so both can be registered in one
// process. The module name is also the command's namespace.
#define TEST_PLUGIN_MODULE L"testplugin"
#define TEST_PLUGIN_NODE_TYPE 5100
#define TEST_PLUGIN_NODE_NAME L"TestPluginNode"
#else
#define TEST_PLUGIN_MODULE L"dependentplugin"
#define TEST_PLUGIN_NODE_TYPE 5101
#define TEST_PLUGIN_NODE_NAME L"DependentPluginNode"
#endif

namespace {

constexpr unsigned kPluginNodeTypeId = TEST_PLUGIN_NODE_TYPE;

class PluginNode : public kvx::Node
{
public:
    static kvx::Node* create()
    {
        // The node is built in place in a block from the framework's allocator; if that yields
        // null, the constructor is skipped and the caller gets null.
        void* block = kvtl::KVTLAlloc(sizeof(PluginNode));
        return block != nullptr ? new (block) PluginNode : nullptr;
    }
    static kvx::Status registerAttributes(kvx::NodeTemplate&) { return kvx::Status::kSuccess; }
};

class MarkCommand : public kvx::Command
{
public:
    const wchar_t* getName() const override { return L"mark"; }
    // Namespace and name repeat the strings passed to registerCommand and unregisterCommand, so
    // change them together.
    const wchar_t* getNamespace() const override { return TEST_PLUGIN_MODULE; }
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

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name in the loaded library.
extern "C" __attribute__((visibility("default"))) bool loadPlugin(kvx::Plugin& plugin)
{
#ifdef TEST_PLUGIN_DEPENDENT
    Dl_info self{};
    // The address of a function in this library makes dladdr report this library's own path.
    if (dladdr(reinterpret_cast<void*>(&createMark), &self) == 0 || self.dli_fname == nullptr)
        return false;
    std::string beside = self.dli_fname;
    // Keeps the directory with its slash: "/a/b/libx.so" gives "/a/b/libtestplugin.so". Without a
    // slash, npos + 1 wraps to 0 and the bare file name is left.
    beside = beside.substr(0, beside.rfind('/') + 1) + "libtestplugin.so";
    // Asked before anything is registered, so a refusal here leaves nothing to take back.
    if (!plugin.requiresPlugin(std::wstring(beside.begin(), beside.end())))
        return false;
#endif
    plugin.setModuleInfo(TEST_PLUGIN_MODULE, 2);
    plugin.setAuthorString(L"tests");
    plugin.setVersion(1, 2, 3, 4);
    if (!plugin.registerNode(TEST_PLUGIN_NODE_NAME, kPluginNodeTypeId, 2000, PluginNode::registerAttributes, nullptr,
                             PluginNode::create, L"A node of the test plug-in", false))
        return false;
    return bool(plugin.registerCommand(TEST_PLUGIN_MODULE, L"mark", createMark, nullptr));
}

extern "C" __attribute__((visibility("default"))) bool unloadPlugin(kvx::Plugin& plugin)
{
    // Shows that the settings and the command manager outlive the plug-ins at shut-down.
    kvx::HostApplication* host = kvx::g_application;
    kvx::Application::logInformation(L"%s unloading: settings %s, commands %s", TEST_PLUGIN_MODULE,
                                     kvx::Application::getRoamingUserSettings() != nullptr ? L"alive" : L"gone",
                                     host != nullptr && host->getCommandManager() != nullptr ? L"alive" : L"gone");
    // Reverse order of loadPlugin: the command that creates the node goes before its type. Only
    // the node's removal decides the result.
    plugin.unregisterCommand(TEST_PLUGIN_MODULE, L"mark");
    return bool(plugin.unregisterNode(kPluginNodeTypeId));
}
