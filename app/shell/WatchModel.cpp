/*
 * Turns watched paths into live values and moves the list to and from its JSON form. An entry's
 * path, hash and wildcard flag are derived together, and lookup, refresh, drag text and frame
 * search all rely on that. Loading parses the stream first and then rebuilds each entry from its
 * texts, so hashes are computed anew and not read from the file. Failures come back as a null
 * pointer, false or a message text.
 */
#include "app/shell/WatchModel.h"

#include "app/capture/qStore.h"
#include "app/shell/ConsoleLookup.h"
#include "app/shell/JsonReader.h"
#include "app/shell/JsonWriter.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringBuilder.h"
#include "platform/kvutils/StringConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace watch {

WatchEntry makeEntry(const std::wstring& rootName, const std::wstring& path, const std::wstring& name)
{
    WatchEntry entry;
    entry.rootName = rootName;
    entry.name = name;
    setPath(entry, path);
    return entry;
}

// Changing entry.path directly would leave the old hash and flag in place, and lookups would go on
// finding the old value; path changes need to go through here.
void setPath(WatchEntry& entry, const std::wstring& path)
{
    entry.path = path;
    entry.pathHash = qStore::hashPath(path.c_str(), path.size());
    entry.wildcard = path.find(L'*') != std::wstring::npos;
}

qStore::Value* findValue(const WatchEntry& entry)
{
    qStore::Root* root = qStore::findRoot(entry.rootName.c_str());
    if (!root)
        return nullptr;
    if (!entry.wildcard)
        return root->findEntry(entry.pathHash);
    kvtl::pod_vector<qStore::Value*> matches;
    qStore::query(root, entry.path.c_str(), matches);
    // A pattern that matches two values is treated like one that matches none, since a row shows a
    // single value.
    return matches.size() == 1 ? matches[0] : nullptr;
}

bool refresh(WatchEntry& entry, std::wstring& valueText)
{
    // Marked invalid before the lookup, so the early return leaves the entry flagged while its
    // images and valueText stay as they were.
    entry.invalid = 1;
    const qStore::Value* value = findValue(entry);
    if (!value)
        return false;
    entry.invalid = 0;
    entry.valueImage = value->getImageIndex();
    if (!value->parent) {
        entry.branchImage = kTopLevelBranchImage;
    } else {
        // The branch icon is that of the outermost ancestor, found by climbing until a value has
        // no parent. For a path three levels deep, this is the icon of the first level, not of the
        // direct parent.
        const qStore::Value* top = value;
        while (top->parent)
            top = top->parent;
        entry.branchImage = top->getImageIndex();
    }
    KVutils::StringBuilder text;
    value->toString(text, false);
    valueText = text.string();
    return true;
}

json::Object buildDocument(const std::vector<WatchEntry>& entries)
{
    json::Array rows;
    for (const WatchEntry& entry : entries) {
        json::Object row;
        row["Root"] = json::String(KVutils::wideToUtf8(entry.rootName));
        row["Path"] = json::String(KVutils::wideToUtf8(entry.path));
        row["Name"] = json::String(KVutils::wideToUtf8(entry.name));
        // The cast through uint32 writes a negative image as a large positive number: -1 becomes
        // 4294967295, which imageFromFile later replaces with the fallback because it exceeds the
        // icon count.
        row["BranchImage"] = json::Number(double(std::uint32_t(entry.branchImage)));
        row["ValueImage"] = json::Number(double(std::uint32_t(entry.valueImage)));
        rows.append(row);
    }
    json::Object document;
    document["Basic"] = rows;
    return document;
}

std::string documentText(const std::vector<WatchEntry>& entries)
{
    std::ostringstream out;
    json::Writer::write(buildDocument(entries), out);
    return out.str();
}

int imageFromFile(double number, int fallback)
{
    // A hostile file must not reach the int cast with a value it cannot hold.
    if (!std::isfinite(number) || number < 0.0 || number >= double(kIconCount))
        return fallback;
    // The cast drops a fraction, so 12.7 gives 12 and 191.5 gives 191, the last valid index.
    return int(number);
}

namespace {

std::wstring formatMessage(const char* format, const std::string& message, int line = -1)
{
    // %S in a wide format takes the exception's 8-bit message.
    KVutils::StringBuilder text;
    // The arguments must match the placeholders in format: a format with %i needs a line of 0 or
    // more, one without it leaves line at -1.
    if (line >= 0)
        text.appendf(KVutils::stringToWstring(format).c_str(), message.c_str(), line);
    else
        text.appendf(KVutils::stringToWstring(format).c_str(), message.c_str());
    return text.string();
}

// A missing member and one that is not a string both read as empty text, so a partly filled row
// still yields an entry.
std::string memberText(json::Object& row, const char* name)
{
    const auto it = row.find(name);
    if (it == row.end())
        return {};
    const json::String* text = it->element.cast<json::String>();
    return text ? text->value() : std::string();
}

// A missing or non-numeric member reads as 0, which imageFromFile accepts as an image index.
double memberNumber(json::Object& row, const char* name)
{
    const auto it = row.find(name);
    if (it == row.end())
        return 0.0;
    const json::Number* number = it->element.cast<json::Number>();
    return number ? number->value() : 0.0;
}

} // namespace

std::wstring readDocument(std::istream& stream, std::vector<WatchEntry>& out)
{
    json::Object document;
    // The whole stream is parsed before the first entry is appended, so a message returned from
    // these handlers leaves out unchanged. The handlers that can report a line come before the
    // general one.
    try {
        json::Reader::read(document, stream);
    } catch (const json::Reader::ParseException& error) {
        return formatMessage("JSON parser error: %S (line %i)", error.what(), error.start().line + 1);
    } catch (const json::Reader::ScanException& error) {
        return formatMessage("JSON scanning error: %S (line %i)", error.what(), error.position().line + 1);
    } catch (const json::Exception& error) {
        return formatMessage("JSON decode error: %S", error.what());
    }
    const auto basic = document.find("Basic");
    const json::Array* rows = basic == document.end() ? nullptr : basic->element.cast<json::Array>();
    // Valid JSON without a "Basic" array counts as success and adds nothing.
    if (!rows)
        return {};
    for (const json::UnknownElement& element : *rows) {
        const json::Object* found = element.cast<json::Object>();
        if (!found)
            continue;
        // The member helpers take a non-const Object, while the array is read as const, hence the
        // copy.
        json::Object row = *found;
        WatchEntry entry = makeEntry(KVutils::stringToWstring(memberText(row, "Root")),
                                     KVutils::stringToWstring(memberText(row, "Path")),
                                     KVutils::stringToWstring(memberText(row, "Name")));
        entry.branchImage = imageFromFile(memberNumber(row, "BranchImage"), kDefaultBranchImage);
        entry.valueImage = imageFromFile(memberNumber(row, "ValueImage"), kDefaultValueImage);
        out.push_back(std::move(entry));
    }
    return {};
}

std::wstring dragText(const std::vector<const WatchEntry*>& entries, bool copyDrag)
{
    std::wstring text;
    for (const WatchEntry* entry : entries) {
        ValueRef ref{entry->rootName, entry->path, entry->pathHash};
        text += consoleLookupLine(ref, copyDrag);
    }
    return text;
}

std::vector<std::wstring> offeredFileLabels(const std::vector<std::string>& paths)
{
    std::vector<std::wstring> labels;
    for (const std::string& path : paths) {
        if (labels.size() == std::size_t(kMaxFileEntries))
            break;
        // Only the last extension goes: "dir/arm.left.wson" becomes "arm.left".
        labels.push_back(KVutils::stringToWstring(std::filesystem::path(path).stem().string()));
    }
    return labels;
}

std::vector<std::string> listWatchFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    // The error_code overloads keep file system failures from throwing; a folder that cannot be
    // opened gives an empty list, and a failed step ends the scan with the files found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".wson" && it->is_regular_file(error))
            files.push_back(it->path().string());
    }
    // Directory order is unspecified, so sorting keeps menu positions stable. The comparison is by
    // character code, which puts "B.wson" before "a.wson".
    std::sort(files.begin(), files.end());
    return files;
}

bool writeFileReplacing(const std::string& path, const std::string& text)
{
    // The project's one atomic writer: its temporary has no name a planted link could take.
    KVutils::FileOutputStream file(KVutils::utf8ToWide(path));
    // close counts towards the result because the text is only known to be in place once it
    // succeeds; after a failed write it is not called here.
    return file.write(text) && file.close();
}

std::uint32_t searchFrames(const WatchEntry& entry, const SearchHooks& hooks)
{
    std::uint32_t marked = 0;
    // The root is looked up again on each frame, so one that appears midway is still found.
    // Marking comes before the cancel question, so the frame on which the user stops keeps its
    // mark. Without a cancelled hook the run goes to the end.
    hooks.decodeAll([&](std::uint32_t frame) {
        // By hash alone, as the rows are stored: a wildcard row marks nothing.
        const qStore::Root* root = qStore::findRoot(entry.rootName.c_str());
        if (root && root->findEntry(entry.pathHash)) {
            hooks.mark(frame);
            ++marked;
        }
        return !(hooks.cancelled && hooks.cancelled(frame));
    });
    return marked;
}

} // namespace watch
