// One uniform subdivision level of a 1,000,000-quad figure (a 1000 x 1000
// sheet with a UV seam down its middle): TVX_SubDMesh::Subdivide from level 0
// under the plain controller, which makes positions, texture vertices, the
// parent table, normals, the vertex-to-polygon table and the octree, on one
// worker slot and on one per processor. Beside it, in the same run, the
// anchor: OpenSubdiv refining the same mesh one level with its bilinear scheme
// (Far::TopologyRefinerFactory, RefineUniform) and interpolating positions
// and face-varying UVs (Far::PrimvarRefiner); its refiner is serial, so it
// runs on one thread, and first, so that each of our rows can print
// "OpenSubdiv/ours": the anchor's time over the row's (above 1: we are
// faster), by the clock and, in "cpu OpenSubdiv/ours", by the processor time
// of the whole process (all our threads), which a machine busy with other
// work disturbs less. Reported in output quads per second too.
#include <benchmark/benchmark.h>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "core/KZMMath.h"
#include "core/KZMVirtualMemory.h"
#include "core/TThreadCruncher.h"
#include "render/subd/TVX_SubDController.h"
#include "render/subd/TVX_SubDMesh.h"
#include "scene/TVX_Mesh.h"

namespace {

constexpr int kSide = 1000;  // quads along each side: 1,000,000 in all
constexpr int kColumns = kSide + 1;
// The sheet's texture is cut at column kSide / 2: the vertices there have two
// texture vertices, as a figure's seams do.
constexpr int kSeam = kSide / 2;

struct Figure {
    std::vector<float> positions;  // 3 per vertex
    std::vector<float> uvs;        // 2 per texture vertex
    std::vector<int> corners;      // 4 vertices per quad
    std::vector<int> uvCorners;    // 4 texture vertices per quad
    std::unique_ptr<TVX_Mesh> mesh;
    std::unique_ptr<TVX_SubDMesh> base;

    Figure()
    {
        KZMMath_InitializeLookupTables();
        KZMVirtualMemory_InitializeWithoutWriter();
        ThreadCruncher_Initialize();
        for (int j = 0; j < kColumns; ++j)
            for (int i = 0; i < kColumns; ++i) {
                const float u = float(i) / kSide, v = float(j) / kSide;
                positions.insert(positions.end(), {u, v, 0.05f * std::sin(9.0f * u + 5.0f * v)});
            }
        // Texture vertices: the left half's columns 0..kSeam, then the right
        // half's kSeam..kSide, each over all rows.
        const int leftColumns = kSeam + 1, rightColumns = kSide - kSeam + 1;
        for (int j = 0; j < kColumns; ++j)
            for (int i = 0; i <= kSeam; ++i) uvs.insert(uvs.end(), {0.5f * float(i) / kSeam, float(j) / kSide});
        for (int j = 0; j < kColumns; ++j)
            for (int i = kSeam; i <= kSide; ++i)
                uvs.insert(uvs.end(), {0.5f + 0.5f * float(i - kSeam) / (kSide - kSeam), float(j) / kSide});
        const auto uvIndex = [&](int i, int j, bool right) {
            return right ? leftColumns * kColumns + j * rightColumns + (i - kSeam) : j * leftColumns + i;
        };
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const int a = j * kColumns + i;
                corners.insert(corners.end(), {a, a + 1, a + kColumns + 1, a + kColumns});
                const bool right = i >= kSeam;
                uvCorners.insert(uvCorners.end(), {uvIndex(i, j, right), uvIndex(i + 1, j, right),
                                                   uvIndex(i + 1, j + 1, right), uvIndex(i, j + 1, right)});
            }

        mesh = std::make_unique<TVX_Mesh>(nullptr);
        const int vertices = kColumns * kColumns, textureVertices = static_cast<int>(uvs.size() / 2);
        mesh->Create(vertices, textureVertices, vertices, kSide * kSide);
        mesh->SetBaseVertexArray(positions.data(), vertices);
        mesh->SetTVertexArray(uvs.data(), textureVertices);
        for (int p = 0; p < kSide * kSide; ++p) {
            TKZMPolygon& polygon = mesh->GetPolygon(p);
            polygon.SetCount(4);
            polygon.material = 0;
            for (int c = 0; c < 4; ++c) {
                polygon.points[c].v = corners[size_t(p) * 4 + size_t(c)];
                polygon.points[c].vt = uvCorners[size_t(p) * 4 + size_t(c)];
            }
        }
        mesh->AfterRawBuild();
        mesh->RecalculateNormals(false);
        base = std::make_unique<TVX_SubDMesh>();
        base->CreateFromMesh(mesh.get());
    }
};

Figure& TheFigure()
{
    static Figure figure;
    return figure;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Seconds by the clock and of the process's processors, per iteration.
struct Seconds {
    double wall = 0.0, cpu = 0.0;
};
Seconds anchor;  // the OpenSubdiv row's, once it has run

// Times `work` into the totals.
template <class Work>
void Timed(Seconds& total, Work&& work)
{
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    total.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total.cpu += ProcessCpuSeconds() - cpuStart;
}

void TarvixLevel(benchmark::State& state)
{
    Figure& figure = TheFigure();
    TThreadCruncher pool(static_cast<int>(state.range(0)));
    TThreadCruncher* saved = ThreadCruncher;
    ThreadCruncher = &pool;
    TVX_SubDController uniform;
    int quads = 0;
    Seconds total;
    for (auto _ : state) {
        TVX_SubDMesh level;
        Timed(total, [&] {
            if (!level.Subdivide(figure.base.get(), 100000000, uniform)) state.SkipWithError("no level");
        });
        quads = level.GetPolygonCount();
        benchmark::DoNotOptimize(level.GetParentTable());
    }
    ThreadCruncher = saved;
    state.counters["Mquads/s"] = benchmark::Counter(double(quads) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["quads"] = quads;
    const double iterations = static_cast<double>(state.iterations());
    if (anchor.wall > 0.0) {
        state.counters["OpenSubdiv/ours"] = anchor.wall / (total.wall / iterations);
        state.counters["cpu OpenSubdiv/ours"] = anchor.cpu / (total.cpu / iterations);
    }
}

struct Position {
    float p[3];
    void Clear() { p[0] = p[1] = p[2] = 0.0f; }
    void AddWithWeight(const Position& other, float weight)
    {
        for (int k = 0; k < 3; ++k) p[k] += weight * other.p[k];
    }
};
struct UV {
    float t[2];
    void Clear() { t[0] = t[1] = 0.0f; }
    void AddWithWeight(const UV& other, float weight)
    {
        for (int k = 0; k < 2; ++k) t[k] += weight * other.t[k];
    }
};

void OpenSubdivLevel(benchmark::State& state)
{
    using namespace OpenSubdiv;
    Figure& figure = TheFigure();
    const int faces = kSide * kSide;
    std::vector<int> sizes(size_t(faces), 4);
    Far::TopologyDescriptor::FVarChannel channel;
    channel.numValues = static_cast<int>(figure.uvs.size() / 2);
    channel.valueIndices = figure.uvCorners.data();
    Far::TopologyDescriptor descriptor;
    descriptor.numVertices = kColumns * kColumns;
    descriptor.numFaces = faces;
    descriptor.numVertsPerFace = sizes.data();
    descriptor.vertIndicesPerFace = figure.corners.data();
    descriptor.numFVarChannels = 1;
    descriptor.fvarChannels = &channel;
    int quads = 0;
    Seconds total;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        Sdc::Options options;
        options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
        options.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_ALL);
        using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
        std::unique_ptr<Far::TopologyRefiner> refiner(
            Factory::Create(descriptor, Factory::Options(Sdc::SCHEME_BILINEAR, options)));
        refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(1));
        const Far::TopologyLevel& fine = refiner->GetLevel(1);
        std::vector<Position> positions(size_t(fine.GetNumVertices()));
        std::vector<UV> uvs(size_t(fine.GetNumFVarValues(0)));
        Far::PrimvarRefiner primvars(*refiner);
        const auto* coarsePositions = reinterpret_cast<const Position*>(figure.positions.data());
        const auto* coarseUVs = reinterpret_cast<const UV*>(figure.uvs.data());
        Position* finePositions = positions.data();
        UV* fineUVs = uvs.data();
        primvars.Interpolate(1, coarsePositions, finePositions);
        primvars.InterpolateFaceVarying(1, coarseUVs, fineUVs, 0);
        quads = fine.GetNumFaces();
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(uvs.data());
        total.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total.cpu += ProcessCpuSeconds() - cpuStart;
    }
    state.counters["Mquads/s"] = benchmark::Counter(double(quads) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["quads"] = quads;
    const double iterations = static_cast<double>(state.iterations());
    anchor = {total.wall / iterations, total.cpu / iterations};
}
BENCHMARK(OpenSubdivLevel)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TarvixLevel)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
