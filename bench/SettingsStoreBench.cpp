// Loading settings files whose nodes share a parent: many of one name (each takes the next
// free numeric suffix) and very many distinct names of unknown types. The reference is the
// smallest size of each series: a linear load keeps the nodes per second (items_per_second)
// about level as the size grows, where a scan of the siblings per node made it fall in
// proportion to the size.

#include "platform/kvdatabase2/Library.h"
#include "platform/kvdatabase2/Xml.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

struct Store
{
    Store()
    {
        db2::initLibrary(nullptr, L"1.0");
        root = std::make_unique<db2::NodeTemplate>(L"Root", 1, nullptr, &factory, L"");
        item = std::make_unique<db2::NodeTemplate>(L"Item", 2, nullptr, &factory, L"");
        unknown = std::make_unique<db2::NodeTemplate>(L"Unknown", 2016, nullptr, &factory, L"");
        registry.registerTemplate(root.get());
        registry.registerTemplate(item.get());
        registry.registerTemplate(unknown.get());
        core = std::make_unique<db2::CoreManager>(&registry, 1, &factory, nullptr, nullptr);
    }
    ~Store()
    {
        core.reset();
        db2::termLibrary();
    }

    struct Factory : db2::APIBaseFactory
    {
        kvx::APIBase* create(db2::Node*) override { return new kvx::APIBase; }
        void destroy(kvx::APIBase* object) override { delete object; }
    } factory;
    std::unique_ptr<db2::NodeTemplate> root, item, unknown;
    db2::NodeRegistry registry;
    std::unique_ptr<db2::CoreManager> core;
};

void load(benchmark::State& state, const std::string& text)
{
    Store store;
    for (auto _ : state) {
        db2::LoadStrategyXML loader(text, store.core.get(), store.core.get(), 0);
        if (loader.load(nullptr) != db2::LoadStrategyXML::kLoaded)
            state.SkipWithError("the file did not load");
        state.PauseTiming();
        store.core->db_clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void SameNamedSiblings(benchmark::State& state)
{
    std::string text = "<kvx format=\"1\" type=\"kvx\">";
    for (int i = 0; i < state.range(0); ++i)
        text += "<node name=\"Item\" type=\"Item\"/>";
    load(state, text + "</kvx>");
}

void DistinctUnknownNodes(benchmark::State& state)
{
    std::string text = "<kvx format=\"1\" type=\"kvx\">";
    for (int i = 0; i < state.range(0); ++i)
        text += "<node name=\"n" + std::to_string(i) + "\" type=\"PluginThing\" module=\"plug\"/>";
    load(state, text + "</kvx>");
}

} // namespace

BENCHMARK(SameNamedSiblings)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(DistinctUnknownNodes)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
