// The JSON reader on a generated 20 MB value-tree export (written by the program's writer),
// beside Python's json.loads on the same bytes in the same run. The document is written only into the
// benchmark's own temporary folder, which is removed at the end.

#include "app/shell/JsonReader.h"
#include "app/shell/JsonWriter.h"
#include "bench/BenchTempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Builds one large JSON text in memory, times the C++ reader on it and prints that time beside a
// Python run over the same text. document() makes the text once; JsonRead parses it from a string
// stream and leaves its mean time in g_readerSeconds, while pythonSeconds writes it to a file and
// reads back the figure a child process prints. main runs the benchmarks before it prints, since
// g_readerSeconds stays 0 until JsonRead has run.
constexpr std::size_t kDocumentBytes = 20u * 1024u * 1024u;

// A value object of a value-tree export: name, type, value or icon, children.
json::Object valueObject(const std::string& name, int type)
{
    json::Object value;
    value["Name"] = json::String(name);
    value["Type"] = json::Number(type);
    return value;
}

// The export of frame trees of 32 agents (branches, floats, vectors, matrices, texts), as the
// program's writer lays it out, repeated to 20 MB.
const std::string& document()
{
    static const std::string text = [] {
        // The fixed seed gives the same text in each run, so figures from different runs can be
        // compared.
        std::uint32_t seed = 12345;
        auto next = [&] {
            // The product wraps at 32 bits. The upper 24 bits are then scaled to [-10, 10): a
            // shifted seed of 2^23 gives 0.5 * 20 - 10 = 0.
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1u << 24) * 20.0 - 10.0;
        };
        auto numbers = [&](int count) {
            json::Array array;
            for (int i = 0; i < count; ++i)
                array.append(json::Number(next()));
            return array;
        };
        json::Object root;
        root["Name"] = json::String("Frame");
        // With Name and Children the root has exactly two members, the count JsonRead checks.
        json::Array& children = root["Children"].convertTo<json::Array>();
        std::size_t estimate = 0;
        // The loop stops on the estimate, not on the written size: each agent adds 20 * 1390 =
        // 27800, so the limit of 20971520 is reached after 755 agents.
        for (int agent = 0; estimate < kDocumentBytes; ++agent) {
            json::Object branch = valueObject("Agent-" + std::to_string(agent % 32), -1);
            branch["Image"] = json::Number(7);
            json::Array& parts = branch["Children"].convertTo<json::Array>();
            for (int part = 0; part < 20; ++part) {
                json::Object partValue = valueObject("[" + std::to_string(part) + "] Part", -1);
                partValue["Image"] = json::Number(12);
                json::Array& values = partValue["Children"].convertTo<json::Array>();
                json::Object matrix = valueObject("WorldTM", 6);
                matrix["Value"] = numbers(12);
                matrix["Children"] = json::Array();
                values.append(matrix);
                for (const char* name : {"Linear Velocity", "Angular Velocity"}) {
                    json::Object vector = valueObject(name, 5);
                    vector["Value"] = numbers(3);
                    vector["Children"] = json::Array();
                    values.append(vector);
                }
                json::Object state = valueObject("State", 4);
                // Parts 0, 3, ... 18, seven of the 20, take the text with quotes, so the document
                // also holds strings with escapes.
                state["Value"] = json::String(part % 3 == 0 ? "Touching \"ground\"" : "Free");
                state["Children"] = json::Array();
                values.append(state);
                json::Object mass = valueObject("Mass", 1);
                mass["Value"] = json::Number(next());
                mass["Children"] = json::Array();
                values.append(mass);
                parts.append(partValue);
            }
            children.append(branch);
            estimate += 20 * 1390; // bytes one part gives, near enough to stop at 20 MB
        }
        std::ostringstream out;
        json::Writer::write(root, out);
        return out.str();
    }();
    return text;
}

// Mean seconds of one parse, handed from JsonRead to main. The library may call JsonRead several
// times while it settles the iteration count; each call overwrites the value, so the last one
// counts.
double g_readerSeconds = 0;

void JsonRead(benchmark::State& state)
{
    // Fetched before the clock starts, so that building the text can never be part of the measured
    // time.
    const std::string& text = document();
    std::size_t members = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Reading uses the stream up, so each pass needs a new one. Its copy of the text and the
        // destruction of the parsed object are within the measured time.
        std::istringstream stream(text);
        json::Object object;
        json::Reader::read(object, stream);
        members = object.size();
        benchmark::DoNotOptimize(object);
    }
    g_readerSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    // Looks at the top level only: an object without both Name and Children marks the run as
    // failed.
    if (members != 2)
        state.SkipWithError("the document was not read whole");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Mean seconds of json.loads over five runs, or a negative number when Python cannot run.
double pythonSeconds()
{
    BenchTempFolder temporary("qscope-bench-json");
    if (temporary.path().empty())
        return -1;
    const std::filesystem::path folder(temporary.path());
    const std::filesystem::path file = folder / "document.json";
    {
        // The inner block closes the file, and so flushes it, before Python opens it.
        std::ofstream out(file, std::ios::binary);
        out << document();
    }
    // The script has no single quotes, so the shell passes it on whole. Reading, decoding and one
    // first parse happen before Python's clock starts; only the five parses after it are averaged.
    const std::string command = "python3 -c 'import json,sys,time\n"
                                "text=open(sys.argv[1],encoding=\"utf-8\").read()\n"
                                "json.loads(text)\n"
                                "t=time.perf_counter()\n"
                                "for _ in range(5): json.loads(text)\n"
                                "print((time.perf_counter()-t)/5)' "
                                + file.string();
    double seconds = -1;
    if (FILE* pipe = popen(command.c_str(), "r"); pipe != nullptr) {
        // Without python3 the shell still starts and the pipe opens, but no number arrives, which
        // gives -1 here.
        if (std::fscanf(pipe, "%lf", &seconds) != 1)
            seconds = -1;
        pclose(pipe);
    }
    return seconds;
}

} // namespace

// At least two seconds of measuring, so that the mean rests on more than a few parses of a
// document this large.
BENCHMARK(JsonRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const double megabytes = double(document().size()) / 1e6;
    benchmark::RunSpecifiedBenchmarks();
    // Runs after the benchmark has ended, so the two parsers do not compete for the processor.
    const double python = pythonSeconds();
    std::printf("\nJSON document of %.1f MB\n", megabytes);
    std::printf("reader          %8.1f ms  %6.1f MB/s\n", g_readerSeconds * 1e3, megabytes / g_readerSeconds);
    if (python > 0) {
        std::printf("python json.loads %6.1f ms  %6.1f MB/s\n", python * 1e3, megabytes / python);
        // Times are divided the other way round to give a speed: 300 ms for Python and 150 ms for
        // the reader print 2.00x. The verdict is only printed and does not change the exit code.
        std::printf("reader speed %.2fx json.loads (reference >= 1.0x): %s\n", python / g_readerSeconds,
                    python >= g_readerSeconds ? "met" : "NOT MET");
    } else {
        std::printf("python3 could not be run: no reference\n");
    }
    benchmark::Shutdown();
    return 0;
}
