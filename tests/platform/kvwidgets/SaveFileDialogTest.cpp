/*
 * Checks how a save dialog's answer becomes the final path: the chosen filter's extension is added
 * to a name without one, and any overwrite question is about that completed name. The first test
 * calls the extension function directly with a table of cases. The others run the whole dialog
 * function with handlers standing in for the file dialog and the message box, so no window opens,
 * while the files they ask about really exist in a temporary folder.
 */
#include "platform/kvwidgets/SaveFileDialog.h"

#include "platform/kvwidgets/KVMessageBox.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filename.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kvui;

const char* const captures = "qScope3 Buffers (*.qpk3)|*.qpk3";
// Descriptions and patterns alternate, and a filter index counts such pairs: 0 is JSON and 1 is
// text.
const char* const messages = "JSON File (*.json)|*.json|Text File (*.txt)|*.txt";

TEST(SaveFileDialog, ChosenFilterExtensionIsAddedOnlyToANameWithout)
{
    struct Case
    {
        const char* typed;
        const char* wildcard;
        int filter;
        const char* saved;
    };
    // An extension already typed wins over the filter, whatever its case, so demo1.txt stays as it
    // is under the qpk3 filter. A trailing dot also counts as the user's choice. The indexes 2 and
    // -1 lie outside the two pairs of messages and leave the name alone.
    const std::vector<Case> cases = {
        {"/home/u/demo1", captures, 0, "/home/u/demo1.qpk3"},
        {"/home/u/demo1.qpk3", captures, 0, "/home/u/demo1.qpk3"},
        {"/home/u/DEMO1.QPK3", captures, 0, "/home/u/DEMO1.QPK3"},
        {"/home/u/demo1.txt", captures, 0, "/home/u/demo1.txt"},
        {"/home/u/messages", messages, 1, "/home/u/messages.txt"},
        {"/home/u/messages", messages, 0, "/home/u/messages.json"},
        // A dot in a folder is not the file's extension; a hidden file's leading dot neither.
        {"/home/u/my.watches/mywatch", "qScope3 Watch (*.wson)|*.wson", 0, "/home/u/my.watches/mywatch.wson"},
        {"/home/u/.mywatch", "qScope3 Watch (*.wson)|*.wson", 0, "/home/u/.mywatch.wson"},
        {"/home/u/name.", captures, 0, "/home/u/name."},
        // Filters that name no one extension add nothing.
        {"/home/u/notes", "All Files (*.*)|*.*", 0, "/home/u/notes"},
        {"/home/u/notes", "Everything (*)|*", 0, "/home/u/notes"},
        {"/home/u/notes", "Odd (*.t?t)|*.t?t", 0, "/home/u/notes"},
        {"/home/u/notes", messages, 2, "/home/u/notes"},
        {"/home/u/notes", messages, -1, "/home/u/notes"},
        // The first of several patterns; a wildcard of patterns alone.
        {"/home/u/cap", "Captures (*.qpk3;*.q3net)|*.qpk3;*.q3net", 0, "/home/u/cap.qpk3"},
        {"/home/u/script", "*.lua", 0, "/home/u/script.lua"},
        {"/home/u/archive", "Archives (*.tar.gz)|*.tar.gz", 0, "/home/u/archive.tar.gz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(addWildcardExtension(c.typed, c.wildcard, c.filter), c.saved)
            << c.typed << " with " << c.wildcard << " filter " << c.filter;
}

// Gives each test an empty folder and scripted answers. The handlers are installed globally and
// the message box one captures this fixture, so both must be cleared before it is destroyed.
class SaveFileDialogAnswered : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CreateTempFileName creates a file to reserve a unique name; it has to go before a folder
        // can take that name.
        folder = wxFileName::CreateTempFileName("savedialog");
        wxRemoveFile(folder);
        wxFileName::Mkdir(folder);
        setMessageBoxHandler([this](const wxString& text, const wxString&, long) {
            questions.push_back(text.utf8_string());
            // Read at the time of each question, so a test can change the answer between two
            // calls.
            return answer;
        });
    }
    void TearDown() override
    {
        setSaveFileDialogHandler({});
        setMessageBoxHandler({});
        // Recursive, because the tests leave files in the folder.
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    void answerDialog(const wxString& typed, int filter)
    {
        // The values are captured by copy since the handler runs after this method has returned.
        // Returning true means the user accepted the dialog.
        setSaveFileDialogHandler([typed, filter](const SaveFileDialogRequest&, wxString& name, int& chosen) {
            name = typed;
            chosen = filter;
            return true;
        });
    }
    // The temporary wxFFile closes at the end of the statement, so the file is complete on disk
    // when the next line runs.
    void touch(const wxString& path) { wxFFile(path, "w").Write("x"); }

    wxString folder;
    std::vector<std::string> questions;
    // Refuses by default; a test that wants the overwrite to go ahead sets wxOK.
    int answer = wxCANCEL;
};

TEST_F(SaveFileDialogAnswered, OverwriteQuestionNamesTheFileWithItsExtension)
{
    // Only demo1.qpk3 exists, not the typed demo1, so a question can come up only if the extension
    // is added before the check.
    touch(folder + "/demo1.qpk3");
    answerDialog(folder + "/demo1", 0);
    SaveFileDialogRequest request;
    request.wildcard = captures;
    request.confirmOverwrite = true;
    wxString path;

    EXPECT_FALSE(showSaveFileDialog(request, path)) << "Cancel on the question cancels the save";
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "'demo1.qpk3' already exists. Do you want to overwrite it?");

    // The dialog handler still gives the same name, so only the answer to the question differs
    // from the first call.
    answer = wxOK;
    EXPECT_TRUE(showSaveFileDialog(request, path));
    EXPECT_EQ(path, folder + "/demo1.qpk3");

    // A name that is free asks nothing.
    questions.clear();
    answerDialog(folder + "/demo2", 0);
    EXPECT_TRUE(showSaveFileDialog(request, path));
    EXPECT_TRUE(questions.empty());
}

TEST_F(SaveFileDialogAnswered, WithoutConfirmationAnExistingFileIsNotAskedAbout)
{
    touch(folder + "/mywatch.wson");
    answerDialog(folder + "/mywatch", 0);
    // confirmOverwrite keeps its default here, which must mean that no question is asked.
    SaveFileDialogRequest request;
    request.wildcard = "qScope3 Watch (*.wson)|*.wson";
    wxString path;
    EXPECT_TRUE(showSaveFileDialog(request, path));
    EXPECT_EQ(path, folder + "/mywatch.wson");
    EXPECT_TRUE(questions.empty());
}

TEST_F(SaveFileDialogAnswered, ChosenFilterDecidesTheExtensionAndIsReported)
{
    answerDialog(folder + "/messages", 1);
    SaveFileDialogRequest request;
    request.wildcard = messages;
    wxString path;
    // Starts at a value the dialog does not give, so the 1 checked below must have been written by
    // the call.
    int chosen = -1;
    EXPECT_TRUE(showSaveFileDialog(request, path, &chosen));
    EXPECT_EQ(path, folder + "/messages.txt");
    EXPECT_EQ(chosen, 1);

    // A cancelled dialog must also empty the path, which still holds messages.txt from the call
    // above.
    setSaveFileDialogHandler([](const SaveFileDialogRequest&, wxString&, int&) { return false; });
    EXPECT_FALSE(showSaveFileDialog(request, path, &chosen));
    EXPECT_TRUE(path.empty());
}

} // namespace
