/*
 * These tests build a folder holding whole, truncated and linked copies of a real library, then
 * run one table of paths through checkLibrary. Each row expects a trusted, missing or refused
 * result together with the exact load path or reason. Two sibling folders carry the distinction:
 * mine keeps its default permissions, while open is writable by others, so the same bytes pass in
 * one and fail in the other. Links crossing between them show that the way to a file counts as
 * well as where it ends.
 */
#include "platform/kvutils/FileTrust.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Writes at most the first bytes of a file. The buffer is sized up front, but gcount() limits the
// write to what was read, so a source shorter than the request gives a plain copy without zero
// padding.
void copyHead(const fs::path& from, const fs::path& to, std::size_t bytes)
{
    std::ifstream in(from, std::ios::binary);
    std::string head(bytes, '\0');
    in.read(head.data(), std::streamsize(bytes));
    std::ofstream(to, std::ios::binary).write(head.data(), in.gcount());
}

} // namespace

// What a loader may map: a whole library in folders only its owner can change, reached by
// the path as given. Everything else is refused with the reason, before anything is mapped.
TEST(FileTrust, LibrariesAreCheckedWholeAlongThePathAsGiven)
{
    testsupport::TempDir dir;
    const fs::path mine = dir.path() / "mine";
    const fs::path open = dir.path() / "open";
    fs::create_directories(mine);
    fs::create_directories(open);
    fs::permissions(open, fs::perms::others_write, fs::perm_options::add);
    const fs::path good = mine / "good.so";
    fs::copy_file(KVUTILS_LIBRARY, good);
    // The three lengths stop at different stages of the check: 40 bytes is less than the 64-byte
    // header of a 64-bit ELF file, 64 holds that header and nothing after it, and 3000 reaches
    // past the program headers but not to the end of a segment.
    copyHead(good, mine / "cut.so", 3000);
    copyHead(good, mine / "header.so", 64);
    copyHead(good, mine / "tiny.so", 40);
    std::ofstream(mine / "text.so") << "not a library";
    fs::copy_file(good, open / "good.so");
    fs::create_symlink(good, open / "link.so");       // a good target, but anyone may swap the link
    fs::create_symlink(good, mine / "link.so");
    fs::create_symlink(open / "good.so", mine / "out.so"); // a link of mine into the open folder
    fs::create_symlink(mine, open / "folder");        // a folder link others may swap

    // Expected texts use canonical paths because the check reports resolved locations, even when
    // the temporary folder itself is reached through a link.
    const std::string canonicalMine = fs::canonical(mine).string();
    const std::string canonicalOpen = fs::canonical(open).string();
    const std::string openFolder = "the folder '" + canonicalOpen + "' can be written by other users";
    const struct
    {
        fs::path path;
        KVutils::LibraryCheck result;
        std::string reason; // or, when trusted, the path to load
    } cases[] = {
        {good, KVutils::LibraryCheck::kTrusted, canonicalMine + "/good.so"},
        {mine / "link.so", KVutils::LibraryCheck::kTrusted, canonicalMine + "/good.so"},
        {mine / ".." / "mine" / "./good.so", KVutils::LibraryCheck::kTrusted, canonicalMine + "/good.so"},
        {mine / "missing.so", KVutils::LibraryCheck::kMissing, ""},
        {mine / "cut.so", KVutils::LibraryCheck::kRefused,
         "the file '" + canonicalMine + "/cut.so' is cut short: a loadable segment lies beyond its end"},
        {mine / "header.so", KVutils::LibraryCheck::kRefused,
         "the file '" + canonicalMine + "/header.so' is cut short: its program headers lie beyond its end"},
        {mine / "tiny.so", KVutils::LibraryCheck::kRefused,
         "the file '" + canonicalMine + "/tiny.so' is too short for a library"},
        {mine / "text.so", KVutils::LibraryCheck::kRefused, "the file '" + canonicalMine + "/text.so' is not a library"},
        {open / "good.so", KVutils::LibraryCheck::kRefused, openFolder},
        {open / "link.so", KVutils::LibraryCheck::kRefused, openFolder},
        {mine / "out.so", KVutils::LibraryCheck::kRefused, openFolder},
        {open / "folder" / "good.so", KVutils::LibraryCheck::kRefused, openFolder},
        {mine, KVutils::LibraryCheck::kRefused, "'" + canonicalMine + "' is not a regular file"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path.string());
        // Both outputs start with junk, so a row passes only if the check also clears the one it
        // does not fill.
        std::string loadPath = "stale";
        std::string reason = "stale";
        EXPECT_EQ(KVutils::checkLibrary(testCase.path.string(), loadPath, reason), testCase.result);
        if (testCase.result == KVutils::LibraryCheck::kTrusted) {
            EXPECT_EQ(loadPath, testCase.reason);
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_EQ(reason, testCase.reason);
            EXPECT_EQ(loadPath, "");
        }
    }
    fs::permissions(open, fs::perms::others_write, fs::perm_options::remove);
}
