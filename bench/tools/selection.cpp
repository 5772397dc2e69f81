// Box selection as the user's drag runs it, on a 1,000,000-quad grid seen
// from the front (it fills the viewport), the box over the grid's left or
// right half: dragged from beside the middle of the viewport's bottom edge
// to past its top corner, it takes the half's 500 columns (the middle column
// is in neither half) and every row but the bottom one: 500,000 of the
// 1,002,001 vertices (printed, to check). Successive uses alternate between
// the two halves, as a user's next drag goes over another part: each replace
// press clears the half the last use selected and the walk selects vertices
// that were not selected.
//
// The click: the Box Select tool's whole use through the viewport input,
// TVX_ToolInput::Press, Motion and Release, which run
//   press:   TVX_BoxSelectionBrush::OnMouse (TVX_SelectionBrushBase::OnMouse):
//            the selection manager's BeforeSelect (the undo copy of every
//            object's selection) and the replace press's clearing;
//   motion:  the box follows the pointer;
//   release: TVX_PathSelectionBrush::SelectVertices_Normalized (the measuring
//            and the applying walk, the redraw marks) and the mirrored passes;
//            TVX_SelectionBrushBase::AfterUse, the selection manager's
//            AfterSelect: the recount of every vertex and polygon
//            (BuildSelectedVerticesAndPolygons2) and the weights' invalidation.
// With the tool's defaults (Replace, hardness 0.1, strength 1), no symmetry,
// hidden-surface removal off. Left out: the drawing (headless), and between
// uses the emptying of the undo stack. Each use starts from the previous
// use's selection (the other half), as a user's next drag does.
//
// The anchor, in the same run: a plain loop on one thread that projects
// every vertex once through the viewport's matrix, tests it against the box
// and writes its value.
//
// BM_BoxSelectClick: the use on 1 worker slot, on all of them, and the
// anchor, in turns, medians of 9 rounds (the aim: all slots within 3x the
// anchor); the figures are printed at the end beside the machine's speed.
// BM_ShapeSelection and BM_ToolUse, for the breakdown, box and lasso (a
// 64-point ring half the screen across, in the middle of the left or the
// right half), the halves in turns as above: the selection walk alone on a
// cleared selection, and the whole use.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/undo/TVX_UndoManager.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_ToolInput.h"

#include "../support/ClickFigures.h"
#include "../support/GridScene.h"

namespace {

// A half of the grid, as the uses select it in turns (normalised viewport
// units; the grid covers -1..1 both ways).
struct Half {
    TVX_FreehandPoint press, release;       // the box drag's ends
    std::vector<TVX_FreehandPoint> ring;    // the lasso's ring
    TVX_FreehandPoint Min() const { return {std::min(press.x, release.x), std::min(press.y, release.y)}; }
    TVX_FreehandPoint Max() const { return {std::max(press.x, release.x), std::max(press.y, release.y)}; }
};

// The left (side -1) or right (side 1) half. The grid fills the viewport,
// so the press is on the centre of a pixel of its bottom row beside the
// middle (the 1000 pixels' centres lie half way between the grid's columns
// and rows, which are 0.002 apart); the release is past the viewport's top
// corner, where a drag may end. The box holds the half's 500 columns and
// every row but the bottom one, which lies below the press.
Half HalfOf(float side)
{
    Half half;
    half.press = {0.001f * side, -0.999f};
    half.release = {1.05f * side, 1.05f};
    // A 64-point ring half the screen across, around the half's middle.
    for (int i = 0; i < 64; ++i) {
        const double t = 2.0 * std::numbers::pi * i / 64.0;
        half.ring.push_back({static_cast<float>(0.5 * side + 0.5 * std::cos(t)), static_cast<float>(0.5 * std::sin(t))});
    }
    return half;
}

// The grid scene with the box and lasso tools the tool manager made, at
// their default hardness and strength.
struct Application : GridScene {
    Application() : GridScene("tarvix-bench-selection")
    {
        box = dynamic_cast<TVX_BoxSelectionBrush*>(tools->GetToolByName("Box Select"));
        lasso = dynamic_cast<TVX_FreeHandSelectionBrush*>(tools->GetToolByName("Lasso Select"));
        SelectionHotViewHintShown = true;
    }
    // The half the next use selects, 0 (left) or 1 (right), in turns.
    int TakeHalf()
    {
        const int taken = nextHalf;
        nextHalf ^= 1;
        return taken;
    }
    TVX_BoxSelectionBrush* box = nullptr;
    TVX_FreeHandSelectionBrush* lasso = nullptr;
    const Half halves[2] = {HalfOf(-1.0f), HalfOf(1.0f)};
    int nextHalf = 0;
};

Application& TheApplication()
{
    static std::unique_ptr<Application> application = std::make_unique<Application>();
    return *application;
}

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The anchor's one pass: every vertex projected once through the viewport's
// matrix, tested against the shape, its value written (1 inside, 0
// outside); one thread.
void PlainPass(bool lassoShape, int half, std::vector<float>& values)
{
    Application& application = TheApplication();
    const TVX_Mesh* mesh = application.mesh;
    const float* m = application.viewport->CombinedMatrix;
    const std::vector<TVX_FreehandPoint>& ring = application.halves[half].ring;
    const TVX_FreehandPoint boxMin = application.halves[half].Min(), boxMax = application.halves[half].Max();
    const auto inside = [&](float x, float y) {
        if (!lassoShape) return x >= boxMin.x && x <= boxMax.x && y >= boxMin.y && y <= boxMax.y;
        bool in = false;
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
            if ((ring[i].y > y) != (ring[j].y > y) &&
                x < (ring[j].x - ring[i].x) * (y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
                in = !in;
        return in;
    };
    values.resize(static_cast<size_t>(mesh->GetVertexCount()));
    const float* p = mesh->resolvedVertices.GetData();
    for (int v = 0; v < mesh->GetVertexCount(); ++v, p += 3) {
        const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
        values[static_cast<size_t>(v)] = inside(x, y) ? 1.0f : 0.0f;
    }
    benchmark::DoNotOptimize(values.data());
}

// The plain pass's best of five, in seconds of the clock and of this thread's processor.
struct Plain {
    double seconds = 0.0;
    double cpu = 0.0;
};
Plain PlainLoop(bool lassoShape, std::vector<float>& values)
{
    Plain best{1e30, 1e30};
    for (int run = 0; run < 5; ++run) {
        const double cpuStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        PlainPass(lassoShape, run % 2, values);
        best.seconds = std::min(best.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        best.cpu = std::min(best.cpu, CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
    }
    return best;
}

// The drag's points over a half: the box's press and release, or around
// the ring and back to its start.
std::vector<TVX_FreehandPoint> DragPoints(bool lassoShape, int half)
{
    const Half& over = TheApplication().halves[half];
    if (!lassoShape) return {over.press, over.release};
    std::vector<TVX_FreehandPoint> points = over.ring;
    points.push_back(points.front());
    return points;
}

// One use of the tool through the viewport input along the points: the click.
void Use(Application& application, TVX_Tool* tool, const std::vector<TVX_FreehandPoint>& points)
{
    ++App->UndoActionGroup;
    TVX_ToolInput& input = application.tools->Input();
    input.Press(tool, application.mesh, application.viewport, 0, points.front().x, points.front().y, false, false);
    for (size_t i = 1; i < points.size(); ++i) input.Motion(application.viewport, points[i].x, points[i].y);
    input.Release(points.back().x, points.back().y);
}

// The tool's shape over a half as a release applies it: the path polygon
// and the affected rectangle.
std::vector<TVX_FreehandPoint> ShapeOf(Application& application, bool lassoShape, int half,
                                       TVX_PathSelectionBrush& tool)
{
    const Half& over = application.halves[half];
    const TVX_FreehandPoint boxMin = over.Min(), boxMax = over.Max();
    std::vector<TVX_FreehandPoint> shape =
        lassoShape ? over.ring
                   : std::vector<TVX_FreehandPoint>{boxMin, {boxMax.x, boxMin.y}, boxMax, {boxMin.x, boxMax.y}};
    tool.affectedMin[0] = tool.affectedMin[1] = 1e30f;
    tool.affectedMax[0] = tool.affectedMax[1] = -1e30f;
    for (const TVX_FreehandPoint& p : shape) {
        tool.affectedMin[0] = std::min(tool.affectedMin[0], p.x), tool.affectedMin[1] = std::min(tool.affectedMin[1], p.y);
        tool.affectedMax[0] = std::max(tool.affectedMax[0], p.x), tool.affectedMax[1] = std::max(tool.affectedMax[1], p.y);
    }
    return shape;
}

// The tool of the shape made current, hidden-surface removal off.
TVX_PathSelectionBrush* MakeCurrent(bool lassoShape)
{
    Application& application = TheApplication();
    TVX_PathSelectionBrush* tool = lassoShape ? static_cast<TVX_PathSelectionBrush*>(application.lasso) : application.box;
    application.tools->ChangeTool(nullptr, nullptr, tool);
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
    return tool;
}

int SelectedVertices()
{
    const TVX_Mesh* mesh = TheApplication().mesh;
    int selected = 0;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) selected += mesh->GetResolvedVSelect(v) > 0.0f;
    return selected;
}

// The aims row's figures, printed after the run.
struct ClickFigures {
    double oneSlot = 0.0, allSlots = 0.0, plain = 0.0;  // wall medians, seconds
    double oneSlotCpu = 0.0, allSlotsCpu = 0.0, plainCpu = 0.0;  // processor medians (all threads), seconds
    double best[3] = {};  // the best round of 1 slot, all slots and the anchor, seconds
    int slots = 0;
    int selected[2] = {};  // the vertices the last use over each half selected
};
ClickFigures clickFigures;

// The click against its anchor in the same run, the sides in turns.
void BM_BoxSelectClick(benchmark::State& state)
{
    Application& application = TheApplication();
    TVX_Tool* tool = MakeCurrent(false);
    TThreadCruncher* all = ThreadCruncher;
    TThreadCruncher one(1);
    std::vector<float> values;
    // The half of the use under way; the next one takes the other.
    int half = 0;
    const auto use = [&](TThreadCruncher* pool) {
        return SideInTurns{[&, pool] {
                               ThreadCruncher = pool;
                               half = application.TakeHalf();
                           },
                           [&] { Use(application, tool, DragPoints(false, half)); },
                           [&] {
                               ThreadCruncher = all;
                               TVX_Hub()->UndoManager()->EmptyUndoStack();
                               clickFigures.selected[half] = SelectedVertices();
                           }};
    };
    const SideInTurns plain{nullptr, [&] { PlainPass(false, half, values); }, nullptr};
    // A first use of each kind outside the rounds: the tool's scratch and
    // the undo copy's pages are those of a program in use.
    Use(application, tool, DragPoints(false, application.TakeHalf()));
    TVX_Hub()->UndoManager()->EmptyUndoStack();
    std::vector<ClickTimes> times;
    for (auto _ : state) times = RunSidesInTurns({use(&one), use(all), plain}, 9);
    clickFigures.oneSlot = MedianOf(times[0].wall), clickFigures.allSlots = MedianOf(times[1].wall),
    clickFigures.plain = MedianOf(times[2].wall);
    clickFigures.oneSlotCpu = MedianOf(times[0].cpu), clickFigures.allSlotsCpu = MedianOf(times[1].cpu),
    clickFigures.plainCpu = MedianOf(times[2].cpu);
    for (int side = 0; side < 3; ++side)
        clickFigures.best[side] = *std::min_element(times[side].wall.begin(), times[side].wall.end());
    clickFigures.slots = all->GetSlotCount();
    state.counters["one_slot_ms"] = clickFigures.oneSlot * 1e3;
    state.counters["all_slots_ms"] = clickFigures.allSlots * 1e3;
    state.counters["plain_ms"] = clickFigures.plain * 1e3;
    state.counters["x_plain"] = clickFigures.allSlots / clickFigures.plain;
    state.counters["one_slot_x_plain"] = clickFigures.oneSlot / clickFigures.plain;
    state.counters["cpu_x_plain"] = clickFigures.allSlotsCpu / clickFigures.plainCpu;
    state.counters["selected_left"] = clickFigures.selected[0];
    state.counters["selected_right"] = clickFigures.selected[1];
}
BENCHMARK(BM_BoxSelectClick)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The row's counters: the vertices selected at the end, the plain loop's
// time and the row's time per iteration over it, by the clock and by the
// processor time of the whole process.
void Report(benchmark::State& state, double seconds, double cpu, const Plain& plain)
{
    state.counters["selected"] = SelectedVertices();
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
    TVX_PathSelectionBrush* tool = MakeCurrent(lassoShape);
    std::vector<float> values;
    const Plain plain = PlainLoop(lassoShape, values);
    tool->mode = TVX_SelectionBrushBase::Replace;
    double seconds = 0.0, cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        application.mesh->ClearSelection();
        FreeHandPolygon = ShapeOf(application, lassoShape, application.TakeHalf(), *tool);
        state.ResumeTiming();
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        tool->SelectVertices_Normalized(application.mesh, application.viewport, 0.0f, 0.0f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ProcessCpuSeconds() - cpuStart;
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
    TVX_Tool* tool = MakeCurrent(lassoShape);
    std::vector<float> values;
    const Plain plain = PlainLoop(lassoShape, values);
    const std::vector<TVX_FreehandPoint> points[2] = {DragPoints(lassoShape, 0), DragPoints(lassoShape, 1)};
    double seconds = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const std::vector<TVX_FreehandPoint>& over = points[application.TakeHalf()];
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        Use(application, tool, over);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ProcessCpuSeconds() - cpuStart;
        state.PauseTiming();
        TVX_Hub()->UndoManager()->EmptyUndoStack();
        state.ResumeTiming();
    }
    Report(state, seconds, cpu, plain);
}
BENCHMARK(BM_ToolUse)->Apply(BoxAndLassoRows);

}  // namespace

int main(int argc, char** argv)
{
    return ClickBenchmarkMain(argc, argv, [] {
        if (clickFigures.plain > 0) {
            std::printf("\nThe click: a box drag with Box Select (TVX_ToolInput::Press, Motion, Release -> "
                        "TVX_BoxSelectionBrush::OnMouse -> TVX_SelectionBrushBase::OnMouse, "
                        "TVX_PathSelectionBrush::SelectVertices_Normalized, TVX_SelectionManager::AfterSelect), its "
                        "defaults (Replace, hardness 0.1, strength 1), hidden-surface removal off: the undo copy of the "
                        "selection, the replace press's clearing, the selection walk and the recount of every vertex "
                        "and polygon included; the drawing and the emptying of the undo stack between uses left out. "
                        "The box covers the grid's left or right half (from beside the middle of the viewport's bottom edge "
                        "to past its top corner), the uses alternating between the two as a user's next drag goes "
                        "over another part: each replace press clears the half the previous use selected, and the "
                        "walk selects vertices that were not selected.\n");
            const int vertices = TheApplication().mesh->GetVertexCount();
            std::printf("grid: %d vertices; selected by the box over the left half %d (%.1f%%), over the right half "
                        "%d (%.1f%%)\n",
                        vertices, clickFigures.selected[0], 100.0 * clickFigures.selected[0] / vertices,
                        clickFigures.selected[1], 100.0 * clickFigures.selected[1] / vertices);
            std::printf("medians of 9 in turns: 1 slot %.2f ms, %d slots %.2f ms, anchor (plain projection loop, one "
                        "thread) %.2f ms\n  %d slots %.1fx the anchor (aim: within 3x); 1 slot %.1fx; processor time of "
                        "all threads %.1fx the anchor's\n",
                        clickFigures.oneSlot * 1e3, clickFigures.slots, clickFigures.allSlots * 1e3, clickFigures.plain * 1e3,
                        clickFigures.slots, clickFigures.allSlots / clickFigures.plain, clickFigures.oneSlot / clickFigures.plain,
                        clickFigures.allSlotsCpu / clickFigures.plainCpu);
            std::printf("  best rounds: 1 slot %.2f ms, %d slots %.2f ms, anchor %.2f ms (%d slots %.1fx, 1 slot %.1fx)\n",
                        clickFigures.best[0] * 1e3, clickFigures.slots, clickFigures.best[1] * 1e3,
                        clickFigures.best[2] * 1e3, clickFigures.slots, clickFigures.best[1] / clickFigures.best[2],
                        clickFigures.best[0] / clickFigures.best[2]);
        }
    });
}
