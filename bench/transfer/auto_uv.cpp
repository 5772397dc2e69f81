// Automatic UV mapping of ../shared/data's base figure (18,486 polygons, all
// selected, default quality and a 1024 x 1024 map's margin) on one slot and
// on every processor, beside the program's own import of the same file in
// the same run. Counters: charts and the fraction of a 1024 x 1024 map that
// the charts cover (from the independent check of the tests); and, as each
// mapping row also imports the figure before every mapping (outside the
// timing), "x import": the mapping's time over that import's, by the clock
// and by the processor time of the whole process ("cpu x import"), which a
// machine busy with other work disturbs less.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMObjReader.h"
#include "scene/TVX_Mesh.h"
#include "transfer/TVX_AutoUVMap.h"
#include "../../tests/support/ScopedPool.h"
#include "../../tests/transfer/UVLayoutCheck.cpp"

namespace {

const std::string& FigurePath()
{
    static const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
    return path;
}

void Prepare()
{
    static bool ready = false;
    if (ready) return;
    ready = true;
    ThreadCruncher_Initialize();
    KZMVirtualMemory_InitializeWithoutWriter();
    OS.AssignOnWarningMessage(nullptr);
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Adds the clock and processor seconds of `work` to the totals.
template <class Work>
void Timed(double& seconds, double& cpu, Work&& work)
{
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ProcessCpuSeconds() - cpuStart;
}

std::unique_ptr<TVX_Mesh> LoadFigure()
{
    auto mesh = std::make_unique<TVX_Mesh>(nullptr);
    if (!LoadObjData(FigurePath().c_str(), mesh.get(), false, false, false, false)) return nullptr;
    return mesh;
}

// Argument: slots (1, or 0 for every processor). Items: polygons.
void Import(benchmark::State& state)
{
    Prepare();
    const int slots = static_cast<int>(state.range(0));
    ScopedPool pool(slots > 0 ? slots : OS.GetNumberOfCPUs());
    int polygons = 0;
    for (auto _ : state) {
        std::unique_ptr<TVX_Mesh> mesh = LoadFigure();
        if (!mesh) {
            state.SkipWithError("the base figure did not load");
            return;
        }
        polygons = mesh->GetPolygonCount();
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * polygons);
}
BENCHMARK(Import)->ArgName("slots")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void AutoUV(benchmark::State& state)
{
    Prepare();
    const int slots = static_cast<int>(state.range(0));
    ScopedPool pool(slots > 0 ? slots : OS.GetNumberOfCPUs());
    std::unique_ptr<TVX_Mesh> mesh;
    int polygons = 0;
    double importSeconds = 0.0, importCpu = 0.0, mapSeconds = 0.0, mapCpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        mesh.reset();
        Timed(importSeconds, importCpu, [&] { mesh = LoadFigure(); });
        if (!mesh) {
            state.SkipWithError("the base figure did not load");
            return;
        }
        polygons = mesh->GetPolygonCount();
        for (int p = 0; p < polygons; ++p) mesh->SetPSelect(p, 1.0f);
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 1.0f);
        mesh->OnSelectionChanged();
        state.ResumeTiming();
        TVX_AutoUVResult result = TVX_AutoUVResult::NothingMapped;
        Timed(mapSeconds, mapCpu, [&] { result = TestAutoUVMap(mesh.get()); });
        if (result != TVX_AutoUVResult::Mapped) {
            state.SkipWithError("the mapping failed");
            return;
        }
    }
    const UVLayoutReport report = CheckUVLayout(*mesh, 1024);
    state.counters["charts"] = report.charts;
    state.counters["coverage"] = report.coverage;
    state.counters["overlaps"] = report.overlaps;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["import ms"] = importSeconds / iterations * 1e3;
    state.counters["x import"] = mapSeconds / importSeconds;
    state.counters["cpu x import"] = mapCpu / importCpu;
    state.SetItemsProcessed(state.iterations() * polygons);
}
BENCHMARK(AutoUV)->ArgName("slots")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
