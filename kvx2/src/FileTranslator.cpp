/*
 * Gives the virtual file operations default bodies that return kFail without touching their
 * arguments, so a format overrides just the operations it lists in its capabilities.
 */
#include "kvx2/src/FileTranslator.h"

namespace kvx {

FileTranslator::~FileTranslator() = default;

Status FileTranslator::loadFile(Database&, Node*, const String&)
{
    return Status::kFail;
}

Status FileTranslator::saveFile(Database&, const Nodes&, const String&, unsigned)
{
    return Status::kFail;
}

Status FileTranslator::importFile(Database&, Node*, const String&)
{
    return Status::kFail;
}

Status FileTranslator::exportFile(Database&, const SelectionList&, const String&)
{
    return Status::kFail;
}

} // namespace kvx
