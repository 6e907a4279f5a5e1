/*
 * Loads and saves node trees in the native format and plugs the XML variant into a module as a
 * file translator. Import passes straight to loadFile, while export first copies the selection
 * into a temporary database and then passes the copies to saveFile.
 */
#include "kvx2/src/NativeFileTranslators.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/Database.h"
#include "kvx2/src/DataInterfaceDispatcher.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/InternalUtilities.h"
#include "kvx2/src/Merge.h"
#include "kvx2/src/Module.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/SelectionList.h"
#include "platform/kvdatabase2/Xml.h"
#include "platform/kvutils/StringConversion.h"

namespace kvx {

Status NativeFileTranslatorXML::Register(Module& module)
{
    return module.registerFileTranslator(&NativeFileTranslatorXML::create);
}

Status NativeFileTranslatorXML::Unregister(Module& module)
{
    // The module searches by getId, so kId has to equal what that returns.
    return module.unregisterFileTranslator(kId);
}

Status NativeFileTranslatorXML::loadFile(Database& database, Node* root, const String& path)
{
    // Emptied first so that entries from an earlier load do not mix with those of this one.
    m_migratorsThatRan.clear();
    return InternalUtilities::getDataInterfaceDispatcher(&database)->loadFile(path, root, 0, &m_migratorsThatRan);
}

Status NativeFileTranslatorXML::saveFile(Database&, const Nodes& nodes, const String& path, unsigned flags)
{
    if (nodes.empty()) {
        Application::logError(L"No nodes passed to NativeFileTranslatorXML::saveFile().");
        return Status::kFail;
    }
    // Bits 2 and 3 of flags form a value from 0 to 3: flags 12 gives 3, flags 5 gives 1.
    db2::SaveStrategyXML strategy(typeString(), (flags >> 2) & 3u);
    for (Node* node : nodes)
        strategy.addNode(InternalUtilities::getNode(static_cast<const Node*>(node)));
    std::string text;
    // The whole text is built in memory first, so a failed save leaves the target file untouched.
    if (strategy.save(text) != 0) {
        Application::logError(L"Cannot save '%s'. Internal save error.", path.c_str());
        return Status::kFail;
    }
    std::string reason;
    if (!db2::writeFileAtomically(path, text, &reason)) {
        Application::logError(L"Cannot save '%s'. Stream cannot be written to (%s).", path.c_str(),
                              KVutils::utf8ToWide(reason).c_str());
        return Status::kFail;
    }
    return Status::kSuccess;
}

Status NativeFileTranslator::importFile(Database& database, Node* parent, const String& path)
{
    return loadFile(database, parent, path);
}

Status NativeFileTranslator::exportFile(Database& database, const SelectionList& selection, const String& path)
{
    TempDatabase scratch;
    {
        ChangeBlock block(&scratch, __FILE__, __LINE__, L"Extract from database");
        merge::extract(selection, &scratch, &database, scratch.getRoot(), true, true, false, true, false);
    }
    Nodes copies;
    // Only the root's children are passed on, not the root itself. If there are none, saveFile
    // logs an error and returns kFail.
    for (Node* child = scratch.getRoot()->getFirstChild(); child != nullptr; child = child->getNextSibling())
        copies.push_back(child);
    return saveFile(scratch, copies, path, 0);
}

} // namespace kvx
