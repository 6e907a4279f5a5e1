// A stored frame is outside input (capture files are not checked packet by packet): the
// decoder must walk and apply any bytes as a frame of a scanned capture without a crash,
// a leak or growth. The input becomes frame 2 of a capture whose zero frame and frame 1
// come from the simulated runtime; the scan runs over it, then frame 1 and frame 2 twice
// are decoded. Decoding the same frame again must give the same result and leave the
// scene and the value trees the same size.

#include "tests/support/DecodingSession.h"

#include "platform/scenix/RCObject.h"

#include <cstdint>
#include <cstdlib>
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
    static decodingtest::DecodingSession* session = new decodingtest::DecodingSession;
    if (size > qScopeNetBuffer::frameBufferSize)
        return 0;
    std::vector<decodingtest::Bytes> frames = baseFrames();
    frames.emplace_back(data, data + size);
    if (!session->load(frames))
        return 0;
    qScopeNetPlayback& playback = session->playback();
    if (session->data->hierarchiesBuilt()) {
        playback.decodeFrame(1);
        const bool first = playback.decodeFrame(2);
        const long objects = nvutil::RCObject::liveObjectCount();
        const std::size_t values = valueCount(*session->data);
        const bool second = playback.decodeFrame(2);
        if (first != second)
            std::abort();
        if (second && (nvutil::RCObject::liveObjectCount() != objects || valueCount(*session->data) != values))
            std::abort();
    }
    session->takeLog();
    return 0;
}
