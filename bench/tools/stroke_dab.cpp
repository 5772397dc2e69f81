// One dab of a stroke brush on a figure of a million vertices must stay
// interactive: the footprint fill with its per-vertex amplitude, on a flat
// 1000 x 1000 grid seen from the front, with the brush at 1% and 10% of the
// screen, against a plain loop doing one multiply-add per affected vertex over
// the same vertices in the same run; and the whole dab of the stroke
// framework (brush preparation, pick, fill, display invalidation) on the same
// grid as an object of a headless application. And the vertex weights read
// from 8 threads at once against reading a precomputed array.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "app/TVX_Application.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/AffectedList.h"
#include "render/TVX_PickBoxes.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_InstallToolHooks.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolInput.h"
#include "tools/TVX_ToolManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/brushstate/TVX_SmartCuller.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"

#include "../support/GridScene.h"

namespace {

constexpr int kSide = 1000;  // vertices per side: 1,000,000

struct Scene {
    Scene()
    {
        BuildGrid(mesh, kSide, false);
        FrameGrid(viewport);
    }
    TVX_Mesh mesh{nullptr};
    TVX_Viewport viewport;
};

Scene& TheScene()
{
    static std::unique_ptr<Scene> scene = std::make_unique<Scene>();
    return *scene;
}

// A round tip of `pixels` across.
std::vector<uint8_t> RoundTip(int pixels)
{
    std::vector<uint8_t> tip(static_cast<size_t>(pixels) * pixels);
    const float r = pixels / 2.0f;
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x)
            tip[static_cast<size_t>(y) * pixels + x] = std::hypot(x + 0.5f - r, y + 0.5f - r) < r ? 200 : 0;
    return tip;
}

// The brush covers `percent` of the screen's width.
void PrepareCuller(TVX_SmartCuller& culler, Scene& scene, float percent)
{
    const float size = percent / 100.0f;  // half width in normalised units is size
    const int pixels = std::max(2, static_cast<int>(1000 * size));
    std::vector<uint8_t> tip = RoundTip(pixels);
    culler.PrepareMesh(&scene.mesh, (kSide - 1) * (kSide / 2) + kSide / 2, nullptr);
    culler.PrepareBrushOrientation(&scene.viewport, false, 0.0f, 0.0f);
    culler.PrepareBrush(0.5f, size, 1.0f, pixels, pixels, tip.data(), tip.data());
    AffectedList::Prepare(&scene.mesh);
}

void BM_Dab(benchmark::State& state)
{
    Scene& scene = TheScene();
    TVX_SmartCuller culler;
    PrepareCuller(culler, scene, static_cast<float>(state.range(0)));
    for (auto _ : state) {
        AffectedList::Prepare(&scene.mesh);
        culler.PerformIteration_B(&scene.viewport, 0, 0, SmartBackface_ConsiderVertex, nullptr);
        benchmark::DoNotOptimize(AffectedList::affectedVertexCount);
    }
    state.counters["affected"] = AffectedList::affectedVertexCount;
    state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Dab)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The anchor: one multiply-add per vertex of the same footprint.
void BM_PlainLoopOverFootprint(benchmark::State& state)
{
    Scene& scene = TheScene();
    TVX_SmartCuller culler;
    PrepareCuller(culler, scene, static_cast<float>(state.range(0)));
    culler.PerformIteration_B(&scene.viewport, 0, 0, SmartBackface_ConsiderVertex, nullptr);
    std::vector<int> vertices;
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) vertices.push_back(AffectedList::affectedVertices[i].index);
    std::vector<float> values(static_cast<size_t>(scene.mesh.GetVertexCount()), 1.0f);
    for (auto _ : state) {
        for (int v : vertices) values[static_cast<size_t>(v)] = values[static_cast<size_t>(v)] * 0.999f + 0.001f;
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["affected"] = static_cast<double>(vertices.size());
    state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLoopOverFootprint)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// A headless application with the grid as its one object, the main viewport
// framing it, smart culling, no symmetry and a stroke brush that changes
// nothing, pressed at the centre of the screen.
struct Application {
    Application()
    {
        std::filesystem::create_directories(install / "Data");
        std::ofstream(install / "Data" / "anchor.dat") << "anchor";
        OS.SetMainPath(install.string() + "/");
        ThreadCruncher_Initialize();
        KZMVirtualMemory_InitializeWithoutWriter();
        TVX_InstallToolHooks();
        viewports = std::make_unique<TVX_ViewportManager>();
        new TVX_Application("Tarvix");
        App->Initialize();
        TVX_Object* object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetMesh(TVX_CreateNewMesh(object));
        mesh = object->GetMesh();
        BuildGrid(*mesh, kSide, false);
        mesh->BuildOctree();
        FrameGrid(*viewports->Viewport(0));
        TVX_GetSymmetryManager()->UseSymmetry = false;
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
        App->GetWorkerManager()->ToolManager()->ChangeTool(nullptr, nullptr, &brush);
    }
    struct Brush : TVX_Brush_V4 {
        Brush() { SetName("%s", "Bench Brush"); }
    };
    std::filesystem::path install = std::filesystem::temp_directory_path() / "tarvix-bench-stroke-dab";
    std::unique_ptr<TVX_ViewportManager> viewports;
    TVX_Mesh* mesh = nullptr;
    Brush brush;
};

Application& TheApplication()
{
    static std::unique_ptr<Application> application = std::make_unique<Application>();
    return *application;
}

// One dab of the stroke framework after a press: the brush shape's tips
// prepared for the size, the pick under the pointer, the footprint fill with
// every vertex's weight, and the display of the changed octree nodes. The
// second argument 0 picks without the leaves' picking boxes (every polygon
// of the leaves under the pointer tested), for comparison in the same run.
void BM_FrameworkDab(benchmark::State& state)
{
    Application& application = TheApplication();
    TVX_ToolManager* tools = App->GetWorkerManager()->ToolManager();
    TVX_Viewport* viewport = application.viewports->Viewport(0);
    ToolSize = static_cast<float>(state.range(0)) / 100.0f;
    TVX_PickBoxes::enabled = state.range(1) != 0;
    tools->Input().Press(&application.brush, application.mesh, viewport, 0, 0.001f, 0.001f, false, false);
    for (auto _ : state) {
        application.brush.PerformIteration();
        benchmark::DoNotOptimize(AffectedList::affectedVertexCount);
    }
    state.counters["affected"] = AffectedList::affectedVertexCount;
    state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    tools->Input().Release(0.001f, 0.001f);
    TVX_PickBoxes::enabled = true;
}
BENCHMARK(BM_FrameworkDab)->Args({1, 1})->Args({10, 1})->Args({1, 0})->Args({10, 0})->Unit(benchmark::kMillisecond);

// Vertex weights of the whole mesh from 8 threads (computed on first
// request, then read) against 8 threads reading a precomputed array.
void BM_VertexWeights8Threads(benchmark::State& state)
{
    Scene& scene = TheScene();
    TVX_VertexWeightManager weights;
    const int n = scene.mesh.GetVertexCount();
    for (auto _ : state) {
        state.PauseTiming();
        weights.Invalidate(&scene.mesh);
        weights.SetCurrentMesh(&scene.mesh);
        state.ResumeTiming();
        std::vector<std::thread> threads;
        std::vector<double> sums(8);
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                double sum = 0;
                for (int v = t; v < n; v += 8) sum += weights.VertexWeight(&scene.mesh, v);
                sums[static_cast<size_t>(t)] = sum;
            });
        for (auto& thread : threads) thread.join();
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_VertexWeights8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrecomputedArray8Threads(benchmark::State& state)
{
    const int n = kSide * kSide;
    std::vector<float> weights(static_cast<size_t>(n), 1.0f);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        std::vector<double> sums(8);
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                double sum = 0;
                for (int v = t; v < n; v += 8) sum += weights[static_cast<size_t>(v)];
                sums[static_cast<size_t>(t)] = sum;
            });
        for (auto& thread : threads) thread.join();
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_PrecomputedArray8Threads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
