// A stored frame is outside input (capture files are not checked packet by packet): the
// decoder must walk and apply any bytes as a frame of a scanned capture without a crash,
// a leak or growth. The capture (the simulated runtime's zero frame and frames 1 and 2) is
// loaded once and scanned again before each input, so every input meets the same state (the
// session's slots keep their records from frame to frame, so what an earlier input left would
// change this one's answers); each input is then decoded as frame 2 after frame 1, twice.
// Decoding the same frame again must give the same result and leave the scene and the value
// trees the same size.

#include "tests/support/DecodingSession.h"

#include "platform/scenix/RCObject.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const std::vector<decodingtest::Bytes>& baseFrames()
{
    static const std::vector<decodingtest::Bytes> frames = [] {
        runtimesim::SceneOptions options;
        options.agents = 3;
        options.seed = 5;
        return decodingtest::simulatorFrames(options, 1);
    }();
    return frames;
}

std::size_t valueCount(const qScopeData& data)
{
    std::size_t count = data.frameRoot->valueCount() + data.sessionRoot->valueCount();
    for (const AgentRecord* agent : data.agents)
        if (agent != nullptr)
            count += agent->root->valueCount();
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static decodingtest::DecodingSession* session = [] {
        auto* made = new decodingtest::DecodingSession;
        std::vector<decodingtest::Bytes> frames = baseFrames();
        frames.push_back(frames[1]);
        if (!made->load(frames) || !made->data->hierarchiesBuilt())
            std::abort();
        made->takeLog();
        return made;
    }();
    if (size > qScopeNetPlayback::decodeBufferSize)
        return 0;
    qScopeNetPlayback& playback = session->playback();
    if (!playback.runTrafficScanner())
        std::abort();
    const auto decodeInput = [&] {
        if (size != 0)
            std::memcpy(playback.decodeBuffer.data, data, size);
        playback.decodeBuffer.length = static_cast<std::uint32_t>(size);
        return playback.decodeFetchedFrame(2);
    };
    playback.decodeFrame(1);
    const bool first = decodeInput();
    const long objects = nvutil::RCObject::liveObjectCount();
    const std::size_t values = valueCount(*session->data);
    const bool second = decodeInput();
    if (first != second)
        std::abort();
    if (second && (nvutil::RCObject::liveObjectCount() != objects || valueCount(*session->data) != values))
        std::abort();
    session->takeLog();
    return 0;
}
