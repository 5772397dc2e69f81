// The after-build sequence and the octree build of an imported figure (../shared/data's base
// figure, 19,158 vertices and 18,486 polygons) stage by stage, steady (after
// a warm-up), on one slot and on every processor: small work where waking
// the pool's workers or touching fresh pages can cost more than the work.
// The first run in a fresh process is measured by bench_obj_read's import.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "../../tests/support/ScopedPool.h"

namespace {

TKZMPolyMesh& Figure()
{
    static std::unique_ptr<TKZMPolyMesh> mesh;
    if (!mesh) {
        ThreadCruncher_Initialize();
        OS.AssignOnWarningMessage(nullptr);
        mesh = std::make_unique<TKZMPolyMesh>();
        const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
        if (!LoadObjData(path.c_str(), mesh.get(), false, false, false, false)) mesh->Create(0, 0, 0, 0);
    }
    return *mesh;
}

enum Stage { kWhole, kFixUV, kVertexPolygons, kOpenEdges, kNormals, kOctree };

// Arguments: stage, slots (1, or 0 for every processor). Items: polygons.
void AfterBuild(benchmark::State& state)
{
    TKZMPolyMesh& mesh = Figure();
    const int slots = static_cast<int>(state.range(1));
    ScopedPool pool(slots > 0 ? slots : OS.GetNumberOfCPUs());
    if (mesh.GetPolygonCount() == 0) {
        state.SkipWithError("the base figure did not load");
        return;
    }
    for (auto _ : state) {
        switch (static_cast<Stage>(state.range(0))) {
        case kWhole:
            mesh.AfterRawBuild();
            break;
        case kFixUV:
            mesh.FixUVMapping();
            break;
        case kVertexPolygons:
            mesh.BuildVertexPolygons();
            break;
        case kOpenEdges:
            mesh.CalculateOpenEdges();
            break;
        case kNormals:
            // As after a build: the visible lists are made again first.
            mesh.InvalidateVisibleLookups();
            mesh.RecalculateNormals(true);
            break;
        case kOctree:
            // The build an import ends with; the lists it reorders are made
            // again first, as after a build.
            state.PauseTiming();
            mesh.InvalidateVisibleLookups();
            mesh.BuildVisiblePolygons(false);
            state.ResumeTiming();
            mesh.BuildOctree();
            break;
        }
        benchmark::DoNotOptimize(mesh.vertexNormals.data);
    }
    state.SetItemsProcessed(state.iterations() * mesh.GetPolygonCount());
}
BENCHMARK(AfterBuild)
    ->ArgNames({"stage", "slots"})
    ->ArgsProduct({{kWhole, kFixUV, kVertexPolygons, kOpenEdges, kNormals, kOctree}, {1, 0}})
    ->MinWarmUpTime(0.2)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
