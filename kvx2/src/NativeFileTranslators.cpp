#include "kvx2/src/NativeFileTranslators.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/Node.h"
#include "platform/kvdatabase2/Xml.h"

namespace kvx {

Status NativeFileTranslatorXML::Register(Module& module)
{
    return static_cast<ModuleInstance&>(module).registerFileTranslator([]() -> FileTranslator* { return new NativeFileTranslatorXML; });
}

Status NativeFileTranslatorXML::loadFile(Database& database, Node* root, const String& path)
{
    return InternalUtilities::getDataInterfaceDispatcher(&database)->loadFile(path, root, 0);
}

Status NativeFileTranslatorXML::importFile(Database& database, Node* parent, const String& path)
{
    return loadFile(database, parent, path);
}

Status NativeFileTranslatorXML::saveFile(Database&, const Nodes& nodes, const String& path, unsigned flags)
{
    if (nodes.empty()) {
        Application::logError(L"No nodes passed to NativeFileTranslatorXML::saveFile().");
        return Status::kFail;
    }
    db2::SaveStrategyXML strategy(L"kvx", (flags >> 2) & 3u);
    for (Node* node : nodes)
        strategy.addNode(InternalUtilities::getNode(static_cast<const Node*>(node)));
    std::string text;
    if (strategy.save(text) != 0) {
        Application::logError(L"Cannot save '%s'. Internal save error.", path.c_str());
        return Status::kFail;
    }
    if (!db2::writeFileAtomically(path, text)) {
        Application::logError(L"Cannot save '%s'. Stream cannot be written to.", path.c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

} // namespace kvx
