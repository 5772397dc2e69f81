// Box and lasso selection must stay interactive on a big figure. On a
// 1,000,000-quad grid seen from the front, the shape around half the
// screen's width, hardness 0.1, no hidden-surface removal:
//   BM_ShapeSelection: the selection itself, the normalised walk of the
//     tool's shape (its measuring and its applying pass, with the redraw
//     marks), on a cleared selection;
//   BM_ToolUse: a whole use (press, drag, release), which adds the undo copy
//     of the selection, the replace press's clearing and the selection
//     manager's after-select recount of every vertex and polygon;
// against a plain loop in the same run that projects every vertex once,
// tests it against the same rectangle or polygon and writes its value. Each
// row reports "x plain": its time over the plain loop's; and "cpu x plain":
// the processor time the row's work took (all threads) over the plain
// loop's, which a machine busy with other work disturbs less.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/TVX_UndoManager.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/TVX_CullingManager.h"
#include "tools/TVX_ToolInput.h"

#include "../support/GridScene.h"

namespace {

// The grid scene with the box and lasso tools the tool manager made, both
// at hardness 0.1 and strength 1.
struct Application : GridScene {
    Application() : GridScene("tarvix-bench-selection")
    {
        box = dynamic_cast<TVX_BoxSelectionBrush*>(tools->GetToolByName("Box Select"));
        lasso = dynamic_cast<TVX_FreeHandSelectionBrush*>(tools->GetToolByName("Lasso Select"));
        SelectionHotViewHintShown = true;
        SelectionBrushHardness = 0.1f;
        SelectionBrushStrength = 1.0f;
        // A 64-point ring around the centre, half the screen across.
        for (int i = 0; i < 64; ++i) {
            const double t = 2.0 * std::numbers::pi * i / 64.0;
            ring.push_back({static_cast<float>(0.5 * std::cos(t)), static_cast<float>(0.5 * std::sin(t))});
        }
    }
    TVX_BoxSelectionBrush* box = nullptr;
    TVX_FreeHandSelectionBrush* lasso = nullptr;
    std::vector<TVX_FreehandPoint> ring;
};

Application& TheApplication()
{
    static std::unique_ptr<Application> application = std::make_unique<Application>();
    return *application;
}

const TVX_FreehandPoint kBoxMin{-0.5f, -0.5f}, kBoxMax{0.5f, 0.5f};

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The plain loop's best pass, in seconds of the clock and of this thread's processor.
struct Plain {
    double seconds = 0.0;
    double cpu = 0.0;
};

// The anchor: every vertex projected once through the viewport's matrix,
// tested against the shape, its value written (1 inside, 0 outside); one
// thread. One pass, best of five.
Plain PlainLoop(bool lassoShape, std::vector<float>& values)
{
    Application& application = TheApplication();
    const TVX_Mesh* mesh = application.mesh;
    const float* m = application.viewport->CombinedMatrix;
    const std::vector<TVX_FreehandPoint>& ring = application.ring;
    const auto inside = [&](float x, float y) {
        if (!lassoShape) return x >= kBoxMin.x && x <= kBoxMax.x && y >= kBoxMin.y && y <= kBoxMax.y;
        bool in = false;
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
            if ((ring[i].y > y) != (ring[j].y > y) &&
                x < (ring[j].x - ring[i].x) * (y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
                in = !in;
        return in;
    };
    values.assign(static_cast<size_t>(mesh->GetVertexCount()), 0.0f);
    Plain best{1e30, 1e30};
    for (int run = 0; run < 5; ++run) {
        const double cpuStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        const float* p = mesh->resolvedVertices.GetData();
        for (int v = 0; v < mesh->GetVertexCount(); ++v, p += 3) {
            const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
            const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
            values[static_cast<size_t>(v)] = inside(x, y) ? 1.0f : 0.0f;
        }
        benchmark::DoNotOptimize(values.data());
        best.seconds = std::min(best.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        best.cpu = std::min(best.cpu, CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
    }
    return best;
}

// One use of the tool through the viewport input along the points.
void Use(Application& application, TVX_Tool* tool, const std::vector<TVX_FreehandPoint>& points)
{
    ++App->UndoActionGroup;
    TVX_ToolInput& input = application.tools->Input();
    input.Press(tool, application.mesh, application.viewport, 0, points.front().x, points.front().y, false, false);
    for (size_t i = 1; i < points.size(); ++i) input.Motion(application.viewport, points[i].x, points[i].y);
    input.Release(points.back().x, points.back().y);
}

// The tool's shape as a release applies it: the path polygon and the
// affected rectangle.
std::vector<TVX_FreehandPoint> ShapeOf(Application& application, bool lassoShape, TVX_PathSelectionBrush& tool)
{
    std::vector<TVX_FreehandPoint> shape =
        lassoShape ? application.ring
                   : std::vector<TVX_FreehandPoint>{kBoxMin, {kBoxMax.x, kBoxMin.y}, kBoxMax, {kBoxMin.x, kBoxMax.y}};
    tool.affectedMin[0] = tool.affectedMin[1] = 1e30f;
    tool.affectedMax[0] = tool.affectedMax[1] = -1e30f;
    for (const TVX_FreehandPoint& p : shape) {
        tool.affectedMin[0] = std::min(tool.affectedMin[0], p.x), tool.affectedMin[1] = std::min(tool.affectedMin[1], p.y);
        tool.affectedMax[0] = std::max(tool.affectedMax[0], p.x), tool.affectedMax[1] = std::max(tool.affectedMax[1], p.y);
    }
    return shape;
}

// A row's set-up: the tool of argument 0 (0 box, 1 lasso) made current, no
// hidden-surface removal, and the plain loop's seconds for the same shape.
TVX_PathSelectionBrush* SetUpRow(const benchmark::State& state, Plain& plain)
{
    Application& application = TheApplication();
    const bool lassoShape = state.range(0) != 0;
    TVX_PathSelectionBrush* tool = lassoShape ? static_cast<TVX_PathSelectionBrush*>(application.lasso) : application.box;
    application.tools->ChangeTool(nullptr, nullptr, tool);
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
    std::vector<float> values;
    plain = PlainLoop(lassoShape, values);
    return tool;
}

// The row's counters: the vertices selected at the end, the plain loop's
// time and the row's time per iteration over it, by the clock and by the
// processor time of the whole process.
void Report(benchmark::State& state, double seconds, double cpu, const Plain& plain)
{
    const TVX_Mesh* mesh = TheApplication().mesh;
    int selected = 0;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) selected += mesh->GetResolvedVSelect(v) > 0.0f;
    state.counters["selected"] = selected;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["plain ms"] = plain.seconds * 1e3;
    state.counters["x plain"] = seconds / iterations / plain.seconds;
    state.counters["plain cpu ms"] = plain.cpu * 1e3;
    state.counters["cpu x plain"] = cpu / iterations / plain.cpu;
}

// The rows of a shape benchmark: box and lasso, on one worker slot and on all.
void BoxAndLassoRows(benchmark::internal::Benchmark* rows)
{
    rows->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Argument 0: 0 box, 1 lasso; argument 1: worker slots (0 = all the machine's).
void BM_ShapeSelection(benchmark::State& state)
{
    Application& application = TheApplication();
    const bool lassoShape = state.range(0) != 0;
    BenchSlots slots(static_cast<int>(state.range(1)));
    Plain plain;
    TVX_PathSelectionBrush* tool = SetUpRow(state, plain);
    tool->mode = TVX_SelectionBrushBase::Replace;
    double seconds = 0.0, cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        application.mesh->ClearSelection();
        FreeHandPolygon = ShapeOf(application, lassoShape, *tool);
        state.ResumeTiming();
        const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        tool->SelectVertices_Normalized(application.mesh, application.viewport, 0.0f, 0.0f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    }
    FreeHandPolygon.clear();
    Report(state, seconds, cpu, plain);
}
BENCHMARK(BM_ShapeSelection)->Apply(BoxAndLassoRows);

// Argument 0: 0 box, 1 lasso; argument 1: worker slots (0 = all the machine's).
void BM_ToolUse(benchmark::State& state)
{
    Application& application = TheApplication();
    const bool lassoShape = state.range(0) != 0;
    BenchSlots slots(static_cast<int>(state.range(1)));
    Plain plain;
    TVX_Tool* tool = SetUpRow(state, plain);
    std::vector<TVX_FreehandPoint> points = lassoShape ? application.ring : std::vector{kBoxMin, kBoxMax};
    if (lassoShape) points.push_back(points.front());
    double seconds = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        Use(application, tool, points);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        state.PauseTiming();
        TVX_Hub()->UndoManager()->EmptyUndoStack();
        state.ResumeTiming();
    }
    Report(state, seconds, cpu, plain);
}
BENCHMARK(BM_ToolUse)->Apply(BoxAndLassoRows);

// The anchor on its own row, for the record.
void BM_PlainProjectLoop(benchmark::State& state)
{
    std::vector<float> values;
    double seconds = 0.0;
    for (auto _ : state) seconds += PlainLoop(state.range(0) != 0, values).seconds;
    state.counters["pass ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_PlainProjectLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
