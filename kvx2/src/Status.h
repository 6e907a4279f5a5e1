/*
 * Wraps one 32-bit code so that an operation can return it, and callers can test, compare or name
 * it. Conversion from StatusCode is implicit, which lets a function simply return Status::kFail,
 * while conversion to bool is explicit and so stays out of arithmetic and accidental comparisons.
 */
#pragma once

#include "kvx2/src/KVX2Export.h"

#include <cstdint>

namespace kvx {

/// The result of an operation that can fail: one code, true only for kSuccess. The failing
/// operation has already logged why.
class KVX2_API Status
{
public:
    // The values index the name table in asString, so a new code needs a name at the same position
    // there. The fixed underlying type also lets a variable hold numbers outside this list.
    enum StatusCode : std::int32_t {
        kSuccess = 0,
        kUserCancelled = 1,
        kLoadSucceededButHadUnhandledLegacyData = 2,
        kSuccessfulMigration = 3,
        kFail = 4,
        kFail_sg_NodeTemplateMustHaveNoAttributes = 5,
        kFail_sg_RenderStrategyForTypeIdAlreadyRegistered = 6,
        kFail_sg_NoRefreshCallbackWithThatIndexWasRegistered = 7,
        kFail_sg_ThereIsNoNodeTemplateWithThatTypeId = 8,
        kFail_sg_RenderStrategiesCanOnlyBeRegisteredForShapes = 9,
        kFail_reparentBehaviourAlreadyAdded = 10,
        kFail_reparentBehaviourNotFound = 11,
        kFail_reparentBehaviourTypeAlreadyAdded = 12,
        kFail_reparentBehaviourTypeNotFound = 13,
        kFail_dragDropBehaviourAlreadyAdded = 14,
        kFail_selectionListLocked = 15,
        kFail_moduleNotFound = 16,
        kFail_invalidStartupNodePath = 17,
        kFail_pluginCannotBeUnloaded = 18,
        kFail_invalidMirrorMap = 19,
        kFail_attributeConnectionFailed = 20,
        kFail_attributeInvalid = 21,
        kFail_unnamed22 = 22, // produced by nothing; has no name of its own
        kFail_invalidArgument = 23,
        kFail_nodeDataCorrupt = 24,
        kFail_invalidTool = 25,
        kFail_cannotRenameNonRenamableNode = 26,
        kFail_fileNotFound = 27,
        kFail_fileNotReadable = 28,
    };

    Status() = default;
    Status(StatusCode code) : m_code(code) {}
    Status(const Status&) = default;
    // Returning a const reference allows a = b = c but not assignment to the result, as in (a = b)
    // = c.
    const Status& operator=(const Status& other)
    {
        m_code = other.m_code;
        return *this;
    }
    const Status& operator=(StatusCode code)
    {
        m_code = code;
        return *this;
    }

    // kLoadSucceededButHadUnhandledLegacyData and kSuccessfulMigration test false too, in spite of
    // their names; compare code() where those outcomes are acceptable.
    explicit operator bool() const { return m_code == kSuccess; }
    bool operator==(const Status& other) const { return m_code == other.m_code; }
    bool operator!=(const Status& other) const { return m_code != other.m_code; }
    bool operator==(StatusCode code) const { return m_code == code; }
    bool operator!=(StatusCode code) const { return m_code != code; }

    StatusCode code() const { return m_code; }
    // Performs no check: the status comes back unchanged, failures included.
    static Status verify(Status status) { return status; }
    /// The code's name; one fixed text for codes without a name.
    const wchar_t* asString() const;

private:
    // A Status that is never assigned reports success, so failing paths must set it explicitly.
    StatusCode m_code = kSuccess;
};

} // namespace kvx
