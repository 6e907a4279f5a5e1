// Start-up and shut-down of the real program beside a bare wx window: each run starts
// bin/qScope3 in a fresh development tree whose user script, on "APPLICATION_FULLY_UP" (raised
// once the main frame is shown), prints a marker to the log and asks to exit. Start-up is the
// time from the start of the process to its main window being mapped (seen as the display's
// first map of a top-level window); "fully up" is the time to the marker; shut-down is the
// time from the marker to the end of the process.
//
// The reference, bench_startup_bare_window, is a wx frame with a GL canvas and its context,
// timed the same way; runs of the two alternate, and a summary prints both start-ups with the
// ratio.
//
//   bench_startup [--benchmark_repetitions=N]
// Needs a display (xvfb-run) with no window manager, so that a map request maps at once.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const userScript = R"(
ExitWhenUp = {}
function ExitWhenUp.up(self)
  print("startup bench: the main frame is shown")
  app.exit()
end
local handlers = EVENTS.APPLICATION_FULLY_UP
handlers[#handlers + 1] = ExitWhenUp.up
handlers[#handlers + 1] = ExitWhenUp
)";

// What the user script prints once the frame is up.
const char* const upMarker = "startup bench: the main frame is shown";

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Times
{
    double startUp = 0; // to the main window mapped
    double fullyUp = 0;
    double shutDown = 0;
    bool ok = false;
};

// Watches the display for top-level windows being mapped.
class MapWatch
{
public:
    MapWatch() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display != nullptr) {
            XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
            XSync(m_display, True);
        }
    }
    ~MapWatch()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool ok() const { return m_display != nullptr; }
    /// Drops what came before a run.
    void reset()
    {
        XSync(m_display, True);
    }
    /// Waits up to timeout for events; true once a top-level window (not a popup) was mapped.
    bool mapped(int timeoutMs)
    {
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        if (XPending(m_display) == 0)
            ::poll(&fd, 1, timeoutMs);
        bool seen = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(m_display)
                && !event.xmap.override_redirect)
                seen = true;
        }
        return seen;
    }

private:
    Display* m_display;
};

using Environment = std::vector<std::string>;

Environment childEnvironment(const fs::path& root)
{
    const std::string home = (root / "home").string();
    Environment env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config",
        "XDG_DATA_DIRS=" + home + "/common", "XDG_DOCUMENTS_DIR=" + home + "/docs",
        "LD_LIBRARY_PATH=" + fs::path(QSCOPE_PROGRAM_PATH).parent_path().string(), "QSCOPE_UNATTENDED=1"};
    for (const char* keep : {"DISPLAY", "XAUTHORITY", "PATH"})
        if (const char* value = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + value);
    return env;
}

// Starts program with output to output, and times it until it ends: to its first mapped
// top-level window, and (when marker is given) to marker appearing in the file log.
Times timeProcess(MapWatch& watch, const std::string& program, const std::vector<std::string>& arguments,
                  Environment env, const fs::path& output, const fs::path& log, const char* marker)
{
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = output.string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    watch.reset();
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    Times times;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return times;

    Clock::time_point mapped {}, up {};
    int status = 0;
    for (;;) {
        const bool mapNow = watch.mapped(1);
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        const Clock::time_point now = Clock::now();
        if (mapped == Clock::time_point {} && mapNow)
            mapped = now;
        if (marker != nullptr && up == Clock::time_point {} && readText(log).find(marker) != std::string::npos)
            up = now;
        if (done == pid) {
            if (marker == nullptr)
                up = mapped;
            times.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && up != Clock::time_point {}
                       && mapped != Clock::time_point {};
            times.startUp = std::chrono::duration<double>(mapped - start).count();
            times.fullyUp = std::chrono::duration<double>(up - start).count();
            times.shutDown = std::chrono::duration<double>(now - up).count();
            break;
        }
    }
    return times;
}

Times runOnce(MapWatch& watch, int run)
{
    const fs::path root = fs::temp_directory_path() / ("qscope-startup-bench-" + std::to_string(::getpid()) + "-"
                                                       + std::to_string(run));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "halvern/apps/qScope3/scripts");
    std::ofstream(root / ".pulse.properties").put('\n');
    fs::create_hard_link(QSCOPE_PROGRAM_PATH, root / "bin/qScope3");
    fs::create_directory_symlink(QSCOPE_RESOURCES_DIR, root / "halvern/apps/qScope3/resources");
    fs::copy_file(fs::path(QSCOPE_RESOURCES_DIR) / "scripts/startup.lua", root / "halvern/apps/qScope3/scripts/startup.lua");
    std::ofstream(root / "halvern/apps/qScope3/scripts/user.lua") << userScript;

    const fs::path log = root / "home/data/Corvane" / ("qScope3Dev_" + root.filename().string()) / "qScope_log.txt";
    const Times times = timeProcess(watch, (root / "bin/qScope3").string(), {"-nosplash"}, childEnvironment(root),
                                    root / "output.txt", log, upMarker);
    fs::remove_all(root);
    return times;
}

Times runBareWindow(MapWatch& watch, int run)
{
    const fs::path root = fs::temp_directory_path() / ("qscope-startup-bench-bare-" + std::to_string(::getpid()) + "-"
                                                       + std::to_string(run));
    fs::remove_all(root);
    fs::create_directories(root);
    const Times times = timeProcess(watch, QSCOPE_BARE_WINDOW_PATH, {}, childEnvironment(root), root / "output.txt",
                                    fs::path(), nullptr);
    fs::remove_all(root);
    return times;
}

std::vector<double> g_ours, g_bare;

// Each iteration starts the bare window, then the program, so the two share the machine's
// load as evenly as can be.
void StartUpAndShutDown(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    MapWatch watch;
    if (!watch.ok()) {
        state.SkipWithError("cannot open the display");
        return;
    }
    int run = 0;
    double shutDown = 0, fullyUp = 0, bare = 0;
    for (auto _ : state) {
        const Times reference = runBareWindow(watch, run);
        const Times times = runOnce(watch, run++);
        if (!times.ok || !reference.ok) {
            state.SkipWithError(times.ok ? "the bare window did not start and exit cleanly"
                                         : "the program did not start and exit cleanly");
            return;
        }
        state.SetIterationTime(times.startUp);
        g_ours.push_back(times.startUp);
        g_bare.push_back(reference.startUp);
        shutDown += times.shutDown;
        fullyUp += times.fullyUp;
        bare += reference.startUp;
    }
    state.counters["bare_window_s"] = benchmark::Counter(bare / double(run));
    state.counters["fully_up_s"] = benchmark::Counter(fullyUp / double(run));
    state.counters["shutdown_s"] = benchmark::Counter(shutDown / double(run));
    state.SetLabel("manual time = exec to main window mapped; bare_window_s = the same for a wx frame with a GL "
                   "canvas; fully_up_s = to fully up; shutdown_s = exit request to process end");
}

BENCHMARK(StartUpAndShutDown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printSummary()
{
    if (g_ours.empty())
        return;
    const double ours = median(g_ours), bare = median(g_bare);
    const double best = *std::min_element(g_ours.begin(), g_ours.end());
    const double bestBare = *std::min_element(g_bare.begin(), g_bare.end());
    const double ratio = ours / bare;
    std::printf("\nstart-up, exec to main window mapped, median of %zu alternating runs:\n", g_ours.size());
    std::printf("qScope3 %.0f ms, bare wx frame with a GL canvas %.0f ms: %.2fx (goal <= 2.0x) %s; fastest runs "
                "%.0f ms and %.0f ms: %.2fx\n",
                ours * 1e3, bare * 1e3, ratio, ratio <= 2.0 ? "met" : "NOT MET", best * 1e3, bestBare * 1e3,
                best / bestBare);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
