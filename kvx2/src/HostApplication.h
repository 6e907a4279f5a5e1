#pragma once

// The host object: one per process, owner of the node registry and the modules.

#include "kvx2/src/Collections.h"
#include "kvx2/src/Status.h"
#include "platform/kvutils/BasicLogger.h"

#include <memory>

namespace db2 {
class NodeRegistry;
}

namespace kvx {

class ModuleInstance;

/// Flag types handed out by the attribute database at start-up.
struct DynamicFlags
{
    unsigned nonEditableNode = 0;      // element flag, tested on a node's flag word
    unsigned dontAffectSelection = 0;  // element metadata flag
    unsigned nonEditableAttribute = 0; // element flag
    unsigned shapeNode = 0;            // node-template flags
    unsigned sceneNode = 0;
    unsigned transformNode = 0;
    unsigned affectsRender = 0;        // element metadata flag
};

class KVX2_API HostApplication
{
public:
    /// Sets g_application to this object.
    HostApplication();
    virtual ~HostApplication();
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    /// The first steps of start-up: the attribute database library with the logger and
    /// version, the flag types, and the core module "kvx" with the node types of this layer.
    bool initCore(KVutils::BasicLogger* logger, const wchar_t* version);
    /// Undoes initCore: modules deleted, the library terminated.
    void termCore();

    /// A new module, or null (logged) when its id or version is refused.
    Module* createModule(const String& moduleId, unsigned dataVersion);
    /// kFail_moduleNotFound for a module this host does not hold.
    Status destroyModule(Module* module);
    Module* getCoreModule() const { return m_coreModule; }
    const Modules& getModules() const { return m_modules; }

    db2::NodeRegistry* getNodeRegistry() const { return m_registry.get(); }

    /// Translators registered by modules; the host does not own them.
    void onFileTranslatorRegistered(FileTranslator* translator);
    void onFileTranslatorUnregistered(FileTranslator* translator);
    /// The first translator for the extension (any case) sharing a capability bit; null when none.
    FileTranslator* getFileTranslator(const String& extension, unsigned capabilities) const;
    const FileTranslators& getFileTranslators() const { return m_translators; }
    static const DynamicFlags& getDynamicFlags();

private:
    std::unique_ptr<db2::NodeRegistry> m_registry;
    Modules m_modules;
    FileTranslators m_translators;
    Module* m_coreModule = nullptr;
    bool m_coreInitialised = false;
};

/// The process's host object; null when none exists.
extern KVX2_API HostApplication* g_application;

} // namespace kvx
