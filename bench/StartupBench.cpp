// Start-up and shut-down of the real program: each run starts bin/qScope3 in a fresh
// development tree whose user script, on "APPLICATION_FULLY_UP" (raised once the main frame
// is shown), prints a marker to the log and asks to exit. Start-up is the time from the
// start of the process to that marker; shut-down is the time from it to the end of the
// process.
//
//   bench_startup [--benchmark_repetitions=N]
// Needs a display (xvfb-run).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
    double startUp = 0;
    double shutDown = 0;
    bool ok = false;
};

Times runOnce(int run)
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

    const std::string home = (root / "home").string();
    std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
        "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_DIRS=" + home + "/common",
        "XDG_DOCUMENTS_DIR=" + home + "/docs", "LD_LIBRARY_PATH=" + fs::path(QSCOPE_PROGRAM_PATH).parent_path().string(),
        "QSCOPE_UNATTENDED=1"};
    for (const char* keep : {"DISPLAY", "XAUTHORITY", "PATH"})
        if (const char* value = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (root / "bin/qScope3").string();
    std::string sw = "-nosplash";
    char* argv[] = {program.data(), sw.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (root / "output.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    Times times;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        return times;
    posix_spawn_file_actions_destroy(&actions);

    const fs::path log = root / "home/data/Corvane" / ("qScope3Dev_" + root.filename().string()) / "qScope_log.txt";
    Clock::time_point up {};
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        const Clock::time_point now = Clock::now();
        if (up == Clock::time_point {} && readText(log).find(upMarker) != std::string::npos)
            up = now;
        if (done == pid) {
            times.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && up != Clock::time_point {};
            times.startUp = std::chrono::duration<double>(up - start).count();
            times.shutDown = std::chrono::duration<double>(now - up).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fs::remove_all(root);
    return times;
}

void StartUpAndShutDown(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    int run = 0;
    double shutDown = 0;
    for (auto _ : state) {
        const Times times = runOnce(run++);
        if (!times.ok) {
            state.SkipWithError("the program did not start and exit cleanly");
            return;
        }
        state.SetIterationTime(times.startUp);
        shutDown += times.shutDown;
    }
    state.counters["shutdown_s"] = benchmark::Counter(shutDown / double(run));
    state.SetLabel("manual time = start-up to fully up; shutdown_s = exit request to process end");
}

BENCHMARK(StartUpAndShutDown)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
