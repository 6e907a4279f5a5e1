/*
 * Builds the byte stream of a session by driving a SimScene frame by frame and applying the faults
 * that change its content. appendZeroFrame comes first, then appendFrame with rising numbers from
 * 1 until it returns false or enough frames are made. recordStream, generateStream and
 * writeStreamFile are three such loops, which keep the frames apart, join them in memory or write
 * them to disk.
 */
#include "tools/runtime-sim/SimStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace runtimesim {

namespace {

SceneOptions sceneOptions(const SimOptions& options)
{
    // Faults only add to the scene's own damage settings: junk already set there stays on when the
    // fault is off.
    SceneOptions scene = options.scene;
    scene.damage.junk = scene.damage.junk || options.faults.junk;
    scene.damage.badLength = scene.damage.badLength || options.faults.badLength;
    if (options.faults.version60)
        scene.protocolVersion = 60;
    return scene;
}

} // namespace

const char* const kFaultNames[7] = {"junk", "bad-length", "one-byte", "version60", "close-mid-packet",
                                    "oversized-frame", "stall"};

bool enableFault(SimFaults& faults, const std::string& name)
{
    // Same order as kFaultNames, since the index of the matching name picks the flag.
    bool* const flags[7] = {&faults.junk, &faults.badLength, &faults.oneByteSends, &faults.version60,
                            &faults.closeMidPacket, &faults.oversizedFrame, &faults.stall};
    for (int i = 0; i < 7; ++i) {
        if (name == kFaultNames[i]) {
            *flags[i] = true;
            return true;
        }
    }
    return false;
}

SimStream::SimStream(const SimOptions& options) : m_options(options), m_scene(sceneOptions(options)) {}

void SimStream::appendZeroFrame(std::vector<std::uint8_t>& out)
{
    m_scene.writeZeroFrame(out);
}

bool SimStream::appendFrame(std::uint32_t frame, std::vector<std::uint8_t>& out)
{
    const SimFaults& faults = m_options.faults;
    const std::size_t start = out.size();
    if (faults.oversizedFrame && frame == faults.faultFrame)
        m_scene.writeOversizedFrame(frame, out);
    else
        m_scene.writeFrame(frame, out);
    // The cut comes after the frame is complete, so it also shortens an oversized frame of the
    // same number, to 31 bytes. Measuring from start keeps whatever the caller already had in out.
    if (faults.closeMidPacket && frame == faults.faultFrame) {
        // BeginStep (12 bytes), then half of the AgentState packet (38)
        out.resize(start + 12 + 19);
        return false;
    }
    return true;
}

SimRecording recordStream(const SimOptions& options, std::uint32_t frames)
{
    SimStream stream(options);
    SimRecording recording;
    stream.appendZeroFrame(recording.zeroFrame);
    recording.frames.reserve(frames);
    for (std::uint32_t frame = 1; frame <= frames; ++frame) {
        recording.frames.emplace_back();
        // The shortened frame stays in the recording as its last one.
        if (!stream.appendFrame(frame, recording.frames.back()))
            break;
    }
    return recording;
}

std::vector<std::uint8_t> generateStream(const SimOptions& options)
{
    SimStream stream(options);
    std::vector<std::uint8_t> bytes;
    stream.appendZeroFrame(bytes);
    // A frames value of 0 gives only the zero frame here, not an endless stream.
    for (std::uint32_t frame = 1; frame <= options.frames; ++frame) {
        if (!stream.appendFrame(frame, bytes))
            break;
    }
    return bytes;
}

bool writeStreamFile(const SimOptions& options, const std::string& path, std::string& error)
{
    // The process id keeps two processes writing the same path from sharing a temporary file.
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    SimStream stream(options);
    std::vector<std::uint8_t> bytes;
    bool ok = true;
    stream.appendZeroFrame(bytes);
    // Each pass writes what the previous one made. With 2 frames, pass 1 writes the zero frame and
    // makes frame 1, pass 2 writes frame 1 and makes frame 2, and pass 3 writes frame 2 and stops.
    for (std::uint32_t frame = 1; ok; ++frame) {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        bytes.clear();
        if (frame > options.frames || !ok)
            break;
        if (!stream.appendFrame(frame, bytes)) {
            ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            break;
        }
    }
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show here.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    // rename replaces path in one step, so a reader finds either the old file or the complete new
    // one.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace runtimesim
