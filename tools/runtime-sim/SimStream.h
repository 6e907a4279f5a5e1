#pragma once

// The byte stream of one simulated session: the zero frame, then recorded frames, with the
// faults asked for. The socket server and the stream-file writer both send these bytes.

#include "tools/runtime-sim/SimScene.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace runtimesim {

/// Faults the simulated runtime can inject.
struct SimFaults {
    /// Junk bytes between packets.
    bool junk = false;
    /// Headers announcing lengths of 5 and 4097.
    bool badLength = false;
    /// Every byte sent on its own (socket only).
    bool oneByteSends = false;
    /// Identity carries protocol version 60.
    bool version60 = false;
    /// The stream ends inside a packet of frame faultFrame.
    bool closeMidPacket = false;
    /// Frame faultFrame holds more than 1 MiB.
    bool oversizedFrame = false;
    /// Nothing is sent for stallMs before frame faultFrame (socket only).
    bool stall = false;
    std::uint32_t faultFrame = 30;
    std::uint32_t stallMs = 2000;
};

/// A stream made once, to be sent again as it is: a benchmark of the tool then measures the
/// tool, not the runtime making its frames.
struct SimRecording {
    std::vector<std::uint8_t> zeroFrame; // Identity and the zero frame
    std::vector<std::vector<std::uint8_t>> frames; // frame 1 first
};

struct SimOptions {
    SceneOptions scene;
    SimFaults faults;
    /// Frames per second; 0 sends as fast as possible.
    double rate = 60.0;
    /// Frames to send; 0 sends until stopped.
    std::uint32_t frames = 0;
    /// When set (with frames), the server sends these bytes instead of making them: frame n
    /// is recorded frame (n - 1) modulo their count. The tool's stream bits and the stream
    /// faults do not change them; the socket faults still apply.
    std::shared_ptr<const SimRecording> replay;
};

/// Turns a fault name of the command line into its flag; false for an unknown name.
bool enableFault(SimFaults& faults, const std::string& name);

/// Names accepted by enableFault.
extern const char* const kFaultNames[7];

class SimStream
{
public:
    explicit SimStream(const SimOptions& options);

    SimScene& scene() { return m_scene; }

    /// Appends Identity and the zero frame.
    void appendZeroFrame(std::vector<std::uint8_t>& out);
    /// Appends recorded frame frame (from 1). Returns false when the stream ends with
    /// these bytes (the close-mid-packet fault).
    bool appendFrame(std::uint32_t frame, std::vector<std::uint8_t>& out);

private:
    SimOptions m_options;
    SimScene m_scene;
};

/// The zero frame and the first frames frames of options, each frame on its own.
SimRecording recordStream(const SimOptions& options, std::uint32_t frames);

/// The whole stream of options.frames frames (Identity and zero frame first).
std::vector<std::uint8_t> generateStream(const SimOptions& options);

/// Writes the stream of options.frames frames to a packet-stream file (through a
/// temporary file in the same folder, renamed over path). False with error on failure.
bool writeStreamFile(const SimOptions& options, const std::string& path, std::string& error);

} // namespace runtimesim
