/*
 * Checks the path, file and time helpers against literal strings and a temporary directory. The
 * path cases need no disk. The second test builds up one directory step by step, so its later
 * counts and listings depend on which of the earlier copies succeeded.
 */
#include "platform/kvx2foundation/Files.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kvx;

namespace {

String wide(const std::filesystem::path& p)
{
    return KVutils::utf8ToWide(p.string());
}

void writeFile(const std::filesystem::path& p, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call looks for it.
    std::ofstream(p, std::ios::binary) << text;
}

} // namespace

TEST(Files, PathHelpers)
{
    EXPECT_EQ(makePath(L"/a/", L"b.xml"), L"/a/b.xml");
    EXPECT_EQ(makePath(L"/a", L"/b.xml"), L"/a/b.xml");
    EXPECT_EQ(makePath(L"/a/", L"/b.xml"), L"/a/b.xml");
    EXPECT_EQ(makePath(L"/a", L"b", L"c.xml"), L"/a/b/c.xml");
    EXPECT_EQ(makePath(L"", L"c"), L"c");
    EXPECT_EQ(pathGetFilename(L"/x/y/Settings.xml"), L"Settings.xml");
    // The dot in the directory name must not count, as the README case shows.
    EXPECT_EQ(pathGetExtension(L"/x.y/Settings.xml"), L"xml");
    EXPECT_EQ(pathGetExtension(L"/x.y/README"), L"");
    EXPECT_EQ(stringCompareIgnoreCase(L"Camera", L"cAMERA"), 0);
    EXPECT_LT(stringCompareIgnoreCase(L"abc", L"ABD"), 0);
    EXPECT_GT(stringCompareIgnoreCase(L"abcd", L"ABC"), 0);
}

TEST(Files, CopyExistsAndIterate)
{
    testsupport::TempDir dir;
    writeFile(dir.path() / "b.so", "b");
    writeFile(dir.path() / "a.so", "a");
    writeFile(dir.path() / "c.txt", "c");
    EXPECT_TRUE(fileExists(wide(dir.path() / "a.so")));
    EXPECT_FALSE(fileExists(wide(dir.path() / "none")));

    EXPECT_TRUE(copyFile(wide(dir.path() / "a.so"), wide(dir.path() / "copy.txt"), false));
    // With the last argument true an existing target makes the copy fail, and the text read back
    // below is still "a".
    EXPECT_FALSE(copyFile(wide(dir.path() / "b.so"), wide(dir.path() / "copy.txt"), true));
    EXPECT_FALSE(copyFile(wide(dir.path() / "missing"), wide(dir.path() / "x"), false));
    std::ifstream in(dir.path() / "copy.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "a");

    StringArray found;
    for (FileIterator it(wide(dir.path()), L".so"); it.valid(); it.next())
        found.push_back(pathGetFilename(it.path()));
    // Sorted by name: b.so was written first.
    EXPECT_EQ(found, (StringArray{L"a.so", L"b.so"}));
    std::size_t all = 0;
    for (FileIterator it(wide(dir.path()), L".*"); it.valid(); it.next())
        ++all;
    // The three written files and copy.txt; the failed copy left no "x" behind.
    EXPECT_EQ(all, 4u);

    std::int64_t t = 0;
    EXPECT_TRUE(getFileModificationTime(wide(dir.path() / "a.so"), t));
    EXPECT_FALSE(getFileModificationTime(wide(dir.path() / "missing"), t));
    EXPECT_GT(compareFileTimes(2, 1), 0);
    EXPECT_EQ(compareFileTimes(1, 1), 0);
}
