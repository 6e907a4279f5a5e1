// The watch list without its window: entries finding their values, the ".wson" document
// both ways, the drag text and the capture-wide search over a stand-in decoder.

#include "app/capture/qStore.h"
#include "app/shell/WatchModel.h"
#include "tests/app/shell/json/JsonTestFiles.h"
#include "tests/support/TempDir.h"

using testsupport::TempDir;

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// GoogleTest builds a new fixture object for each test, so a test may change or clear the store,
// as the search test does, without touching the next one.
class WatchModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The registry has to exist before a root is made, and TearDown takes them down in the
        // opposite order.
        qStore::createRegistry();
        session = std::make_unique<qStore::Root>(L"Session");
        qStore::createBool(session.get(), nullptr, 1, L"HvGameIsYUp");
        qStore::Value* character = qStore::createBranch(session.get(), nullptr, L"Character");
        // Speed and Spin share the letters "Sp" on purpose: "Sp*d" fits one of them and "Sp*" fits
        // both, which is the difference the wildcard cases need.
        character->createFloat(0.5f, L"Speed");
        character->createFloat(2.0f, L"Spin");
    }
    void TearDown() override
    {
        // The root is dropped by hand here. Left to the unique_ptr member it would outlive this
        // method and be destroyed after the registry was gone.
        session.reset();
        qStore::destroyRegistry();
    }

    // Without an error pointer, a message from the reader fails the test. With one, the message is
    // handed over for the caller to check. The entries read so far are returned in both cases.
    static std::vector<watch::WatchEntry> read(const std::string& text, std::wstring* error = nullptr)
    {
        std::vector<watch::WatchEntry> entries;
        std::istringstream stream(text);
        const std::wstring message = watch::readDocument(stream, entries);
        if (error)
            *error = message;
        else
            EXPECT_EQ(message, L"");
        return entries;
    }

    std::unique_ptr<qStore::Root> session;
};

TEST_F(WatchModelTest, EntriesFindTheirValuesByHashOrSingleWildcardMatch)
{
    struct Case
    {
        const wchar_t* root;
        const wchar_t* path;
        bool found;
        // Null means the text is not compared, as for the bool value. On rows with found false
        // this column and the next are not read.
        const wchar_t* text;
        // -1 stands for the image of the Character branch, which is looked up at run time and so
        // is not written here as a number.
        int branchImage;
    };
    const Case cases[] = {
        {L"Session", L"HvGameIsYUp", true, nullptr, watch::kTopLevelBranchImage},
        {L"Session", L"Character/Speed", true, L"0.5", -1},
        {L"Session", L"Character/Sp*d", true, L"0.5", -1},   // exactly one match
        {L"Session", L"Character/Sp*", false, nullptr, 0},   // two matches count as none
        {L"Session", L"Character/Nope", false, nullptr, 0},
        {L"Frame", L"HvGameIsYUp", false, nullptr, 0},       // no such root
    };
    const int characterImage = qStore::findRoot(L"Session")->lookup(L"Character")->getImageIndex();
    for (const Case& c : cases) {
        watch::WatchEntry entry = watch::makeEntry(c.root, c.path, L"n");
        // The text goes in holding a marker, so a failed lookup that cleared or replaced it would
        // show.
        std::wstring text = L"last";
        EXPECT_EQ(watch::refresh(entry, text), c.found) << c.path;
        EXPECT_EQ(entry.invalid, c.found ? 0 : 1) << c.path;
        if (!c.found) {
            // A missing value keeps what the row last showed.
            EXPECT_EQ(text, L"last");
            // The images do not follow the text's rule: after a miss both must be at their
            // defaults.
            EXPECT_EQ(entry.valueImage, watch::kDefaultValueImage);
            EXPECT_EQ(entry.branchImage, watch::kDefaultBranchImage);
            continue;
        }
        if (c.text) {
            // A substring search leaves the number of printed digits open; "0.500" would pass as
            // well as "0.5".
            EXPECT_NE(text.find(c.text), std::wstring::npos) << text;
        }
        EXPECT_EQ(entry.branchImage, c.branchImage == -1 ? characterImage : c.branchImage) << c.path;
    }
}

TEST_F(WatchModelTest, OneRowWritesTheElevenLineGoldenAndReadsBack)
{
    watch::WatchEntry entry = watch::makeEntry(L"Session", L"HvGameIsYUp", L"HvGameIsYUp");
    // The images are two different numbers, so a writer or reader that swapped the two members
    // would be caught.
    entry.branchImage = 159;
    entry.valueImage = 35;
    const std::string golden = jsontest::readFixture("watch.wson");
    // An empty golden ends the test here, before it is compared and then parsed as a document.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(watch::documentText({entry}), golden);

    const std::vector<watch::WatchEntry> back = read(golden);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].rootName, L"Session");
    EXPECT_EQ(back[0].path, L"HvGameIsYUp");
    EXPECT_EQ(back[0].name, L"HvGameIsYUp");
    // The hash must equal the one makeEntry gives for the same path, or a row loaded from a file
    // would look for another value than the row that was saved.
    EXPECT_EQ(back[0].pathHash, entry.pathHash);
    EXPECT_EQ(back[0].branchImage, 159);
    EXPECT_EQ(back[0].valueImage, 35);
    // Reading does not look anything up: the row starts as invalid even though the session holds
    // its value, and a later refresh brings the 0.
    EXPECT_EQ(back[0].invalid, 1);
}

TEST_F(WatchModelTest, AnEmptyListIsThreeLinesAndReadsAsNoRows)
{
    const std::string text = watch::documentText({});
    // The comparison is exact to the byte: CRLF line ends, a tab, a space before the colon and no
    // line end after the last brace.
    EXPECT_EQ(text, "{\r\n\t\"Basic\" : []\r\n}");
    EXPECT_TRUE(read(text).empty());
}

TEST_F(WatchModelTest, MistypedMembersReadAsEmptyAndBadImagesAsDefaults)
{
    struct Case
    {
        const char* text;
        std::size_t rows;
    };
    // These are valid JSON of the wrong shape. Since read() gets no error pointer here, they must
    // also give no message, just no rows.
    const Case noRows[] = {
        {"{ \"Basic\" : { \"Root\" : \"Session\" } }", 0}, // not an array
        {"{ \"Other\" : [] }", 0},
        {"{ \"Basic\" : [ 1, \"x\", [] ] }", 0}, // elements that are not objects
    };
    for (const Case& c : noRows)
        EXPECT_EQ(read(c.text).size(), c.rows) << c.text;

    // Members may come in any order and unknown ones are skipped. Images 12 and 191.9 are in
    // range, the latter cut to 191, while 192, -1 and 1e300 fall outside and become the defaults.
    // The range test has to come before the conversion, because turning 1e300 into an int is
    // undefined.
    const std::vector<watch::WatchEntry> rows =
        read("{ \"Basic\" : [ { \"ValueImage\" : 12, \"Path\" : \"A/B\", \"Root\" : 7, \"Extra\" : 1 },"
             " { \"Root\" : \"R\", \"BranchImage\" : 192, \"ValueImage\" : -1 },"
             " { \"BranchImage\" : 1e300, \"ValueImage\" : 191.9 } ] }");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].path, L"A/B");
    EXPECT_EQ(rows[0].rootName, L""); // mistyped
    EXPECT_EQ(rows[0].name, L"");     // missing
    EXPECT_EQ(rows[0].valueImage, 12);
    EXPECT_EQ(rows[0].branchImage, 0); // missing reads as 0
    EXPECT_EQ(rows[1].branchImage, watch::kDefaultBranchImage);
    EXPECT_EQ(rows[1].valueImage, watch::kDefaultValueImage);
    EXPECT_EQ(rows[2].branchImage, watch::kDefaultBranchImage);
    EXPECT_EQ(rows[2].valueImage, 191);

    // The second argument is the fallback. NaN compares false with everything, so a check that
    // merely rejects "below 0 or above the end" would let it through.
    EXPECT_EQ(watch::imageFromFile(std::numeric_limits<double>::quiet_NaN(), 7), 7);
    EXPECT_EQ(watch::imageFromFile(std::numeric_limits<double>::infinity(), 7), 7);
}

TEST_F(WatchModelTest, SyntaxErrorsReportTheirLine)
{
    std::wstring error;
    // The third line holds a value with no name before it.
    const std::vector<watch::WatchEntry> rows = read("{\r\n\t\"Basic\" : [\r\n\t\t{ 12 }\r\n\t]\r\n}", &error);
    EXPECT_TRUE(rows.empty());
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(error.rfind(L"JSON parser error: ", 0), 0u) << error;
    EXPECT_NE(error.find(L"(line 3)"), std::wstring::npos) << error;

    // No token begins with "@", so the scanner fails before the parser sees the element, and the
    // message has the other prefix.
    read("{\r\n\t\"Basic\" : [\r\n\t\t@\r\n\t]\r\n}", &error);
    EXPECT_EQ(error.rfind(L"JSON scanning error: ", 0), 0u) << error;
    EXPECT_NE(error.find(L"(line 3)"), std::wstring::npos) << error;
}

TEST_F(WatchModelTest, MergingTheSameFileTwiceListsEveryRowTwice)
{
    const std::vector<watch::WatchEntry> saved{watch::makeEntry(L"Session", L"HvGameIsYUp", L"HvGameIsYUp"),
                                               watch::makeEntry(L"Agent-03", L"Character/Speed", L"Speed")};
    TempDir dir("watch");
    const std::string path = (dir.path() / "two.wson").string();
    ASSERT_TRUE(watch::writeFileReplacing(path, watch::documentText(saved)));
    EXPECT_EQ(watch::listWatchFiles(dir.path().string()), std::vector<std::string>{path}); // no temporary left

    // The vector is declared outside the loop because readDocument appends to what it is given.
    // Two passes over rows A, B give A, B, A, B, hence the i % 2 below.
    std::vector<watch::WatchEntry> rows;
    for (int i = 0; i < 2; ++i) {
        std::ifstream file(path, std::ios::binary);
        EXPECT_EQ(watch::readDocument(file, rows), L"");
    }
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].path, saved[i % 2].path);

    // The parent folder is not created for the caller; a save into a folder that is not there
    // returns false.
    EXPECT_FALSE(watch::writeFileReplacing((dir.path() / "missing" / "x.wson").string(), "{}"));
}

// A link planted under a name a save might use for its temporary neither receives the list
// nor takes the list's place.
TEST_F(WatchModelTest, ASaveGoesOnlyToItsOwnFile)
{
    TempDir dir("watch");
    const std::filesystem::path path = dir.path() / "list.wson";
    const std::filesystem::path victim = dir.path() / "victim.txt";
    // Both streams are temporaries that close at the end of their statement, so the contents are
    // on disk before the save starts.
    std::ofstream(victim) << "untouched";
    std::ofstream(path) << "old";
    // The save runs in this same process, so getpid() here gives the number it would use. Writing
    // through either link would put "{}" into the victim.
    for (const std::string& planted : {path.string() + ".tmp" + std::to_string(::getpid()), path.string() + ".tmp"})
        std::filesystem::create_symlink(victim, planted);
    ASSERT_TRUE(watch::writeFileReplacing(path.string(), "{}"));
    std::ifstream victimFile(victim), listFile(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victimFile), {}), "untouched");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(listFile), {}), "{}");
    // Reading the list follows links, so the content check alone could not tell a file from a
    // link; is_symlink looks at the name itself.
    EXPECT_FALSE(std::filesystem::is_symlink(path));
}

TEST_F(WatchModelTest, CopyDragsNameAgentRootsByTheConsoleVariable)
{
    const watch::WatchEntry agent = watch::makeEntry(L"Agent-03", L"Character/Speed", L"Speed");
    const watch::WatchEntry other = watch::makeEntry(L"Session", L"HvGameIsYUp", L"HvGameIsYUp");
    // With the flag set, the agent root becomes the bare variable activeAgent, while Session stays
    // a quoted name. Without it the agent root is quoted too.
    EXPECT_EQ(watch::dragText({&agent, &other}, true), L"local TBD = qStore.Lookup(activeAgent, \"Character/Speed\");\n"
                                                       L"local TBD = qStore.Lookup(\"Session\", \"HvGameIsYUp\");\n");
    EXPECT_EQ(watch::dragText({&agent}, false), L"local TBD = qStore.Lookup(\"Agent-03\", \"Character/Speed\");\n");
    EXPECT_EQ(watch::dragText({}, true), L"");
}

TEST_F(WatchModelTest, OfferedFilesAreCappedToTheMenuRange)
{
    // The 300 paths are identical, so the count also shows that duplicates are kept and that the
    // limit alone shortens the list.
    std::vector<std::string> paths(300, "/docs/setup.wson");
    const std::vector<std::wstring> labels = watch::offeredFileLabels(paths);
    EXPECT_EQ(labels.size(), std::size_t(watch::kMaxFileEntries));
    EXPECT_EQ(labels[0], L"setup");
    // The ranges must meet without overlapping: load ids end at first + max - 1, and one entry
    // more would take the first merge id.
    EXPECT_EQ(watch::kLoadFileFirstId + watch::kMaxFileEntries, watch::kMergeFileFirstId);
    EXPECT_EQ(watch::kChangeRootFirstId + watch::kMaxRootEntries, watch::kCloneRootFirstId);
}

// A stand-in decoder: frame n holds the value when present[n]; the search must mark exactly
// those frames and stop between frames once cancelled.
TEST_F(WatchModelTest, SearchMarksTheFramesThatHoldTheValueAndStopsWhenCancelled)
{
    // Index 0 is a filler, because the decoder below counts frames from 1. The value is present in
    // frames 1, 2 and 4.
    const std::vector<bool> present{false, true, true, false, true, false};
    qStore::Root* root = session.get();
    auto decodeAll = [&](const std::function<bool(std::uint32_t)>& after) {
        for (std::uint32_t frame = 1; frame < present.size(); ++frame) {
            // Without the clear, frame 3 would still hold the Speed created in frame 2 and would
            // be marked wrongly.
            root->clear();
            if (present[frame])
                qStore::createFloat(root, nullptr, float(frame), L"Speed");
            // The callback runs once the frame's values are in place, and its false is the request
            // to stop decoding.
            if (!after(frame))
                return;
        }
    };
    const watch::WatchEntry entry = watch::makeEntry(L"Session", L"Speed", L"Speed");
    std::vector<std::uint32_t> marks;
    // The empty third hook means the search has no way to be cancelled and runs over all five
    // frames.
    watch::SearchHooks hooks{decodeAll, [&](std::uint32_t frame) { marks.push_back(frame); }, {}};
    EXPECT_EQ(watch::searchFrames(entry, hooks), 3u);
    EXPECT_EQ(marks, (std::vector<std::uint32_t>{1, 2, 4}));

    marks.clear();
    // The hook is true from frame 2 on, yet frame 2 keeps its mark, so cancelling does not discard
    // the frame in hand. Frame 4 is not reached, and the count returned is the marks made so far.
    hooks.cancelled = [](std::uint32_t frame) { return frame >= 2; };
    EXPECT_EQ(watch::searchFrames(entry, hooks), 2u);
    EXPECT_EQ(marks, (std::vector<std::uint32_t>{1, 2}));

    marks.clear();
    hooks.cancelled = {};
    // "Sp*" would fit Speed as a wildcard in refresh, but the search does not try patterns and
    // finds nothing.
    EXPECT_EQ(watch::searchFrames(watch::makeEntry(L"Session", L"Sp*", L"Speed"), hooks), 0u); // by hash only
}

} // namespace
