// Vertex welding sorts every vertex through the proximity tester, and normals
// normalise every polygon and vertex: both run over whole meshes.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/TVX_Collisions.h"

namespace {

// The generator has a fixed seed, so each call with the same count returns the same points, three
// floats each, and runs stay comparable.
std::vector<float> RandomPoints(size_t count)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::vector<float> points(3 * count);
    for (float& value : points) value = coordinate(random);
    return points;
}

void ProximitySortAndWalk(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::vector<float> points = RandomPoints(size_t(count));
    // This is the lowest corner of the cube the points are drawn from, so distances from it run
    // from 0 to about 3.46.
    const float reference[3] = {-1, -1, -1};
    for (auto _ : state) {
        TKZMProximityTester tester(count, reference, 1e-4f, 3.0f);
        for (int i = 0; i < count; ++i) tester.SetPoint(i, &points[size_t(3 * i)]);
        tester.ProcessPoints();
        int identical = 0;
        // The inner walk ends at the first k whose radius differs from j's, which relies on the
        // order ProcessPoints left; starting at j + 1 counts a pair once.
        for (int j = 0; j < count; ++j)
            for (int k = j + 1; k < count && tester.AreRadiiIdentical(j, k); ++k) identical += tester.ArePointsIdentical(j, k);
        benchmark::DoNotOptimize(identical);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(ProximitySortAndWalk)->Arg(10000)->Arg(200000);

void NormaliseVectors(benchmark::State& state)
{
    const std::vector<float> source = RandomPoints(size_t(state.range(0)));
    std::vector<float> vectors = source;
    for (auto _ : state) {
        for (size_t i = 0; i < vectors.size(); i += 3) fVec_Normalize3(&vectors[i]);
        benchmark::DoNotOptimize(vectors.data());
        // The vectors are now unit length, so the random ones are restored for the next iteration,
        // with the copy kept out of the timing.
        state.PauseTiming();
        vectors = source;
        state.ResumeTiming();
    }
    // Items are vectors, not floats: 1 << 20 gives 1,048,576 per iteration, held in 3,145,728
    // floats.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(NormaliseVectors)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
