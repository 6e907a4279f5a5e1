#include "app/capture/ObserverHub.h"
#include "app/capture/PacketHeader.h"
#include "app/capture/qScopeNetBuffer.h"
#include "app/shell/qScopeNetLog.h"
#include "platform/kvutils/MemoryStream.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/support/DecodingSession.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A packet of `length` bytes whose payload bytes carry `fill`.
std::vector<std::uint8_t> packet(PacketType id, std::uint16_t length, std::uint8_t fill = 0, bool persistent = false)
{
    std::vector<std::uint8_t> bytes(length, fill);
    PacketHeader header;
    header.kind = persistent ? kPacketKindPersistent : kPacketKindFrame;
    header.id = std::uint8_t(id);
    header.length = length;
    header.write(bytes.data());
    return bytes;
}

// Frames as the connection files them: a BeginStep commits the open frame, then opens the next.
void beginStep(qScopeNetBuffer& store, std::uint8_t frameNumber)
{
    store.commitFrame();
    store.appendPacket(packet(PacketType::BeginStep, 12, frameNumber).data());
}

std::vector<std::uint8_t> fetch(qScopeNetBuffer& store, int frame, bool* ok = nullptr)
{
    std::vector<std::uint8_t> bytes(qScopeNetBuffer::zeroFrameSize);
    FrameBuffer out{bytes.data(), 0};
    const bool fetched = store.fetchFrame(frame, out);
    if (ok != nullptr)
        *ok = fetched;
    bytes.resize(fetched ? out.length : 0);
    return bytes;
}

class CountingObserver final : public qScopeNetBufferObserver
{
public:
    void onBufferReset(qScopeNetBuffer*) override { ++resets; }
    void onBufferLoaded(qScopeNetBuffer*) override { ++loads; }
    void onBufferChanged(qScopeNetBuffer*) override { ++changes; }
    int resets = 0, loads = 0, changes = 0;
};

class FrameStore : public testing::Test
{
protected:
    void SetUp() override { hub.addNetBufferObserver(&observer); }
    void TearDown() override { hub.removeNetBufferObserver(&observer); }

    std::unique_ptr<qScopeNetBuffer> makeStore(int ringSize, bool detached = false)
    {
        auto store = std::make_unique<qScopeNetBuffer>(detached);
        store->setRequestedRingSize(ringSize);
        store->reset();
        return store;
    }

    ObserverHub hub;
    CountingObserver observer;
};

} // namespace

TEST_F(FrameStore, PacketsBeforeTheFirstBeginStepGoToTheZeroFrame)
{
    auto store = makeStore(16);
    store->appendPacket(packet(PacketType::AssetDescriptor, 40, 1).data());
    beginStep(*store, 1);
    store->appendPacket(packet(PacketType::AgentState, 30, 2).data());
    store->appendPersistentPacket(packet(PacketType::AddStringToCache, 20, 3, true).data());
    beginStep(*store, 2);
    store->endRecording(0);

    const auto zero = fetch(*store, 0);
    ASSERT_EQ(zero.size(), 40u + 20u);
    EXPECT_EQ(zero[6], 1);
    EXPECT_EQ(zero[46], 3);
    const auto first = fetch(*store, 1);
    ASSERT_EQ(first.size(), 12u + 30u);
    EXPECT_EQ(first[2], std::uint8_t(PacketType::BeginStep));
    EXPECT_EQ(first[12 + 6], 2);
}

TEST_F(FrameStore, RingKeepsTheNewestFramesAndBoundsWhatIsReadable)
{
    struct Case
    {
        int ring;
        int beginSteps;
        int lastReadable;
        std::vector<int> firstBytes; // the frame number each readable frame carries
    };
    const Case cases[] = {
        {3, 6, 2, {4, 5}},
        {10000, 5, 4, {1, 2, 3, 4}},
        {1, 4, 0, {}},
    };
    for (const auto& c : cases) {
        auto store = makeStore(c.ring);
        for (int i = 1; i <= c.beginSteps; ++i)
            beginStep(*store, std::uint8_t(i));
        store->endRecording(0);
        EXPECT_EQ(store->lastReadableFrame(), c.lastReadable) << c.ring;
        for (std::size_t i = 0; i < c.firstBytes.size(); ++i) {
            const auto frame = fetch(*store, int(i) + 1);
            ASSERT_EQ(frame.size(), 12u) << c.ring << " frame " << i + 1;
            EXPECT_EQ(frame[6], c.firstBytes[i]) << c.ring << " frame " << i + 1;
        }
        bool ok = true;
        fetch(*store, c.lastReadable + 2, &ok);
        EXPECT_FALSE(ok) << c.ring;
    }
    // The frame begun last is never committed: with room in the ring it reads empty.
    auto store = makeStore(10000);
    for (int i = 1; i <= 5; ++i)
        beginStep(*store, std::uint8_t(i));
    bool ok = false;
    EXPECT_TRUE(fetch(*store, 5, &ok).empty());
    EXPECT_TRUE(ok);
    fetch(*store, 6, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(FrameStore, SmallFramesStayRawAndLargerOnesAreCompressed)
{
    auto store = makeStore(16);
    beginStep(*store, 1); // frame 1 of 12 + 52 = 64 bytes
    store->appendPacket(packet(PacketType::AgentState, 52).data());
    beginStep(*store, 2); // frame 2 of 12 + 53 = 65 bytes
    store->appendPacket(packet(PacketType::AgentState, 53).data());
    beginStep(*store, 3);
    EXPECT_EQ(store->slot(0).storedSize, 64u);
    EXPECT_EQ(store->slot(0).rawSize, 64u);
    EXPECT_EQ(store->slot(1).rawSize, 65u);
    EXPECT_LT(store->slot(1).storedSize, 65u);
    EXPECT_EQ(fetch(*store, 2), [] {
        auto bytes = packet(PacketType::BeginStep, 12, 2);
        auto body = packet(PacketType::AgentState, 53);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    }());
    EXPECT_EQ(store->slot(0).capacity, 1024u); // slots grow in 1 KB steps
}

// Once the ring is full every new frame replaces an old one: the memory follows the frames
// it holds, lap after lap, instead of the largest each slot ever held.
TEST_F(FrameStore, AFullRingsMemoryFollowsTheFramesItHolds)
{
    auto store = makeStore(4);
    std::uint32_t seed = 1;
    auto frameOf = [&](int packets, std::uint8_t number) {
        beginStep(*store, number);
        for (int p = 0; p < packets; ++p) {
            auto bytes = packet(PacketType::DebugLine, 4000);
            for (std::size_t i = 6; i < bytes.size(); ++i) // incompressible
                bytes[i] = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
            store->appendPacket(bytes.data());
        }
    };
    for (int lap = 0; lap < 6; ++lap) {
        SCOPED_TRACE(lap);
        // Laps alternate between frames of about 40 KB and of about 4 KB.
        const int packets = lap % 2 == 0 ? 10 : 1;
        for (int slot = 0; slot < 4; ++slot)
            frameOf(packets, std::uint8_t(slot));
        std::uint64_t held = 0;
        for (int slot = 0; slot < 4; ++slot) {
            ASSERT_LE(store->slot(slot).storedSize, store->slot(slot).capacity);
            held += store->slot(slot).capacity;
            // a size class: a kilobyte, or an eighth of the frame, at most to spare
            const std::uint32_t stored = store->slot(slot).storedSize;
            EXPECT_LE(store->slot(slot).capacity, stored + std::max(1024u, stored / 8)) << slot;
        }
        EXPECT_EQ(store->memoryTotal(), held);
    }
}

TEST_F(FrameStore, DiscardEmptiesButStillNotifies)
{
    auto store = makeStore(16);
    observer = CountingObserver{};
    beginStep(*store, 1);
    beginStep(*store, 2);
    store->endRecording(2);
    EXPECT_EQ(store->frameCount(), 0);
    EXPECT_EQ(store->memoryTotal(), 0u);
    EXPECT_EQ(store->lastReadableFrame(), -1);
    EXPECT_EQ(observer.loads, 1);
    EXPECT_EQ(observer.changes, 1);
}

TEST_F(FrameStore, DetachedStoresNeverNotifyOrBackUp)
{
    testsupport::TempDir dir;
    const std::string previous = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::wstring backup = qScopeNetBuffer::getAutoBackupPath();
    observer = CountingObserver{};
    auto store = makeStore(16, true);
    beginStep(*store, 1);
    beginStep(*store, 2);
    store->endRecording(0);
    EXPECT_EQ(observer.resets + observer.loads + observer.changes, 0);
    EXPECT_FALSE(std::filesystem::exists(KVutils::wideToUtf8(backup)));

    auto live = makeStore(16);
    beginStep(*live, 1);
    live->appendPacket(packet(PacketType::AgentState, 200, 9).data());
    beginStep(*live, 2);
    live->endRecording(0);
    EXPECT_TRUE(std::filesystem::exists(KVutils::wideToUtf8(backup)));
    EXPECT_EQ(std::filesystem::status(std::filesystem::path(KVutils::wideToUtf8(backup)).parent_path()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    setenv("TMPDIR", previous.c_str(), 1);
}

// The backup folder in the temporary folder must be the user's own real folder: a link in its
// place, or a folder of someone else, means no backup rather than a predictable shared path.
TEST_F(FrameStore, BackupFolderMustBeOwnAndPrivate)
{
    testsupport::TempDir dir;
    const std::string previous = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::filesystem::path folder = dir.path() / ("qScope3-" + std::to_string(getuid()));
    const std::filesystem::path elsewhere = dir.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    EXPECT_EQ(qScopeNetBuffer::getAutoBackupPath(), L"");
    auto live = makeStore(16);
    beginStep(*live, 1);
    live->appendPacket(packet(PacketType::AgentState, 200, 9).data());
    beginStep(*live, 2);
    live->endRecording(0);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "qscope3_autobak.qpk3"));

    // A folder of our own left open to others is closed before use.
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    EXPECT_EQ(qScopeNetBuffer::getAutoBackupPath(), KVutils::utf8ToWide((folder / "qscope3_autobak.qpk3").string()));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    setenv("TMPDIR", previous.c_str(), 1);
}

TEST_F(FrameStore, ZeroFrameOverflowDropsAndCounts)
{
    auto store = makeStore(16);
    const auto big = packet(PacketType::AddStringToCache, 4096, 7, true);
    const std::uint32_t fits = qScopeNetBuffer::zeroFrameSize / 4096;
    for (std::uint32_t i = 0; i < fits + 3; ++i)
        store->appendPersistentPacket(big.data());
    EXPECT_EQ(store->zeroFrameLength(), fits * 4096);
    EXPECT_EQ(store->droppedPackets(), 3u);
}

namespace {

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

TEST_F(FrameStore, SaveLoadSaveGivesIdenticalBytes)
{
    testsupport::TempDir dir;
    auto store = makeStore(64);
    store->appendPacket(packet(PacketType::Identity, 32, 4).data());
    for (int i = 1; i <= 6; ++i) {
        beginStep(*store, std::uint8_t(i));
        store->appendPacket(packet(PacketType::AgentState, std::uint16_t(40 + 100 * i), std::uint8_t(i)).data());
    }
    store->endRecording(0);
    ASSERT_EQ(store->lastReadableFrame(), 5);
    const auto first = dir.path() / "a.qpk3";
    ASSERT_TRUE(store->saveFile(KVutils::utf8ToWide(first.string()), -1, -1));

    auto loaded = makeStore(16);
    observer = CountingObserver{};
    ASSERT_TRUE(loaded->loadFile(KVutils::utf8ToWide(first.string())));
    EXPECT_EQ(observer.loads, 1);
    EXPECT_EQ(loaded->slotCount(), 6);
    EXPECT_EQ(loaded->lastReadableFrame(), 5);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(fetch(*loaded, i), fetch(*store, i)) << i;
    const auto second = dir.path() / "b.qpk3";
    ASSERT_TRUE(loaded->saveFile(KVutils::utf8ToWide(second.string()), -1, -1));
    EXPECT_EQ(readBytes(first), readBytes(second));

    // A slice from frame 3 to 4 holds the zero frame and those two; a reversed or
    // oversized range is ordered and clamped.
    const auto slice = dir.path() / "slice.qpk3";
    ASSERT_TRUE(store->saveFile(KVutils::utf8ToWide(slice.string()), 4, 3));
    auto sliced = makeStore(16);
    ASSERT_TRUE(sliced->loadFile(KVutils::utf8ToWide(slice.string())));
    EXPECT_EQ(sliced->lastReadableFrame(), 2);
    EXPECT_EQ(fetch(*sliced, 1), fetch(*store, 3));
    EXPECT_EQ(fetch(*sliced, 2), fetch(*store, 4));
    ASSERT_TRUE(store->saveFile(KVutils::utf8ToWide(slice.string()), 2, 99));
    ASSERT_TRUE(sliced->loadFile(KVutils::utf8ToWide(slice.string())));
    EXPECT_EQ(sliced->lastReadableFrame(), 4);

    // An empty capture still saves its zero record.
    auto empty = makeStore(16);
    empty->endRecording(0);
    ASSERT_TRUE(empty->saveFile(KVutils::utf8ToWide((dir.path() / "empty.qpk3").string()), -1, -1));
    ASSERT_TRUE(sliced->loadFile(KVutils::utf8ToWide((dir.path() / "empty.qpk3").string())));
    EXPECT_EQ(sliced->lastReadableFrame(), 0);
}

// The stream is reserved from serializedSize before it is built, so that figure must be the
// bytes written: across a ring that wrapped, slices, a raw frame and frames out of range.
TEST_F(FrameStore, SerializedSizeIsTheBytesTheStreamTakes)
{
    auto store = makeStore(4);
    store->appendPacket(packet(PacketType::Identity, 32, 4).data());
    for (int i = 1; i <= 9; ++i) {
        beginStep(*store, std::uint8_t(i));
        store->appendPacket(packet(PacketType::AgentState, std::uint16_t(i == 5 ? 20 : 300 + 50 * i), std::uint8_t(i)).data());
    }
    store->endRecording(0);
    const struct
    {
        std::int32_t first, last;
    } ranges[] = {{1, store->lastReadableFrame()}, {2, 3}, {3, 3}, {1, 0}, {1, 9}};
    for (const auto& range : ranges) {
        KVutils::MemoryStream stream;
        ASSERT_TRUE(store->serialize(stream, range.first, range.last));
        EXPECT_EQ(stream.size(), store->serializedSize(range.first, range.last)) << range.first << "-" << range.last;
    }
}

// A save writes the file a piece at a time; across many pieces, and for a slice, the file
// holds exactly the bytes the whole stream is built from. The frames are noise, so they stay
// the size they were recorded at.
TEST_F(FrameStore, ASaveWrittenInPiecesHoldsTheBytesOfTheWholeStream)
{
    testsupport::TempDir dir;
    auto store = makeStore(64);
    std::uint32_t noise = 12345;
    for (int i = 1; i <= 40; ++i) {
        beginStep(*store, std::uint8_t(i));
        for (int p = 0; p < 3; ++p) {
            std::vector<std::uint8_t> bytes = packet(PacketType::AgentState, 60000);
            for (std::size_t b = kPacketHeaderSize; b < bytes.size(); ++b)
                bytes[b] = std::uint8_t((noise = noise * 1664525u + 1013904223u) >> 24);
            store->appendPacket(bytes.data());
        }
    }
    store->endRecording(0);
    ASSERT_GT(store->serializedSize(1, store->lastReadableFrame()), 4 * qScopeNetBuffer::saveChunkBytes);
    const struct
    {
        std::int32_t first, last, builtFirst, builtLast;
    } saves[] = {{-1, -1, 1, store->lastReadableFrame()}, {30, 7, 7, 30}, {12, 12, 12, 12}};
    const std::filesystem::path path = dir.path() / "pieces.qpk3";
    for (const auto& save : saves) {
        ASSERT_TRUE(store->saveFile(KVutils::utf8ToWide(path.string()), save.first, save.last));
        KVutils::MemoryStream stream;
        ASSERT_TRUE(store->serialize(stream, save.builtFirst, save.builtLast));
        EXPECT_EQ(readBytes(path), std::vector<std::uint8_t>(stream.data(), stream.data() + stream.size()))
            << save.first << "-" << save.last;
    }
}

TEST_F(FrameStore, DamagedCaptureFilesAreRefusedBeforeTheStoreChanges)
{
    testsupport::TempDir dir;
    auto store = makeStore(64);
    for (int i = 1; i <= 4; ++i) {
        beginStep(*store, std::uint8_t(i));
        store->appendPacket(packet(PacketType::AgentState, 300, std::uint8_t(i)).data());
    }
    store->endRecording(0);
    const auto path = dir.path() / "good.qpk3";
    ASSERT_TRUE(store->saveFile(KVutils::utf8ToWide(path.string()), -1, -1));
    const auto good = readBytes(path);

    auto patched = [&](std::size_t offset, std::uint32_t value) {
        auto bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
        return bytes;
    };
    // Layout: version 0, bool 4, total 5, ignored 9, count 13, record 0 at 17.
    const std::uint32_t zeroLength = good[25] | good[26] << 8;
    const std::size_t record1 = 17 + 16 + zeroLength;
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"version 29", patched(0, 29)},
        {"huge record count", patched(13, 0x7fffffff)},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 10)},
        {"raw size disagrees with the block", patched(record1 + 8, 299)},
        {"frame larger than a frame buffer", patched(record1 + 8, qScopeNetBuffer::frameBufferSize + 1)},
        {"stored size beyond the file", patched(record1 + 4, 0x10000000)},
        {"empty file", {}},
    };
    auto target = makeStore(64);
    for (int i = 1; i <= 3; ++i)
        beginStep(*target, std::uint8_t(i + 50));
    target->endRecording(0);
    const auto before = fetch(*target, 1);
    for (const auto& c : cases) {
        writeBytes(dir.path() / "bad.qpk3", c.bytes);
        EXPECT_FALSE(target->loadFile(KVutils::utf8ToWide((dir.path() / "bad.qpk3").string()))) << c.name;
        EXPECT_EQ(fetch(*target, 1), before) << c.name;
    }

    // A sparse file, 2 GB long and a few bytes on disk, with room for 134 million empty
    // records: refused at once, before the ring is made.
    {
        std::vector<std::uint8_t> sparse(good.begin(), good.begin() + 17);
        for (int i = 0; i < 4; ++i)
            sparse[13 + std::size_t(i)] = std::uint8_t(134217728u >> (8 * i));
        sparse.resize(17 + 16); // an empty zero frame
        const auto sparsePath = dir.path() / "sparse.qpk3";
        writeBytes(sparsePath, sparse);
        std::filesystem::resize_file(sparsePath, std::uintmax_t(2) << 30);
        EXPECT_FALSE(target->loadFile(KVutils::utf8ToWide(sparsePath.string())));
        EXPECT_EQ(fetch(*target, 1), before);
        EXPECT_EQ(target->slotCount(), 64);

        // Long enough for its count, one frame more than a ring holds: the ring's own limit.
        const std::uint32_t records = qScopeNetBuffer::maxRingSize + 2;
        for (int i = 0; i < 4; ++i)
            sparse[13 + std::size_t(i)] = std::uint8_t(records >> (8 * i));
        writeBytes(sparsePath, sparse);
        std::filesystem::resize_file(sparsePath, 17 + std::uintmax_t(16) * records);
        testsupport::StderrPipe said;
        EXPECT_FALSE(target->loadFile(KVutils::utf8ToWide(sparsePath.string())));
        EXPECT_NE(said.text().find("the file claims 4194305 frames, more than a capture can hold (4194304)"),
                  std::string::npos)
            << said.text();
        EXPECT_EQ(fetch(*target, 1), before);
    }

    // A record index out of order only logs; the record is used in the order read.
    writeBytes(dir.path() / "index.qpk3", patched(record1, 7));
    EXPECT_TRUE(target->loadFile(KVutils::utf8ToWide((dir.path() / "index.qpk3").string())));
    EXPECT_EQ(fetch(*target, 1), fetch(*store, 1));

    // Thousands of records out of order say so in two lines, not one each.
    std::vector<std::uint8_t> misnumbered(good.begin(), good.begin() + 17);
    const std::uint32_t count = 5001;
    for (int i = 0; i < 4; ++i)
        misnumbered[13 + std::size_t(i)] = std::uint8_t(count >> (8 * i));
    misnumbered.resize(17 + 16 * count); // every record index 0, every frame empty
    writeBytes(dir.path() / "misnumbered.qpk3", misnumbered);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(target->loadFile(KVutils::utf8ToWide((dir.path() / "misnumbered.qpk3").string())));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("frame data index mismatch (stored 0, iterated 1)"), std::string::npos) << logged;
    EXPECT_NE(logged.find("4999 more frame data index mismatches"), std::string::npos) << logged;
    EXPECT_LT(logged.size(), 400u);
    EXPECT_EQ(target->lastReadableFrame(), 5000);
}

// A save that could not make its file says so; one whose writing failed says that, with the
// system's reason, and leaves the old file whole.
TEST_F(FrameStore, FailedSavesSayWhatFailed)
{
    testsupport::TempDir dir;
    auto store = makeStore(16);
    for (int i = 1; i <= 3; ++i) {
        beginStep(*store, std::uint8_t(i));
        store->appendPacket(packet(PacketType::AgentState, 300, std::uint8_t(i)).data());
    }
    const auto path = dir.path() / "full.qpk3";
    writeBytes(path, {1, 2, 3});
    testsupport::StderrPipe stderrText;
    {
        testsupport::FullDisk full;
        EXPECT_FALSE(store->saveFile(KVutils::utf8ToWide(path.string()), -1, -1));
    }
    EXPECT_FALSE(store->saveFile(KVutils::utf8ToWide((dir.path() / "missing" / "x.qpk3").string()), -1, -1));
    const std::string said = stderrText.text();
    EXPECT_NE(said.find("Failed to write network buffer to '" + path.string() + "': File too large"), std::string::npos)
        << said;
    EXPECT_NE(said.find("Failed to create file to write network buffer to '" + dir.path().string() + "/missing/x.qpk3'"),
              std::string::npos)
        << said;
    EXPECT_EQ(readBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
}

// A save whose stream cannot be built to its end, after pieces of it went to the file
// already, leaves the old file as it was and nothing beside it.
TEST_F(FrameStore, ASaveThatFailsHalfWayKeepsTheOldFile)
{
    testsupport::TempDir dir;
    // Raw frames of these sizes: the first two make a piece that goes to the file, the last
    // two cannot be held together.
    const std::uint32_t sizes[] = {600 << 10, 600 << 10, 900 << 10, 900 << 10};
    std::vector<std::vector<std::uint8_t>> frames(1);
    for (std::uint32_t size : sizes)
        frames.emplace_back(size, std::uint8_t(size >> 10));
    auto store = makeStore(16);
    {
        KVutils::MemoryStream file;
        KVutils::MemoryStreamWriter out(file);
        decodingtest::writeCapture(frames, out);
        KVutils::MemoryStreamReader reader(file);
        ASSERT_TRUE(store->load(reader, nullptr));
    }
    ASSERT_EQ(store->lastReadableFrame(), 4);

    const auto path = dir.path() / "kept.qpk3";
    writeBytes(path, {1, 2, 3});
    testsupport::StderrPipe stderrText;
    KVutils::MemoryStream::setSizeLimit(qScopeNetBuffer::saveChunkBytes * 3 / 2);
    const bool saved = store->saveFile(KVutils::utf8ToWide(path.string()), -1, -1);
    KVutils::MemoryStream::setSizeLimit(0);
    EXPECT_FALSE(saved);
    EXPECT_NE(stderrText.text().find("the capture could not be built in memory"), std::string::npos);
    EXPECT_EQ(readBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

    // With the memory back, the same save replaces the file.
    ASSERT_TRUE(store->saveFile(KVutils::utf8ToWide(path.string()), -1, -1));
    EXPECT_EQ(readBytes(path).size(), store->serializedSize(1, 4));
}

TEST_F(FrameStore, LoadingIsRefusedWhileAConnectionWrites)
{
    auto store = makeStore(16);
    store->setConnectionOpen(true);
    EXPECT_FALSE(store->loadFile(L"/nonexistent.qpk3"));
}

TEST_F(FrameStore, MergeReportsBothCapturesAndLeavesTheLiveOneAlone)
{
    testsupport::TempDir dir;
    auto live = makeStore(64);
    for (int i = 1; i <= 5; ++i)
        beginStep(*live, std::uint8_t(i));
    live->endRecording(0);
    const auto a = dir.path() / "a.qpk3";
    ASSERT_TRUE(live->saveFile(KVutils::utf8ToWide(a.string()), -1, -1));
    const auto before = fetch(*live, 3);

    std::vector<std::wstring> lines;
    qScopeNetLog::setOutput([](void* out, int, const std::wstring& line) {
        static_cast<std::vector<std::wstring>*>(out)->push_back(line);
    }, &lines);
    observer = CountingObserver{};
    EXPECT_TRUE(runMergeOperation(KVutils::utf8ToWide(a.string()), KVutils::utf8ToWide(a.string())));
    EXPECT_FALSE(runMergeOperation(KVutils::utf8ToWide(a.string()), L"/nonexistent/b.qpk3"));
    qScopeNetLog::setOutput(nullptr, nullptr);

    EXPECT_EQ(observer.resets + observer.loads + observer.changes, 0);
    EXPECT_EQ(fetch(*live, 3), before);
    const std::vector<std::wstring> report(lines.begin(), lines.begin() + 5);
    EXPECT_EQ(report[1], L"QPK3 Merge Operation");
    EXPECT_EQ(report[2].rfind(L"Buffer A : 5 frames, ", 0), 0u) << report[2];
    EXPECT_EQ(report[3].rfind(L"Buffer B : 5 frames, ", 0), 0u) << report[3];
    EXPECT_EQ(lines.back(), L"[MERGE] could not load file '/nonexistent/b.qpk3'");
}

TEST_F(FrameStore, WorkerThreadsStoreExactlyWhatTheCommittingThreadWould)
{
    testsupport::TempDir dir;
    std::vector<std::vector<std::uint8_t>> saved;
    for (unsigned workers : {0u, 3u}) {
        auto store = makeStore(8); // a small ring: later laps wait for slots still being filled
        store->setCompressionWorkers(workers);
        for (int i = 1; i <= 40; ++i) {
            beginStep(*store, std::uint8_t(i));
            store->appendPacket(packet(PacketType::AgentState, std::uint16_t(100 + 37 * i), std::uint8_t(i % 5)).data());
        }
        store->endRecording(0);
        const auto path = dir.path() / ("w" + std::to_string(workers) + ".qpk3");
        ASSERT_TRUE(store->saveFile(KVutils::utf8ToWide(path.string()), -1, -1));
        saved.push_back(readBytes(path));
    }
    EXPECT_EQ(saved[0], saved[1]);
}
