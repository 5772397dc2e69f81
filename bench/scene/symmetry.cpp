// The symmetry map and the visibility culler run over whole meshes: the map
// after every load and geometry edit, the culler whenever the view changes
// under a brush. A sphere of a million vertices, mirror-symmetric across
// x = 0 (also with one vertex thrown far away, which must neither slow the
// search down nor find a twin), against a brute-force nearest-neighbour
// pairing of a 100,000-vertex slice in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_PolygonCuller.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_SymmetryCalculator.h"
#include "../../tests/scene/SymmetricMeshes.h"

namespace {

constexpr int kRings = 1000;
constexpr int kSegments = 1000;  // 1,000,002 vertices
constexpr int kSliceRings = 100; // 100,000 vertices

struct Sphere {
    TKZMPolyMesh mesh;
    symmetric_meshes::SphereLayout layout;
};

Sphere& TheSphere(bool outlier)
{
    static std::unique_ptr<Sphere> spheres[2];
    std::unique_ptr<Sphere>& sphere = spheres[outlier ? 1 : 0];
    if (!sphere) {
        sphere = std::make_unique<Sphere>();
        sphere->layout = symmetric_meshes::BuildSymmetricSphere(sphere->mesh, kRings, kSegments);
        if (outlier) {
            float* p = sphere->mesh.baseVertices.Element(sphere->layout.Ring(kRings / 2, kSegments / 8));
            for (int a = 0; a < 3; ++a) p[a] *= 1000.0f;
            sphere->mesh.AfterRawBuild();
        }
    }
    return *sphere;
}

void BM_SymmetryMap(benchmark::State& state, bool outlier)
{
    Sphere& sphere = TheSphere(outlier);
    TVX_SymmetryCalculator calculator;
    for (auto _ : state) {
        if (!calculator.Restart(&sphere.mesh, 0)) state.SkipWithError("the symmetry map failed");
    }
    // Sanity: the twins of a few vertices.
    const int32_t* positive = sphere.mesh.GetPositiveVertexMap();
    const int v = sphere.layout.Ring(3, 7);
    if (positive[v] != symmetric_meshes::SymmetricSpherePartner(sphere.layout, v)) state.SkipWithError("wrong twin");
    state.SetItemsProcessed(state.iterations() * sphere.mesh.GetVertexCount());
    state.counters["vertices"] = sphere.mesh.GetVertexCount();
}
BENCHMARK_CAPTURE(BM_SymmetryMap, sphere, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SymmetryMap, sphere_with_outlier, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: for each vertex of the first 100 rings (100,000 vertices) the
// nearest vertex of the slice to its mirror image, trying every one, on all
// processors.
void BM_BruteForcePairing(benchmark::State& state)
{
    Sphere& sphere = TheSphere(false);
    const int first = sphere.layout.Ring(1, 0);
    const int count = kSliceRings * kSegments;
    std::vector<float> x(static_cast<size_t>(count)), y(x.size()), z(x.size());
    for (int i = 0; i < count; ++i) {
        const float* p = sphere.mesh.baseVertices.Element(first + i);
        x[static_cast<size_t>(i)] = p[0];
        y[static_cast<size_t>(i)] = p[1];
        z[static_cast<size_t>(i)] = p[2];
    }
    std::vector<int> twin(static_cast<size_t>(count));
    for (auto _ : state) {
        TKZMForEachRange(count, [&](int start, int end) {
            for (int i = start; i < end; ++i) {
                const float mx = -x[static_cast<size_t>(i)], my = y[static_cast<size_t>(i)], mz = z[static_cast<size_t>(i)];
                float best = std::numeric_limits<float>::infinity();
                int bestIndex = -1;
                for (int j = 0; j < count; ++j) {
                    const float dx = x[static_cast<size_t>(j)] - mx, dy = y[static_cast<size_t>(j)] - my,
                                dz = z[static_cast<size_t>(j)] - mz;
                    const float d = dx * dx + dy * dy + dz * dz;
                    if (d < best) {
                        best = d;
                        bestIndex = j;
                    }
                }
                twin[static_cast<size_t>(i)] = bestIndex;
            }
        });
        benchmark::DoNotOptimize(twin.data());
    }
    const int probe = sphere.layout.Ring(3, 7) - first;
    const int partner = symmetric_meshes::SymmetricSpherePartner(sphere.layout, probe + first);
    if (twin[static_cast<size_t>(probe)] + first != partner) state.SkipWithError("wrong twin");
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["vertices"] = count;
}
BENCHMARK(BM_BruteForcePairing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The per-vertex occlusion pass over the sphere filling the view.
void BM_VisibilityCuller(benchmark::State& state)
{
    Sphere& sphere = TheSphere(false);
    TVX_Viewport viewport;
    viewport.Resize(0, 0, 1000, 1000);
    viewport.SetupMatrix({-1.5f, -1.5f, -1.5f}, {1.5f, 1.5f, 1.5f});
    std::vector<float> values(static_cast<size_t>(sphere.mesh.GetVertexCount()));
    TVX_AssignCurrentViewportSource([&] { return &viewport; });
    TVX_AssignCullingMeshSource([&] {
        TVX_CullingMesh entry;
        entry.mesh = &sphere.mesh;
        entry.values = values.data();
        entry.valueCount = static_cast<int>(values.size());
        return std::vector<TVX_CullingMesh>{entry};
    });
    sphere.mesh.BuildOctree();  // once, as after loading; not part of a pass
    TVX_PolygonCuller culler;
    for (auto _ : state) {
        culler.Start(TCullingMethod_PerVertex);
        culler.WaitForCompletion();
        if (!culler.FinishWorkIfNecessary()) state.SkipWithError("the pass was cancelled");
    }
    int64_t visible = 0;
    for (float value : values) visible += value > 0.5f;
    state.SetItemsProcessed(state.iterations() * sphere.mesh.GetVertexCount());
    state.counters["visible"] = static_cast<double>(visible);
    TVX_AssignCurrentViewportSource({});
    TVX_AssignCullingMeshSource({});
}
BENCHMARK(BM_VisibilityCuller)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
