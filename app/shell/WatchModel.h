#pragma once

// The watch list without its window: one entry per watched value (a root name and a path),
// how an entry finds its value in the current trees, the ".wson" file document, the drag
// text for the console and the capture-wide search for the frames that hold a value.

#include "app/shell/JsonElements.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace qStore {
struct Value;
}

namespace watch {

/// Icons of the application's list that the rows show.
inline constexpr int kDefaultValueImage = 177;
inline constexpr int kDefaultBranchImage = 178;
inline constexpr int kTopLevelBranchImage = 159;
inline constexpr int kFoundImage = 185;
inline constexpr int kMissingImage = 186;
/// The icon list's size: images read from a file outside it are not trusted.
inline constexpr int kIconCount = 192;

/// Menu ids of the panel; each range holds a fixed number of entries, so longer lists
/// are cut at the range's end.
inline constexpr int kChangeRootFirstId = 5999;
inline constexpr int kCloneRootFirstId = 6128;
inline constexpr int kMaxRootEntries = 129;
inline constexpr int kTimelineSearchId = 6257;
inline constexpr int kLoadFileFirstId = 6258;
inline constexpr int kMergeFileFirstId = 6515;
inline constexpr int kMaxFileEntries = 257;
inline constexpr int kBrowseLoadId = 6772;
inline constexpr int kBrowseMergeId = 6773;

struct WatchEntry
{
    int invalid = 1;
    int valueImage = kDefaultValueImage;
    int branchImage = kDefaultBranchImage;
    std::wstring rootName;
    std::wstring name;
    std::wstring path;
    std::uint64_t pathHash = 0;
    bool wildcard = false;
};

WatchEntry makeEntry(const std::wstring& rootName, const std::wstring& path, const std::wstring& name);
/// A new path with its hash and wildcard flag.
void setPath(WatchEntry& entry, const std::wstring& path);

/// The entry's value in the current trees: by hash, or for a wildcard path the one value the
/// pattern matches (none when it matches several). Null without the root or the value.
qStore::Value* findValue(const WatchEntry& entry);

/// One update of the entry: invalid, images and (when found) the value's text. A value not
/// found keeps its images and text. True when found.
bool refresh(WatchEntry& entry, std::wstring& valueText);

/// The ".wson" document of the entries, in order.
json::Object buildDocument(const std::vector<WatchEntry>& entries);
std::string documentText(const std::vector<WatchEntry>& entries);

/// Reads a ".wson" stream. Entries are appended to `out` as they are read, so a decode
/// error keeps the ones before it. Returns the message to show, empty on success.
std::wstring readDocument(std::istream& stream, std::vector<WatchEntry>& out);

/// An image number from a file: whole numbers within the icon list, else the fallback.
int imageFromFile(double number, int fallback);

/// Console lookup lines of the entries; a copy drag names agent roots by activeAgent.
std::wstring dragText(const std::vector<const WatchEntry*>& entries, bool copyDrag);

/// Labels of the files offered by the Load and Merge menus: name without folder and
/// extension, at most kMaxFileEntries of them.
std::vector<std::wstring> offeredFileLabels(const std::vector<std::string>& paths);
/// The "*.wson" files directly in folder, sorted by name.
std::vector<std::string> listWatchFiles(const std::string& folder);

/// Writes text to path whole or not at all (the old file stays); false when any step failed.
bool writeFileReplacing(const std::string& path, const std::string& text);

/// The frames a search over the capture marks: after each decoded frame, whether the root
/// named rootName holds pathHash. decodeAll decodes every frame in order, calling its
/// argument after each with the frame number; that call returns false to stop the run.
struct SearchHooks
{
    std::function<void(const std::function<bool(std::uint32_t)>&)> decodeAll;
    std::function<void(std::uint32_t)> mark;
    /// Asked between frames; true stops the search (the marks so far stay).
    std::function<bool(std::uint32_t)> cancelled;
};
/// Returns the number of frames marked.
std::uint32_t searchFrames(const WatchEntry& entry, const SearchHooks& hooks);

} // namespace watch
