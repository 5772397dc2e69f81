// The vertex-to-polygon table of a mesh is rebuilt with every topology change:
// two passes over every corner of a grid of quads, the second time into the
// blocks the first build left (the usual case).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/TKZMLookupTable.h"

namespace {

// Corners of a side x side grid of quads over (side + 1)^2 vertices.
std::vector<int> GridCorners(int side)
{
    std::vector<int> corners;
    corners.reserve(size_t(side) * size_t(side) * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int v = y * (side + 1) + x;
            corners.insert(corners.end(), {v, v + 1, v + side + 2, v + side + 1});
        }
    return corners;
}

void VertexToPolygonTable(benchmark::State& state)
{
    const int side = int(state.range(0));
    const std::vector<int> corners = GridCorners(side);
    const int vertexCount = (side + 1) * (side + 1);
    TKZMLookupTable table;
    for (auto _ : state) {
        table.ResetWithoutDeallocation();
        table.PrepareFirstPass(vertexCount);
        for (int vertex : corners) table.CountItem(vertex);
        table.PrepareSecondPass();
        for (size_t i = 0; i < corners.size(); ++i) table.AddItem(corners[i], int(i / 4));
        benchmark::DoNotOptimize(table.storage.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(corners.size()));
}
BENCHMARK(VertexToPolygonTable)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
