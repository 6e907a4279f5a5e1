// qscope-runtime-sim: a simulated game runtime. Serves the runtime protocol on a loopback
// port, or writes the same stream to a packet-stream file.

#include "tools/runtime-sim/SimServer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Set by the signal handler and read by the serving loop in main, which also hands it to serveOne.
// It is atomic because a signal can arrive at any point of that loop.
std::atomic<bool> gStop{false};

// Stores the flag and does nothing else, since printing or closing sockets is not allowed in a
// signal handler.
void onSignal(int)
{
    gStop = true;
}

void usage()
{
    std::puts(
        "usage: qscope-runtime-sim [options]\n"
        "  --port P          listen on 127.0.0.1:P (default 27014, or QSCOPE_RUNTIME_PORT; 0: any free port)\n"
        "  --seed S          scene seed (default 1)\n"
        "  --agents N        agents, 1 to 32 (default 4)\n"
        "  --rate HZ|max     frames per second (default 60), max: as fast as possible\n"
        "  --frames N        frames to send (default: until stopped; required with --write)\n"
        "  --write FILE      write the stream to FILE (.q3net) instead of serving it\n"
        "  --z-up            a Z-up game (identifier Hv_z) instead of Y-up (Hv_Y)\n"
        "  --legacy-shapes   describe the biped's arms with the general capsule and cylinder types\n"
        "  --fault NAME      junk, bad-length, one-byte, version60, close-mid-packet, oversized-frame, stall\n"
        "  --fault-frame N   frame at which close-mid-packet, oversized-frame and stall happen (default 30)\n"
        "  --stall-ms MS     length of the stall (default 2000)\n"
        "  --once            serve one connection, then exit");
}

// Accepts a decimal number that fills the text to its end, so "60x" and "" both fail. value is
// overwritten even when the result is false.
bool parseNumber(const char* text, unsigned long maximum, unsigned long& value)
{
    char* end = nullptr;
    // strtoul sets errno on overflow but never clears it, so an older error would make a good
    // number fail.
    errno = 0;
    value = std::strtoul(text, &end, 10);
    // The check for '-' is needed because strtoul takes "-1" and wraps it to the largest unsigned
    // long, which would pass a limit of ~0ul.
    return errno == 0 && end != text && *end == '\0' && value <= maximum && text[0] != '-';
}

// Flushes after each line, so that a program reading the output through a pipe sees the listening
// port at once.
void log(const std::string& text)
{
    std::printf("qscope-runtime-sim: %s\n", text.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    runtimesim::SimOptions options;
    unsigned long port = runtimesim::defaultPort();
    std::string writePath;
    bool once = false;
    bool framesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only a peek at the next argument, null at the end of the list. A branch that uses it
        // must advance i itself, or the value would be parsed as an option in the next round.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long number = 0;
        // Parses the peeked value into number and steps over it on success only. On failure it has
        // already printed the message, so callers just return 2.
        auto needs = [&](unsigned long maximum) {
            if (!value || !parseNumber(value, maximum, number)) {
                std::fprintf(stderr, "qscope-runtime-sim: %s needs a number up to %lu\n", arg.c_str(), maximum);
                return false;
            }
            ++i;
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--port") {
            if (!needs(65535))
                return 2;
            port = number;
        } else if (arg == "--seed") {
            if (!needs(~0ul))
                return 2;
            options.scene.seed = number;
        } else if (arg == "--agents") {
            // needs checks the upper limit only, so 0 parses and is refused by the second test.
            if (!needs(32) || number < 1) {
                std::fprintf(stderr, "qscope-runtime-sim: --agents takes 1 to 32\n");
                return 2;
            }
            options.scene.agents = static_cast<int>(number);
        } else if (arg == "--rate") {
            // The word is tested before needs, which would refuse it. A rate of 0 means no pacing,
            // so "--rate 0" has the same effect as "--rate max".
            if (value && std::strcmp(value, "max") == 0) {
                options.rate = 0;
                ++i;
            } else {
                if (!needs(100000))
                    return 2;
                options.rate = static_cast<double>(number);
            }
        } else if (arg == "--frames") {
            // The limit is the largest 32-bit value, so the cast below cannot cut the number.
            if (!needs(0xFFFFFFFFul))
                return 2;
            options.frames = static_cast<std::uint32_t>(number);
            // Kept apart from the count so that --write can tell a given number from the default.
            framesGiven = true;
        } else if (arg == "--write") {
            if (!value) {
                std::fprintf(stderr, "qscope-runtime-sim: --write needs a file\n");
                return 2;
            }
            writePath = value;
            ++i;
        } else if (arg == "--z-up") {
            options.scene.zUp = true;
        } else if (arg == "--legacy-shapes") {
            options.scene.legacyShapes = true;
        } else if (arg == "--fault") {
            if (!value || !runtimesim::enableFault(options.faults, value)) {
                std::fprintf(stderr, "qscope-runtime-sim: unknown fault %s\n", value ? value : "(none)");
                return 2;
            }
            ++i;
        } else if (arg == "--fault-frame") {
            if (!needs(0xFFFFFFFFul))
                return 2;
            options.faults.faultFrame = static_cast<std::uint32_t>(number);
        } else if (arg == "--stall-ms") {
            if (!needs(600000))
                return 2;
            options.faults.stallMs = static_cast<std::uint32_t>(number);
        } else if (arg == "--once") {
            once = true;
        } else {
            std::fprintf(stderr, "qscope-runtime-sim: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
    }

    if (!writePath.empty()) {
        // Checked after the loop, so --frames may stand before or after --write.
        if (!framesGiven) {
            std::fprintf(stderr, "qscope-runtime-sim: --write needs --frames\n");
            return 2;
        }
        std::string error;
        if (!runtimesim::writeStreamFile(options, writePath, error)) {
            std::fprintf(stderr, "qscope-runtime-sim: %s\n", error.c_str());
            // Exit code 1 reports failed work, while 2 reports a bad command line.
            return 1;
        }
        log("wrote " + std::to_string(options.frames) + " frames to " + writePath);
        return 0;
    }

    // Installed for serving only; while a file is written, Ctrl+C keeps its default action.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    runtimesim::SimServer server(options, log);
    std::string error;
    if (!server.listen(static_cast<std::uint16_t>(port), error)) {
        std::fprintf(stderr, "qscope-runtime-sim: %s\n", error.c_str());
        return 1;
    }
    // Asks the server for the port, because with --port 0 the real number is known only after
    // listen.
    log("listening on 127.0.0.1:" + std::to_string(server.port()));
    // The condition is tested only between calls, so serveOne gets the flag as well. With --once,
    // a call that returns false does not count and the loop goes on.
    while (!gStop) {
        if (server.serveOne(gStop) && once)
            break;
    }
    return 0;
}
