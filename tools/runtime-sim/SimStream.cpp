#include "tools/runtime-sim/SimStream.h"

#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

namespace runtimesim {

namespace {

SceneOptions sceneOptions(const SimOptions& options)
{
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
    for (std::uint32_t frame = 1; frame <= options.frames; ++frame) {
        if (!stream.appendFrame(frame, bytes))
            break;
    }
    return bytes;
}

bool writeStreamFile(const SimOptions& options, const std::string& path, std::string& error)
{
    KVutils::FileOutputStream file(KVutils::utf8ToWide(path));
    SimStream stream(options);
    std::vector<std::uint8_t> bytes;
    bool ok = true;
    stream.appendZeroFrame(bytes);
    for (std::uint32_t frame = 1; ok; ++frame) {
        ok = file.write(bytes.data(), bytes.size());
        bytes.clear();
        if (frame > options.frames || !ok)
            break;
        if (!stream.appendFrame(frame, bytes)) {
            ok = file.write(bytes.data(), bytes.size());
            break;
        }
    }
    if (!ok || !file.close()) {
        error = "cannot write " + path + ": " + file.errorText();
        return false;
    }
    return true;
}

} // namespace runtimesim
