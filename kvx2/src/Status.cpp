/*
 * Turns a status code into its name by using the code as an index into a table, with one fixed
 * text for codes that have no entry.
 */
#include "kvx2/src/Status.h"

namespace kvx {

const wchar_t* Status::asString() const
{
    // Positions must equal the enum values: entry 4 is kFail. The null at 22 holds a place,
    // without which kFail_invalidArgument would no longer sit at 23.
    static const wchar_t* const names[] = {
        L"kSuccess",
        L"kUserCancelled",
        L"kLoadSucceededButHadUnhandledLegacyData",
        L"kSuccessfulMigration",
        L"kFail",
        L"kFail_sg_NodeTemplateMustHaveNoAttributes",
        L"kFail_sg_RenderStrategyForTypeIdAlreadyRegistered",
        L"kFail_sg_NoRefreshCallbackWithThatIndexWasRegistered",
        L"kFail_sg_ThereIsNoNodeTemplateWithThatTypeId",
        L"kFail_sg_RenderStrategiesCanOnlyBeRegisteredForShapes",
        L"kFail_reparentBehaviourAlreadyAdded",
        L"kFail_reparentBehaviourNotFound",
        L"kFail_reparentBehaviourTypeAlreadyAdded",
        L"kFail_reparentBehaviourTypeNotFound",
        L"kFail_dragDropBehaviourAlreadyAdded",
        L"kFail_selectionListLocked",
        L"kFail_moduleNotFound",
        L"kFail_invalidStartupNodePath",
        L"kFail_pluginCannotBeUnloaded",
        L"kFail_invalidMirrorMap",
        L"kFail_attributeConnectionFailed",
        L"kFail_attributeInvalid",
        nullptr,
        L"kFail_invalidArgument",
        L"kFail_nodeDataCorrupt",
        L"kFail_invalidTool",
        L"kFail_cannotRenameNonRenamableNode",
        L"kFail_fileNotFound",
        L"kFail_fileNotReadable",
    };
    constexpr const wchar_t* unnamed = L"Unknown status code";
    // The range tests must precede the table access. 29 and negative codes fail them, while 22
    // passes and is caught by the null test.
    if (m_code < 0 || m_code >= std::int32_t(sizeof names / sizeof names[0]) || names[m_code] == nullptr)
        return unnamed;
    return names[m_code];
}

} // namespace kvx
