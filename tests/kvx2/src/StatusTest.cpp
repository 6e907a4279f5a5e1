/*
 * Pins down Status as a small value wrapped round a code: the table's named codes give their own
 * text, code 0 alone among them converts to true, and comparison works against a bare code as well
 * as another Status.
 */
#include "kvx2/src/Status.h"

#include <gtest/gtest.h>

using kvx::Status;

TEST(Status, NamesAndTruth)
{
    struct Case { int code; const wchar_t* name; };
    const Case cases[] = {
        {0, L"kSuccess"}, {1, L"kUserCancelled"}, {2, L"kLoadSucceededButHadUnhandledLegacyData"},
        {3, L"kSuccessfulMigration"}, {4, L"kFail"}, {12, L"kFail_reparentBehaviourTypeAlreadyAdded"},
        {16, L"kFail_moduleNotFound"}, {17, L"kFail_invalidStartupNodePath"}, {18, L"kFail_pluginCannotBeUnloaded"},
        {19, L"kFail_invalidMirrorMap"}, {20, L"kFail_attributeConnectionFailed"}, {21, L"kFail_attributeInvalid"},
        {23, L"kFail_invalidArgument"}, {25, L"kFail_invalidTool"}, {26, L"kFail_cannotRenameNonRenamableNode"},
        {27, L"kFail_fileNotFound"}, {28, L"kFail_fileNotReadable"},
    };
    for (const Case& c : cases) {
        const Status status(Status::StatusCode(c.code));
        EXPECT_STREQ(status.asString(), c.name);
        EXPECT_EQ(bool(status), c.code == 0) << c.code;
    }
    // Codes without a name, and values outside the table, share one text.
    const wchar_t* unnamed = Status(Status::StatusCode(22)).asString();
    EXPECT_STREQ(Status(Status::StatusCode(29)).asString(), unnamed);
    EXPECT_STREQ(Status(Status::StatusCode(-1)).asString(), unnamed);
}

TEST(Status, ComparisonsAndVerify)
{
    Status status;
    EXPECT_TRUE(status);
    status = Status::kSuccessfulMigration;
    // kSuccessfulMigration is code 3, and truth depends on the code being 0, so this status is
    // false in spite of its name. Callers that accept it must compare with it explicitly.
    EXPECT_FALSE(status);
    EXPECT_TRUE(status == Status::kSuccessfulMigration);
    EXPECT_TRUE(status == Status(Status::kSuccessfulMigration));
    EXPECT_TRUE(status != Status::kFail);
    EXPECT_TRUE(status != Status(Status::kFail));
    EXPECT_EQ(Status::verify(status), status);
    // Four bytes leave room for the code alone; a second member or a virtual function would break
    // this.
    EXPECT_EQ(sizeof(Status), 4u);
}
