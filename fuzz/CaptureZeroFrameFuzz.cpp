// A loaded capture is outside input as a whole: its zero frame (strings, descriptors, the
// runtime's persistent packets) decides what the frames after it can reach. The input is the
// zero frame of a capture whose frames 1 and 2 come from the simulated runtime; the scan runs
// over it and, when it passes, both frames are decoded. Nothing may crash or leak.

#include "tests/support/DecodingSession.h"

#include <cstdint>
#include <vector>

namespace {

const std::vector<decodingtest::Bytes>& baseFrames()
{
    static const std::vector<decodingtest::Bytes> frames = [] {
        runtimesim::SceneOptions options;
        options.agents = 3;
        options.seed = 7;
        return decodingtest::simulatorFrames(options, 2);
    }();
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static decodingtest::DecodingSession* session = new decodingtest::DecodingSession;
    if (size > qScopeNetBuffer::zeroFrameSize)
        return 0;
    std::vector<decodingtest::Bytes> frames = baseFrames();
    frames[0].assign(data, data + size);
    if (session->load(frames) && session->data->hierarchiesBuilt()) {
        session->playback().decodeFrame(1);
        session->playback().decodeFrame(2);
    }
    session->takeLog();
    return 0;
}
