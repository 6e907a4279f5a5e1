#include "kvx2/src/HostApplication.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/FileTranslator.h"
#include "kvx2/src/nodes/SelectionNode.h"
#include "platform/kvx2foundation/Files.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/nodes/LegacyNode.h"
#include "kvx2/src/nodes/UnknownNode.h"
#include "platform/kvdatabase2/Library.h"
#include "platform/kvdatabase2/Store.h"

namespace kvx {

HostApplication* g_application = nullptr;

namespace {

DynamicFlags g_dynamicFlags;

} // namespace

HostApplication::HostApplication() : m_registry(std::make_unique<db2::NodeRegistry>())
{
    g_application = this;
}

HostApplication::~HostApplication()
{
    termCore();
    if (g_application == this)
        g_application = nullptr;
}

const DynamicFlags& HostApplication::getDynamicFlags()
{
    return g_dynamicFlags;
}

bool HostApplication::initCore(KVutils::BasicLogger* logger, const wchar_t* version)
{
    if (m_coreInitialised)
        return true;
    db2::initLibrary(logger, version);
    g_dynamicFlags.nonEditableNode = db2::registerElementFlagType();
    g_dynamicFlags.dontAffectSelection = db2::registerElementMetaDataFlagType();
    g_dynamicFlags.nonEditableAttribute = db2::registerElementFlagType();
    g_dynamicFlags.shapeNode = db2::registerNodeTemplateFlagType();
    g_dynamicFlags.sceneNode = db2::registerNodeTemplateFlagType();
    g_dynamicFlags.transformNode = db2::registerNodeTemplateFlagType();
    g_dynamicFlags.affectsRender = db2::registerElementMetaDataFlagType();
    m_coreInitialised = true;

    m_coreModule = createModule(L"kvx", 1);
    if (m_coreModule == nullptr)
        return false;
    Node::Register(*m_coreModule);
    UnknownNode::Register(*m_coreModule);
    LegacyNode::Register(*m_coreModule);
    SelectionNode::Register(*m_coreModule);
    SelectionEntryNode::Register(*m_coreModule);
    return true;
}

void HostApplication::termCore()
{
    if (!m_coreInitialised)
        return;
    while (!m_modules.empty()) {
        Module* module = m_modules.back();
        m_modules.pop_back();
        static_cast<ModuleInstance*>(module)->term();
        delete module;
    }
    m_coreModule = nullptr;
    g_dynamicFlags = DynamicFlags();
    db2::termLibrary();
    m_coreInitialised = false;
}

void HostApplication::onFileTranslatorRegistered(FileTranslator* translator)
{
    if (translator != nullptr)
        m_translators.push_back(translator);
}

void HostApplication::onFileTranslatorUnregistered(FileTranslator* translator)
{
    for (auto it = m_translators.begin(); it != m_translators.end(); ++it)
        if (*it == translator) {
            m_translators.erase(it);
            return;
        }
}

FileTranslator* HostApplication::getFileTranslator(const String& extension, unsigned capabilities) const
{
    for (FileTranslator* translator : m_translators)
        if (stringCompareIgnoreCase(translator->extension(), extension) == 0 &&
            (translator->getCapabilities() & capabilities) != 0)
            return translator;
    return nullptr;
}

Module* HostApplication::createModule(const String& moduleId, unsigned dataVersion)
{
    auto* module = new ModuleInstance;
    module->setModuleInfo(moduleId, dataVersion);
    if (!module->init()) {
        delete module;
        return nullptr;
    }
    m_modules.push_back(module);
    return module;
}

Status HostApplication::destroyModule(Module* module)
{
    for (auto it = m_modules.begin(); it != m_modules.end(); ++it)
        if (*it == module) {
            m_modules.erase(it);
            static_cast<ModuleInstance*>(module)->term();
            if (module == m_coreModule)
                m_coreModule = nullptr;
            delete module;
            return Status::kSuccess;
        }
    return Status::kFail_moduleNotFound;
}

} // namespace kvx
