// Normals and the octree build run over whole meshes every time a figure is
// loaded or reshaped: about a million quads here (a wavy grid and a sphere),
// on one thread and on every processor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TVX_MeshRoot.h"

namespace {

// A quad mesh with its corners in one flat array, as a loaded mesh keeps them.
class QuadMesh : public TVX_MeshRoot {
public:
    int vGetPolyN(int) const override { return 4; }
    int vGetPolyV(int p, int c) const override { return corners[static_cast<size_t>(p) * 4 + c]; }
    void BuildVisiblePolygons(bool force) override
    {
        visiblePolygons.resize(static_cast<size_t>(GetPolygonCount()));
        for (int p = 0; p < GetPolygonCount(); ++p) visiblePolygons[static_cast<size_t>(p)] = p;
        visibleVertices.resize(static_cast<size_t>(GetVertexCount()));
        for (int v = 0; v < GetVertexCount(); ++v) visibleVertices[static_cast<size_t>(v)] = v;
        TVX_MeshRoot::BuildVisiblePolygons(force);
    }
    std::vector<int32_t> corners;
};

// n x n quads: a grid with a gentle wave, or a sphere (rows of latitude,
// columns of longitude, the seam closed, the poles pinched).
std::unique_ptr<QuadMesh> MakeMesh(int n, bool sphere)
{
    auto mesh = std::make_unique<QuadMesh>();
    const int columns = sphere ? n : n + 1;
    const int rows = n + 1;
    mesh->SetVertexCount(columns * rows);
    mesh->SetPolygonCount(n * n);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            float* p = mesh->baseVertices.Element(j * columns + i);
            if (sphere) {
                const double theta = 3.14159265358979 * j / n, phi = 2 * 3.14159265358979 * i / n;
                p[0] = static_cast<float>(std::sin(theta) * std::cos(phi));
                p[1] = static_cast<float>(std::cos(theta));
                p[2] = static_cast<float>(std::sin(theta) * std::sin(phi));
            } else {
                p[0] = static_cast<float>(i);
                p[1] = static_cast<float>(j);
                p[2] = static_cast<float>(std::sin(i * 0.05) * std::cos(j * 0.07) * 5.0);
            }
        }
    mesh->corners.resize(static_cast<size_t>(n) * n * 4);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int right = sphere ? (i + 1) % n : i + 1;
            int32_t* q = &mesh->corners[(static_cast<size_t>(j) * n + i) * 4];
            q[0] = j * columns + i;
            q[1] = j * columns + right;
            q[2] = (j + 1) * columns + right;
            q[3] = (j + 1) * columns + i;
        }
    mesh->AfterRawBuild();
    const int vertices = mesh->GetVertexCount();
    for (int axis = 0; axis < 3; ++axis) {
        mesh->boundsMin[axis] = mesh->boundsMax[axis] = mesh->baseVertices.Element(0)[axis];
        for (int v = 1; v < vertices; ++v) {
            mesh->boundsMin[axis] = std::min(mesh->boundsMin[axis], mesh->baseVertices.Element(v)[axis]);
            mesh->boundsMax[axis] = std::max(mesh->boundsMax[axis], mesh->baseVertices.Element(v)[axis]);
        }
    }
    mesh->boundsDiagonal = std::hypot(mesh->boundsMax[0] - mesh->boundsMin[0], mesh->boundsMax[1] - mesh->boundsMin[1],
                                      mesh->boundsMax[2] - mesh->boundsMin[2]);
    mesh->SetMaxOctreeDepth(TVX_MeshRoot::GetIdealOctreeDepth());
    mesh->BuildVertexPolygons();
    return mesh;
}

QuadMesh& Mesh(bool sphere)
{
    static std::unique_ptr<QuadMesh> meshes[2];
    auto& mesh = meshes[sphere ? 1 : 0];
    if (!mesh) mesh = MakeMesh(1000, sphere);
    return *mesh;
}

// Makes the program's pool one of `slots` slots (0: one per processor) while it lives.
class PoolOf {
public:
    explicit PoolOf(int slots) : pool(slots > 0 ? slots : OS.GetNumberOfCPUs())
    {
        ThreadCruncher_Initialize();
        saved = ThreadCruncher;
        ThreadCruncher = &pool;
    }
    ~PoolOf() { ThreadCruncher = saved; }

private:
    TThreadCruncher pool;
    TThreadCruncher* saved = nullptr;
};

// Arguments: shape (0 grid, 1 sphere), slots (1, or 0 for every processor).
void Normals(benchmark::State& state)
{
    QuadMesh& mesh = Mesh(state.range(0) == 1);
    PoolOf pool(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        mesh.RecalculateNormals(false);
        benchmark::DoNotOptimize(mesh.vertexNormals.data);
    }
    // Items: polygon normals plus vertex normals.
    state.SetItemsProcessed(state.iterations() * (mesh.GetPolygonCount() + mesh.GetVertexCount()));
}
BENCHMARK(Normals)->ArgNames({"sphere", "slots"})->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void OctreeBuild(benchmark::State& state)
{
    QuadMesh& mesh = Mesh(state.range(0) == 1);
    PoolOf pool(static_cast<int>(state.range(1)));
    mesh.RecalculateNormals(false);
    for (auto _ : state) {
        // Each build reorders the visible arrays; start every build from the same lists.
        state.PauseTiming();
        mesh.InvalidateVisibleLookups();
        mesh.BuildVisiblePolygons(false);
        state.ResumeTiming();
        mesh.BuildOctree();
        benchmark::DoNotOptimize(mesh.GetOctree());
    }
    // Items: polygons placed.
    state.SetItemsProcessed(state.iterations() * mesh.GetPolygonCount());
}
BENCHMARK(OctreeBuild)->ArgNames({"sphere", "slots"})->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void OctreeBounds(benchmark::State& state)
{
    QuadMesh& mesh = Mesh(state.range(0) == 1);
    PoolOf pool(static_cast<int>(state.range(1)));
    mesh.RecalculateNormals(false);
    mesh.BuildOctree();
    for (auto _ : state) {
        mesh.RecalculateOctreePolyBounds();
        benchmark::DoNotOptimize(mesh.GetOctree());
    }
    state.SetItemsProcessed(state.iterations() * mesh.GetPolygonCount());
}
BENCHMARK(OctreeBounds)->ArgNames({"sphere", "slots"})->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
