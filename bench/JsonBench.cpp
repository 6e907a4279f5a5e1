// The JSON reader on a generated 20 MB document (watch-file and value-tree export shapes:
// nested objects, arrays of numbers, strings, one object of many members), beside Python's
// json.loads on the same bytes in the same run. The document is written only into the
// benchmark's own temporary folder, which is removed at the end.

#include "app/shell/JsonReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kDocumentBytes = 20u * 1024u * 1024u;

const std::string& document()
{
    static const std::string text = [] {
        std::string out = "{\n  \"frames\": [\n";
        std::uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        char number[64];
        for (int frame = 0; out.size() < kDocumentBytes - kDocumentBytes / 8; ++frame) {
            out += frame == 0 ? "    {" : ",\n    {";
            out += "\"index\": " + std::to_string(frame);
            std::snprintf(number, sizeof(number), ", \"time\": %.6f", frame / 60.0);
            out += number;
            out += ", \"agents\": [";
            for (int agent = 0; agent < 8; ++agent) {
                out += agent == 0 ? "\n      {" : ",\n      {";
                std::snprintf(number, sizeof(number), "\"name\": \"Agent-%02d\"", agent);
                out += number;
                out += ", \"active\": ";
                out += (next() & 1) != 0 ? "true" : "false";
                out += ", \"state\": \"Walking \\\"fast\\\"\\n\", \"target\": null, \"position\": [";
                for (int i = 0; i < 3; ++i) {
                    std::snprintf(number, sizeof(number), "%s%.4f", i == 0 ? "" : ", ", double(next() % 200000) / 1000.0 - 100.0);
                    out += number;
                }
                out += "], \"joints\": [";
                for (int i = 0; i < 12; ++i) {
                    std::snprintf(number, sizeof(number), "%s%.5e", i == 0 ? "" : ", ", double(next()) * 1e-9);
                    out += number;
                }
                out += "]}";
            }
            out += "]}";
        }
        out += "\n  ],\n  \"names\": {";
        for (int member = 0; out.size() < kDocumentBytes; ++member) {
            out += member == 0 ? "\n    " : ",\n    ";
            out += "\"value-" + std::to_string(member) + "\": " + std::to_string(next() % 100000);
        }
        out += "\n  }\n}\n";
        return out;
    }();
    return text;
}

double g_readerSeconds = 0;

void JsonRead(benchmark::State& state)
{
    const std::string& text = document();
    std::size_t members = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::istringstream stream(text);
        json::Object object;
        json::Reader::read(object, stream);
        members = object.size();
        benchmark::DoNotOptimize(object);
    }
    g_readerSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    if (members != 2)
        state.SkipWithError("the document was not read whole");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Mean seconds of json.loads over five runs, or a negative number when Python cannot run.
double pythonSeconds()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/qscope-bench-json-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return -1;
    const std::filesystem::path folder(pattern);
    const std::filesystem::path file = folder / "document.json";
    {
        std::ofstream out(file, std::ios::binary);
        out << document();
    }
    const std::string command = "python3 -c 'import json,sys,time\n"
                                "text=open(sys.argv[1],encoding=\"utf-8\").read()\n"
                                "json.loads(text)\n"
                                "t=time.perf_counter()\n"
                                "for _ in range(5): json.loads(text)\n"
                                "print((time.perf_counter()-t)/5)' "
                                + file.string();
    double seconds = -1;
    if (FILE* pipe = popen(command.c_str(), "r"); pipe != nullptr) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1)
            seconds = -1;
        pclose(pipe);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return seconds;
}

} // namespace

BENCHMARK(JsonRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const double megabytes = double(document().size()) / 1e6;
    benchmark::RunSpecifiedBenchmarks();
    const double python = pythonSeconds();
    std::printf("\nJSON document of %.1f MB\n", megabytes);
    std::printf("reader          %8.1f ms  %6.1f MB/s\n", g_readerSeconds * 1e3, megabytes / g_readerSeconds);
    if (python > 0) {
        std::printf("python json.loads %6.1f ms  %6.1f MB/s\n", python * 1e3, megabytes / python);
        std::printf("reader speed %.2fx json.loads (reference >= 1.0x): %s\n", python / g_readerSeconds,
                    python >= g_readerSeconds ? "met" : "NOT MET");
    } else {
        std::printf("python3 could not be run: no reference\n");
    }
    benchmark::Shutdown();
    return 0;
}
